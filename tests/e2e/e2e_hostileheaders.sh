#!/usr/bin/env bash
# The real window while the weather service answers with 24 MB of header lines of 97 bytes,
# which Qt takes many minutes to merge on the panel's network thread: the speeds go on being
# drawn and the menu opens within 200 ms; once the service answers well again, a refresh from
# the menu is shown, a new network thread taking over from the busy one.
#
# The panel runs in its own mount namespace, with a counter file of the test's making bound
# over the kernel's and the stub's certificate as the only one trusted.
source "$(dirname "$0")/lib.sh"

MENU_MS=200 # the longest a right click may wait for its menu
NET=$WORK/net
mkdir -p "$NET" "$WORK/trust"
ISOLATE='mount --bind "$1/trust" /etc/ssl/certs && mount --bind "$1/net" /proc/$$/net'
pick_namespaces --mount "$ISOLATE" "cannot make a private mount namespace with certificates and counters of its own"
command -v openssl >/dev/null || skip "openssl is not installed"

start_xvfb
counters "$NET" 1000 1000
answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
start_stub "$answer" --header-bytes $((24 * 1024 * 1024))
stub_pid=${STARTED[${#STARTED[@]}-1]}
start_isolated_panel QUORVELDESK_WEATHER_HOST="$STUB_HOST"
expect_request 1 "$DEFAULT_CITY_TARGET"

geometry "$PANEL_WINDOW"
# The speed texts, left of the weather block (its right-most 60 pixels).
speeds=("$GEOMETRY_X" "$GEOMETRY_Y" $((GEOMETRY_W - 60)) "$GEOMETRY_H")
weather=($((GEOMETRY_X + GEOMETRY_W - 60)) "$GEOMETRY_Y" 110 "$GEOMETRY_H")
weather_x=$((GEOMETRY_X + GEOMETRY_W - 25)) middle_y=$((GEOMETRY_Y + GEOMETRY_H / 2))

# network_cpu_ms: the CPU time the panel's network thread has spent so far.
network_cpu_ms() {
    local task
    for task in /proc/"$PANEL_PID"/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = "weather network" ]; then
            # utime and stime, in clock ticks, after the name in parentheses.
            awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "$task/stat"
            return 0
        fi
    done
    echo 0
}

# network_busy_since MS: whether the network thread has spent 300 ms more than MS.
network_busy_since() {
    [ $(($(network_cpu_ms) - $1)) -ge 300 ]
}

# Each window mapped on the screen, with the time it was seen, one a line: "NANOSECONDS
# event 0x..., window 0x..., ...". The X server's own events time the menus, not the polling
# of the script.
command -v xev >/dev/null || skip "xev (x11-utils) is not installed"
xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
    if [[ $line == MapNotify* ]]; then
        IFS= read -r detail
        echo "$(date +%s%N) $detail"
    fi
done >"$WORK/maps.log" &
STARTED+=("$!")

# timed_menu X Y: right-clicks there and sets OPENED_MS to the time from the click until the
# menu's window mapped.
timed_menu() {
    local before start deadline=$((SECONDS + 5 * SLOWDOWN)) mapped
    before=$(visible_windows)
    move_pointer "$1" "$2"
    start=$(date +%s%N)
    xdotool click 3
    POPUP=
    until new_popup "$before"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no menu maps after a right click at ($1, $2)"
        sleep 0.01
    done
    wait_for 5 "the menu's mapping is seen" grep -q "window $(printf '0x%x' "$POPUP")," "$WORK/maps.log"
    mapped=$(awk -v since="$start" -v window="window $(printf '0x%x' "$POPUP")," \
        '$1 >= since && index($0, window) { print $1; exit }' "$WORK/maps.log")
    [ -n "$mapped" ] || fail "the menu's window mapped before the click"
    OPENED_MS=$(((mapped - start) / 1000000))
}

step "while Qt merges the header lines on the network thread"
# On a loaded machine the block can take seconds to come in; once the network thread is at
# it, it takes Qt minutes.
busy_from=$(network_cpu_ms)
wait_for 60 "the network thread gets to the answer (the panel's threads: $(cat /proc/"$PANEL_PID"/task/*/comm | paste -sd,))" \
    network_busy_since "$busy_from"
busy_from=$(network_cpu_ms)
grab_settled "$WORK/idle.png" "${speeds[@]}"
grab_stable "$WORK/placeholder.png" "${weather[@]}"
counters "$NET" $((1000 + 3 * 1024 * 1024)) $((1000 + 1024 * 1024))
wait_change "$WORK/idle.png" "$OUTPUT/speeds.png" "${speeds[@]}" "the speeds are not drawn anew during the answer"
slowest=0
for try in 1 2 3; do
    timed_menu "$weather_x" "$middle_y"
    step "menu $try opened in $OPENED_MS ms"
    [ "$OPENED_MS" -le "$slowest" ] || slowest=$OPENED_MS
    close_popup
    # Past the double-click interval: a second right click as soon would be a double click,
    # which opens no menu.
    sleep 0.5
done
busy_ms=$(($(network_cpu_ms) - busy_from))
step "the network thread worked for $busy_ms ms meanwhile"
# Busy for most of the time the checks took: they ran while Qt was at it. A slowed run shares
# the cores with the whole suite, and the thread gets less of them.
[ "$busy_ms" -ge $((1000 / SLOWDOWN)) ] || fail "the network thread was not busy with the answer during the checks ($busy_ms ms)"
[ "$slowest" -lt $((MENU_MS * SLOWDOWN)) ] || fail "a menu took $slowest ms to open during the answer"
[ "$(request_count)" -eq 1 ] || fail "the answer was asked for $(request_count) times"

step "the service answers well again: a refresh from the menu is shown"
kill "$stub_pid"
wait "$stub_pid" 2>/dev/null || true
"$WEATHERSTUB" --cert-dir "$CERTS" --port "${STUB_HOST##*:}" --body "$answer" --log "$REQUESTS" \
    >"$WORK/stub2.log" 2>&1 &
STARTED+=("$!")
wait_for 10 "the second stub listens" grep -q "$STUB_HOST" "$WORK/stub2.log"
xdotool mousemove 0 0 # a move to where the pointer already is would wait for ever
open_popup "$weather_x" "$middle_y"
choose_first # 刷新
# The refresh gives the busy answer up; the network thread has 3 s to end it before a new one
# takes the request.
expect_request 2 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/placeholder.png" "$OUTPUT/answer.png" "${weather[@]}" "the good answer is not drawn"
grep -q 'the weather network thread did not end a transfer in time; a new one takes over' "$WORK/panel.log" \
    || fail "no new network thread took over: $(tail -n 5 "$WORK/panel.log")"

echo "PASS: $TEST_NAME"
