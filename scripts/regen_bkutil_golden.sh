#!/usr/bin/env bash
# Regenerates BKUTIL's golden screens from the built program:
#   scripts/regen_bkutil_golden.sh [build-dir]
# A changed golden file is a reviewed change: compare every changed screen with
# the screen layouts before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
bkutil="$build/bin/bkutil"
out=tests/golden/bkutil
today=11-28-1992
[ -x "$bkutil" ] || { echo "no $bkutil: build it first" >&2; exit 1; }
mkdir -p "$out"
for n in $(seq 1 22); do
  name=$(printf 'screen_%02d' "$n")
  "$bkutil" --display colour --today "$today" \
    --screen-dump "$out/$name.txt" --attr-dump "$out/$name.colour.attr" "$n"
done
# The monochrome colours of one information screen and one banner.
for n in 3 17; do
  name=$(printf 'screen_%02d' "$n")
  "$bkutil" --display mono --today "$today" --attr-dump "$out/$name.mono.attr" "$n"
done
echo "written to $out"
