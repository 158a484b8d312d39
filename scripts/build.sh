#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh [--sanitize] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
flags=()
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  flags+=(-DQVM_SANITIZE=ON -DQVM_BENCH=OFF)
  dir=build-asan
  shift
fi
dir=${1:-$dir}
bash scripts/setup.sh
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
