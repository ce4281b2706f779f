#!/usr/bin/env bash
# Minimises a fuzz target's corpus together with the inputs a longer run found
# (testing/fuzz/README.md):
#
#   testing/fuzz/minimise-corpus.sh <libFuzzer program> <corpus folder> <folder of new inputs>...
#
# The hand-made inputs (seeds and kept faults: every name that is not libFuzzer's
# 40-hex-digit hash) all stay. The hashed inputs are replaced by a few small ones
# that, with the hand-made ones, reach every edge that the corpus and the new
# inputs reach: libFuzzer's merge into a fresh folder, smallest inputs first. How
# often an edge runs is not counted, which keeps the corpus to a few hundred files.
set -euo pipefail

if [ $# -lt 3 ]; then
  sed -n '5p' "$0" >&2
  exit 2
fi
program=$1
corpus=$2
shift 2

hashed='.*/[0-9a-f]{40}'
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
find "$corpus" -maxdepth 1 -type f -regextype posix-extended ! -regex "$hashed" -exec cp {} "$fresh" \;
"$program" -merge=1 -use_counters=0 "$fresh" "$corpus" "$@"
find "$corpus" -maxdepth 1 -type f -regextype posix-extended -regex "$hashed" -delete
find "$fresh" -maxdepth 1 -type f -regextype posix-extended -regex "$hashed" -exec cp {} "$corpus" \;
echo "$corpus: $(find "$corpus" -maxdepth 1 -type f | wc -l) files, $(cat "$corpus"/* | wc -c) bytes"
