#!/usr/bin/env bash
# Regenerates the golden screens of MERLIST's option form from the built
# programs, on the demo store the test makes (300 copies, seed 7, today
# 11-28-1992):
#   scripts/regen_merlist_form_golden.sh [build-dir]
# A changed golden file is a reviewed change: compare every changed screen with
# the form's layout, character by character and colour by colour, before
# committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
merlist="$build/bin/merlist"
make_store="$build/bin/make_demo_store"
out=tests/golden/merlist_form
today=11-28-1992
for tool in "$merlist" "$make_store"; do
  [ -x "$tool" ] || { echo "no $tool: build it first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_store" --out "$work/data" --copies 300 --seed 7 --today "$today" >/dev/null
cat > "$work/settings.toml" <<TOML
data_path = "data/"
program_path = "prog/"
sort_path = "work/"
printer_output = "dir:PRINTS"
TOML
mkdir -p "$out"
# Each screen as the form shows it when the keys have been typed.
screens=("page_1:" "page_2:{Esc}")
for entry in "${screens[@]}"; do
  name=${entry%%:*}
  keys=${entry#*:}
  "$merlist" --config "$work/settings.toml" --today "$today" --keys "$keys" \
    --screen-dump "$out/$name.txt" --attr-dump "$out/$name.colour.attr"
done
echo "written to $out"
