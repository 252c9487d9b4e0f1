#!/usr/bin/env bash
# Two monitors side by side, a 1920x1080 one and a shorter 1280x600 one to its right: the
# panel starts wholly on one of them, both menus stay on the shorter one in its corners, and
# a kept position counts only where the panel is wholly on one of today's monitors.
source "$(dirname "$0")/lib.sh"

start_two_monitors 1920x1080 1280x600
start_panel

step "starts on the first monitor by the one-monitor rule, not below the shorter one"
# From the whole desktop (3200x1080) the rule gives (2928, 640), where there is no monitor.
expect_panel_at 1648 640 "start position"
geometry "$PANEL_WINDOW"
[ $((GEOMETRY_X + GEOMETRY_W)) -le 1920 ] && [ $((GEOMETRY_Y + GEOMETRY_H)) -le 1080 ] \
    || fail "the panel (${GEOMETRY_W}x$GEOMETRY_H at $GEOMETRY_X, $GEOMETRY_Y) is not wholly on the first monitor"

menus_in_corners 1920 0 1280 600

step "dragged onto the shorter monitor and quit, it starts there again"
bring_panel_into 1920 0 1280 600
geometry "$PANEL_WINDOW"
drag_panel $((GEOMETRY_X + 15)) $((GEOMETRY_Y + 10)) 2215 410
quit_panel
start_panel
expect_panel_at 2200 400 "the kept position"

step "a kept point below the shorter monitor, on no monitor now: the start position"
quit_panel
sed -i 's/^Position=.*/Position=@Point(2200 800)/' "$HOME/.config/quorvelDesk/setting.ini"
start_panel
expect_panel_at 1648 640 "a kept position on no monitor"

echo "PASS: $TEST_NAME"
