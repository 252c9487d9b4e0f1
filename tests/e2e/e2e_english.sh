#!/usr/bin/env bash
# The user's language on the real window. In en_US.UTF-8 the panel's texts are English and
# place names pinyin: the dialog, its notice, the keyless source's weather words and air
# category (see the screenshots), and the command line's help, Qt's own texts with them. In
# zh_CN.UTF-8 the panel is as in C, and Qt's own texts are Chinese too (确定).
source "$(dirname "$0")/lib.sh"

FIXTURES=$(cd "$(dirname "$0")/../fixtures/open-meteo" && pwd)

make_locales en_US zh_CN

in_locale() { # in_locale LOCALE COMMAND...: runs it in that locale
    local locale=$1
    shift
    env LANG="$locale" LC_ALL="$locale" "$@"
}

step "--help speaks the user's language, with no display"
help_in() { # help_in LOCALE: the panel's --help there
    in_locale "$1" env -u DISPLAY "$PANEL" --help 2>&1 || fail "--help ended with $? in $1"
}
help=$(help_in en_US.UTF-8)
grep -q -- '--refresh .*Refresh the weather' <<<"$help" && grep -q 'Displays help' <<<"$help" \
    || fail "--help in en_US.UTF-8 is not English: $help"
help=$(help_in zh_CN.UTF-8)
grep -q -- '--refresh .*刷新天气' <<<"$help" && ! grep -q 'Displays help' <<<"$help" \
    || fail "--help in zh_CN.UTF-8 is not Chinese: $help"
help=$(help_in C.UTF-8)
grep -q -- '--refresh .*刷新天气' <<<"$help" || fail "--help in C.UTF-8 is not the Chinese source: $help"

require_private_trust
start_xvfb
forecast=$WORK/forecast.json
air=$WORK/air.json
# 26.5 °C and code 3 (阴, Overcast); PM2.5 53.8 μg/m³, index 88 (良, Moderate).
cp "$FIXTURES/forecast-beijing.json" "$forecast"
cp "$FIXTURES/air-quality-beijing.json" "$air"
start_stub "$WORK/no-v6.json" --route "/v1/forecast=$forecast" --route "/v1/air-quality=$air"
# The panel's only trusted authority is the stub's certificate. $1 is WORK.
ISOLATE='mount --bind "$1/trust" /etc/ssl/certs'

# the_dialog_in LOCALE TITLE NOTICE: the panel in that locale; its weather drawn, the
# change-city dialog and, for "beij" and Return, its notice, each found by its title.
the_dialog_in() {
    local asked
    asked=$(request_count)
    start_isolated_panel LANG="$1" LC_ALL="$1" QUORVELDESK_WEATHER_SOURCE=open-meteo \
        QUORVELDESK_FORECAST_HOST="$STUB_HOST" QUORVELDESK_AIR_QUALITY_HOST="$STUB_HOST"
    wait_for 20 "the panel asks both services" has_requests $((asked + 2))
    geometry "$PANEL_WINDOW"
    sleep 0.5 # the second answer drawn
    grab_stable "$OUTPUT/panel-$1.png" "$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H"
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    screenshot "menu-$1"
    choose_last
    wait_for 5 "the dialog \"$2\" maps in $1" find_window "$2"
    local dialog=$FOUND before
    xdotool windowfocus --sync "$dialog"
    before=$(visible_windows | wc -l)
    xdotool type beij
    wait_for 5 "the suggestions open" eval '[ "$(visible_windows | wc -l)" -gt "$before" ]'
    screenshot "suggestions-$1"
    xdotool key Return
    wait_for 5 "the notice \"$3\" maps in $1" find_window "$3"
    local notice=$FOUND
    grab_stable "$OUTPUT/notice-$1.png" 0 0 1920 1080
    xdotool windowfocus --sync "$notice"
    xdotool key Return
    wait_for 5 "the dialog hides after the notice" window_hidden "$dialog"
    stop_panel
}

step "en_US.UTF-8: English texts, pinyin place names"
the_dialog_in en_US.UTF-8 "Change City" Notice
step "zh_CN.UTF-8: the panel's Chinese texts, and Qt's in Chinese too"
the_dialog_in zh_CN.UTF-8 更改城市 提示

echo "PASS: $TEST_NAME"
