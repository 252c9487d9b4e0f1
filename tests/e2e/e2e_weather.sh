#!/usr/bin/env bash
# The weather block against a stub service: what the panel asks for at start, that the
# answer is drawn, and that each refresh from a menu asks once.
source "$(dirname "$0")/lib.sh"

require_private_trust
start_xvfb
answer=$WORK/answer.json # missing for now: the stub says 503 and the block keeps its placeholders
start_stub "$answer"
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

echo "PASS: $TEST_NAME"
