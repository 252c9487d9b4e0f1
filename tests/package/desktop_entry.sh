#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors or warnings (hints are
# fine). Exit 77, a skip, where desktop-file-utils is not installed.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 FILE.desktop" >&2; exit 2; }
command -v desktop-file-validate >/dev/null || { echo "SKIP: desktop-file-validate (desktop-file-utils) is not installed"; exit 77; }

status=0
out=$(desktop-file-validate "$1" 2>&1) || status=$?
[ -z "$out" ] || echo "$out"
if [ "$status" -ne 0 ] || grep -qE ': (error|warning):' <<<"$out"; then
    echo "FAIL: desktop-file-validate $1" >&2
    exit 1
fi
echo "desktop-file-validate: $1 is valid"
