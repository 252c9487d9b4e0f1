#!/usr/bin/env bash
# The keyless source on the real window, from a fresh home: the forecast and the air-quality
# services found through the settings file and, with no host setting at all, through name
# resolution alone (their real names on 127.0.0.1, port 443, in a network namespace of the
# test's own). Each time the weather of 遵义 is drawn within a second of the panel's start (so
# of its first paint), and drawn as a v6 answer with the same five texts is; the block's tool
# tip credits the data; a change of city asks both services for the new place's coordinates.
# Beside it, the v6 service is asked when it is chosen (and no credit shows), and "none" asks
# nothing.
source "$(dirname "$0")/lib.sh"

FIXTURES=$(cd "$(dirname "$0")/../fixtures/open-meteo" && pwd)
FORECAST_NAME=api.open-meteo.com
AIR_QUALITY_NAME=air-quality-api.open-meteo.com

# What the keyless source asks for a place, by its coordinates to four decimals.
forecast_target() {
    echo "/v1/forecast?latitude=$1&longitude=$2&current=temperature_2m,weather_code&timezone=Asia/Shanghai&forecast_days=1"
}
air_quality_target() {
    echo "/v1/air-quality?latitude=$1&longitude=$2&current=pm2_5,pm10,ozone,nitrogen_dioxide,sulphur_dioxide,carbon_monoxide,dust&timezone=Asia/Shanghai"
}
ZUNYI=(27.7066 106.9373)   # the city list's 27.706626, 106.937265
BEIJING=(39.9050 116.4053) # 39.904989, 116.405285

now_ms() {
    date +%s%3N
}

# fresh_home NAME: a home of its own for the next panel, with no settings file.
fresh_home() {
    export HOME=$WORK/$1
    export XDG_CONFIG_HOME=$HOME/.config
    mkdir -p "$XDG_CONFIG_HOME"
    SETTINGS=$XDG_CONFIG_HOME/quorvelDesk/setting.ini
}

# settings LINE...: the [weather] group of the settings file, these lines only.
settings() {
    mkdir -p "$(dirname "$SETTINGS")"
    printf '[weather]\n' >"$SETTINGS"
    printf '%s\n' "$@" >>"$SETTINGS"
}

# block_area: once the panel is mapped, sets MAPPED_AT, and AREA to the weather block's part
# of the window: from BLOCK_LEFT pixels right of its left edge, which stays where it is while
# the window widens to the right once the block has real texts, to past its right edge. The
# first panel, before any answer, sets BLOCK_LEFT: 80 pixels left of its right edge, right of
# the speed column.
block_area() {
    MAPPED_AT=$(now_ms)
    geometry "$PANEL_WINDOW"
    BLOCK_LEFT=${BLOCK_LEFT:-$((GEOMETRY_W - 80))}
    AREA=($((GEOMETRY_X + BLOCK_LEFT)) "$GEOMETRY_Y" 130 "$GEOMETRY_H")
}

# The panel's only trusted authority is the stub's certificate. $1 is WORK.
ISOLATE='mount --bind "$1/trust" /etc/ssl/certs'

# start_trusting [ENV ARGUMENTS...]: the panel with its environment changed as env(1) takes
# it, trusting the stub alone; LAUNCHED_AT is when it was started.
start_trusting() {
    LAUNCHED_AT=$(now_ms)
    start_isolated_panel "$@"
    block_area
}

block_shows() { # block_shows PICTURE: whether the weather block looks as PICTURE now
    grab "$WORK/now.png" "${AREA[@]}"
    cmp -s "$1" "$WORK/now.png"
}

# drawn_within_a_second PICTURE WHAT: waits, grabbing as fast as it can, for the weather
# block to look as PICTURE, and fails when that took more than a second (times the slowdown)
# from the panel's start, which comes before its first paint.
drawn_within_a_second() {
    local bound=$((1000 * SLOWDOWN)) deadline=$((SECONDS + 10 * SLOWDOWN)) elapsed
    until block_shows "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2 is not drawn (see $(basename "$1"), now.png in the output folder)"
    done
    elapsed=$(($(now_ms) - LAUNCHED_AT))
    step "$2 drawn $elapsed ms after the panel's start, $((elapsed - (MAPPED_AT - LAUNCHED_AT))) ms after its map was seen"
    [ "$elapsed" -le "$bound" ] || fail "$2 took $elapsed ms from the panel's start, more than $bound ms"
}

