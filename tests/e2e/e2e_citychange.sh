#!/usr/bin/env bash
# Changing the city from the weather block's menu: the dialog, the request for the new
# city, the settings file, and a restarted panel that remembers it; then one place of a
# name that three places share, found by its pinyin and picked by keyboard alone.
source "$(dirname "$0")/lib.sh"

# stored KEY: the value of KEY in the [weather] group of the settings file, as written.
stored() {
    setting weather "$1"
}

# restart_expect TARGET: quits the panel, starts it again, and waits for its first request.
restart_expect() {
    kill "$PANEL_PID"
    wait_exit "$PANEL_PID" 10
    local asked
    asked=$(request_count)
    start_panel trusted
    expect_request $((asked + 1)) "$1"
}

require_private_trust
start_xvfb
bind_keysyms U5317 U4EAC # 北 京
answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"优","tem":"25","city":"遵义","wea_img":"qing"}'
start_stub "$answer"
start_panel trusted
expect_request 1 "$DEFAULT_CITY_TARGET"

step "the weather block's menu opens the change-city dialog"
geometry "$PANEL_WINDOW"
open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
choose_last # 更改城市
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
dialog=$FOUND
geometry "$dialog"
[ "$GEOMETRY_W" = 237 ] && [ "$GEOMETRY_H" = 102 ] \
    || fail "the dialog is ${GEOMETRY_W}x$GEOMETRY_H, expected 237x102"

step "typing 北京 and Return switches the city and says so"
# No window manager hands out focus here, so give it to the dialog as a user's click would.
xdotool windowfocus --sync "$dialog"
xdotool type 北京
screenshot dialog
xdotool key Return
wait_for 5 "the information box \"提示\" maps" find_window 提示
notice=$FOUND
screenshot notice
expect_request 2 "$BEIJING_TARGET"
xdotool windowfocus --sync "$notice"
xdotool key Return
wait_for 5 "the information box closes after Return" window_hidden "$notice"
wait_for 5 "the dialog hides after the information box" window_hidden "$dialog"

step "the city is kept in the settings file"
settings=$HOME/.config/quorvelDesk/setting.ini
[ -f "$settings" ] || fail "$settings is missing"
# Qt writes non-ASCII keys' values as \x escapes: \x5317\x4eac is 北京.
[ "$(stored CurrentCity)" = '\x5317\x4eac' ] || fail "[weather] CurrentCity is wrong in $settings: $(cat "$settings")"

step "a restarted panel asks for the stored city first"
restart_expect "$BEIJING_TARGET"

step "typing chaoy suggests the places, and Down, Return picks 朝阳 · 北京"
# 朝阳 stands for three places; typed by hand it would be the last, in 辽宁.
CHAOYANG_BEIJING_TARGET='/api/?version=v6&cityid=101010300'
geometry "$PANEL_WINDOW"
# The pointer is still where the first right click left it, over the same spot of the
# restarted panel; a synchronous move to where it already is waits for a motion that
# never comes.
xdotool mousemove --sync 0 0
open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
choose_last # 更改城市
wait_for 5 "the dialog \"更改城市\" maps again" find_window 更改城市
dialog=$FOUND
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
before=$(visible_windows | wc -l)
xdotool type chaoy
wait_for 5 "the suggestions open" eval '[ "$(visible_windows | wc -l)" -gt "$before" ]'
screenshot suggestions
xdotool key Down Return
wait_for 5 "the suggestions close" eval '[ "$(visible_windows | wc -l)" -eq "$before" ]'
screenshot picked
asked=$(request_count)
xdotool key Return
wait_for 5 "the information box \"提示\" maps" find_window 提示
notice=$FOUND
expect_request $((asked + 1)) "$CHAOYANG_BEIJING_TARGET"
xdotool windowfocus --sync "$notice"
xdotool key Return
wait_for 5 "the information box closes after Return" window_hidden "$notice"
[ "$(stored CurrentCityId)" = 101010300 ] || fail "[weather] CurrentCityId is wrong in $settings: $(cat "$settings")"
[ "$(stored CurrentCity)" = '\x671d\x9633' ] || fail "[weather] CurrentCity is not 朝阳 in $settings: $(cat "$settings")"

step "a restarted panel asks for the picked place"
restart_expect "$CHAOYANG_BEIJING_TARGET"

echo "PASS: $TEST_NAME"
