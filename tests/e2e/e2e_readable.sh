#!/usr/bin/env bash
# The panel readable by everyone, on the real window: "℃" drawn in zh_CN.UTF-8 and
# zh_TW.UTF-8 as in C.UTF-8; every text at 4.5:1 or more against what is right around its
# glyphs over white, mid-grey, black and busy wallpapers under a compositor; and what a
# screen reader finds through AT-SPI: the names, values and reading order, names that follow
# the values, the dialog's field labelled by its label, and the highlighted suggestion
# taking the focus. The screenshots and the measures go into the output folder.
source "$(dirname "$0")/lib.sh"

ATSPI=$(dirname "$0")/atspi.py
TEXTCONTRAST=$(dirname "$GRABSCREEN")/textcontrast
LAUNCHER=/usr/libexec/at-spi-bus-launcher
for tool in dbus-send hsetroot xcompmgr; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x "$LAUNCHER" ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

make_locales zh_CN zh_TW

start_xvfb

step "the accessibility bus on the test's session bus"
"$LAUNCHER" --launch-immediately >"$WORK/at-spi.log" 2>&1 &
STARTED+=($!)
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 10 "the accessibility bus answers" a11y_bus
# As with a screen reader running; without one, Qt leaves its bridge off.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

answer=$WORK/answer.json
set_answer "$answer" '{"wea":"晴","air_level":"良","tem":"18","city":"遵义","wea_img":"qing"}'
start_stub "$answer"
mkdir -p "$WORK/net" "$WORK/thermal/thermal_zone0"
counters "$WORK/net" 1000 1000
echo 45000 >"$WORK/thermal/thermal_zone0/temp"
echo acpitz >"$WORK/thermal/thermal_zone0/type"
ISOLATE='mount --bind "$1/trust" /etc/ssl/certs && mount --bind "$1/net" /proc/$$/net &&
    mount --bind "$1/thermal" /sys/class/thermal &&
    { [ ! -d /sys/class/hwmon ] || mount -t tmpfs none /sys/class/hwmon; }'
pick_namespaces --mount "$ISOLATE" \
    "cannot make a private mount namespace with certificates, counters and a thermal class of its own"

tree() { /usr/bin/python3 "$ATSPI" tree >"$WORK/tree.log" 2>>"$WORK/atspi-errors.log"; }
# has_node DEPTH ROLE NAME [VALUE]: the tree holds that node (read anew); DEPTH * for any.
has_node() {
    tree && awk -F'\t' -v d="$1" -v r="$2" -v n="$3" -v v="${4-}" -v any="${4+no}" \
        '($1 == d || d == "*") && $2 == r && $3 == n && (any != "no" || $4 == v) { found = 1 } END { exit !found }' "$WORK/tree.log"
}
# extents ROLE NAME: "X Y W H" of that node in the last tree.
extents() {
    awk -F'\t' -v r="$1" -v n="$2" '$2 == r && $3 == n { print $5; exit }' "$WORK/tree.log"
}

# run_panel LOCALE: the panel in that locale, with the weather answered and shown.
run_panel() {
    start_isolated_panel LANG="$1" LC_ALL="$1" QUORVELDESK_WEATHER_SOURCE=v6 QUORVELDESK_WEATHER_HOST="$STUB_HOST"
    wait_for 20 "the weather's second line is in the tree ($1)" has_node 3 label "18℃  遵义"
    geometry "$PANEL_WINDOW"
    PANEL_AREA=("$GEOMETRY_X" "$GEOMETRY_Y" "$GEOMETRY_W" "$GEOMETRY_H")
}

# ink LOCALE: INK_RING and INK_LINE, the ink of the ring's text and of "18℃  遵义".
ink() {
    grab_settled "$OUTPUT/panel-$1.png" 0 0 1920 1080
    INK_RING=$("$TEXTCONTRAST" --ink "$OUTPUT/panel-$1.png" $(extents "progress bar" "CPU 温度 45℃"))
    INK_LINE=$("$TEXTCONTRAST" --ink "$OUTPUT/panel-$1.png" $(extents label "18℃  遵义"))
    step "$1: ink of the ring's text $INK_RING px, of the second line $INK_LINE px"
}

step "℃ in C.UTF-8, where DejaVu Sans draws it"
run_panel C.UTF-8
ink C.UTF-8
ring_c=$INK_RING line_c=$INK_LINE
[ "$ring_c" -gt 0 ] && [ "$line_c" -gt 0 ] || fail "no ink found in C.UTF-8 (see panel-C.UTF-8.png)"
stop_panel

for locale in zh_TW.UTF-8 zh_CN.UTF-8; do
    step "℃ in $locale, where fontconfig puts WenQuanYi Micro Hei first"
    run_panel "$locale"
    ink "$locale"
    # Without "℃" the ring's text loses about 40% of its ink, the second line about 20%.
    [ $((INK_RING * 10)) -ge $((ring_c * 9)) ] \
        || fail "$locale: the ring's text has $INK_RING px of ink, $ring_c in C.UTF-8: is ℃ drawn? (panel-$locale.png)"
    [ $((INK_LINE * 10)) -ge $((line_c * 9)) ] \
        || fail "$locale: \"18℃  遵义\" has $INK_LINE px of ink, $line_c in C.UTF-8: is ℃ drawn? (panel-$locale.png)"
    [ "$locale" = zh_CN.UTF-8 ] || stop_panel
done

