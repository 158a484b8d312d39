#!/usr/bin/env bash
# Regenerates the movie listing's golden printer files from the fixture store
# of tests/movlist/movie_report_test.cpp:
#   scripts/regen_movlist_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (headings, columns, page breaks, form feeds, CR LF) before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target test_movlist_movie_report >/dev/null
mkdir -p tests/golden/movlist
QVM_REGEN_GOLDEN=1 "$build/bin/test_movlist_movie_report" --gtest_filter='MovieListingGolden.*' >/dev/null
git status --short tests/golden/movlist
echo "written to tests/golden/movlist"
