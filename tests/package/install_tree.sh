#!/usr/bin/env bash
# Installs the project into a scratch DESTDIR and checks that what a desktop looks up is
# there and agrees: the program the menu entry runs, the icon it names in every theme size,
# the metadata's desktop id, and nothing outside the prefix.
# Usage: install_tree.sh BUILD_DIR PREFIX BINDIR DATADIR MANDIR APP_ID PROGRAM "SIZES"
set -euo pipefail

if [ $# -ne 8 ]; then
    echo "usage: $0 BUILD_DIR PREFIX BINDIR DATADIR MANDIR APP_ID PROGRAM \"SIZES\"" >&2
    exit 2
fi
build=$1 prefix=$2 bindir=$3 datadir=$4 mandir=$5 id=$6 program=$7
read -r -a sizes <<<"$8"

work=$(mktemp -d "${TMPDIR:-/tmp}/quorveldesk-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

under_prefix() { # GNUInstallDirs values are relative to the prefix unless made absolute
    case $1 in
        /*) echo "$work/root$1" ;;
        *) echo "$work/root$prefix/$1" ;;
    esac
}

DESTDIR=$work/root cmake --install "$build" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
}
bin=$(under_prefix "$bindir")
share=$(under_prefix "$datadir")
man=$(under_prefix "$mandir")

# A file installed with an absolute destination would land outside a package's prefix.
stray=$(cd "$work/root" && find . -type f ! -path ".$prefix/*")
[ -z "$stray" ] || fail "installed outside $prefix: $stray"

[ -f "$bin/$program" ] && [ -x "$bin/$program" ] || fail "no executable $bin/$program"
[ -f "$man/man1/$program.1" ] || fail "no manual page man1/$program.1"
catalogue=$share/quorveldesk/translations/quorveldesk_en.qm
[ -f "$catalogue" ] || fail "no English catalogue where the program looks for it: $catalogue"

# key FILE KEY: the value of KEY in the [Desktop Entry] group.
key() {
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

desktop=$share/applications/$id.desktop
if [ -f "$desktop" ]; then
    exec_line=$(key "$desktop" Exec)
    # The launcher finds the program on PATH, so its bare name must be the installed one.
    [ "${exec_line%% *}" = "$program" ] || fail "Exec=$exec_line does not start $program"
    [ "$(key "$desktop" Icon)" = "$id" ] || fail "Icon=$(key "$desktop" Icon), expected $id"
    # Docks match a window to its entry by WM_CLASS, which Qt takes from the program name.
    [ "$(key "$desktop" StartupWMClass)" = "$program" ] \
        || fail "StartupWMClass=$(key "$desktop" StartupWMClass), expected $program"
else
    fail "no desktop entry $desktop"
fi

icons=$share/icons/hicolor
svg=$icons/scalable/apps/$id.svg
if [ -f "$svg" ]; then
    grep -q '<svg[ >]' "$svg" || fail "$svg is not an SVG"
else
    fail "no scalable icon $svg"
fi
# png_size FILE: "WIDTH HEIGHT" from the IHDR chunk, or nothing if it is not a PNG.
png_size() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
for size in "${sizes[@]}"; do
    png=$icons/${size}x$size/apps/$id.png
    if [ -f "$png" ]; then
        got=$(png_size "$png")
        [ "$got" = "$size $size" ] || fail "$png is ${got:-not a PNG}, expected ${size}x$size"
    else
        fail "no ${size}x$size icon $png"
    fi
done
# Only this application's icon may go into the shared theme.
others=$(find "$icons" -type f ! -name "$id.png" ! -name "$id.svg")
[ -z "$others" ] || fail "other files in the hicolor theme: $others"

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
    grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo does not have the id $id"
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ "$launchable" = "$id.desktop" ] || fail "the metadata launches \"$launchable\", expected $id.desktop"
    binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
    [ "$binary" = "$program" ] || fail "the metadata provides the binary \"$binary\", expected $program"
else
    fail "no metadata $metainfo"
fi

if [ "$failures" -gt 0 ]; then
    echo "installed files:" >&2
    (cd "$work/root" && find . -type f | sort) >&2
    exit 1
fi
echo "the installed tree under $prefix is complete"
