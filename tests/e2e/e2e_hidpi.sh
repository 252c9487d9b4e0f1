#!/usr/bin/env bash
# The panel on a screen of twice the density (Xft.dpi 192): twice the size it has at 96 dpi,
# placed by the same rule in device-independent pixels. Both pictures are kept in the
# output folder (the arrows come from 200 px sources, so they are sharp at either scale).
source "$(dirname "$0")/lib.sh"

command -v xrdb >/dev/null || skip "xrdb (x11-xserver-utils) is not installed"

start_xvfb

run_at() { # run_at DPI NAME: starts the panel at that Xft.dpi; a picture of it into NAME.png
    printf 'Xft.dpi: %s\n' "$1" >"$WORK/resources"
    xrdb -nocpp -load "$WORK/resources"
    start_panel
    geometry "$PANEL_WINDOW"
    grab_stable "$OUTPUT/$2.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    step "at $1 dpi: ${GEOMETRY_W}x$GEOMETRY_H at ($GEOMETRY_X, $GEOMETRY_Y)"
}

run_at 96 scale1
one_w=$GEOMETRY_W one_h=$GEOMETRY_H
# x = 1920 - 72 - 200, y = 1080 / 2 + 100, as always.
expect_panel_at 1648 640 "placement at 96 dpi"
stop_panel

run_at 192 scale2
step "twice the size"
[ "$GEOMETRY_H" -eq $((one_h * 2)) ] || fail "the panel is $GEOMETRY_H high at 192 dpi, $one_h at 96"
# Hinted text may come out a pixel narrower or wider at twice the pixel size.
low=$((one_w * 2 - 4)) high=$((one_w * 2 + 4))
[ "$GEOMETRY_W" -ge "$low" ] && [ "$GEOMETRY_W" -le "$high" ] \
    || fail "the panel is $GEOMETRY_W wide at 192 dpi, $one_w at 96: expected $low to $high"
step "placed by the same rule in device-independent pixels: the screen is 960x540 of them"
# x = 2 * (960 - 72 - 200), y = 2 * (540 / 2 + 100)
expect_panel_at 1376 740 "placement at 192 dpi"

stop_panel

echo "PASS: $TEST_NAME"
