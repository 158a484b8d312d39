#!/usr/bin/env bash
# FRPRINT's monthly gathering over a demo store of 1,000,000 copies and
# 100,000 customers (March of its year: 31 days of logs, some closed), each
# mode a process of its own, five times in turn: a plain sequential read of
# the same files, the gathering headless, and the gathering with the terminal
# console on a pseudo-terminal. Prints each run's figures, then the medians
# of CPU time (user + system of the process) and peak memory, and the ratios.
#
#   bench/frprint_gather_run.sh [--build DIR] [--work DIR] [--copies N] [--customers N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
work=${TMPDIR:-/tmp}/qvm-frprint-bench
copies=1000000
customers=100000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --customers) customers=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target make_demo_store frprint_gather_bench >/dev/null
bin="$build/bin"
store="$work/store-$copies-$customers"
if [ ! -f "$store/MOVIES.FIL" ]; then
  "$bin/make_demo_store" --out "$store" --copies "$copies" --customers "$customers" \
    --today 04-10-2026 >/dev/null
fi
results="$work/results.txt"
: >"$results"
for run in $(seq "$runs"); do
  for mode in plain headless terminal; do
    "$bin/frprint_gather_bench" "$mode" "$store" 3 26 2>>"$results"
  done
done
cat "$results"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
figure() { awk -v m="$1" -v k="$2" '$1 == m { for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' "$results"; }
plain=$(figure plain cpu | median)
headless=$(figure headless cpu | median)
terminal=$(figure terminal cpu | median)
printf 'median CPU s: plain %s, headless %s, terminal %s\n' "$plain" "$headless" "$terminal"
printf 'median peak KiB: plain %s, headless %s, terminal %s\n' "$(figure plain peak | median)" \
  "$(figure headless peak | median)" "$(figure terminal peak | median)"
awk -v p="$plain" -v h="$headless" -v t="$terminal" \
  'BEGIN { printf "headless / plain read %.1f, terminal / headless %.2f\n", h / p, t / h }'
