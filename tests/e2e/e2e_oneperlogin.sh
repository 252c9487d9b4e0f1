#!/usr/bin/env bash
# One panel per login, steered from a terminal or a key binding: a second start hands its
# request to the running panel and ends at once, showing nothing; --refresh, --change-city
# and --quit reach it, and the same actions come over the session bus. Without a session bus
# a lock in the runtime directory keeps it to one, and the requests go through a socket.
# Under openbox, which keeps the focus where the user put it: the dialog that --change-city
# opens must still get the keyboard.
source "$(dirname "$0")/lib.sh"

# second START_ARGUMENTS...: a later start, as the panel runs (in the same namespaces, so
# that it meets the panel on the same bus); waits for it to end, sets EXIT_CODE and SECOND_MS.
second() {
    local started=$EPOCHREALTIME pid
    # shellcheck disable=SC2086 # AS_CALLER is a command line, split on purpose
    "${UNSHARE[@]}" $AS_CALLER "$PANEL" "$@" >>"$WORK/second.log" 2>&1 &
    pid=$!
    wait_exit "$pid" 10
    SECOND_MS=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", (b - a) * 1000 }')
    step "quorveldesk $* ended with $EXIT_CODE after $SECOND_MS ms"
}

# expect_second START_ARGUMENTS...: a later start that must end with 0, the one panel still
# the only one shown.
expect_second() {
    second "$@"
    [ "$EXIT_CODE" -eq 0 ] || fail "quorveldesk $* ended with $EXIT_CODE: $(tail -n 5 "$WORK/second.log")"
    expect_one_panel
}

expect_one_panel() {
    local panels
    panels=$({ xdotool search --all --onlyvisible --name '^quorvelDesk$' 2>/dev/null || true; } | wc -l)
    [ "$panels" -eq 1 ] || fail "$panels panel windows are shown, expected one"
}

focused_on() { # focused_on WINDOW: it, or a child of it, has the keyboard
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

command -v gdbus >/dev/null || skip "gdbus (libglib2.0-bin) is not installed"

on_bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.quorveldesk.QuorvelDesk 2>/dev/null | grep -q true
}

activate_action() { # activate_action NAME: the call a desktop makes on the bus for an action
    gdbus call --session --dest org.quorveldesk.QuorvelDesk --object-path /org/quorveldesk/QuorvelDesk \
        --method org.freedesktop.Application.ActivateAction "$1" '[]' '{}' >/dev/null 2>>"$WORK/gdbus.log"
}

require_private_trust
start_xvfb
start_window_manager openbox --sm-disable
answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
start_stub "$answer"
start_panel trusted
expect_request 1 "$DEFAULT_CITY_TARGET"

step "a second start hands over and shows nothing"
expect_second
expect_second --refresh
expect_request 2 "$DEFAULT_CITY_TARGET"

if on_bus; then
    step "the actions on the session bus"
    activate_action refresh || fail "ActivateAction refresh failed: $(cat "$WORK/gdbus.log")"
    expect_request 3 "$DEFAULT_CITY_TARGET"
    ! activate_action reboot || fail "ActivateAction took an action the panel has not"
else
    # Where the bus will not take the panel, both starts keep to the lock.
    step "the panel is not on the session bus here: the lock keeps it to one"
    expect_second --refresh
fi

step "--change-city opens the dialog, which takes the keyboard: beij, Return picks 北京"
asked=$(request_count)
expect_second --change-city
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
dialog=$FOUND
wait_for 5 "the dialog has the keyboard" focused_on "$dialog"
screenshot dialog
before=$(visible_windows | wc -l)
xdotool type beij
wait_for 5 "the suggestions open" eval '[ "$(visible_windows | wc -l)" -gt "$before" ]'
xdotool key Return
wait_for 5 "the notice \"提示\" maps" find_window 提示
notice=$FOUND
expect_request $((asked + 1)) "$BEIJING_TARGET"
wait_for 5 "the notice has the keyboard" focused_on "$notice"
xdotool key Return
wait_for 5 "the dialog hides after the notice" window_hidden "$dialog"

step "--quit ends the panel with 0"
second --quit
[ "$EXIT_CODE" -eq 0 ] || fail "quorveldesk --quit ended with $EXIT_CODE: $(tail -n 5 "$WORK/second.log")"
wait_exit "$PANEL_PID" 10
[ "$EXIT_CODE" -eq 0 ] || fail "the panel ended with $EXIT_CODE after --quit"

step "--quit with no panel running ends with 0, and starts none"
second --quit
[ "$EXIT_CODE" -eq 0 ] || fail "quorveldesk --quit with no panel ended with $EXIT_CODE"
[ -z "$(xdotool search --all --onlyvisible --name '^quorvelDesk$' 2>/dev/null)" ] || fail "--quit showed a panel"

step "--change-city with no panel running starts it, with the dialog open"
# shellcheck disable=SC2086 # AS_CALLER is a command line, split on purpose
"${UNSHARE[@]}" $AS_CALLER "$PANEL" --change-city >>"$WORK/panel.log" 2>&1 &
PANEL_PID=$!
STARTED+=("$PANEL_PID")
wait_for 20 "the panel window \"quorvelDesk\" is mapped" find_panel_window
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
wait_for 5 "the dialog has the keyboard" focused_on "$FOUND"
second --quit
wait_exit "$PANEL_PID" 10

step "without a session bus: the lock keeps it to one, and the socket takes the requests"
without_session_bus
start_panel
expect_second
expect_second --change-city
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
ls "$XDG_RUNTIME_DIR"/org.quorveldesk.QuorvelDesk.lock >/dev/null || fail "no lock in $XDG_RUNTIME_DIR"

step "the lock of a panel that was killed does not hold a new one back"
kill -KILL "$PANEL_PID"
wait_exit "$PANEL_PID" 10
start_panel
expect_second
expect_second --change-city
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
# Taken over the socket, and said so, although the quit ends the panel at once.
second --quit
[ "$EXIT_CODE" -eq 0 ] || fail "quorveldesk --quit over the socket ended with $EXIT_CODE: $(tail -n 5 "$WORK/second.log")"
wait_exit "$PANEL_PID" 10
[ "$EXIT_CODE" -eq 0 ] || fail "the panel ended with $EXIT_CODE after --quit"

echo "PASS: $TEST_NAME"
