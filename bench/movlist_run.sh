#!/usr/bin/env bash
# The whole movie listing run (selection, sort, print with totals) over demo
# stores of 10,000, 100,000 and 1,000,000 copies, with the copies in random
# title order and in listing order (the sort's worst case), headless with the
# printer writing to a file; beside each, GNU sort over the same keys, a plain
# read of MOVIES.FIL and TITLES.FIL, and the floor: reading the two files and
# writing a file of the listing's size in 64 KB blocks. Prints a table of
# times and a second one of the floor, the ratios, what the run read of
# MOVIES.FIL (the benchmark's own count) and the run's read, pread64 and
# write calls (strace -c, in a run of its own).
#
#   bench/movlist_run.sh [--build DIR] [--work DIR] [--sizes "10000 100000"] [--orders "random sorted"]
#                        [--network]   (the runs as a network station makes them)
#                        [--repeat N]  (each timed command N times, the least CPU kept)
#
# The stores are WORK/store-N, made when missing (a link to a store made
# before serves as well). Every run is a process of its own under
# /usr/bin/time, so that its peak memory (maximum resident set) is its own.
# The million-copy run in listing order takes minutes: the hold-file
# quicksort scans the rest of the file for every key there.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/figures.sh
. bench/figures.sh
build=build
work=${TMPDIR:-/tmp}/qvm-movlist-bench
sizes="10000 100000 1000000"
orders="random sorted"
repeat=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --orders) orders=$2; shift 2 ;;
    --network) export QVM_BENCH_NETWORK=1; shift ;;
    --repeat) repeat=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
command -v strace >/dev/null || { echo "needs strace (scripts/setup.sh installs it)" >&2; exit 2; }
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target make_demo_store movlist_run_bench >/dev/null
bin="$build/bin"
mkdir -p "$work"
today=06-15-1993

# "wall user system maxrss_kb" of a command; its standard output to $2.
# With --repeat N the command runs N times and the run of least CPU is kept
# (with its output), which takes out most of what a busy machine adds.
timed() {
  local times=$1 out=$2
  shift 2
  local k best=""
  local try_out=/dev/null
  [ "$out" = /dev/null ] || try_out="$out.try"
  for k in $(seq "$repeat"); do
    LC_ALL=C /usr/bin/time -o "$times.try" -f "%e %U %S %M" "$@" >"$try_out"
    if [ -z "$best" ] || awk -v b="$best" '{ exit !($2 + $3 < b) }' "$times.try"; then
      best=$(awk '{ print $2 + $3 }' "$times.try")
      mv "$times.try" "$times"
      [ "$try_out" = /dev/null ] || mv "$try_out" "$out"
    fi
  done
  rm -f "$times.try"
  [ "$try_out" = /dev/null ] || rm -f "$try_out"
}

cpu() { awk '{printf "%.2f", $2 + $3}' "$1"; }
wall() { awk '{printf "%.2f", $1}' "$1"; }
rss_mb() { awk '{printf "%.0f", $4 / 1024}' "$1"; }
# The calls of one system call in an strace -c summary.
calls() { awk -v name="$2" '$NF == name { print $4; found = 1 } END { if (!found) print 0 }' "$1"; }

second="$work/second-table"
: >"$second"
printf '%-9s %-7s %8s | %7s %7s %6s %6s %6s %6s | %7s %7s %6s %7s | %6s | %9s %9s %9s\n' \
  copies order entries run_s run_cpu select sort print rss_MB \
  sort_s sort_cpu rss_MB sort1_cpu read_s cpu/sort cpu/sort1 wall/sort
