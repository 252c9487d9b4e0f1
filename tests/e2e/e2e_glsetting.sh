#!/usr/bin/env bash
# The panel turns Qt's GL integration off unless the user chose one: by default no GL
# integration plugin is loaded, a value the user set is the one Qt uses, and the window
# looks exactly the same either way.
source "$(dirname "$0")/lib.sh"

# Both runs must draw the same thing. Each runs in its own network namespace, where the only
# interface is the loopback that the panel leaves out, so both speeds read 0; the thermal
# class is replaced by one zone with a fixed reading and the hwmon class is emptied, so that
# the ring shows the same on any machine. $1 is WORK.
ISOLATE='mount --bind "$1/thermal" /sys/class/thermal && { [ ! -d /sys/class/hwmon ] || mount -t tmpfs none /sys/class/hwmon; }'
require_isolation() {
    mkdir -p "$WORK/thermal/thermal_zone0"
    echo 47000 >"$WORK/thermal/thermal_zone0/temp"
    pick_namespaces "--mount --net" "$ISOLATE" \
        "cannot make a private mount and network namespace with a thermal class of its own"
}

# start_gl_panel [VARIABLE=VALUE]: the panel with QT_XCB_GL_INTEGRATION unset, or set as given.
start_gl_panel() {
    start_isolated_panel -u QT_XCB_GL_INTEGRATION "$@"
}

gl_plugins() { # the GL integration plugins mapped into the running panel
    grep -o '[^ ]*/xcbglintegrations/[^ ]*' "/proc/$PANEL_PID/maps" | sort -u || true
}

# picture FILE: the panel's area once it has been painted and a whole tick changes nothing:
# a picture of the form's texts from before the first tick would differ from one after it.
picture() {
    geometry "$PANEL_WINDOW"
    local area=("$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H")
    # The empty screen is black; the panel's first paint changes its area.
    wait_change "$WORK/empty.png" "$1" 0 0 1920 1080 "the panel is not painted"
    grab_settled "$1" "${area[@]}"
    cp "$1" "$OUTPUT/"
}

require_isolation
start_xvfb
grab "$WORK/empty.png" 0 0 1920 1080

step "with the variable unset, no GL integration is loaded"
start_gl_panel
plugins=$(gl_plugins)
[ -z "$plugins" ] || fail "the panel loaded a GL integration by default: $plugins"
xcb=$(grep -o '/[^ ]*/platforms/libqxcb\.so' "/proc/$PANEL_PID/maps" | head -n 1) \
    || fail "the panel does not run on Qt's xcb platform"
glx=$(dirname "$(dirname "$xcb")")/xcbglintegrations/libqxcb-glx-integration.so
picture "$WORK/default.png"
default_geometry="$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H"
stop_panel
[ -e "$glx" ] || skip "Qt's GLX integration plugin is not installed ($glx), so a user's choice of it cannot show"

step "the user's QT_XCB_GL_INTEGRATION=xcb_glx stands"
start_gl_panel QT_XCB_GL_INTEGRATION=xcb_glx
plugins=$(gl_plugins)
grep -q 'libqxcb-glx-integration\.so$' <<<"$plugins" \
    || fail "the user's xcb_glx was not used; GL integrations loaded: ${plugins:-none}"
picture "$WORK/glx.png"

step "the window is the same, pixel for pixel"
[ "$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H" = "$default_geometry" ] \
    || fail "the window is at $GEOMETRY_X $GEOMETRY_Y ${GEOMETRY_W}x$GEOMETRY_H with GLX, at $default_geometry without"
# One encoder for both, so equal pixels give equal bytes; both pictures are in the output folder.
cmp -s "$WORK/default.png" "$WORK/glx.png" || fail "the panel looks different with and without GLX (see default.png, glx.png)"
stop_panel

echo "PASS: $TEST_NAME"
