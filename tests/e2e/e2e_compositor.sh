#!/usr/bin/env bash
# The panel's background: opaque in the palette's window colour while no compositing
# manager runs, translucent (the desktop shows through) while one does, and switching as
# compositors start and stop under the running panel.
source "$(dirname "$0")/lib.sh"

command -v xcompmgr >/dev/null || skip "xcompmgr is not installed"
command -v xsetroot >/dev/null || skip "xsetroot (x11-xserver-utils) is not installed"

start_xvfb
xsetroot -solid '#3366cc'
start_panel
geometry "$PANEL_WINDOW"
area=("$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H")
# The panel's top-left corner is background: the ring is a circle inside its square.
panel_x=$((GEOMETRY_X + 1)) panel_y=$((GEOMETRY_Y + 1))
# The desktop just above the panel, as whoever draws the screen shows it.
desktop_x=$((GEOMETRY_X + 1)) desktop_y=$((GEOMETRY_Y - 5))

pixel() { "$GRABSCREEN" --pixel "$1" "$2" 2>>"$WORK/grab.log"; }
panel_pixel() { pixel "$panel_x" "$panel_y"; }
desktop_pixel() { pixel "$desktop_x" "$desktop_y"; }
shows_desktop() { [ "$(panel_pixel)" = "$(desktop_pixel)" ]; }
is_opaque() { [ "$(panel_pixel)" = "$OPAQUE" ] && [ "$(desktop_pixel)" != "$OPAQUE" ]; }

# start_compositor NAME COMMAND...: runs a compositing manager; COMPOSITOR is its process.
start_compositor() {
    local name=$1
    shift
    "$@" >>"$WORK/$name.log" 2>&1 &
    COMPOSITOR=$!
    STARTED+=("$COMPOSITOR")
    step "$name $COMPOSITOR started"
}

stop_compositor() {
    kill "$COMPOSITOR"
    wait_exit "$COMPOSITOR" 10
}

step "without a compositor the background is opaque, in one colour that is not the desktop's"
wait_for 5 "the panel's corner is painted" test "$(panel_pixel)" != '#000000'
OPAQUE=$(panel_pixel)
[ "$OPAQUE" != "$(desktop_pixel)" ] || fail "the panel's corner shows the desktop's $OPAQUE without a compositor"
grab_stable "$OUTPUT/opaque.png" "${area[@]}"

step "xcompmgr starts: the desktop shows through the panel"
start_compositor xcompmgr xcompmgr
wait_for 5 "the panel's corner shows the desktop ($(desktop_pixel)) with xcompmgr; it is $(panel_pixel)" shows_desktop
grab_stable "$OUTPUT/translucent.png" "${area[@]}"
screenshot translucent-screen

step "xcompmgr stops: opaque again"
stop_compositor
wait_for 5 "the panel's corner is $OPAQUE again after the compositor left; it is $(panel_pixel)" is_opaque
# The texts may have changed meanwhile (the first tick), so only the background is compared.
grab_stable "$OUTPUT/opaque-again.png" "${area[@]}"

if command -v picom >/dev/null; then
    step "picom starts: translucent again"
    start_compositor picom picom --backend xrender --no-fading-openclose
    wait_for 5 "the panel's corner shows the desktop with picom; it is $(panel_pixel)" shows_desktop
    grab_stable "$OUTPUT/translucent-picom.png" "${area[@]}"
    stop_compositor
    wait_for 5 "the panel is opaque again after picom left" is_opaque
fi

echo "PASS: $TEST_NAME"