# asked_both FROM LATITUDE LONGITUDE: waits for requests FROM+1 and FROM+2 and checks that
# they are the forecast and the air quality of that place, in either order, and that no other
# follows within a moment.
asked_both() {
    local from=$1 expected got
    wait_for 20 "the stub has requests $((from + 1)) and $((from + 2)) (it has $(request_count))" has_requests $((from + 2))
    expected=$(printf '%s\n' "$(forecast_target "$2" "$3")" "$(air_quality_target "$2" "$3")" | sort)
    got=$(sed -n "$((from + 1)),$((from + 2))p" "$REQUESTS" | sort)
    [ "$got" = "$expected" ] || fail "requests $((from + 1)) and $((from + 2)) are
$got
expected
$expected"
    sleep 0.5
    [ "$(request_count)" -eq $((from + 2)) ] || fail "more requests than the two: $(tail -n +$((from + 3)) "$REQUESTS")"
}

# answers FORECAST AIR_QUALITY: what the two services answer from now on (fixture names).
answers() {
    cp "$FIXTURES/$1.json" "$forecast.tmp" && mv "$forecast.tmp" "$forecast"
    cp "$FIXTURES/$2.json" "$air.tmp" && mv "$air.tmp" "$air"
}

# refresh_block: 刷新 from the weather block's menu.
refresh_block() {
    xdotool mousemove 0 0 # a move to where the pointer already is would wait for ever
    geometry "$PANEL_WINDOW"
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_first # 刷新
}

# The first line of the block, over its text (its label has no tool tip of its own).
first_line_x_y() {
    geometry "$PANEL_WINDOW"
    echo $((GEOMETRY_X + GEOMETRY_W - 20)) $((GEOMETRY_Y + GEOMETRY_H / 4))
}

require_private_trust
start_xvfb
bind_keysyms U5317 U4EAC # 北 京
v6=$WORK/v6.json # missing for now: the stub says 503 and the block keeps its placeholders
forecast=$WORK/forecast.json
air=$WORK/air.json
# 26.5 °C and code 3 (阴); PM2.5 53.8 μg/m³, index 88 (良).
answers forecast-beijing air-quality-beijing
start_stub "$v6" --route "/v1/forecast=$forecast" --route "/v1/air-quality=$air"

step "v6 chosen in the settings file, its host set: the v6 service is asked, and only it"
fresh_home home-v6
settings "Source=v6" "ForecastHost=$STUB_HOST" "AirQualityHost=$STUB_HOST"
start_trusting QUORVELDESK_WEATHER_HOST="$STUB_HOST"
expect_request 1 "$DEFAULT_CITY_TARGET"
grab_stable "$WORK/placeholder.png" "${AREA[@]}"
cp "$WORK/placeholder.png" "$OUTPUT/placeholder.png"
# The pictures the keyless answers must give: a v6 answer with the same five texts.
set_answer "$v6" '{"wea":"阴","air_level":"良","tem":"27","city":"遵义","wea_img":"yin"}'
refresh_block
expect_request 2 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/placeholder.png" "$WORK/zunyi.png" "${AREA[@]}" "the v6 answer for 遵义"
grab_stable "$WORK/zunyi.png" "${AREA[@]}"
cp "$WORK/zunyi.png" "$OUTPUT/v6-zunyi.png"
! tool_tip_over $(first_line_x_y) || fail "the weather block has a tool tip with the v6 service"
set_answer "$v6" '{"wea":"晴","air_level":"优","tem":"29","city":"北京","wea_img":"qing"}'
refresh_block
expect_request 3 "$DEFAULT_CITY_TARGET"
wait_change "$WORK/zunyi.png" "$WORK/beijing.png" "${AREA[@]}" "the v6 answer for 北京"
grab_stable "$WORK/beijing.png" "${AREA[@]}"
cp "$WORK/beijing.png" "$OUTPUT/v6-beijing.png"
[ "$(request_count)" -eq 3 ] || fail "the v6 source sent more than its three requests: $(cat "$REQUESTS")"
stop_panel

