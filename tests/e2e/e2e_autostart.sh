#!/usr/bin/env bash
# "登录时启动" in the panel's menu: off by default; checked, it writes the XDG autostart entry
# (Exec as the installed menu entry's, valid as a desktop entry); unchecked, it removes it;
# where the entry cannot be written, a notice says so and nothing is shown as done.
source "$(dirname "$0")/lib.sh"

MENU_ENTRY=$(cd "$(dirname "$0")/../../data" && pwd)/org.quorveldesk.QuorvelDesk.desktop
ENTRY=$XDG_CONFIG_HOME/autostart/org.quorveldesk.QuorvelDesk.desktop

key() { # key FILE KEY: the value of KEY in the [Desktop Entry] group
    awk -v key="$2" '/^\[/ { group = $0; next } group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

# toggle NAME: the panel's menu on the ring, its middle entry chosen by keyboard.
toggle() {
    geometry "$PANEL_WINDOW"
    xdotool mousemove 0 0
    open_popup $((GEOMETRY_X + 15)) $((GEOMETRY_Y + GEOMETRY_H / 2))
    screenshot "menu-$1"
    xdotool key Down Down Return
    wait_for 5 "the menu closes after choosing" window_hidden "$POPUP"
}

start_xvfb
start_panel
[ ! -e "$ENTRY" ] || fail "an autostart entry is there before anything was chosen"

step "checked: the autostart entry is written"
toggle off
wait_for 5 "the entry $ENTRY is written" test -f "$ENTRY"
[ "$(key "$ENTRY" Exec)" = "$(key "$MENU_ENTRY" Exec)" ] \
    || fail "the entry's Exec=$(key "$ENTRY" Exec) is not the menu entry's Exec=$(key "$MENU_ENTRY" Exec)"
[ "$(key "$ENTRY" Type)" = Application ] || fail "the entry is no application: $(cat "$ENTRY")"
! grep -q '^Hidden=true' "$ENTRY" || fail "the entry is hidden: $(cat "$ENTRY")"
# Checked as the installed menu entry is; where desktop-file-utils is missing (77), not at all.
bash "$(dirname "$0")/../package/desktop_entry.sh" "$ENTRY" >"$WORK/validate.log" 2>&1 || [ $? -eq 77 ] \
    || fail "desktop-file-validate $ENTRY: $(cat "$WORK/validate.log")"

step "unchecked: the entry is removed"
toggle on
wait_for 5 "the entry is removed" eval '[ ! -e "$ENTRY" ]'

step "an entry that cannot be written is said, not shown as done"
mkdir -p "$ENTRY" # a folder where the file would go
toggle failing
wait_for 5 "the notice \"提示\" maps" find_window 提示
notice=$FOUND
screenshot notice
xdotool windowfocus --sync "$notice"
xdotool key Return
wait_for 5 "the notice closes" window_hidden "$notice"
[ -d "$ENTRY" ] || fail "the folder in the entry's place is gone"
rmdir "$ENTRY"
# Still unchecked: choosing it once more writes the entry.
toggle after-failure
wait_for 5 "the entry is written after all" test -f "$ENTRY"

quit_panel
echo "PASS: $TEST_NAME"