step "the tree a screen reader reads, in the screen's order"
frame() {
    tree || return 1
    awk -F'\t' '$1 == 1 && $2 == "frame" { inside = $3 == "quorvelDesk" } inside { print $1 "\t" $2 "\t" $3 "\t" $4 }' \
        "$WORK/tree.log" >"$WORK/tree-read.log"
    cmp -s "$WORK/tree-read.log" "$WORK/tree-expected.log"
}
expect_frame() { # expect_frame UPLOAD DOWNLOAD
    printf '%s\n' $'1\tframe\tquorvelDesk\t' $'2\tprogress bar\tCPU 温度 45℃\t45' $'2\tlabel\t上传 '"$1"$'\t' \
        $'2\tlabel\t下载 '"$2"$'\t' $'2\tfiller\t\t' $'3\timage\t晴\t' $'3\tlabel\t晴 | 良\t' $'3\tlabel\t18℃  遵义\t' \
        >"$WORK/tree-expected.log"
    wait_for 10 "the panel's tree reads as tree-expected.log (it reads as tree-read.log)" frame
}
expect_frame "0.00 K/s" "0.00 K/s"
cp "$WORK/tree.log" "$OUTPUT/tree.txt"
# Where each text is, for the contrast below.
texts=("progress bar	CPU 温度 45℃" "label	上传 0.00 K/s" "label	下载 0.00 K/s" "label	晴 | 良" "label	18℃  遵义")
areas=()
for text in "${texts[@]}"; do
    area=$(extents "${text%%	*}" "${text#*	}")
    [ -n "$area" ] || fail "no node \"${text#*	}\" in the tree"
    areas+=("$area")
done

step "the names follow the speeds"
# 1.20 M/s is 1229 KiB/s, 348.00 K/s is 348 KiB/s, over the 1.5 s tick (and half a KiB more).
counters "$WORK/net" $((1000 + 348 * 1536 + 512)) $((1000 + 1229 * 1536 + 512))
expect_frame "1.20 M/s" "348.00 K/s"

step "every text at 4.5:1 or more against what is around its glyphs, under a compositor"
"$TEXTCONTRAST" --texture "$WORK/busy.png" 1920 1080 || fail "textcontrast cannot write a wallpaper"
xcompmgr >"$WORK/xcompmgr.log" 2>&1 &
STARTED+=($!)
: >"$OUTPUT/contrast.txt"
previous=
for wallpaper in white:'#ffffff' mid-grey:'#808080' black:'#000000' busy:"$WORK/busy.png"; do
    name=${wallpaper%%:*} what=${wallpaper#*:}
    if [[ $what == \#* ]]; then hsetroot -solid "$what" >/dev/null; else hsetroot -full "$what" >/dev/null; fi
    picture=$OUTPUT/wallpaper-$name.png
    if [ -n "$previous" ]; then
        wait_change "$previous" "$picture" 0 0 1920 1080 "the $name wallpaper"
    fi
    grab_settled "$picture" 0 0 1920 1080
    for i in "${!texts[@]}"; do
        read -r lowest p05 median glyphs < <("$TEXTCONTRAST" "$picture" ${areas[i]})
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "${texts[i]#*	}" "$lowest" "$p05" "$median" "$glyphs" >>"$OUTPUT/contrast.txt"
        [ "$lowest" != none ] || fail "no glyph of \"${texts[i]#*	}\" found over the $name wallpaper ($picture)"
        awk -v c="$lowest" 'BEGIN { exit !(c >= 4.5) }' \
            || fail "\"${texts[i]#*	}\" stands at $lowest:1 against what is around it over the $name wallpaper ($picture)"
    done
    previous=$picture
done
step "contrast (lowest, 5th percentile, median): $(tr '\t\n' ' ;' <"$OUTPUT/contrast.txt")"

step "the dialog: its field labelled by 城市：, the highlighted suggestion focused"
: >"$WORK/focus.log"
/usr/bin/python3 "$ATSPI" listen "$WORK/focus.log" 2>>"$WORK/atspi-errors.log" &
STARTED+=($!)
wait_for 10 "the focus listener starts" grep -q '^listening$' "$WORK/focus.log"
geometry "$PANEL_WINDOW"
open_popup $((GEOMETRY_X + GEOMETRY_W - 25)) $((GEOMETRY_Y + GEOMETRY_H / 2))
choose_last # 更改城市
wait_for 5 "the dialog \"更改城市\" maps" find_window 更改城市
xdotool windowfocus --sync "$FOUND"
labelled() { tree && awk -F'\t' '$2 == "text" && $3 == "城市：" && $6 == "城市：" { found = 1 } END { exit !found }' "$WORK/tree.log"; }
wait_for 10 "the dialog's line edit is named and labelled by 城市：" labelled
focused() { grep -qxF "$1" "$WORK/focus.log"; }
wait_for 5 "the line edit takes the focus" focused $'text\t城市：\tdialog\t更改城市'
# The suggestions are a popup, outside the tree: a screen reader meets each entry, in its
# list, as it takes the focus.
xdotool type chaoy
xdotool key Down
wait_for 5 "the first suggestion is focused when highlighted" focused $'list item\t朝阳 · 北京\tlist\t建议'
xdotool key Down
wait_for 5 "the second suggestion is focused when highlighted" focused $'list item\t朝阳 · 吉林 长春\tlist\t建议'
screenshot suggestions
cp "$WORK/focus.log" "$OUTPUT/focus.log"

echo "PASS: $TEST_NAME"
