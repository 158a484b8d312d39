#!/usr/bin/env bash
# Regenerates WKSUMM's golden files (printed weeks and screens) from the
# fixture store of tests/wksumm/weekly_summary_test.cpp:
#   scripts/regen_wksumm_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed report
# (heading, day and date lines, the five blocks, totals, closing lines, CR LF)
# and screen before committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target test_wksumm_weekly_summary >/dev/null
mkdir -p tests/golden/wksumm
QVM_REGEN_GOLDEN=1 "$build/bin/test_wksumm_weekly_summary" \
  --gtest_filter='WeeklySummaryGolden.*:WeeklySummaryScreens.*' >/dev/null
git status --short tests/golden/wksumm
echo "written to tests/golden/wksumm"
