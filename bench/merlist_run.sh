#!/usr/bin/env bash
# The whole merchandise listing run (MERLIST headless: page 2, all 41
# columns, save and print, the printer writing to a file) over demo stores of
# 10,000 and 100,000 items; beside each, in the same run of this script, a
# plain read of MERCH.FIL (cat, and one read per record as the listing reads)
# and the movie listing's whole run over the same store (100,000 copies), to
# set the cost of a printed line beside the movie listing's. Prints one table.
#
#   bench/merlist_run.sh [--build DIR] [--work DIR] [--sizes "10000 100000"] [--copies N]
#                        [--repeat N] [--before DIR]
#
# Every run is a process of its own under /usr/bin/time, so that its peak
# memory (maximum resident set) is its own.
#
# With --before DIR (the build folder of the code before a change) it
# compares instead: the MERLIST program of each build run by itself, all 41
# columns, the two builds in turn, $repeat pairs per size, and in each round
# the floor of the run: a cat of MERCH.FIL and a file of the listing's size
# written with dd bs=64K. Prints each round, the medians, the after/before
# ratio of each pair and whether the two listings are the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/figures.sh
. bench/figures.sh
build=build
work=${TMPDIR:-/tmp}/qvm-merlist-bench
sizes="10000 100000"
copies=100000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --repeat) repeat_arg=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 4 --target make_demo_store merlist merlist_run_bench movlist_run_bench >/dev/null
bin="$build/bin"
mkdir -p "$work"
today=06-15-1993

# "wall user system maxrss_kb" of a command; its standard output to $2.
timed() {
  local times=$1 out=$2
  shift 2
  LC_ALL=C /usr/bin/time -o "$times" -f "%e %U %S %M" "$@" >"$out"
}
cpu() { awk '{printf "%.3f", $2 + $3}' "$1"; }
rss_mb() { awk '{printf "%.1f", $4 / 1024}' "$1"; }
# best NAME COMMAND...: the command $repeat times under time; NAME's figures
# ($work/o-NAME, $work/t-NAME) are those of the run with the least CPU, as
# the machine may be busy with other work.
repeat=${repeat_arg:-3}
best() {
  local name=$1 best_cpu=""
  shift
  for _ in $(seq "$repeat"); do
    timed "$work/t-try" "$work/o-try" "$@"
    local c
    c=$(field "$work/o-try" cpu)
    [ -n "$c" ] || c=$(cpu "$work/t-try")
    if [ -z "$best_cpu" ] || awk -v a="$c" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then
      best_cpu=$c
      cp "$work/o-try" "$work/o-$name"
      cp "$work/t-try" "$work/t-$name"
    fi
  done
}

if [ -n "${before:-}" ]; then
  [ -x "$before/bin/merlist" ] || { echo "no $before/bin/merlist" >&2; exit 2; }
  rounds=${repeat_arg:-5}
  keys="{Esc}$(printf 'Y{Enter}%.0s' $(seq 41)){Esc}{Enter}"
  # user + system seconds of "wall user system maxrss_kb"
  run_cpu() { awk '{printf "%.3f", $2 + $3}' "$1"; }
  for n in $sizes; do
    store="$work/store-$n"
    if [ ! -f "$store/MERCH.FIL" ]; then
      "$bin/make_demo_store" --out "$store" --copies "$copies" --merchandise "$n" \
        --today "$today" >/dev/null
    fi
    for side in before after; do
      mkdir -p "$work/$side"
      printf 'data_path = "%s/"\nprogram_path = "%s/"\nprinter_output = "file:%s/listing.prn"\n' \
        "$store" "$work/$side" "$work/$side" >"$work/$side/settings.toml"
    done
    : >"$work/rounds-$n"
    echo "items $n: round before_cpu after_cpu after/before before_rss_MB after_rss_MB floor_cpu (cat + dd)"
    for round in $(seq "$rounds"); do
      line="$round"
      for side in before after; do
        [ "$side" = before ] && merlist="$before/bin/merlist" || merlist="$bin/merlist"
        rm -f "$work/$side/listing.prn"
        LC_ALL=C /usr/bin/time -o "$work/t-$side" -f "%e %U %S %M" "$merlist" \
          --config "$work/$side/settings.toml" --today "$today" --keys "$keys" >/dev/null
        line="$line $(run_cpu "$work/t-$side")"
      done
      bytes=$(stat -c %s "$work/after/listing.prn")
      LC_ALL=C /usr/bin/time -o "$work/t-cat" -f "%e %U %S %M" cat "$store/MERCH.FIL" >/dev/null
      LC_ALL=C /usr/bin/time -o "$work/t-dd" -f "%e %U %S %M" dd if=/dev/zero \
        of="$work/floor.out" bs=64K count=$(((bytes + 65535) / 65536)) 2>/dev/null
      rm -f "$work/floor.out"
      floor=$(awk -v a="$(run_cpu "$work/t-cat")" -v b="$(run_cpu "$work/t-dd")" 'BEGIN { printf "%.3f", a + b }')
      set -- $line
      echo "$line $(ratio "$3" "$2") $(rss_mb "$work/t-before") $(rss_mb "$work/t-after") $floor ($(run_cpu "$work/t-cat") + $(run_cpu "$work/t-dd"))" |
        tee -a "$work/rounds-$n"
    done
    b=$(awk '{print $2}' "$work/rounds-$n" | median)
    a=$(awk '{print $3}' "$work/rounds-$n" | median)
    r=$(awk '{print $4}' "$work/rounds-$n" | median)
    f=$(awk '{print $7}' "$work/rounds-$n" | median)
    echo "medians: before $b s ($(ratio "$b" "$f")x the floor), after $a s ($(ratio "$a" "$f")x), floor $f s; after/before per pair $r"
    if cmp -s "$work/before/listing.prn" "$work/after/listing.prn"; then
      echo "listings: the same bytes ($(stat -c %s "$work/after/listing.prn") bytes)"
    else
      echo "listings: DIFFERENT"
    fi
    rm -f "$work/before/listing.prn" "$work/after/listing.prn"
  done
  echo "CPU in seconds, user + system of each process (GNU time); rss: its peak resident set."
  exit 0
