#!/usr/bin/env bash
# The AppStream metadata passes appstreamcli's validation, offline, without errors or
# warnings (pedantic notes are fine). Exit 77, a skip, where appstream is not installed.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 FILE.metainfo.xml" >&2; exit 2; }
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli (appstream) is not installed"; exit 77; }

# appstreamcli exits non-zero on warnings as well as on errors.
if ! appstreamcli validate --no-net --explain "$1"; then
    echo "FAIL: appstreamcli validate $1" >&2
    exit 1
fi
