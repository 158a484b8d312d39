#!/usr/bin/env bash
# Regenerates the movie listing's golden printer files from the fixture store
# of tests/movlist/movie_listing_golden_test.cpp:
#   scripts/regen_movlist_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed listing
# (headings, columns, page breaks, form feeds, CR LF) before committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_golden_from_test.sh" test_movlist_movie_listing_golden \
  'MovieListingGolden.*' movlist "$@"
