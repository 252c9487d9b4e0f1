#!/usr/bin/env bash
# The panel's size over a run of answers, at 96 and at 192 dpi: as high with an answer as
# before the first one, the picture the size the first answer gave it, everyday texts whole
# (no tool tip), a long text cut short (with one), the width back after it, and the panel
# kept on the screen near its right edge. Pictures before the first answer, after an
# everyday-long one and after the long text are kept in the output folder.
source "$(dirname "$0")/lib.sh"

command -v xrdb >/dev/null || skip "xrdb (x11-xserver-utils) is not installed"
command -v openssl >/dev/null || skip "openssl is not installed"
start_xvfb
bind_keysyms U5317 U4EAC # 北 京
answer=$WORK/answer.json # missing for now: the stub says 503 and the block keeps its placeholders
start_stub "$answer"

# Steady speeds and a steady ring, so that only the weather block changes between answers: a
# counter file and a thermal zone of the test's making bound over the kernel's, and the
# stub's certificate as the only one trusted. $1 is WORK.
mkdir -p "$WORK/net" "$WORK/thermal/thermal_zone0"
cp /proc/net/dev "$WORK/net/dev"
echo 45000 >"$WORK/thermal/thermal_zone0/temp"
ISOLATE='mount --bind "$1/trust" /etc/ssl/certs && mount --bind "$1/net" /proc/$$/net &&
    mount --bind "$1/thermal" /sys/class/thermal &&
    { [ ! -d /sys/class/hwmon ] || mount -t tmpfs none /sys/class/hwmon; }'
pick_namespaces --mount "$ISOLATE" \
    "cannot make a private mount namespace with certificates, counters and a thermal class of its own"

ordinary() { # ordinary PICTURE
    set_answer "$answer" "{\"wea\":\"晴\",\"air_level\":\"良\",\"tem\":\"5\",\"city\":\"遵义\",\"wea_img\":\"$1\"}"
}

# refresh WHAT: asks again from the weather block's menu and waits until the panel shows
# something new.
refresh() {
    geometry "$PANEL_WINDOW"
    grab "$WORK/before.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    xdotool mousemove 0 0 # a move to where the pointer already is would wait for ever
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_first # 刷新
    ASKED=$((ASKED + 1))
    expect_request "$ASKED" "$DEFAULT_CITY_TARGET"
    wait_change "$WORK/before.png" "$WORK/after.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H" "$1 is not drawn"
    settled "$1"
}

