#!/usr/bin/env bash
# Regenerates WKSUMM's golden files (printed weeks and screens) from the
# fixture store of tests/wksumm/weekly_summary_test.cpp:
#   scripts/regen_wksumm_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed report
# (heading, day and date lines, the five blocks, totals, closing lines, CR LF)
# and screen before committing it.
set -euo pipefail
exec bash "$(dirname "$0")/regen_golden_from_test.sh" test_wksumm_weekly_summary \
  'WeeklySummaryGolden.*:WeeklySummaryScreens.*' wksumm "$@"
