#!/usr/bin/env bash
# Makes docs/screenshot.png: the real panel at twice the size over a photo wallpaper under a
# compositor, in zh_CN.UTF-8, with its default weather source answered by a stub (real
# answers of the two services, from the tests' fixtures) and a sensor reading of 46 degrees.
# Not a test: run it by hand after a visible change. Needs root (a private mount namespace
# trusts the stub and fakes the sensor), Xvfb, xdotool, x11-utils, hsetroot (the wallpaper,
# as a root pixmap the compositor can see), xcompmgr (so the translucent panel blends with
# it), mate-backgrounds (the photo), locales (zh_CN.UTF-8, made here with localedef) and a
# Chinese font for the texts; it installs what is missing.
#   tests/tools/readme-screenshot.sh BUILD_DIR [OUT.png]
set -euo pipefail

build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "$0")/../.." && pwd)
out=${2:-$repo/docs/screenshot.png}
. "$repo/scripts/lib/packages.sh"
# What the panel itself needs to run (its Chinese font among it), and the tools above.
require_packages $(setup_packages run) xvfb xdotool x11-utils hsetroot xcompmgr openssl mate-backgrounds locales
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

poll() { # poll WHAT COMMAND...
    local what=$1 i
    shift
    for ((i = 0; i < 400; i++)); do "$@" && return 0; sleep 0.05; done
    echo "timed out waiting for $what" >&2
    exit 1
}

exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec {fd}>&-
poll "Xvfb" grep -q '^[0-9]' "$work/display"
export DISPLAY=:$(head -n 1 "$work/display") QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work
export HOME=$work/home
mkdir -p "$HOME/.config"

# A photograph of a stormy sea, dark water under a light sky, as the root pixmap that xcompmgr
# paints below windows: the panel stands over both.
hsetroot -cover /usr/share/backgrounds/mate/nature/Storm.jpg >/dev/null
export LOCPATH=$work/locale
mkdir -p "$LOCPATH"
localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)

fixtures=$repo/tests/fixtures/open-meteo
mkdir -p "$work/cert" "$work/trust" "$work/thermal/thermal_zone0"
echo 46000 >"$work/thermal/thermal_zone0/temp"
"$build/tests/tools/weatherstub" --cert-dir "$work/cert" --port-file "$work/port" \
    --route "/v1/forecast=$fixtures/forecast-hangzhou.json" \
    --route "/v1/air-quality=$fixtures/air-quality-netherlands.json" --log "$work/requests.log" >/dev/null 2>&1 &
pids+=($!)
poll "the weather stub" test -s "$work/port"
cp "$work/cert/cert.pem" "$work/trust/stub.pem"
openssl rehash "$work/trust" >/dev/null

LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 QT_SCALE_FACTOR=2 QUORVELDESK_WEATHER_SOURCE=open-meteo QUORVELDESK_FORECAST_HOST=$(cat "$work/port") QUORVELDESK_AIR_QUALITY_HOST=$(cat "$work/port") \
    unshare --mount --propagation private \
    sh -c 'mount --bind "$1" /etc/ssl/certs && mount -t tmpfs none /sys/class/thermal \
           && cp -r "$2"/. /sys/class/thermal/ && exec "$3"' \
    panel "$work/trust" "$work/thermal" "$build/src/quorveldesk" >"$work/panel.log" 2>&1 &
panel=$!
pids+=("$panel")
window() { win=$(xdotool search --all --onlyvisible --pid "$panel" --name '^quorvelDesk$' | head -n 1); [ -n "$win" ]; }
poll "the panel window" window
both_asked() { [ "$(wc -l <"$work/requests.log")" -ge 2 ]; }
poll "the weather requests" both_asked
# The answer widens the row; wait until the window stops changing size.
last=
settled() {
    local now
    now=$(xwininfo -id "$win" | grep -E 'Width|Height' | tr -d ' \n')
    [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.3
    return 1
}
poll "the panel to settle" settled
# Let the tick replace the form's speed texts with measured ones.
sleep 2
eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4} /^ *Width/ {print "w=" $2} /^ *Height/ {print "h=" $2}')"
margin=24
"$build/tests/tools/grabscreen" "$out" $((x - margin)) $((y - margin)) $((w + 2 * margin)) $((h + 2 * margin))
echo "wrote $out"
