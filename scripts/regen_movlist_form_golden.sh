#!/usr/bin/env bash
# Regenerates the golden screens of MOVLIST's listing form from the built
# programs, on the demo store the test makes (300 copies, seed 7, today
# 11-28-1992):
#   scripts/regen_movlist_form_golden.sh [build-dir]
# A changed golden file is a reviewed change: compare every changed screen with
# the form's layout, character by character, before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
movlist="$build/bin/movlist"
make_store="$build/bin/make_demo_store"
out=tests/golden/movlist_form
today=11-28-1992
for tool in "$movlist" "$make_store"; do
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
# Each screen as the form shows it when the keys have been typed.
screens=("page_1:" "page_2:{Esc}" "list_1:{F5}" "list_2:{F6}" "list_3:{F7}" "list_4:{F8}"
         "list_5:{F9}")
for entry in "${screens[@]}"; do
  name=${entry%%:*}
  keys=${entry#*:}
  "$movlist" --config "$work/settings.toml" --today "$today" --keys "$keys" \
    --screen-dump "$out/$name.txt" --attr-dump "$out/$name.colour.attr"
done
echo "written to $out"
