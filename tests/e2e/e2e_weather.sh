#!/usr/bin/env bash
# The weather block against a stub service: what the panel asks for at start, that the
# answer is drawn, that each refresh from a menu asks once, that hostile texts leave the
# window its size, and that the service named in the settings file is tried again until
# it is there.
source "$(dirname "$0")/lib.sh"

require_private_trust
start_xvfb
answer=$WORK/answer.json # missing for now: the stub says 503 and the block keeps its placeholders
start_stub "$answer"
stub_pid=${STARTED[${#STARTED[@]}-1]}
start_panel trusted

step "asks for the default city at start"
expect_request 1 "$DEFAULT_CITY_TARGET"

geometry "$PANEL_WINDOW"
# The block is last in the row; the row may widen once the block has real text, so the
# area reaches past the right edge. The speed texts stay left of it.
area=($((GEOMETRY_X + GEOMETRY_W - 60)) "$GEOMETRY_Y" 110 "$GEOMETRY_H")
weather_x=$((GEOMETRY_X + GEOMETRY_W - 25)) middle_y=$((GEOMETRY_Y + GEOMETRY_H / 2))
ring_x=$((GEOMETRY_X + 15))
grab_stable "$WORK/placeholder.png" "${area[@]}"
cp "$WORK/placeholder.png" "$OUTPUT/placeholder.png"

step "the weather block's refresh asks once more, and the answer is drawn"
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
open_popup "$weather_x" "$middle_y"
choose_first # 刷新
expect_request 2 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/placeholder.png" "$WORK/clear.png" "${area[@]}" "the answer 晴 is not drawn"
grab_stable "$WORK/clear.png" "${area[@]}"
geometry "$PANEL_WINDOW"
grab "$OUTPUT/answer.png" $((GEOMETRY_X - 10)) $((GEOMETRY_Y - 10)) $((GEOMETRY_W + 20)) $((GEOMETRY_H + 20))
# Nothing else may ask in the meantime (the timed refresh is minutes away): give a second
# refresh a moment to show up if one was sent.
sleep 1
[ "$(request_count)" -eq 2 ] || fail "one refresh sent $(( $(request_count) - 1 )) requests: $(tail -n +2 "$REQUESTS" | tr '\n' ' ')"

step "the panel menu's refresh asks too, and the new answer replaces the old one"
set_answer "$answer" '{"wea":"阴","air_level":"良","tem":"18","city":"遵义","wea_img":"yin"}'
open_popup "$ring_x" "$middle_y"
choose_first # 刷新
expect_request 3 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/clear.png" "$WORK/cloudy.png" "${area[@]}" "the answer 阴 is not drawn"
grab_stable "$WORK/cloudy.png" "${area[@]}"

step "markup and long texts are shown as text, and the window keeps to the screen and its size"
geometry "$PANEL_WINDOW"
normal=("$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H")
count=3
previous=$WORK/cloudy.png
for wea in '<img src=\":/weather/image/qing.png\" width=\"30000\" height=\"30000\">' \
           "$(printf '晴%.0s' $(seq 40))" "$(printf 'w%.0s' $(seq 5000))"; do
    set_answer "$answer" "{\"wea\":\"$wea\",\"air_level\":\"$wea\",\"tem\":\"1\",\"city\":\"$wea\",\"wea_img\":\"wu\"}"
    xdotool mousemove 0 0 # a move to where the pointer already is would wait for ever
    open_popup "$weather_x" "$middle_y"
    choose_first # 刷新
    count=$((count + 1))
    expect_request "$count" "$DEFAULT_CITY_TARGET"
    wait_change "$previous" "$WORK/hostile$count.png" "${area[@]}" "answer $count is not drawn"
    sleep 0.3
    geometry "$PANEL_WINDOW"
    [ "$GEOMETRY_H" -eq "${normal[3]}" ] || fail "answer $count made the panel ${GEOMETRY_H} px high, not ${normal[3]}"
    # How wide a cut-short line may make it is e2e_panelsize's to check; here, that it stays
    # on the screen.
    [ $((GEOMETRY_X + GEOMETRY_W)) -le 1920 ] || fail "answer $count pushed the panel off the screen: ${GEOMETRY_X}+${GEOMETRY_W}, normal ${normal[*]}"
    previous=$WORK/hostile$count.png
done
grab "$OUTPUT/long-texts.png" $((GEOMETRY_X - 10)) $((GEOMETRY_Y - 10)) $((GEOMETRY_W + 20)) $((GEOMETRY_H + 20))
set_answer "$answer" '{"wea":"阴","air_level":"良","tem":"18","city":"遵义","wea_img":"yin"}'
xdotool mousemove 0 0
open_popup "$weather_x" "$middle_y"
choose_first # 刷新
expect_request $((count + 1)) "$DEFAULT_CITY_TARGET"
wait_for 5 "the panel's normal size back" bash -c '
    info=$(xwininfo -id "$1"); w=$(awk "/^ *Width:/ { print \$2 }" <<<"$info"); h=$(awk "/^ *Height:/ { print \$2 }" <<<"$info")
    [ "$w" -eq "$2" ] && [ "$h" -eq "$3" ]' _ "$PANEL_WINDOW" "${normal[2]}" "${normal[3]}"

step "the host and a key from the settings file; the service is not there at first"
kill "$PANEL_PID" "$stub_pid"
wait "$PANEL_PID" "$stub_pid" 2>/dev/null || true
secret=e2eS3cret
mkdir -p "$HOME/.config/quorvelDesk"
printf '[weather]\nHost=%s\nQuery=appid=quorvel&appsecret=%s\n' "$STUB_HOST" "$secret" \
    >"$HOME/.config/quorvelDesk/setting.ini"
set_answer "$answer" '{"wea":"雪","air_level":"优","tem":"-3","city":"遵义","wea_img":"xue"}'
before=$(request_count)
env -u QUORVELDESK_WEATHER_HOST "${UNSHARE[@]}" \
    sh -c 'mount --bind "$1" /etc/ssl/certs && exec $AS_CALLER "$2"' panel "$TRUST" "$PANEL" >>"$WORK/panel2.log" 2>&1 &
PANEL_PID=$!
STARTED+=("$PANEL_PID")
PANEL_WINDOW=
wait_for 20 "the second panel's window is mapped" find_panel_window
geometry "$PANEL_WINDOW"
area=($((GEOMETRY_X + GEOMETRY_W - 60)) "$GEOMETRY_Y" 110 "$GEOMETRY_H")
grab_stable "$WORK/refused.png" "${area[@]}"
wait_for 20 "the first request is refused" grep -q 'request failed: ConnectionRefusedError - asked again in 5000 ms' "$WORK/panel2.log"
"$WEATHERSTUB" --cert-dir "$CERTS" --port "${STUB_HOST##*:}" --body "$answer" --log "$REQUESTS" \
    >"$WORK/stub2.log" 2>&1 &
STARTED+=("$!")
# The first retry comes 5 s after the refusal, long before the 3-minute refresh.
wait_change "$WORK/refused.png" "$WORK/snow.png" "${area[@]}" "the answer is not drawn after the service came up"
expect_request $((before + 1)) "$DEFAULT_CITY_TARGET&appid=quorvel&appsecret=$secret"
[ "$(request_count)" -eq $((before + 1)) ] || fail "the service came up and got $(( $(request_count) - before )) requests"
! grep -q "$secret" "$WORK/panel2.log" || fail "the key shows in the panel's output"
[ "$(stat -c %a "$HOME/.config/quorvelDesk/setting.ini")" = 600 ] || fail "the settings file with the key is not private"

echo "PASS: $TEST_NAME"
