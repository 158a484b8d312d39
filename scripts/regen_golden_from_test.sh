#!/usr/bin/env bash
# Regenerates golden files that a test writes when QVM_REGEN_GOLDEN=1: builds
# the test binary, runs the golden tests of FILTER in regenerate mode and
# shows what changed in tests/golden/FOLDER. The scripts regen_*_golden.sh
# call it with their test and say what to review.
#   scripts/regen_golden_from_test.sh TEST-TARGET GTEST-FILTER FOLDER [build-dir]
# Golden files are regenerated and reviewed by hand, never in CI.
set -euo pipefail
if [ -n "${CI:-}" ] && [ "$CI" != false ] && [ "$CI" != 0 ]; then
  echo "golden files are regenerated and reviewed by hand, never in CI" >&2
  exit 1
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 TEST-TARGET GTEST-FILTER FOLDER [build-dir]" >&2
  exit 2
fi
target=$1 filter=$2 folder=$3
cd "$(dirname "$0")/.."
build=${4:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target "$target" >/dev/null
mkdir -p "tests/golden/$folder"
QVM_REGEN_GOLDEN=1 "$build/bin/$target" --gtest_filter="$filter" >/dev/null
git status --short "tests/golden/$folder"
echo "written to tests/golden/$folder"
