#!/usr/bin/env bash
# The panel under real window managers (openbox, and IceWM with its task bar): on every
# workspace, above the others, in no task bar or pager, without taking the focus; its menus
# work all the same, and the change-city dialog takes the focus, so that "beij" and Return
# pick 北京 with no help.
source "$(dirname "$0")/lib.sh"

settings=$HOME/.config/quorvelDesk/setting.ini

# has_state STATE: whether the panel's _NET_WM_STATE holds _NET_WM_STATE_STATE.
has_state() {
    xprop -id "$PANEL_WINDOW" _NET_WM_STATE | grep -Eq "[ ,]_NET_WM_STATE_$1(,|$)"
}

# focused: the window that has the keyboard focus, and the one the manager calls active.
focused() {
    FOCUS=$(xdotool getwindowfocus 2>/dev/null || true)
    ACTIVE=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
    ACTIVE=$((${ACTIVE:-0}))
}

focus_on() { # focus_on WINDOW
    focused
    [ "$FOCUS" = "$1" ] && [ "$ACTIVE" = "$1" ]
}

# under WINDOW_MANAGER...: the whole check on a screen of its own under that manager.
under() {
    rm -f "$settings"
    start_xvfb
    start_window_manager "$@"
    start_panel
    # The manager lists the windows it manages; by then it has placed the panel and has
    # focused it or not.
    wait_for 10 "$1 manages the panel" root_property _NET_CLIENT_LIST "$(printf '0x%x' "$PANEL_WINDOW")"
    expect_panel_at 1648 640 "start position under $1"

    step "on every workspace, above the others, in no task bar or pager"
    local state states=(ABOVE SKIP_TASKBAR SKIP_PAGER)
    # openbox has no sticky state (it is not in its _NET_SUPPORTED): it keeps a window on
    # every workspace by _NET_WM_DESKTOP alone, and drops the state the panel asks for.
    ! root_property _NET_SUPPORTED '_NET_WM_STATE_STICKY' || states+=(STICKY)
    for state in "${states[@]}"; do
        has_state "$state" || fail "_NET_WM_STATE lacks _NET_WM_STATE_$state: $(xprop -id "$PANEL_WINDOW" _NET_WM_STATE)"
    done
    local desktop
    desktop=$(xprop -id "$PANEL_WINDOW" _NET_WM_DESKTOP | sed -n 's/.* = //p')
    [ "$desktop" = 4294967295 ] || fail "_NET_WM_DESKTOP is \"$desktop\", not 0xFFFFFFFF (all desktops)"

    step "it has not taken the focus, nor takes it a moment later"
    for _ in $(seq 10); do
        focused
        [ "$FOCUS" != "$PANEL_WINDOW" ] && [ "$ACTIVE" != "$PANEL_WINDOW" ] \
            || fail "the panel has the focus after start (focus $FOCUS, active $ACTIVE)"
        sleep 0.05
    done

    step "still shown on another workspace"
    xdotool set_desktop 2
    wait_for 5 "$1 switches to the third workspace" root_property _NET_CURRENT_DESKTOP ' = 2$'
    xwininfo -id "$PANEL_WINDOW" | grep -q 'Map State: IsViewable' \
        || fail "the panel is not shown on the third workspace: $(xwininfo -id "$PANEL_WINDOW" | grep 'Map State')"
    screenshot "$1-workspace"

    step "the weather block's menu opens the dialog, which takes the focus"
    geometry "$PANEL_WINDOW"
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_last # 更改城市
    wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
    local dialog=$FOUND notice before
    wait_for 5 "the dialog has the focus" focus_on "$dialog"

    step "beij, Return: the suggestion 北京 is taken and kept"
    before=$(visible_windows | wc -l)
    xdotool type beij
    wait_for 5 "the suggestions open" eval '[ "$(visible_windows | wc -l)" -gt "$before" ]'
    screenshot "$1-suggestions"
    xdotool key Return
    wait_for 5 "the notice \"提示\" maps" find_window 提示
    notice=$FOUND
    screenshot "$1-notice"
    # The change is stored before its notice shows; "not found" stores nothing.
    [ "$(setting weather CurrentCity)" = '\x5317\x4eac' ] && [ "$(setting weather CurrentCityId)" = 101010100 ] \
        || fail "北京 is not kept: $(cat "$settings" 2>/dev/null)"
    wait_for 5 "the notice has the focus" focus_on "$notice"
    xdotool key Return
    wait_for 5 "the notice closes after Return" window_hidden "$notice"
    wait_for 5 "the dialog hides after the notice" window_hidden "$dialog"

    step "the panel's own menu quits it"
    quit_panel
}

under openbox --sm-disable
under icewm

echo "PASS: $TEST_NAME"
