#!/usr/bin/env bash
# Every file name in the source tree is ASCII. Without a locale, rcc and make see other
# names as "??" and the build stops; the resource collection gives Chinese paths by alias.
# Usage: ascii_names.sh SOURCE_DIR
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
# In the C locale a bracket expression works on bytes: anything outside space..tilde.
found=$(cd "$1" && LC_ALL=C find . \( -path ./.git -o -path './build*' -o -path './obj-*' \) -prune \
    -o -name '*[! -~]*' -print)
if [ -n "$found" ]; then
    echo "FAIL: file names that are not ASCII:" >&2
    printf '%s\n' "$found" >&2
    exit 1
fi
