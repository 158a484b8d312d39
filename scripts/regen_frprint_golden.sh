#!/usr/bin/env bash
# Regenerates FRPRINT's golden files (the printed monthly reports and the
# screens) from the fixture stores of tests/frprint/frprint_program_test.cpp:
#   scripts/regen_frprint_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed report
# (heading, figure lines, request and distributor lines, the closed days and
# the form feed, CR LF) against the test's own sums, and every screen, before
# committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_golden_from_test.sh" test_frprint_frprint_program \
  'MonthlyReportGolden.*:FrprintScreens.*' frprint "$@"
