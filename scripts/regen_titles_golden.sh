#!/usr/bin/env bash
# Regenerates the titles' listing's golden files (printed listings and the
# form's screens) from the fixture title file of
# tests/movlist/titles_listing_test.cpp:
#   scripts/regen_titles_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (headings, lines, page breaks, form feeds, CR LF) and screen (text and
# attributes) before committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_golden_from_test.sh" test_movlist_titles_listing \
  'TitlesListingGolden.*:TitlesFormGolden.*' titles "$@"
