#!/usr/bin/env bash
# Regenerates the titles' listing's golden files (printed listings and the
# form's screens) from the fixture title file of
# tests/movlist/titles_listing_test.cpp:
#   scripts/regen_titles_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (headings, lines, page breaks, form feeds, CR LF) and screen (text and
# attributes) before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target test_movlist_titles_listing >/dev/null
mkdir -p tests/golden/titles
QVM_REGEN_GOLDEN=1 "$build/bin/test_movlist_titles_listing" \
  --gtest_filter='TitlesListingGolden.*:TitlesFormGolden.*' >/dev/null
git status --short tests/golden/titles
echo "written to tests/golden/titles"