for n in $sizes; do
  store="$work/store-$n"
  if [ ! -f "$store/MOVIES.FIL" ]; then
    "$bin/make_demo_store" --out "$store" --copies "$n" --today "$today" >/dev/null
  fi
  for order in $orders; do
    dir=$store
    if [ "$order" = sorted ]; then
      dir="$store-sorted"
      [ -f "$dir/MOVIES.FIL" ] || "$bin/movlist_run_bench" sort-store "$store" "$dir" >/dev/null
    fi
    run="$work/run-$n-$order"
    rm -rf "$run"
    timed "$work/t-run" "$work/o-run" "$bin/movlist_run_bench" run "$dir" "$run"
    "$bin/movlist_run_bench" keys "$dir" "$run-keys" "$work/keys-$n-$order.txt" >/dev/null
    timed "$work/t-sort" /dev/null sort "$work/keys-$n-$order.txt"
    timed "$work/t-sort1" /dev/null sort --parallel=1 "$work/keys-$n-$order.txt"
    timed "$work/t-read" /dev/null cat "$dir/MOVIES.FIL" "$dir/TITLES.FIL"
    listing_bytes=$(field "$work/o-run" listing_bytes)
    timed "$work/t-floor" /dev/null sh -c 'cat "$1" "$2" >/dev/null &&
      dd if=/dev/zero of="$3" bs=64K count="$4" iflag=count_bytes status=none' \
      floor "$dir/MOVIES.FIL" "$dir/TITLES.FIL" "$work/floor.prn" "$listing_bytes"
    rm -f "$work/floor.prn"
    rm -rf "$run-strace"
    strace -f -c -o "$work/strace-run" -e trace=read,pread64,write,pwrite64 \
      "$bin/movlist_run_bench" run "$dir" "$run-strace" >/dev/null
    rm -rf "$run-strace"
    run_cpu=$(cpu "$work/t-run")
    printf '%-9s %-7s %8s | %7s %7s %6s %6s %6s %6s | %7s %7s %6s %7s | %6s | %9s %9s %9s\n' \
      "$n" "$order" "$(field "$work/o-run" entries)" \
      "$(wall "$work/t-run")" "$run_cpu" "$(field "$work/o-run" select)" \
      "$(field "$work/o-run" sort)" "$(field "$work/o-run" print)" "$(rss_mb "$work/t-run")" \
      "$(wall "$work/t-sort")" "$(cpu "$work/t-sort")" "$(rss_mb "$work/t-sort")" \
      "$(cpu "$work/t-sort1")" "$(wall "$work/t-read")" \
      "$(ratio "$run_cpu" "$(cpu "$work/t-sort")")" "$(ratio "$run_cpu" "$(cpu "$work/t-sort1")")" \
      "$(ratio "$(wall "$work/t-run")" "$(wall "$work/t-sort")")"
    printf '%-9s %-7s | %9s %7s | %9s %10s %9s | %9s %10s %8s %7s | %7s %7s %7s %7s\n' \
      "$n" "$order" "$(cpu "$work/t-floor")" "$(wall "$work/t-floor")" \
      "$(ratio "$run_cpu" "$(cpu "$work/t-floor")")" \
      "$(ratio "$(wall "$work/t-run")" "$(wall "$work/t-floor")")" \
      "$(ratio "$run_cpu" "$(cpu "$work/t-sort1")")" \
      "$(field "$work/o-run" movies_reads)" "$(field "$work/o-run" movies_read_bytes)" \
      "$(ratio "$(field "$work/o-run" movies_read_bytes)" "$(stat -c %s "$dir/MOVIES.FIL")")" \
      "$(field "$work/o-run" values_bytes | awk '{printf "%.1f", $1 / 1048576}')" \
      "$(calls "$work/strace-run" read)" "$(calls "$work/strace-run" pread64)" \
      "$(calls "$work/strace-run" write)" "$(calls "$work/strace-run" pwrite64)" >>"$second"
    rm -rf "$run" "$run-keys" "$work/keys-$n-$order.txt"
  done
done
echo "run: select + sort + print (CPU seconds of each step); sort: GNU sort of the hold entries;"
echo "sort1: the same with --parallel=1; read: cat of MOVIES.FIL and TITLES.FIL; rss: peak resident set."
echo
printf '%-9s %-7s | %9s %7s | %9s %10s %9s | %9s %10s %8s %7s | %7s %7s %7s %7s\n' \
  copies order floor_cpu floor_s cpu/floor wall/floor cpu/sort1 mov_reads mov_bytes mov/size kept_MB \
  read pread64 write pwrite64
cat "$second"
echo "floor: cat of MOVIES.FIL and TITLES.FIL, then a file of the listing's size written in 64 KB"
echo "blocks; mov_reads, mov_bytes: the run's reads of MOVIES.FIL and the bytes they took (mov/size:"
echo "times the file's size); kept_MB: what the selection pass kept of the copies for the print;"
echo "read ... pwrite64: the run's system calls (strace -c, a run of its own)."