# settled WHAT: waits until the window keeps one geometry and one picture, then checks the
# height against the one before the first answer and that the screen's edge cuts nothing.
settled() {
    local previous=
    local deadline=$((SECONDS + 5 * SLOWDOWN))
    while geometry "$PANEL_WINDOW" && [ "$previous" != "$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$1: the panel keeps changing its geometry"
        previous="$GEOMETRY_X $GEOMETRY_Y $GEOMETRY_W $GEOMETRY_H"
        sleep 0.2
    done
    grab_stable "$WORK/shown.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    [ "$GEOMETRY_H" -eq "$UNANSWERED_H" ] || fail "$1 made the panel $GEOMETRY_H px high, $UNANSWERED_H before the first answer"
    [ "$GEOMETRY_Y" -eq "$START_Y" ] || fail "$1 moved the panel to y $GEOMETRY_Y from $START_Y"
    [ $((GEOMETRY_X + GEOMETRY_W)) -le "$SCREEN_W" ] \
        || fail "$1 pushed the panel past the screen's edge: $GEOMETRY_X + $GEOMETRY_W > $SCREEN_W"
    step "$1: ${GEOMETRY_W}x$GEOMETRY_H at ($GEOMETRY_X, $GEOMETRY_Y)"
}

# picture_box: sets PICTURE_BOX to where the weather picture is ("X Y W H" in the panel), as
# the part of the panel that changes when only the picture does.
picture_box() {
    cp "$WORK/shown.png" "$WORK/with-cloud.png"
    ordinary qing
    refresh "the same texts with another picture"
    PICTURE_BOX=$("$GRABSCREEN" --changed "$WORK/with-cloud.png" "$WORK/shown.png") \
        || fail "no part of the panel shows the picture"
    ordinary yun
}

run_at() { # run_at DPI
    local dpi=$1 scale=$(($1 / 96))
    printf 'Xft.dpi: %s\n' "$dpi" >"$WORK/resources"
    xrdb -nocpp -load "$WORK/resources"
    rm -f "$answer" "$HOME/.config/quorvelDesk/setting.ini"
    : >"$REQUESTS"
    ASKED=1
    start_isolated_panel QUORVELDESK_WEATHER_HOST="$STUB_HOST"
    expect_request 1 "$DEFAULT_CITY_TARGET"
    geometry "$PANEL_WINDOW"
    UNANSWERED_H=$GEOMETRY_H START_Y=$GEOMETRY_Y
    local start_x=$GEOMETRY_X
    # After the first tick, which replaces the form's "0 KB/s": from then on only the weather
    # block changes.
    grab_settled "$OUTPUT/before-answer-$dpi.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    step "at $dpi dpi before the first answer: ${GEOMETRY_W}x$GEOMETRY_H at ($GEOMETRY_X, $GEOMETRY_Y)"
    [ "$GEOMETRY_H" -eq $((52 * scale)) ] || fail "the panel is $GEOMETRY_H px high before the first answer, not $((52 * scale))"

    ordinary yun
    refresh "an ordinary answer"
    local ordinary_w=$GEOMETRY_W
    [ "$GEOMETRY_X" -eq "$start_x" ] || fail "the ordinary answer moved the panel from x $start_x to $GEOMETRY_X"
    picture_box
    local first_picture=$PICTURE_BOX picture_w picture_h
    read -r _ _ picture_w picture_h <<<"$first_picture"
    # The pictures' own transparent edges may not change: at most the square of half the height.
    [ "$picture_w" -le $((26 * scale)) ] && [ "$picture_h" -le $((26 * scale)) ] \
        && [ "$picture_w" -ge $((20 * scale)) ] && [ "$picture_h" -ge $((20 * scale)) ] \
        || fail "the picture takes $picture_w x $picture_h px, not about $((26 * scale)) x $((26 * scale))"
    refresh "the ordinary answer again"

    set_answer "$answer" '{"wea":"雷阵雨伴有冰雹","air_level":"严重污染","tem":"25","city":"乌鲁木齐","wea_img":"yun"}'
    refresh "thunder with hail, the worst air, in 乌鲁木齐"
    local everyday_w=$GEOMETRY_W
    [ "$everyday_w" -gt "$ordinary_w" ] || fail "the long everyday texts left the panel $everyday_w px wide"
    grab "$OUTPUT/everyday-long-$dpi.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    ! tool_tip_over $((GEOMETRY_X + GEOMETRY_W - 10 * scale)) $((GEOMETRY_Y + GEOMETRY_H / 4)) \
        || fail "the first line of an everyday answer is cut short: it has a tool tip"
    ! tool_tip_over $((GEOMETRY_X + GEOMETRY_W - 40 * scale)) $((GEOMETRY_Y + GEOMETRY_H * 3 / 4)) \
        || fail "the second line of an everyday answer is cut short: it has a tool tip"

    local long
    long=$(printf 'w%.0s' $(seq 5000))
    set_answer "$answer" "{\"wea\":\"$long\",\"air_level\":\"$long\",\"tem\":\"1\",\"city\":\"$long\",\"wea_img\":\"yun\"}"
    refresh "5000 characters"
    grab "$OUTPUT/long-text-$dpi.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    # The longest everyday first line fills its room; a longer one is cut to it.
    [ "$GEOMETRY_W" -le $((everyday_w + 20 * scale)) ] \
        || fail "5000 characters made the panel $GEOMETRY_W px wide, $everyday_w with the long everyday texts"
    tool_tip_over $((GEOMETRY_X + GEOMETRY_W - 10 * scale)) $((GEOMETRY_Y + GEOMETRY_H / 4)) expected

    ordinary yun
    refresh "an ordinary answer after the long one"
    [ "$GEOMETRY_W" -eq "$ordinary_w" ] || fail "after the long text the panel is $GEOMETRY_W px wide, $ordinary_w before"
    [ "$GEOMETRY_X" -eq "$start_x" ] || fail "after the long text the panel is at x $GEOMETRY_X, not back at $start_x"
    picture_box
    [ "$PICTURE_BOX" = "$first_picture" ] || fail "the picture is now at $PICTURE_BOX in the panel, first at $first_picture"
    refresh "the ordinary answer again"

    step "a city change: 北京"
    xdotool mousemove 0 0
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_last # 更改城市
    wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
    local dialog=$FOUND
    xdotool windowfocus --sync "$dialog"
    xdotool type 北京
    xdotool key Return
    wait_for 5 "the information box \"提示\" maps" find_window 提示
    local notice=$FOUND
    ASKED=$((ASKED + 1))
    expect_request "$ASKED" "$BEIJING_TARGET"
    xdotool windowfocus --sync "$notice"
    xdotool key Return
    wait_for 5 "the information box closes after Return" window_hidden "$notice"
    settled "the answer after a change of city"
    [ "$GEOMETRY_W" -eq "$ordinary_w" ] || fail "after the city change the panel is $GEOMETRY_W px wide, $ordinary_w before"

    kill "$PANEL_PID"
    wait_exit "$PANEL_PID" 10
}

SCREEN_W=1920
run_at 96
run_at 192

echo "PASS: $TEST_NAME"
