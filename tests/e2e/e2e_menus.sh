#!/usr/bin/env bash
# Both menus in the four corners of a 1920x1080 screen, each opening at the cursor and
# lying wholly on the screen; then where the user put the panel, kept for the next start.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_panel
expect_panel_at 1648 640 "start position"

menus_in_corners 0 0 1920 1080

step "dragged to (400, 300) and quit, it starts there again"
geometry "$PANEL_WINDOW"
drag_panel $((GEOMETRY_X + 15)) $((GEOMETRY_Y + 10)) 415 310
[ "$(setting panel Position)" = '@Point(400 300)' ] \
    || fail "[panel] Position is not @Point(400 300): $(cat "$HOME/.config/quorvelDesk/setting.ini")"
quit_panel
start_panel
expect_panel_at 400 300 "the kept position"

step "where the kept point would leave part of the panel off the screen: the start position"
quit_panel
sed -i 's/^Position=.*/Position=@Point(1900 300)/' "$HOME/.config/quorvelDesk/setting.ini"
start_panel
expect_panel_at 1648 640 "a kept position that would leave the panel past the right edge"

echo "PASS: $TEST_NAME"
