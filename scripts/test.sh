#!/usr/bin/env bash
# Builds and runs every test: scripts/test.sh [--sanitize]
set -euo pipefail
usage() {
  cat <<'USAGE'
Usage: bash scripts/test.sh [--sanitize]

Installs what the build lacks (scripts/setup.sh), builds every program, test
and benchmark, and runs the tests with CTest.

  --sanitize   build and run in build-asan/ with the address and
               undefined-behaviour sanitizers (float-to-integer overflow
               included) instead of build/
  -h, --help   show this text

Exit status: 0 when every test passed; 2 for a bad argument; otherwise the
status of the build or of CTest.
USAGE
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  "" | --sanitize) ;;
  *) echo "scripts/test.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "scripts/test.sh: one argument at most" >&2; usage >&2; exit 2
fi
cd "$(dirname "$0")/.."
dir=build
[ "${1:-}" = "--sanitize" ] && dir=build-asan
bash scripts/build.sh "$@"
export ASAN_OPTIONS=detect_leaks=1
# System libraries' allocations that live until the process ends (fontconfig
# under the PDF printing) are not leaks of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
