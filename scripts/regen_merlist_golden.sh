#!/usr/bin/env bash
# Regenerates the merchandise listing's golden printer files from the fixture
# store of tests/fixtures/merlist/merch_fixture.h:
#   scripts/regen_merlist_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (set-up codes, headings, columns, page breaks, form feeds, CR LF, the totals
# summary) before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target test_merlist_merch_report >/dev/null
mkdir -p tests/golden/merlist
QVM_REGEN_GOLDEN=1 "$build/bin/test_merlist_merch_report" \
  --gtest_filter='MerchListingGolden.PrintedBytesMatchTheReviewedListings' >/dev/null
git status --short tests/golden/merlist
echo "written to tests/golden/merlist"
