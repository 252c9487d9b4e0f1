# Shared by the end-to-end scripts, which drive the real panel on a private Xvfb.
# Source it with the script's arguments: PANEL WEATHERSTUB GRABSCREEN OUTPUT_DIR.
# Exit codes: 0 passed, 1 failed, 77 skipped (what is needed is missing here).

set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: $0 PANEL WEATHERSTUB GRABSCREEN OUTPUT_DIR" >&2
    exit 2
fi
PANEL=$1
WEATHERSTUB=$2
GRABSCREEN=$3
TEST_NAME=$(basename "$0" .sh)
OUTPUT=$4/$TEST_NAME
rm -rf "$OUTPUT"
mkdir -p "$OUTPUT"

# What a request for a city looks like, by its service id.
DEFAULT_CITY_TARGET='/api/?version=v6&cityid=101260201' # 遵义
BEIJING_TARGET='/api/?version=v6&cityid=101010100'

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quorveldesk-$TEST_NAME.XXXXXX")
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME/.config" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
export LC_ALL=C.UTF-8
# No test may reach a real weather service: empty hosts unless a stub is started.
export QUORVELDESK_WEATHER_HOST= QUORVELDESK_FORECAST_HOST= QUORVELDESK_AIR_QUALITY_HOST=
# In a sanitizer build: libxkbcommon-x11 strndup()s names from X replies that have no
# terminating NUL, which strict string checks report as an overflow in every X client.
# A later option wins, so this turns off only that check.
# The grabber is only the test's eye, and the leak checker's slow unwinder would make each
# grab outlast a tick of the panel: it goes without both.
GRAB_ASAN_OPTIONS=
if [ -n "${ASAN_OPTIONS:-}" ]; then
    export ASAN_OPTIONS=$ASAN_OPTIONS:strict_string_checks=0
    GRAB_ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0:fast_unwind_on_malloc=1
fi

# The deadlines in the scripts are the release build's. A slower build (the sanitizers')
# sets QUORVELDESK_E2E_SLOWDOWN, a whole factor that stretches every one of them.
SLOWDOWN=${QUORVELDESK_E2E_SLOWDOWN:-1}
if ! [[ $SLOWDOWN =~ ^[1-9][0-9]*$ ]]; then
    echo "QUORVELDESK_E2E_SLOWDOWN is \"$SLOWDOWN\", not a whole number from 1" >&2
    exit 2
fi

STARTED=() # process ids, ended in reverse order on exit

