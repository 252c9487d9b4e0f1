#!/usr/bin/env bash
# A weather service whose answer has a header line that never ends, a slice of it every 5 ms:
# Qt counts no header bytes as data, so the panel's silence limit (30 s) gives the answer up,
# and the panel, whose request the server had taken, does not ask again before its next
# refresh (3 minutes): no try 5 s later, none 15 s after that.
source "$(dirname "$0")/lib.sh"

SILENCE_S=30 # the panel's silence limit
RETRY_S=5    # the first wait of its back-off

require_private_trust
command -v ss >/dev/null || skip "ss (iproute2) is not installed"
start_xvfb
answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
start_stub "$answer" --endless-header 5
start_panel trusted
expect_request 1 "$DEFAULT_CITY_TARGET"
asked_at=$SECONDS

# connections: how many connections to the stub are open.
connections() {
    ss -Htn state established "( dport = :${STUB_HOST##*:} )" | wc -l
}
no_connections() {
    [ "$(connections)" -eq 0 ]
}

step "the line goes on until the silence limit"
[ "$(connections)" -eq 1 ] || fail "$(connections) connections to the stub while the line comes"
wait_for $((SILENCE_S + 10)) "the panel gives the answer up" no_connections
given_up_after=$((SECONDS - asked_at))
step "given up after about $given_up_after s"
[ "$given_up_after" -ge $((SILENCE_S - 2)) ] || fail "given up after $given_up_after s, before the silence limit"

step "and not asked again: past the first try the back-off would make"
sleep $((RETRY_S + 3))
[ "$(request_count)" -eq 1 ] || fail "asked $(request_count) times: $(tr '\n' ' ' <"$REQUESTS")"
! grep -q 'asked again in' "$WORK/panel.log" || fail "the give-up was taken for a network failure: $(grep 'asked again' "$WORK/panel.log")"

echo "PASS: $TEST_NAME"