step "QUORVELDESK_WEATHER_SOURCE=none over the file's v6: nothing is asked, nor TLS loaded"
start_trusting QUORVELDESK_WEATHER_SOURCE=none QUORVELDESK_WEATHER_HOST="$STUB_HOST" \
    QUORVELDESK_FORECAST_HOST="$STUB_HOST" QUORVELDESK_AIR_QUALITY_HOST="$STUB_HOST"
sleep $((3 * SLOWDOWN))
[ "$(request_count)" -eq 3 ] || fail "the source none asked: $(tail -n +4 "$REQUESTS")"
block_shows "$WORK/placeholder.png" || fail "with the source none the block shows more than its placeholders (now.png)"
! grep -q libssl "/proc/$PANEL_PID/maps" || fail "with the source none the panel loaded TLS"
stop_panel

step "a fresh home whose settings file names the two hosts only: 遵义's weather"
fresh_home home-settings
settings "ForecastHost=$STUB_HOST" "AirQualityHost=$STUB_HOST"
: >"$REQUESTS"
start_trusting -u QUORVELDESK_FORECAST_HOST -u QUORVELDESK_AIR_QUALITY_HOST
drawn_within_a_second "$WORK/zunyi.png" "遵义's weather from the hosts in the settings file"
asked_both 0 "${ZUNYI[@]}"
geometry "$PANEL_WINDOW"
# Once the first tick has written the speeds, as the panel looks for the rest of its run.
grab_settled "$OUTPUT/default-source.png" $((GEOMETRY_X - 10)) $((GEOMETRY_Y - 10)) $((GEOMETRY_W + 20)) $((GEOMETRY_H + 20))

step "the block's tool tip credits the data, over either line"
tool_tip_over $(first_line_x_y) expected default-source-credit
# Wider than the panel and two lines high: the credit, not a line of the block cut short.
geometry "$PANEL_WINDOW"
[ "$TOOL_TIP_W" -gt "$GEOMETRY_W" ] && [ "$TOOL_TIP_H" -gt $((GEOMETRY_H / 2)) ] \
    || fail "the tool tip is ${TOOL_TIP_W}x$TOOL_TIP_H, too small for the credit's two lines"
tool_tip_over $((GEOMETRY_X + GEOMETRY_W - 30)) $((GEOMETRY_Y + GEOMETRY_H * 3 / 4)) expected

step "a change of city to 北京 asks both services for its coordinates"
# 28.6 °C and code 0 (晴); an index of 32 (优).
answers forecast-hangzhou air-quality-netherlands
xdotool mousemove 0 0
geometry "$PANEL_WINDOW"
open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
choose_last # 更改城市
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
dialog=$FOUND
xdotool windowfocus --sync "$dialog"
xdotool type 北京
xdotool key Return
wait_for 5 "the information box \"提示\" maps" find_window 提示
notice=$FOUND
asked_both 2 "${BEIJING[@]}"
xdotool windowfocus --sync "$notice"
xdotool key Return
wait_for 5 "the information box closes after Return" window_hidden "$notice"
wait_for 5 "the dialog hides after the information box" window_hidden "$dialog"
wait_for 5 "北京's weather is drawn as the v6 answer with its texts (v6-beijing.png, now.png)" \
    block_shows "$WORK/beijing.png"
stop_panel

step "no host setting at all: the services' own names, resolved to the stub on port 443"
answers forecast-beijing air-quality-beijing
mkdir -p "$WORK/named-cert" "$WORK/named-trust" "$WORK/etc-layer"
printf '127.0.0.1 localhost %s %s\n' "$FORECAST_NAME" "$AIR_QUALITY_NAME" >"$WORK/hosts"
# lo is down in a new network namespace. A new minimal root has no /etc/hosts to bind over:
# there the file comes from a layer over /etc, kept in memory (and made before the layer is
# mounted: in a user namespace /etc is not root's to write to). $1 is WORK.
NAMED='ip link set lo up &&
    if [ -e /etc/hosts ]; then mount --bind "$1/hosts" /etc/hosts; else
        mount -t tmpfs none "$1/etc-layer" && mkdir "$1/etc-layer/upper" "$1/etc-layer/work" &&
        cp "$1/hosts" "$1/etc-layer/upper/hosts" &&
        mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/etc-layer/upper,workdir=$1/etc-layer/work" /etc; fi &&
    mount --bind "$1/named-trust" /etc/ssl/certs'
