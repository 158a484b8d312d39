#!/usr/bin/env bash
# Fuzzes every target under fuzz/ for SECONDS each (default 60) with libFuzzer:
#   scripts/fuzz.sh [SECONDS]
# Builds build-fuzz/ with clang (installs clang when it is missing), starts
# each target from its seed corpus and kept regression cases, and keeps what
# it learns in build-fuzz/corpus/NAME. An input that finds a fault is copied
# to fuzz/regressions/NAME/, where the normal test run replays it (ctest
# fuzz_regressions_NAME); the script then ends with status 1. Executions per
# target are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

bash scripts/setup.sh
if ! command -v clang++ >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang
fi

dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DQVM_FUZZ=ON -DQVM_BENCH=OFF >/dev/null
targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  targets+=("$name")
done
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-8}" \
  --target "${targets[@]/#/fuzz_}" >/dev/null

status=0
summary=()
for name in "${targets[@]}"; do
  corpus="$dir/corpus/$name"
  crashes="$dir/crashes/$name"
  mkdir -p "$corpus" "$crashes" "fuzz/regressions/$name"
  log="$dir/$name.log"
  echo "fuzzing $name for ${seconds}s ..."
  set +e
  "$dir/bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" "fuzz/corpus/$name" "fuzz/regressions/$name" \
    >"$log" 2>&1
  result=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=0
  for artifact in "$crashes"/*; do
    [ -f "$artifact" ] || continue
    cp "$artifact" "fuzz/regressions/$name/"
    rm -f "$artifact"
    found=$((found + 1))
  done
  if [ "$result" -ne 0 ] || [ "$found" -gt 0 ]; then
    status=1
    summary+=("$name: ${runs:-?} executions, FAULT FOUND (kept in fuzz/regressions/$name; log $log)")
  else
    summary+=("$name: ${runs:-?} executions, nothing found")
  fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
