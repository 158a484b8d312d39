#!/usr/bin/env bash
# Regenerates FRPRINT's golden files (the printed monthly reports and the
# screens) from the fixture stores of tests/frprint/frprint_program_test.cpp:
#   scripts/regen_frprint_golden.sh [build-dir]
# A changed golden file is a reviewed change: read every changed report
# (heading, figure lines, request and distributor lines, the closed days and
# the form feed, CR LF) against the test's own sums, and every screen, before
# committing it.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target test_frprint_frprint_program >/dev/null
mkdir -p tests/golden/frprint
QVM_REGEN_GOLDEN=1 "$build/bin/test_frprint_frprint_program" \
  --gtest_filter='MonthlyReportGolden.*:FrprintScreens.*' >/dev/null
git status --short tests/golden/frprint
echo "written to tests/golden/frprint"