if ! command -v ip >/dev/null; then
    named_missing="ip (iproute2) is not installed"
elif ! command -v nsenter >/dev/null; then
    named_missing="nsenter is not installed"
elif ! try_namespaces "--mount --net" "$NAMED"; then
    named_missing="no network and mount namespace with a loopback and a hosts file of its own: $(tr '\n' ' ' <"$WORK/unshare.log")"
fi
if [ -n "${named_missing:-}" ]; then
    [ "${QUORVELDESK_E2E_REQUIRED:-0}" != 1 ] || fail "cannot resolve the services' names to the stub here: $named_missing"
    echo "SKIP (the services' names only): $named_missing"
    echo "PASS: $TEST_NAME (without resolving the services' names)"
    exit 0
fi
# The certificate names the two services, and it is the only one trusted: made by a stub
# that is gone before the one on port 443 starts with it.
"$WEATHERSTUB" --cert-dir "$WORK/named-cert" --name "$FORECAST_NAME" --name "$AIR_QUALITY_NAME" \
    --port 0 --port-file "$WORK/certificate.port" >"$WORK/certificate-stub.log" 2>&1 &
certificate_stub=$!
STARTED+=("$certificate_stub")
wait_for 30 "the stub makes a certificate for the services' names" test -s "$WORK/certificate.port"
kill "$certificate_stub"
cp "$WORK/named-cert/cert.pem" "$WORK/named-trust/stub.pem"
openssl rehash "$WORK/named-trust" >/dev/null 2>&1 || fail "openssl rehash failed"
REQUESTS=$WORK/named-requests.log
: >"$REQUESTS"
"${UNSHARE[@]}" sh -c "$NAMED"' && exec "$2" --cert-dir "$1/named-cert" --port 443 --port-file "$1/named.port" \
    --route "/v1/forecast=$1/forecast.json" --route "/v1/air-quality=$1/air.json" --log "$1/named-requests.log"' \
    stub "$WORK" "$WEATHERSTUB" >"$WORK/named-stub.log" 2>&1 &
named_stub=$!
STARTED+=("$named_stub")
wait_for 30 "the stub listens on port 443 in its namespace" test -s "$WORK/named.port"
grep -qx '127.0.0.1:443' "$WORK/named.port" || fail "the stub listens on $(cat "$WORK/named.port"), not on 127.0.0.1:443"
# The panel joins the stub's namespaces (in the user namespace they are owned by, if any).
join=(nsenter --target "$named_stub" --net --mount --wd="$PWD")
# There the user's own credentials stay: they are root's in it already, and its groups
# cannot be set.
[ "${UNSHARE[1]:-}" != --user ] || join+=(--user --preserve-credentials)
fresh_home home-named
LAUNCHED_AT=$(now_ms)
env -u QUORVELDESK_FORECAST_HOST -u QUORVELDESK_AIR_QUALITY_HOST "${join[@]}" "$PANEL" >>"$WORK/panel.log" 2>&1 &
PANEL_PID=$!
STARTED+=("$PANEL_PID")
PANEL_WINDOW=
wait_for 20 "the panel window \"quorvelDesk\" is mapped" find_panel_window
step "panel $PANEL_PID, window $PANEL_WINDOW, in the stub's namespaces"
block_area
drawn_within_a_second "$WORK/zunyi.png" "遵义's weather from $FORECAST_NAME and $AIR_QUALITY_NAME"
asked_both 0 "${ZUNYI[@]}"
geometry "$PANEL_WINDOW"
grab "$OUTPUT/default-source-by-name.png" $((GEOMETRY_X - 10)) $((GEOMETRY_Y - 10)) $((GEOMETRY_W + 20)) $((GEOMETRY_H + 20))
stop_panel

echo "PASS: $TEST_NAME"
