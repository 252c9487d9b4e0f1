#!/usr/bin/env bash
# The panel as a window: where it starts, how it asks the window manager to treat it,
# dragging it with the mouse, and quitting it from its menu.
source "$(dirname "$0")/lib.sh"

start_xvfb
start_panel

step "starts near the right edge, below the middle of the 1920x1080 screen"
# x = 1920 - 72 - 200 and y = 1080 / 2 + 100: the position comes from the form's 72x46,
# not from the larger size the laid-out row ends up with.
expect_panel_at 1648 640 "start position"

step "asks for a frameless, always-on-top tool window on every workspace, taking no focus"
props=$(xprop -id "$PANEL_WINDOW")
grep -q '^_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_UTILITY' <<<"$props" \
    || fail "not a tool window: $(grep _NET_WM_WINDOW_TYPE <<<"$props")"
# With no window manager to rewrite them, the states are the ones the panel asked for:
# kept above, on every workspace, in no task bar or pager.
for state in ABOVE STICKY SKIP_TASKBAR SKIP_PAGER; do
    grep -Eq "^_NET_WM_STATE\(ATOM\) = (.*, )?_NET_WM_STATE_$state(,|$)" <<<"$props" \
        || fail "no _NET_WM_STATE_$state: $(grep _NET_WM_STATE <<<"$props" || echo no _NET_WM_STATE)"
done
grep -q '^_NET_WM_DESKTOP(CARDINAL) = 4294967295$' <<<"$props" \
    || fail "not on all desktops: $(grep _NET_WM_DESKTOP <<<"$props" || echo no _NET_WM_DESKTOP)"
# It takes no keyboard focus, neither when it appears nor when clicked.
grep -A1 '^WM_HINTS' <<<"$props" | grep -q 'accepts input or input focus: False' \
    || fail "the panel accepts the focus: $(grep -A2 '^WM_HINTS' <<<"$props")"
# Motif hints are flags, functions, decorations, ...: the decorations flag set, and none.
motif=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' <<<"$props")
IFS=', ' read -r flags _ decorations _ <<<"$motif"
[ -n "$motif" ] && (( (flags & 2) != 0 && decorations == 0 )) \
    || fail "window decorations are not turned off: _MOTIF_WM_HINTS = ${motif:-missing}"

# drag BUTTON OFFSET_X OFFSET_Y DX DY: press at that point of the panel, move by (DX, DY)
# in a few steps, release; the panel must move by exactly (DX, DY).
drag() {
    local button=$1 dx=$4 dy=$5
    geometry "$PANEL_WINDOW"
    local x=$GEOMETRY_X y=$GEOMETRY_Y
    local px=$((x + $2)) py=$((y + $3))
    xdotool mousemove --sync "$px" "$py" mousedown "$button" \
        mousemove --sync $((px + dx / 3)) $((py + dy / 3)) \
        mousemove --sync $((px + dx * 2 / 3)) $((py + dy * 2 / 3)) \
        mousemove --sync $((px + dx)) $((py + dy)) mouseup "$button"
    expect_panel_at $((x + dx)) $((y + dy)) "drag with button $button by ($dx, $dy) from panel point ($2, $3)"
}

geometry "$PANEL_WINDOW"
ring_x=15 # the ring gauge, first in the row
middle_y=$((GEOMETRY_H / 2))
weather_x=$((GEOMETRY_W - 25)) # the weather block, last in the row

step "drags with the left button on the ring and the middle button on the weather block"
# Leftwards: the panel starts 200 pixels from the right edge, and the pointer cannot leave
# the screen to press on a weather block pushed past it.
drag 1 "$ring_x" "$middle_y" -100 70
geometry "$PANEL_WINDOW"
before_x=$GEOMETRY_X before_y=$GEOMETRY_Y
# Moving over the panel with no button held must leave it alone; the middle-button drag
# after it lands exactly only if the panel had not moved.
xdotool mousemove --sync $((before_x + 5)) $((before_y + 5)) \
    mousemove --sync $((before_x + 60)) $((before_y + 30)) \
    mousemove --sync $((before_x + 170)) $((before_y + 40))
window_at "$PANEL_WINDOW" "$before_x" "$before_y" \
    || fail "a move with no button held moved the panel to ($GEOMETRY_X, $GEOMETRY_Y)"
drag 2 "$weather_x" "$middle_y" -300 -200

step "a right click on the ring opens the menu at the pointer; its last entry quits"
geometry "$PANEL_WINDOW"
click_x=$((GEOMETRY_X + ring_x)) click_y=$((GEOMETRY_Y + middle_y))
open_popup "$click_x" "$click_y"
window_at "$POPUP" "$click_x" "$click_y" \
    || fail "the menu is at ($GEOMETRY_X, $GEOMETRY_Y), not at the pointer ($click_x, $click_y)"
screenshot menu
choose_last
wait_exit "$PANEL_PID" 10
[ "$EXIT_CODE" -eq 0 ] || fail "quitting from the menu ended the panel with exit code $EXIT_CODE"

echo "PASS: $TEST_NAME"
