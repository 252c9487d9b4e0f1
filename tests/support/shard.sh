#!/usr/bin/env bash
# shard.sh PROGRAM COUNT INDEX: runs those test functions of a QtTest program whose place in
# its list, counted from 0, leaves INDEX when divided by COUNT. COUNT runs of it, one for each
# INDEX, share the program's functions between them and together run every one, however many
# there come to be.
set -euo pipefail
program=$1 count=$2 index=$3
mapfile -t functions < <("$program" -functions | sed -n 's/()$//p' | awk -v n="$count" -v k="$index" '(NR - 1) % n == k')
[ ${#functions[@]} -gt 0 ] || { echo "no test functions for shard $index of $count"; exit 0; }
exec "$program" "${functions[@]}"
