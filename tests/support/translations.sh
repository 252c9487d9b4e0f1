#!/usr/bin/env bash
# The English catalogue in the tree is current: lupdate, run over the sources as the
# update-translations target runs it (with its OPTIONS) but on a copy, changes nothing, and no
# text in it is left unfinished. A new text fails here until it is translated.
# Usage: translations.sh LUPDATE SOURCE_DIR CATALOGUE.ts OPTIONS...
set -euo pipefail

[ $# -gt 3 ] || { echo "usage: $0 LUPDATE SOURCE_DIR CATALOGUE.ts OPTIONS..." >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quorveldesk-ts.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$3" "$work/catalogue.ts"
"$1" -silent "${@:4}" "$2" -ts "$work/catalogue.ts"
if ! diff -u "$3" "$work/catalogue.ts"; then
    echo "FAIL: $3 is not what the sources give; run the update-translations target and translate what is new" >&2
    exit 1
fi
if grep -n 'type="unfinished"\|type="vanished"\|type="obsolete"\|<translation></translation>' "$3"; then
    echo "FAIL: texts of $3 above are not translated" >&2
    exit 1
fi
echo "$3 holds every text of the sources, each translated"
