#!/usr/bin/env bash
# Bars and docks on the screen's edges, which the window manager leaves out of the work area
# (their struts): the panel starts, and starts where it was kept, wholly inside what they
# leave, moved no more than it takes; under openbox and under IceWM with its own task bar.
source "$(dirname "$0")/lib.sh"

STRUTBAR=$(dirname "$GRABSCREEN")/strutbar
[ -x "$STRUTBAR" ] || fail "$STRUTBAR is not built"
settings=$HOME/.config/quorvelDesk/setting.ini

# start_bar EDGE DEPTH: a bar that reserves that edge of the screen.
start_bar() {
    "$STRUTBAR" "$1" "$2" >>"$WORK/strutbar.log" 2>&1 &
    STARTED+=($!)
}

# work_area: AREA_X, AREA_Y, AREA_W and AREA_H, the manager's work area on the first workspace.
work_area() {
    local area
    area=$(xprop -root _NET_WORKAREA | sed -n 's/.* = //p')
    IFS=', ' read -r AREA_X AREA_Y AREA_W AREA_H _ <<<"$area"
    [ -n "$AREA_H" ]
}

# area_leaves RIGHT BOTTOM: whether the work area ends at or before that column and row.
area_leaves() {
    work_area && [ $((AREA_X + AREA_W)) -le "$1" ] && [ $((AREA_Y + AREA_H)) -le "$2" ]
}

# expect_panel_at_edges WHY: the panel lies wholly in the work area, flush with its right
# edge, and at the rule's 640 or flush with the area's bottom where that is higher.
expect_panel_at_edges() {
    work_area
    geometry "$PANEL_WINDOW"
    local bottom=$((AREA_Y + AREA_H - GEOMETRY_H))
    [ "$bottom" -le 640 ] || bottom=640
    expect_panel_at $((AREA_X + AREA_W - GEOMETRY_W)) "$bottom" \
        "$1 (work area ($AREA_X, $AREA_Y) ${AREA_W}x$AREA_H, the panel ${GEOMETRY_W}x$GEOMETRY_H)"
}

restart_panel() { # restart_panel [POSITION]: quits the panel, keeps POSITION ("x y"), starts it
    quit_panel
    [ -z "${1:-}" ] || sed -i "s/^Position=.*/Position=@Point($1)/" "$settings"
    start_panel
}

under() {
    rm -f "$settings"
    start_xvfb
    start_window_manager "$@"

    step "a bar 120 px wide on the right: the panel starts clear of it"
    start_bar right 120
    wait_for 10 "$1 leaves the bar out of the work area" area_leaves 1800 1080
    start_panel
    expect_panel_at_edges "the start position beside a bar on the right"
    screenshot "$1-right-bar"

    step "dragged clear of the bar, kept; kept partly under it, the start position again"
    geometry "$PANEL_WINDOW"
    drag_panel $((GEOMETRY_X + 15)) $((GEOMETRY_Y + 10)) 1515 310
    restart_panel
    expect_panel_at 1500 300 "a kept position clear of the bar"
    restart_panel "1700 300"
    expect_panel_at_edges "a kept position that the bar covers part of"

    step "a bar 500 px high at the bottom as well: the panel starts above it"
    quit_panel
    rm -f "$settings"
    start_bar bottom 500
    wait_for 10 "$1 leaves the bottom bar out of the work area" area_leaves 1800 580
    start_panel
    expect_panel_at_edges "the start position beside bars on the right and at the bottom"
    screenshot "$1-two-bars"
    quit_panel
}

under openbox --sm-disable
under icewm

echo "PASS: $TEST_NAME"
