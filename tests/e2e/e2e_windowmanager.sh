#!/usr/bin/env bash
# The panel under real window managers (openbox, IceWM with its task bar, and KWin): on every
# workspace, above the others, in no task bar or pager, without taking the focus or asking for
# attention, listed by its name with its icon; dragged by its ring, it is kept where it went;
# its menus work all the same, and the change-city dialog opens beside it and takes the focus,
# so that "beij" and Return pick 北京 with no help, and again at the same place, its text
# selected, so that "shangh" and Return pick 上海.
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

# has_icon WINDOW: whether its _NET_WM_ICON holds a 32 x 32 picture (read whole first: grep
# -q ending early would cut xprop off, which pipefail counts as a failure).
has_icon() {
    local icons
    icons=$(xprop -id "$1" _NET_WM_ICON)
    [[ $icons == *'Icon (32 x 32)'* ]]
}

# open_dialog: opens the change-city dialog from the weather block's menu; DIALOG is its window.
open_dialog() {
    geometry "$PANEL_WINDOW"
    open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    choose_last # 更改城市
    wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
    DIALOG=$FOUND
}

# expect_dialog_beside: the dialog (with the manager's frame around it) lies on the screen
# and clear of the panel, above it, their right edges in line. Sets DIALOG_AT.
expect_dialog_beside() {
    geometry "$PANEL_WINDOW"
    local px=$GEOMETRY_X py=$GEOMETRY_Y pw=$GEOMETRY_W ph=$GEOMETRY_H left right top bottom
    local frame
    frame=$(xprop -id "$DIALOG" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${frame:-0,0,0,0}"
    geometry "$DIALOG"
    DIALOG_AT="$GEOMETRY_X,$GEOMETRY_Y"
    local x=$((GEOMETRY_X - left)) y=$((GEOMETRY_Y - top))
    local w=$((GEOMETRY_W + left + right)) h=$((GEOMETRY_H + top + bottom))
    local where="the dialog's frame at ($x, $y) ${w}x$h, the panel at ($px, $py) ${pw}x$ph"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ] \
        || fail "$where: the dialog is not wholly on the screen"
    [ $((y + h)) -le "$py" ] || fail "$where: the dialog is not above the panel"
    [ $((GEOMETRY_X + GEOMETRY_W)) = $((px + pw)) ] || fail "$where: their right edges are not in line"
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
    # KWin takes the panel's word for it only once it has mapped it, and asked again.
    local deadline=$((SECONDS + 5 * SLOWDOWN)) desktop
    until desktop=$(xprop -id "$PANEL_WINDOW" _NET_WM_DESKTOP | sed -n 's/.* = //p') && [ "$desktop" = 4294967295 ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "_NET_WM_DESKTOP is \"$desktop\", not 0xFFFFFFFF (all desktops)"
        sleep 0.05
    done

    step "it has not taken the focus nor asked for attention, nor does a moment later"
    for _ in $(seq 10); do
        focused
        [ "$FOCUS" != "$PANEL_WINDOW" ] && [ "$ACTIVE" != "$PANEL_WINDOW" ] \
            || fail "the panel has the focus after start (focus $FOCUS, active $ACTIVE)"
        ! has_state DEMANDS_ATTENTION || fail "the panel asks for attention: $(xprop -id "$PANEL_WINDOW" _NET_WM_STATE)"
        sleep 0.05
    done

    step "listed by its name, with its class and icon"
    # Its title is what find_panel_window looked for.
    xprop -id "$PANEL_WINDOW" WM_CLASS | grep -q '= "quorveldesk", ' \
        || fail "the panel's class does not name it: $(xprop -id "$PANEL_WINDOW" WM_CLASS)"
    has_icon "$PANEL_WINDOW" || fail "the panel carries no 32 x 32 icon"

    step "still shown on another workspace"
    xdotool set_desktop 2
    wait_for 5 "$1 switches to the third workspace" root_property _NET_CURRENT_DESKTOP ' = 2$'
    xwininfo -id "$PANEL_WINDOW" | grep -q 'Map State: IsViewable' \
        || fail "the panel is not shown on the third workspace: $(xwininfo -id "$PANEL_WINDOW" | grep 'Map State')"
    screenshot "$1-workspace"

    step "dragged by its ring, the panel goes, and is kept where it went"
    geometry "$PANEL_WINDOW"
    drag_panel $((GEOMETRY_X + 15)) $((GEOMETRY_Y + GEOMETRY_H / 2)) 1215 $((GEOMETRY_Y + GEOMETRY_H / 2 - 200))
    geometry "$PANEL_WINDOW"
    [ "$(setting panel Position)" = "@Point($GEOMETRY_X $GEOMETRY_Y)" ] \
        || fail "the drag by the ring is not kept: [panel] Position is \"$(setting panel Position)\", the panel is at ($GEOMETRY_X, $GEOMETRY_Y)"

    step "the weather block's menu opens the dialog beside the panel, and the dialog takes the focus"
    open_dialog
    local dialog=$DIALOG notice before first_place
    wait_for 5 "the dialog has the focus" focus_on "$dialog"
    expect_dialog_beside
    first_place=$DIALOG_AT
    # A fixed dialog: the manager offers no maximizing (openbox keeps its own iconify button
    # whatever a window asks).
    local actions
    actions=$(xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS)
    [[ $actions != *_NET_WM_ACTION_MAXIMIZE* ]] || fail "the dialog can be maximized: $actions"
    has_icon "$dialog" || fail "the dialog carries no 32 x 32 icon"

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

    step "opened again: at the same place, typing replaces the text, and shangh, Return pick 上海"
    open_dialog
    wait_for 5 "the dialog has the focus again" focus_on "$DIALOG"
    expect_dialog_beside
    [ "$DIALOG_AT" = "$first_place" ] || fail "the dialog opens at ($DIALOG_AT), the first time at ($first_place)"
    before=$(visible_windows | wc -l)
    xdotool type shangh
    wait_for 5 "the suggestions open again" eval '[ "$(visible_windows | wc -l)" -gt "$before" ]'
    screenshot "$1-again"
    xdotool key Return
    wait_for 5 "the notice \"提示\" maps again" find_window 提示
    [ "$(setting weather CurrentCity)" = '\x4e0a\x6d77' ] || fail "上海 is not kept: $(cat "$settings" 2>/dev/null)"
    notice=$FOUND
    wait_for 5 "the notice has the focus" focus_on "$notice"
    xdotool key Return
    wait_for 5 "the dialog hides after the notice" window_hidden "$DIALOG"

    step "the panel's own menu quits it"
    quit_panel
}

under openbox --sm-disable
under icewm
# Without compositing, and with four workspaces as the others have.
mkdir -p "$HOME/.config"
printf '[Desktops]\nNumber=4\nRows=1\n' >"$HOME/.config/kwinrc"
KWIN_COMPOSE=N under kwin_x11

echo "PASS: $TEST_NAME"
