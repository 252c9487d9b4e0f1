#!/usr/bin/env bash
# A steady row: the speed column is as wide as its widest text from the start, so neither
# the window nor the weather block moves when a tick shows "999.99 M/s"; and the ring's
# reading fits inside the ring.
#
# The panel runs in its own network and mount namespace, with a counter file and a thermal
# zone of the test's making bound over the kernel's.
source "$(dirname "$0")/lib.sh"

NET=$WORK/net
THERMAL=$WORK/thermal
mkdir -p "$NET" "$THERMAL/thermal_zone0"
echo 45000 >"$THERMAL/thermal_zone0/temp"
echo acpitz >"$THERMAL/thermal_zone0/type"
# /proc/net is /proc/self/net, which after the exec is the panel's own folder. The hwmon
# class is emptied, so that the ring reads the zone above on any machine. $1 is WORK.
ISOLATE='mount --bind "$1/net" /proc/$$/net && mount --bind "$1/thermal" /sys/class/thermal &&
    { [ ! -d /sys/class/hwmon ] || mount -t tmpfs none /sys/class/hwmon; }'
pick_namespaces "--mount --net" "$ISOLATE" \
    "cannot make a private mount and network namespace with counters and a thermal class of its own"

start_xvfb
counters "$NET" 1000 1000
start_isolated_panel

geometry "$PANEL_WINDOW"
start_geometry="$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H"
area=("$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H")
# The weather block's texts: the right-most 50 pixels of the row.
weather=($((GEOMETRY_X + GEOMETRY_W - 50)) "$GEOMETRY_Y" 50 "$GEOMETRY_H")

same_place() {
    geometry "$PANEL_WINDOW"
    [ "$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H" = "$start_geometry" ] \
        || fail "$1: the panel is at $GEOMETRY_X $GEOMETRY_Y ${GEOMETRY_W}x$GEOMETRY_H, it started at $start_geometry"
}

step "idle: the ticks write 0.00 K/s"
grab_settled "$OUTPUT/idle.png" "${area[@]}"
grab_stable "$WORK/weather-idle.png" "${weather[@]}"
same_place "after the first tick"

step "a tick of 999.99 M/s each way"
# 999.99 M/s is 1023990 KiB/s, over the 1.5 s tick.
burst=$((1023990 * 1024 * 3 / 2))
counters "$NET" $((1000 + burst)) $((1000 + burst))
# The burst shows for one tick only, so the picture is the first one that differs.
wait_change "$OUTPUT/idle.png" "$OUTPUT/fast.png" "${area[@]}" "the tick with the burst"
same_place "while it shows 999.99 M/s"
grab "$WORK/weather-fast.png" "${weather[@]}"
cmp -s "$WORK/weather-idle.png" "$WORK/weather-fast.png" \
    || fail "the weather block moved or changed while the speeds grew (see idle.png, fast.png)"

step "idle again: same width, nothing moved"
back_to_idle() {
    grab "$OUTPUT/after.png" "${area[@]}"
    cmp -s "$OUTPUT/idle.png" "$OUTPUT/after.png"
}
wait_for 10 "the panel looks as it did before the burst (idle.png, after.png)" back_to_idle
same_place "after the burst"

echo "PASS: $TEST_NAME"
