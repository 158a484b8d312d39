#!/usr/bin/env bash
# The whole movie listing run (selection, sort, print with totals) over demo
# stores of 10,000, 100,000 and 1,000,000 copies, with the copies in random
# title order and in listing order (the sort's worst case), headless with the
# printer writing to a file; beside each, GNU sort over the same keys and a
# plain read of MOVIES.FIL and TITLES.FIL. Prints one table.
#
#   bench/movlist_run.sh [--build DIR] [--work DIR] [--sizes "10000 100000"] [--orders "random sorted"]
#
# Every run is a process of its own under /usr/bin/time, so that its peak
# memory (maximum resident set) is its own. The million-copy run in listing
# order takes minutes: the hold-file quicksort scans the rest of the file for
# every key there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
work=${TMPDIR:-/tmp}/qvm-movlist-bench
sizes="10000 100000 1000000"
orders="random sorted"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --orders) orders=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target make_demo_store movlist_run_bench >/dev/null
bin="$build/bin"
mkdir -p "$work"
today=06-15-1993

# "wall user system maxrss_kb" of a command; its standard output to $2.
timed() {
  local times=$1 out=$2
  shift 2
  LC_ALL=C /usr/bin/time -o "$times" -f "%e %U %S %M" "$@" >"$out"
}

cpu() { awk '{printf "%.2f", $2 + $3}' "$1"; }
wall() { awk '{printf "%.2f", $1}' "$1"; }
rss_mb() { awk '{printf "%.0f", $4 / 1024}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }
field() { tr ' ' '\n' <"$1" | awk -v k="$2" 'prev == k { print; exit } { prev = $0 }'; }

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
    run_cpu=$(cpu "$work/t-run")
    printf '%-9s %-7s %8s | %7s %7s %6s %6s %6s %6s | %7s %7s %6s %7s | %6s | %9s %9s %9s\n' \
      "$n" "$order" "$(field "$work/o-run" entries)" \
      "$(wall "$work/t-run")" "$run_cpu" "$(field "$work/o-run" select)" \
      "$(field "$work/o-run" sort)" "$(field "$work/o-run" print)" "$(rss_mb "$work/t-run")" \
      "$(wall "$work/t-sort")" "$(cpu "$work/t-sort")" "$(rss_mb "$work/t-sort")" \
      "$(cpu "$work/t-sort1")" "$(wall "$work/t-read")" \
      "$(ratio "$run_cpu" "$(cpu "$work/t-sort")")" "$(ratio "$run_cpu" "$(cpu "$work/t-sort1")")" \
      "$(ratio "$(wall "$work/t-run")" "$(wall "$work/t-sort")")"
    rm -rf "$run" "$run-keys" "$work/keys-$n-$order.txt"
  done
done
echo "run: select + sort + print (CPU seconds of each step); sort: GNU sort of the hold entries;"
echo "sort1: the same with --parallel=1; read: cat of MOVIES.FIL and TITLES.FIL; rss: peak resident set."
