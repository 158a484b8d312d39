#!/usr/bin/env bash
# Regenerates the golden screens of a program's form from the built program,
# on the demo store the form tests make (300 copies, seed 7, today
# 11-28-1992): each SCREEN is NAME:KEYS, the screen the form shows once KEYS
# have been typed, written as OUT/NAME.txt and OUT/NAME.colour.attr. The
# scripts regen_*_form_golden.sh call it with their program and screens.
#   scripts/regen_form_golden_from_program.sh PROGRAM OUT BUILD-DIR SCREEN...
# Golden files are regenerated and reviewed by hand, never in CI.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
if [ $# -lt 4 ]; then
  echo "usage: $0 PROGRAM OUT BUILD-DIR SCREEN..." >&2
  exit 2
fi
cd "$(dirname "$0")/.."
program="$3/bin/$1"
out=$2
make_store="$3/bin/make_demo_store"
shift 3
today=11-28-1992
for tool in "$program" "$make_store"; do
  [ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_store" --out "$work/data" --copies 300 --seed 7 --today "$today" >/dev/null
mkdir -p "$work/work"
cat > "$work/settings.toml" <<TOML
data_path = "data/"
program_path = "prog/"
sort_path = "work/"
printer_output = "dir:PRINTS"
TOML
mkdir -p "$out"
for entry in "$@"; do
  name=${entry%%:*}
  keys=${entry#*:}
  "$program" --config "$work/settings.toml" --today "$today" --keys "$keys" \
    --screen-dump "$out/$name.txt" --attr-dump "$out/$name.colour.attr"
done
echo "written to $out"
