#!/usr/bin/env bash
# A weather service whose answer has a header line that never ends, a slice of it every 5 ms:
# the panel gives the answer up once the line is over its limit, long before its silence limit
# (30 s), says why once, and, as the server had taken its request, does not ask again before
# its next refresh (3 minutes): no try 5 s later, none 15 s after that.
source "$(dirname "$0")/lib.sh"

RETRY_S=5 # the first wait of the panel's back-off
GIVEN_UP='the weather request was given up: a header line is over 8192 bytes'

require_private_trust
command -v ss >/dev/null || skip "ss (iproute2) is not installed"
start_xvfb
answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
start_stub "$answer" --endless-header 5
start_panel trusted
expect_request 1 "$DEFAULT_CITY_TARGET"

# connections: how many connections to the stub are open.
connections() {
    ss -Htn state established "( dport = :${STUB_HOST##*:} )" | wc -l
}
no_connections() {
    [ "$(connections)" -eq 0 ]
}

step "the line is given up once it is over the limit"
wait_for 10 "the panel says it gave the answer up: $(tail -n 3 "$WORK/panel.log")" grep -qF "$GIVEN_UP" "$WORK/panel.log"
wait_for 5 "the panel closes its connection" no_connections

step "and not asked again: past the first try the back-off would make"
sleep $((RETRY_S + 3))
[ "$(request_count)" -eq 1 ] || fail "asked $(request_count) times: $(tr '\n' ' ' <"$REQUESTS")"
! grep -q 'asked again in' "$WORK/panel.log" || fail "the give-up was taken for a network failure: $(grep 'asked again' "$WORK/panel.log")"
[ "$(grep -cF "$GIVEN_UP" "$WORK/panel.log")" -eq 1 ] || fail "the give-up was said more than once"

echo "PASS: $TEST_NAME"