fi

# The movie listing's run prints 5 columns (title, item number, rating,
# category, item status); "run5" is MERLIST with 5 columns of about the same
# width (description, unit, sale price, on hand A, last sale date).
five="1,3,9,24,19"
printf '%-7s %6s | %8s %8s %7s | %8s %8s | %8s %9s | %8s %8s %8s %7s | %8s %8s %8s\n' \
  items lines run_cpu us/line rss_MB run5_cpu us/line5 cat_cpu read_cpu \
  mov_line mov_cpu us/line rss_MB 41/mov 5/mov run/read
for n in $sizes; do
  store="$work/store-$n"
  if [ ! -f "$store/MERCH.FIL" ]; then
    "$bin/make_demo_store" --out "$store" --copies "$copies" --merchandise "$n" \
      --today "$today" >/dev/null
  fi
  best run "$bin/merlist_run_bench" run "$store" "$work/run"
  best run5 "$bin/merlist_run_bench" run "$store" "$work/run5" "$five"
  best cat cat "$store/MERCH.FIL"
  best read "$bin/merlist_run_bench" read "$store"
  best mov "$bin/movlist_run_bench" run "$store" "$work/mov"
  lines=$(field "$work/o-run" items)
  # CPU figures are the processes' own (getrusage around the work, finer
  # than time's hundredths); peak memory is time's.
  run_cpu=$(field "$work/o-run" cpu)
  per_line=$(awk -v c="$run_cpu" -v n="$lines" 'BEGIN { printf "%.2f", c * 1e6 / n }')
  run5_cpu=$(field "$work/o-run5" cpu)
  per_line5=$(awk -v c="$run5_cpu" -v n="$(field "$work/o-run5" items)" 'BEGIN { printf "%.2f", c * 1e6 / n }')
  mov_lines=$(field "$work/o-mov" printed)
  mov_cpu=$(field "$work/o-mov" cpu)
  mov_per_line=$(awk -v c="$mov_cpu" -v n="$mov_lines" 'BEGIN { printf "%.2f", c * 1e6 / n }')
  printf '%-7s %6s | %8s %8s %7s | %8s %8s | %8s %9s | %8s %8s %8s %7s | %8s %8s %8s\n' \
    "$n" "$lines" "$run_cpu" "$per_line" "$(rss_mb "$work/t-run")" "$run5_cpu" "$per_line5" \
    "$(cpu "$work/t-cat")" "$(field "$work/o-read" cpu)" \
    "$mov_lines" "$mov_cpu" "$mov_per_line" "$(rss_mb "$work/t-mov")" \
    "$(ratio "$per_line" "$mov_per_line")" "$(ratio "$per_line5" "$mov_per_line")" \
    "$(ratio "$run_cpu" "$(field "$work/o-read" cpu)")"
  rm -rf "$work/run" "$work/run5" "$work/mov"
done
echo "run: the whole MERLIST process (start-up, form, print run of every live item, 41 columns);"
echo "us/line: CPU per printed item line; run5: the same with 5 columns ($five);"
echo "cat: cat of MERCH.FIL; read: a process reading every record, one read each;"
echo "mov: the movie listing's whole run (selection, sort, print) over the store's copies;"
echo "41/mov, 5/mov: CPU per item line (41 or 5 columns) against the movie listing's per line"
echo "(5 columns); run/read: the whole run against the reading of every record alone."
echo "CPU in seconds, user + system, measured inside each process, the least of $repeat runs;"
echo "rss: peak resident set of that run."
