#!/usr/bin/env bash
# In a Wayland session the panel runs through XWayland unless the user chose a platform,
# and a platform the user chose (wayland) is the one it runs on.
source "$(dirname "$0")/lib.sh"

start_xvfb # stands in for XWayland: DISPLAY is set in such a session

uses_plugin() { # uses_plugin NAME: the running panel has Qt's platform plugin NAME mapped
    grep -q "/platforms/lib$1\.so\$" "/proc/$PANEL_PID/maps"
}

WESTON=
if command -v weston >/dev/null; then
    weston --backend=headless-backend.so --socket=wayland-quorveldesk --idle-time=0 \
        >"$WORK/weston.log" 2>&1 &
    WESTON=$!
    STARTED+=("$WESTON")
    wait_for 10 "weston makes its socket" test -S "$XDG_RUNTIME_DIR/wayland-quorveldesk"
    step "weston $WESTON, headless"
fi

step "a Wayland session with XWayland and no platform chosen: the panel runs on X11"
env -u QT_QPA_PLATFORM WAYLAND_DISPLAY=wayland-quorveldesk XDG_SESSION_TYPE=wayland \
    "$PANEL" >>"$WORK/panel.log" 2>&1 &
PANEL_PID=$!
STARTED+=("$PANEL_PID")
wait_for 20 "the panel window \"quorvelDesk\" is mapped on the X server" find_panel_window
uses_plugin qxcb || fail "the panel does not run on Qt's xcb platform: $(grep -o 'platforms/[^ ]*' "/proc/$PANEL_PID/maps" | sort -u)"
! uses_plugin qwayland-generic || fail "the panel loaded the Wayland platform as well"
geometry "$PANEL_WINDOW"
grab_stable "$OUTPUT/xwayland.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
stop_panel

[ -n "$WESTON" ] || skip "weston is not installed, so the panel cannot be run on Wayland itself"
qt_plugins=$(qtpaths --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt5/plugins)
[ -e "$qt_plugins/platforms/libqwayland-generic.so" ] \
    || skip "Qt's Wayland platform (qtwayland5) is not installed"

step "the user's QT_QPA_PLATFORM=wayland stands: the panel shows a surface on weston"
WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=wayland-quorveldesk \
    "$PANEL" >>"$WORK/panel.log" 2>"$WORK/wayland.log" &
PANEL_PID=$!
STARTED+=("$PANEL_PID")
toplevel_shown() {
    kill -0 "$PANEL_PID" 2>/dev/null || fail "the panel exited on Wayland: $(grep -v '^\[' "$WORK/wayland.log" | tail -n 5)"
    grep -q 'xdg_toplevel@[0-9]*\.set_title("quorvelDesk")' "$WORK/wayland.log" \
        && grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$WORK/wayland.log"
}
wait_for 20 "the panel makes a toplevel \"quorvelDesk\" and gives it a buffer" toplevel_shown
uses_plugin qwayland-generic || fail "the panel does not run on Qt's Wayland platform"
! uses_plugin qxcb || fail "the panel loaded the xcb platform as well"
stop_panel

echo "PASS: $TEST_NAME"