cleanup() {
    local status=$?
    local i pid
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        # Keep what explains the failure next to the screenshots.
        screenshot failure || true
        cp "$WORK"/*.log "$OUTPUT"/ 2>/dev/null || true
        cp "$HOME/.config/quorvelDesk/setting.ini" "$OUTPUT"/ 2>/dev/null || true
        echo "logs and a screenshot are in $OUTPUT" >&2
    fi
    for ((i = ${#STARTED[@]} - 1; i >= 0; i--)); do
        kill "${STARTED[i]}" 2>/dev/null || true
    done
    for pid in "${STARTED[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# With QUORVELDESK_E2E_REQUIRED=1 (CI) a test that cannot run here fails instead: a green
# run then always means the real window was tested.
skip() {
    [ "${QUORVELDESK_E2E_REQUIRED:-0}" != 1 ] || fail "cannot run here, and QUORVELDESK_E2E_REQUIRED=1: $*"
    echo "SKIP: $*"
    exit 77
}

step() {
    echo "-- $*"
}

# wait_for SECONDS WHAT COMMAND...: polls COMMAND until it succeeds; fails naming WHAT.
wait_for() {
    local seconds=$(($1 * SLOWDOWN)) what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            fail "$what (not within ${seconds}s)"
        fi
        sleep 0.05
    done
}

# start_session_bus: a session bus of the test's own, as a desktop has one; the panel claims
# its name there. Started for every test, so that no panel meets the caller's bus or panel.
start_session_bus() {
    command -v dbus-daemon >/dev/null || skip "dbus-daemon (dbus) is not installed"
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
        --print-address=1 >"$WORK/bus.address" 2>"$WORK/bus.log" &
    STARTED+=($!)
    wait_for 10 "the session bus reports its address" test -s "$WORK/bus.address"
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$WORK/bus.address")
}

# without_session_bus: the panels started from here on find no session bus.
without_session_bus() {
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$WORK/no-bus
}

# start_xvfb [WxH]: a virtual X server, 1920x1080 unless told otherwise.
start_xvfb() {
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    command -v xdotool >/dev/null || skip "xdotool is not installed"
    command -v xwininfo >/dev/null && command -v xprop >/dev/null || skip "x11-utils is not installed"
    start_x_server xvfb Xvfb -screen 0 "${1:-1920x1080}x24"
    step "Xvfb on $DISPLAY"
}

# start_x_server NAME COMMAND...: runs an X server that picks a free display itself, so that
# parallel tests never clash, and points DISPLAY at it; skips where it cannot start.
start_x_server() {
    local name=$1 displayfile=$WORK/$1.display fd
    shift
    : >"$displayfile"
    exec {fd}>"$displayfile"
    "$@" -displayfd "$fd" -nolisten tcp -noreset >"$WORK/$name.log" 2>&1 &
    local server=$!
    exec {fd}>&-
    STARTED+=("$server")
    local seconds=$((20 * SLOWDOWN))
    local deadline=$((SECONDS + seconds))
    until grep -q '^[0-9][0-9]*$' "$displayfile"; do
        if ! kill -0 "$server" 2>/dev/null; then
            cat "$WORK/$name.log" >&2
            skip "$1 could not start"
        fi
        [ "$SECONDS" -lt "$deadline" ] || skip "$1 did not report a display within ${seconds}s"
        sleep 0.05
    done
    export DISPLAY=:$(head -n 1 "$displayfile")
}

# start_two_monitors FIRST SECOND: a desktop of two monitors side by side, the second (WxH)
# to the right of the first, tops aligned: a nested X server (Xephyr) in the Xvfb, whose two
# screens Xinerama joins into one. Without RandR, which would show Qt a single monitor, Qt
# takes the monitors from Xinerama.
start_two_monitors() {
    command -v Xephyr >/dev/null || skip "Xephyr (xserver-xephyr) is not installed"
    local first_w=${1%x*} first_h=${1#*x} second_w=${2%x*} second_h=${2#*x}
    # The two windows of Xephyr side by side in an Xvfb as large as both, so that a pointer
    # moved anywhere on the desktop lands where it was sent, never in the other screen's window.
    start_xvfb $((first_w + second_w))x$((first_h > second_h ? first_h : second_h))
    start_x_server xephyr Xephyr -screen "$1+0+0" -screen "$2+${first_w}+0" +xinerama -extension RANDR
    step "Xephyr on $DISPLAY: monitors $1 and $2 to its right"
}

# start_window_manager COMMAND...: a real window manager on the display, managing windows.
# It names itself on the root window before it has started: openbox drops a window mapped
# between then and its first list of clients, which it never shows. Its list, even empty,
# means it manages what comes.
start_window_manager() {
    command -v "$1" >/dev/null || skip "$1 is not installed"
    "$@" >"$WORK/$1.log" 2>&1 &
    STARTED+=($!)
    wait_for 10 "$1 takes over the screen" root_property _NET_SUPPORTING_WM_CHECK 'window id'
    wait_for 10 "$1 lists the windows it manages" root_property _NET_CLIENT_LIST '(WINDOW)'
    step "$1 on $DISPLAY"
}

# root_property NAME TEXT: whether the root window's property NAME reads with TEXT in it.
root_property() {
    xprop -root "$1" 2>/dev/null | grep -q -- "$2"
}

# pick_namespaces "UNSHARE OPTIONS" PROBE WHAT: sets UNSHARE to an unshare command that
# gives the panel its own namespaces (OPTIONS, a private mount namespace among them) in which
# the shell command PROBE succeeds ($1 is WORK). As root that needs nothing more; otherwise,
# or where root is not allowed to, the namespaces live in a user namespace in which this user
# is root. Skips, saying WHAT failed, only where neither works.
UNSHARE=()
# In a user namespace the panel would be its root, and the session bus, which checks the uid a
# client claims against the one the kernel reports, would refuse it (no bus name, no AT-SPI):
# the panel is started through a second user namespace inside the first that maps it back to
# this user's own uid, keeping the mounts. Empty where the namespaces need no user namespace.
# Split on purpose where it is used: `exec $AS_CALLER "$PANEL"`.
AS_CALLER=
pick_namespaces() {
    try_namespaces "$1" "$2" \
        || skip "$3, neither as root nor in a user namespace: $(tr '\n' ' ' <"$WORK/unshare.log")"
}

# try_namespaces "UNSHARE OPTIONS" PROBE: pick_namespaces for a test that can do without
# them; fails, the reasons in $WORK/unshare.log, where neither way works.
try_namespaces() {
    local options=$1 probe=$2 ways=() way
    : >"$WORK/unshare.log"
    if ! command -v unshare >/dev/null; then
        echo "unshare is not installed" >"$WORK/unshare.log"
        return 1
    fi
    [ "$(id -u)" -ne 0 ] || ways+=(unshare)
    ways+=("unshare --user --map-root-user")
    for way in "${ways[@]}"; do
        # Split on purpose: the words of the way and of the options.
        if $way $options --propagation private sh -c "$probe" probe "$WORK" 2>>"$WORK/unshare.log"; then
            read -r -a UNSHARE <<<"$way $options --propagation private"
            [ "$way" = unshare ] || AS_CALLER="unshare --user --map-user=$(id -u) --map-group=$(id -g)"
            export AS_CALLER
            return 0
        fi
    done
    return 1
}

# Checks that this machine can give one process its own view of /etc/ssl/certs.
require_private_trust() {
    command -v openssl >/dev/null || skip "openssl is not installed"
    pick_namespaces --mount 'mkdir -p "$1/probe" && mount --bind "$1/probe" /etc/ssl/certs' \
        "cannot bind a private CA folder over /etc/ssl/certs in a mount namespace"
}

# start_stub BODY_FILE [OPTION...]: a weather stub whose host lands in STUB_HOST; requests
# go to REQUESTS. The options go to the stub (--route, say).
start_stub() {
    CERTS=$WORK/stubcert
    REQUESTS=$WORK/requests.log
    mkdir -p "$CERTS"
    : >"$REQUESTS"
    "$WEATHERSTUB" --cert-dir "$CERTS" --port 0 --port-file "$WORK/stub.port" \
        --body "$1" --log "$REQUESTS" "${@:2}" >"$WORK/stub.log" 2>&1 &
    local stub=$!
    STARTED+=("$stub")
    wait_for 30 "the weather stub reports its port" test -s "$WORK/stub.port"
    STUB_HOST=$(head -n 1 "$WORK/stub.port")
    # The panel's only trusted authority is the stub's own certificate.
    TRUST=$WORK/trust
    mkdir -p "$TRUST"
    cp "$CERTS/cert.pem" "$TRUST/stub.pem"
    openssl rehash "$TRUST" >/dev/null 2>&1 || fail "openssl rehash failed"
    step "weather stub on $STUB_HOST"
}

# start_panel [trusted]: runs the panel, sets PANEL_PID and PANEL_WINDOW once it is mapped.
# trusted runs it against the stub, in a mount namespace whose /etc/ssl/certs trusts only it.
start_panel() {
    if [ "${1:-}" = trusted ]; then
        QUORVELDESK_WEATHER_HOST=$STUB_HOST "${UNSHARE[@]}" \
            sh -c 'mount --bind "$1" /etc/ssl/certs && exec $AS_CALLER "$2"' panel "$TRUST" "$PANEL" \
            >>"$WORK/panel.log" 2>&1 &
    else
        "$PANEL" >>"$WORK/panel.log" 2>&1 &
    fi
    PANEL_PID=$!
    STARTED+=("$PANEL_PID")
    PANEL_WINDOW=
    wait_for 20 "the panel window \"quorvelDesk\" is mapped" find_panel_window
    step "panel $PANEL_PID, window $PANEL_WINDOW"
}

# start_isolated_panel [ENV ARGUMENTS...]: runs the panel in the namespaces pick_namespaces
# chose, after the shell command ISOLATE ($1 is WORK) has set them up, with the environment
# changed as env(1) takes it; sets PANEL_PID and PANEL_WINDOW once it is mapped.
start_isolated_panel() {
    env "$@" "${UNSHARE[@]}" sh -c "$ISOLATE"' && exec $AS_CALLER "$2"' panel "$WORK" "$PANEL" >>"$WORK/panel.log" 2>&1 &
    PANEL_PID=$!
    STARTED+=("$PANEL_PID")
    PANEL_WINDOW=
    wait_for 20 "the panel window \"quorvelDesk\" is mapped" find_panel_window
    step "panel $PANEL_PID, window $PANEL_WINDOW${*:+ ($*)}"
}

find_panel_window() {
    kill -0 "$PANEL_PID" 2>/dev/null || fail "the panel exited early: $(tail -n 5 "$WORK/panel.log")"
    PANEL_WINDOW=$(xdotool search --all --onlyvisible --pid "$PANEL_PID" --name '^quorvelDesk$' 2>/dev/null | head -n 1)
    [ -n "$PANEL_WINDOW" ]
}

# Sets GEOMETRY_X, GEOMETRY_Y, GEOMETRY_W, GEOMETRY_H of a window, in root coordinates.
geometry() {
    local info
    info=$(xwininfo -id "$1") || fail "xwininfo cannot read window $1"
    GEOMETRY_X=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    GEOMETRY_Y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    GEOMETRY_W=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
    GEOMETRY_H=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
}

window_at() { # window_at ID X Y
    geometry "$1"
    [ "$GEOMETRY_X" = "$2" ] && [ "$GEOMETRY_Y" = "$3" ]
}

# expect_panel_at X Y WHY: polls until the panel's top-left is (X, Y).
expect_panel_at() {
    local deadline=$((SECONDS + 5 * SLOWDOWN))
    until window_at "$PANEL_WINDOW" "$1" "$2"; do
        [ "$SECONDS" -lt "$deadline" ] \
            || fail "$3: the panel is at ($GEOMETRY_X, $GEOMETRY_Y), expected ($1, $2)"
        sleep 0.05
    done
}

visible_windows() {
    xdotool search --onlyvisible --pid "$PANEL_PID" 2>/dev/null | sort || true
}

# move_pointer X Y: moves the pointer there and waits for the motion; a synchronous move to
# where the pointer already is would wait for a motion that never comes.
move_pointer() {
    local location try
    for try in 1 2 3; do
        location=$(xdotool getmouselocation 2>/dev/null) || fail "xdotool cannot read the pointer"
        [[ $location == "x:$1 y:$2 "* ]] && return 0
        # Sent across from one of Xephyr's screens to the other, the pointer may land short of
        # the point; sent again from there, it arrives.
        xdotool mousemove --sync "$1" "$2"
    done
    fail "the pointer does not go to ($1, $2): $location"
}

# open_popup X Y: right click at (X, Y) and wait until a new popup menu of the panel maps.
# POPUP is the menu's window.
open_popup() {
    local before
    before=$(visible_windows)
    move_pointer "$1" "$2"
    xdotool click 3
    POPUP=
    local deadline=$((SECONDS + 5 * SLOWDOWN))
    until new_popup "$before"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            # Now and then a right click opens nothing (seen under IceWM on a loaded machine,
            # right after a dialog closed; never twice in a row): a user would click again,
            # and so does the test, once, and says so.
            echo "no menu after the right click at ($1, $2); clicking again" >&2
            sleep 0.5 # apart enough not to make a double click
            xdotool click 3
            wait_for 5 "a popup menu maps after a second right click at ($1, $2)" new_popup "$before"
            return 0
        fi
        sleep 0.05
    done
}

# close_popup: Escape closes the open menu, choosing nothing.
close_popup() {
    xdotool key Escape
    wait_for 5 "the menu closes after Escape" window_hidden "$POPUP"
}

# expect_popup_within X Y W H CX CY WHY: the open menu lies wholly in that area, with one
# of its corners at the cursor (CX, CY): it opens rightwards and down from it, or leftwards
# or upwards where there is no room.
expect_popup_within() {
    geometry "$POPUP"
    local right=$((GEOMETRY_X + GEOMETRY_W)) bottom=$((GEOMETRY_Y + GEOMETRY_H))
    local where="the menu at ($GEOMETRY_X, $GEOMETRY_Y) ${GEOMETRY_W}x$GEOMETRY_H"
    [ "$GEOMETRY_X" -ge "$1" ] && [ "$GEOMETRY_Y" -ge "$2" ] && [ "$right" -le $(($1 + $3)) ] \
        && [ "$bottom" -le $(($2 + $4)) ] || fail "$7: $where is not wholly in ($1, $2) ${3}x$4"
    { [ "$GEOMETRY_X" -eq "$5" ] || [ "$right" -eq "$5" ]; } && { [ "$GEOMETRY_Y" -eq "$6" ] || [ "$bottom" -eq "$6" ]; } \
        || fail "$7: $where has no corner at the cursor ($5, $6)"
}

# drag_panel X Y TO_X TO_Y: presses the left button at the screen point (X, Y) of the panel,
# moves to (TO_X, TO_Y) in a few steps and releases; the panel must move by as much.
drag_panel() {
    geometry "$PANEL_WINDOW"
    local x=$GEOMETRY_X y=$GEOMETRY_Y dx=$(($3 - $1)) dy=$(($4 - $2))
    move_pointer "$1" "$2"
    xdotool mousedown 1
    move_pointer $(($1 + dx / 3)) $(($2 + dy / 3))
    move_pointer $(($1 + dx * 2 / 3)) $(($2 + dy * 2 / 3))
    move_pointer "$3" "$4"
    xdotool mouseup 1
    expect_panel_at $((x + dx)) $((y + dy)) "a drag from ($1, $2) to ($3, $4)"
}

# typed_window TYPE ID...: sets TYPED to the first of the windows whose _NET_WM_WINDOW_TYPE
# is _NET_WM_WINDOW_TYPE_<TYPE>.
typed_window() {
    local type=_NET_WM_WINDOW_TYPE_$1 id
    shift
    for id in "$@"; do
        if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "$type"; then
            TYPED=$id
            return 0
        fi
    done
    return 1
}

new_popup() {
    typed_window POPUP_MENU $(comm -13 <(echo "$1") <(visible_windows)) && POPUP=$TYPED
}

window_hidden() {
    ! xdotool search --onlyvisible --pid "$PANEL_PID" 2>/dev/null | grep -qx "$1"
}

# choose_last: takes the last entry of the open menu (the menu has the keyboard grab).
choose_last() {
    xdotool key Up Return
    wait_for 5 "the menu closes after choosing" window_hidden "$POPUP"
}

choose_first() {
    xdotool key Down Return
    wait_for 5 "the menu closes after choosing" window_hidden "$POPUP"
}

# bring_panel_into X Y W H: drags the panel, by the middle of its part on the root window,
# to the middle of that area, so that the whole panel is inside it.
bring_panel_into() {
    local root root_w root_h
    root=$(xwininfo -root) || fail "xwininfo cannot read the root window"
    root_w=$(awk '/^ *Width:/ { print $2 }' <<<"$root")
    root_h=$(awk '/^ *Height:/ { print $2 }' <<<"$root")
    geometry "$PANEL_WINDOW"
    local left=$((GEOMETRY_X > 0 ? GEOMETRY_X : 0)) top=$((GEOMETRY_Y > 0 ? GEOMETRY_Y : 0))
    local right=$((GEOMETRY_X + GEOMETRY_W)) bottom=$((GEOMETRY_Y + GEOMETRY_H))
    [ "$right" -le "$root_w" ] || right=$root_w
    [ "$bottom" -le "$root_h" ] || bottom=$root_h
    drag_panel $(((left + right) / 2)) $(((top + bottom) / 2)) $(($1 + $3 / 2)) $(($2 + $4 / 2))
}

# menus_in_corners X Y W H: for each corner pixel of the monitor at (X, Y), WxH, drags the
# panel so that the ring (for the panel's menu) or the weather block (for its menu) lies
# under it, and right-clicks there: the menu must open at the cursor, wholly on the monitor.
menus_in_corners() {
    local block corner cx cy offset_x
    geometry "$PANEL_WINDOW"
    local middle_y=$((GEOMETRY_H / 2)) ring_x=15 weather_x=$((GEOMETRY_W - 25))
    for block in ring weather; do
        for corner in "$1 $2" "$(($1 + $3 - 1)) $2" "$1 $(($2 + $4 - 1))" "$(($1 + $3 - 1)) $(($2 + $4 - 1))"; do
            read -r cx cy <<<"$corner"
            step "the $block's menu at the corner ($cx, $cy)"
            bring_panel_into "$1" "$2" "$3" "$4"
            geometry "$PANEL_WINDOW"
            offset_x=$ring_x
            [ "$block" = ring ] || offset_x=$weather_x
            drag_panel $((GEOMETRY_X + offset_x)) $((GEOMETRY_Y + middle_y)) "$cx" "$cy"
            open_popup "$cx" "$cy"
            screenshot "menu-$block-$cx-$cy"
            expect_popup_within "$1" "$2" "$3" "$4" "$cx" "$cy" "the $block's menu opened at ($cx, $cy)"
            close_popup
        done
    done
}

# setting GROUP KEY: the value of KEY in that group of the settings file, as written.
setting() {
    awk -v group="[$1]" -v key="$2" -F= '/^\[/ { in_group = $0 == group; next } in_group && $1 == key { print substr($0, index($0, "=") + 1) }' \
        "$HOME/.config/quorvelDesk/setting.ini" 2>/dev/null
}

# quit_panel: quits the panel from its menu, opened on the ring, and waits for it to end.
quit_panel() {
    geometry "$PANEL_WINDOW"
    open_popup $((GEOMETRY_X + 15)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_last
    wait_exit "$PANEL_PID" 10
    [ "$EXIT_CODE" -eq 0 ] || fail "quitting from the menu ended the panel with exit code $EXIT_CODE"
}

# find_window TITLE: sets FOUND to the panel's mapped window of that title.
find_window() {
    FOUND=$(xdotool search --all --onlyvisible --pid "$PANEL_PID" --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$FOUND" ]
}

# tool_tip_shown: whether one of the panel's tool tips is mapped; TOOL_TIP is its window.
tool_tip_shown() {
    typed_window TOOLTIP $(visible_windows) && TOOL_TIP=$TYPED
}

# tool_tip_over X Y [expected [NAME]]: whether hovering there shows one of the panel's tool
# tips; with "expected", waits for one rather than for Qt's delay, and sets TOOL_TIP_W and
# TOOL_TIP_H to its size (with a NAME, the screen goes into the output folder meanwhile). The
# pointer leaves again, and the tool tip is gone, before it returns.
tool_tip_over() {
    xdotool mousemove 0 0 # a synchronous move to where the pointer already is would wait for ever
    wait_for 5 "no tool tip is left from before" eval '! tool_tip_shown'
    xdotool mousemove --sync "$1" "$2"
    local shown=0 info
    if [ "${3:-}" = expected ]; then
        wait_for 5 "a tool tip shows over ($1, $2)" tool_tip_shown
        info=$(xwininfo -id "$TOOL_TIP") || fail "xwininfo cannot read the tool tip $TOOL_TIP"
        TOOL_TIP_W=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
        TOOL_TIP_H=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
        # The whole screen (start_xvfb's), once the tool tip is painted.
        [ -z "${4:-}" ] || grab_stable "$OUTPUT/$4.png" 0 0 1920 1080
    else
        # Qt shows a tool tip 700 ms after the pointer rests.
        sleep $((SLOWDOWN * 3 / 2)).$((SLOWDOWN * 3 % 2 * 5))
        tool_tip_shown || shown=1
    fi
    xdotool mousemove --sync 0 0
    wait_for 5 "the tool tip goes once the pointer has left" eval '! tool_tip_shown'
    return "$shown"
}

# wait_exit PID SECONDS: waits for a child to end and sets EXIT_CODE.
wait_exit() {
    local seconds=$(($2 * SLOWDOWN)) state
    local deadline=$((SECONDS + seconds))
    while state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "process $1 still runs after ${seconds}s"
        sleep 0.05
    done
    EXIT_CODE=0
    wait "$1" || EXIT_CODE=$?
}

# make_locales LOCALE...: each LOCALE.UTF-8 made for the test alone (LOCPATH), so that the
# panel's C library takes it as a user's would and none has to be installed.
make_locales() {
    command -v localedef >/dev/null || skip "localedef is not installed"
    export LOCPATH=$WORK/locale
    mkdir -p "$LOCPATH"
    local locale
    for locale; do
        [ -f "/usr/share/i18n/locales/$locale" ] || skip "the locale sources (locales) are not installed"
        localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" 2>>"$WORK/localedef.log" \
            || fail "localedef $locale.UTF-8: $(cat "$WORK/localedef.log")"
    done
}

# stop_panel: ends the panel started last, and waits until it has.
stop_panel() {
    kill "$PANEL_PID"
    wait_exit "$PANEL_PID" 10
}

request_count() {
    wc -l <"$REQUESTS"
}

has_requests() { # has_requests N
    [ "$(request_count)" -ge "$1" ]
}

# expect_request N TARGET: waits for the Nth request and checks its target.
expect_request() {
    local seconds=$((20 * SLOWDOWN)) target
    local deadline=$((SECONDS + seconds))
    until has_requests "$1"; do
        [ "$SECONDS" -lt "$deadline" ] \
            || fail "the weather stub has $(request_count) requests after ${seconds}s, expected at least $1"
        sleep 0.05
    done
    target=$(sed -n "$1p" "$REQUESTS")
    [ "$target" = "$2" ] || fail "request $1 is \"$target\", expected \"$2\""
}

# grab FILE [X Y W H]: a PNG of the screen, or of a part of it.
grab() {
    ASAN_OPTIONS=$GRAB_ASAN_OPTIONS "$GRABSCREEN" "$@" 2>>"$WORK/grab.log" || fail "grabscreen could not save $1"
}

screenshot() { # screenshot NAME: the whole screen into the output folder
    [ -n "${DISPLAY:-}" ] || return 0
    ASAN_OPTIONS=$GRAB_ASAN_OPTIONS "$GRABSCREEN" "$OUTPUT/$1.png" 2>>"$WORK/grab.log"
}

# grab_stable FILE X Y W H: grabs the area until two grabs in a row agree, so that a
# picture taken right after mapping is not half painted.
grab_stable() {
    local file=$1
    shift
    local deadline=$((SECONDS + 10 * SLOWDOWN))
    grab "$file" "$@"
    while grab "$file.next" "$@" && ! cmp -s "$file" "$file.next"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the area $* keeps changing"
        mv "$file.next" "$file"
        sleep 0.05
    done
    rm -f "$file.next"
}

# grab_settled FILE X Y W H: the area once a whole tick of the panel (1.5 s) has changed
# nothing, so that the first tick's "0.00 K/s" has replaced the form's "0 KB/s" however
# slowly the panel started.
grab_settled() {
    local file=$1
    shift
    local deadline=$((SECONDS + 15 * SLOWDOWN))
    grab_stable "$file" "$@"
    while sleep 1.6 && grab_stable "$file.next" "$@" && ! cmp -s "$file" "$file.next"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the area $* keeps changing from one tick to the next"
        mv "$file.next" "$file"
    done
    rm -f "$file.next"
}

# wait_change REFERENCE FILE X Y W H WHAT: grabs the area into FILE until it differs from
# REFERENCE (same encoder, so equal pixels give equal bytes).
wait_change() {
    local reference=$1 file=$2 x=$3 y=$4 w=$5 h=$6 what=$7
    local seconds=$((10 * SLOWDOWN))
    local deadline=$((SECONDS + seconds))
    grab "$file" "$x" "$y" "$w" "$h"
    while cmp -s "$reference" "$file"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: the area ($x, $y, ${w}x$h) did not change within ${seconds}s"
        sleep 0.05
        grab "$file" "$x" "$y" "$w" "$h"
    done
}

# counters DIR RECEIVED TRANSMITTED: replaces the counter file DIR/dev, bound over the panel's
# /proc/net, at once, never half written.
counters() {
    {
        echo "Inter-|   Receive                                                |  Transmit"
        echo " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed"
        echo "    lo:       0       0    0    0    0     0          0         0        0       0    0    0    0     0       0          0"
        echo "  eth0: $2    2911    0    0    0     0          0         0 $3    1567    0    0    0     0       0          0"
    } >"$1/dev.tmp"
    mv "$1/dev.tmp" "$1/dev"
}

# set_answer FILE JSON: replaces the stub's answer at once, never half written.
set_answer() {
    printf '%s\n' "$2" >"$1.tmp"
    mv "$1.tmp" "$1"
}

# bind_keysyms KEYSYM...: puts each keysym on a free keycode of the server. xdotool would
# otherwise remap a spare key for every character it types, and the panel can read the
# keyboard map back after the key is already gone, losing the character.
bind_keysyms() {
    command -v xmodmap >/dev/null || skip "xmodmap (x11-xserver-utils) is not installed"
    local free=($(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" { print $2 }'))
    [ "${#free[@]}" -ge $# ] || fail "the keyboard map has no $# free keycodes"
    local i=0 keysym
    for keysym in "$@"; do
        xmodmap -e "keycode ${free[i]} = $keysym $keysym"
        i=$((i + 1))
    done
}

# Every test has a session bus of its own, as a desktop has.
start_session_bus
