#!/usr/bin/env bash
# The real window while the weather service answers every request with 24 MB of header lines
# of 97 bytes: each answer is given up as soon as its headers are over 64 KiB, and said so;
# the network thread spends next to no time on it and stays the one it was, the panel's memory
# stays within a few MiB of where it was, the menu opens and the speeds go on being drawn.
# Once the service answers well again, a refresh from the menu is shown.
#
# The panel runs in its own mount namespace, with a counter file of the test's making bound
# over the kernel's and the stub's certificate as the only one trusted.
source "$(dirname "$0")/lib.sh"

GIVEN_UP='the weather request was given up: its headers are over 65536 bytes'
MEMORY_BACK_KB=4096 # a few MiB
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

given_up_count() {
    grep -cF "$GIVEN_UP" "$WORK/panel.log" || true
}
given_up_at_least() {
    [ "$(given_up_count)" -ge "$1" ]
}
resident_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$PANEL_PID/status"
}
# network_threads: the panel's network threads, one a line, as "TASK CPU_MS".
network_threads() {
    local task
    for task in /proc/"$PANEL_PID"/task/*; do
        [ "$(cat "$task/comm" 2>/dev/null)" = "weather network" ] || continue
        # utime and stime, in clock ticks, after the name in parentheses.
        awk -v hz="$(getconf CLK_TCK)" -v task="${task##*/}" \
            '{ sub(/.*\) /, ""); print task, int(($12 + $13) * 1000 / hz) }' "$task/stat"
    done
}

step "the first answer is given up at its headers' limit"
wait_for 10 "the panel says it gave the answer up: $(tail -n 3 "$WORK/panel.log")" given_up_at_least 1
first_thread=$(network_threads)
[ "$(wc -l <<<"$first_thread")" -eq 1 ] || fail "the panel has these network threads: $first_thread"
before_kb=$(resident_kb)
grab_settled "$WORK/idle.png" "${speeds[@]}"
grab_stable "$WORK/placeholder.png" "${weather[@]}"

step "three refreshes from the menu, each answered so"
for try in 2 3 4; do
    open_popup "$weather_x" "$middle_y"
    choose_first # 刷新
    expect_request "$try" "$DEFAULT_CITY_TARGET"
    wait_for 10 "answer $try is given up" given_up_at_least "$try"
    # Past the double-click interval: a second right click as soon would be a double click,
    # which opens no menu.
    sleep 0.5
done
counters "$NET" $((1000 + 3 * 1024 * 1024)) $((1000 + 1024 * 1024))
wait_change "$WORK/idle.png" "$OUTPUT/speeds.png" "${speeds[@]}" "the speeds are not drawn anew"
after_kb=$(resident_kb)
threads=$(network_threads)
step "resident memory $before_kb kB after the first answer, $after_kb kB after three more; network thread (task, CPU ms): $threads"
# The sanitizers' quarantine keeps what is freed: their build's memory says nothing of the panel's.
[ "$SLOWDOWN" -gt 1 ] || [ $((after_kb - before_kb)) -lt "$MEMORY_BACK_KB" ] \
    || fail "the panel kept $((after_kb - before_kb)) kB more"
[ "${threads%% *}" = "${first_thread%% *}" ] && [ "$(wc -l <<<"$threads")" -eq 1 ] \
    || fail "the network thread changed: $first_thread, then $threads"
[ "${threads##* }" -lt $((1000 * SLOWDOWN)) ] || fail "the network thread spent ${threads##* } ms on four answers"
[ "$(request_count)" -eq 4 ] || fail "the answers were asked for $(request_count) times"
! grep -q 'asked again in' "$WORK/panel.log" || fail "a give-up was taken for a network failure"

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
expect_request 5 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/placeholder.png" "$OUTPUT/answer.png" "${weather[@]}" "the good answer is not drawn"

echo "PASS: $TEST_NAME"
