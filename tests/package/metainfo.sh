#!/usr/bin/env bash
# The AppStream metadata passes appstreamcli's pedantic validation without errors or
# warnings (pedantic notes are shown). Tests stay offline, so the web addresses that the
# validator would fetch are checked here in the one way that needs no network: there are
# none. A made-up screenshot address passes --no-net and fails on every real machine; until
# the project is published there is no real one. Exit 77, a skip, where appstream is not
# installed.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 FILE.metainfo.xml" >&2; exit 2; }
command -v appstreamcli >/dev/null || { echo "SKIP: appstreamcli (appstream) is not installed"; exit 77; }

addresses=$(grep -noE '(https?|ftp)://[^<" ]*' "$1" || true)
if [ -n "$addresses" ]; then
    echo "FAIL: $1 names web addresses, which an offline test cannot check:" >&2
    echo "$addresses" >&2
    exit 1
fi
# appstreamcli exits non-zero on warnings as well as on errors.
if ! appstreamcli validate --pedantic --no-net --explain "$1"; then
    echo "FAIL: appstreamcli validate --pedantic $1" >&2
    exit 1
fi
