#!/usr/bin/env bash
# Regenerates the merchandise listing's golden printer files from the fixture
# store of tests/fixtures/merlist/merch_fixture.h:
#   scripts/regen_merlist_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (set-up codes, headings, columns, page breaks, form feeds, CR LF, the totals
# summary) before committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_golden_from_test.sh" test_merlist_merch_report \
  'MerchListingGolden.PrintedBytesMatchTheReviewedListings' merlist "$@"
