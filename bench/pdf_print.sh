#!/usr/bin/env bash
# The demo store's movie listing printed to a raw file and to PDF in the same
# session: the whole print phase of the listing run (movlist_run_bench, the
# report formatting its lines), and the printed report sent through the
# printer port again (pdf_print_bench, the sink alone). For each: CPU
# seconds, peak memory, pages, pages per second and the ratio PDF / raw.
# Two store sizes show whether memory grows with the number of pages.
#
#   bench/pdf_print.sh [--build DIR] [--work DIR] [--sizes "10000 100000"]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/figures.sh
. bench/figures.sh
build=build
work=${TMPDIR:-/tmp}/qvm-pdf-bench
sizes="10000 100000"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (GNU time)" >&2; exit 2; }
command -v pdfinfo >/dev/null || { echo "needs pdfinfo (poppler-utils, scripts/setup.sh)" >&2; exit 2; }
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j 8 --target make_demo_store movlist_run_bench pdf_print_bench >/dev/null
bin="$build/bin"
mkdir -p "$work"
today=06-15-1993

# "user system maxrss_kb" of a command, its standard output to $2.
timed() {
  local times=$1 out=$2
  shift 2
  LC_ALL=C /usr/bin/time -o "$times" -f "%U %S %M" "$@" >"$out"
}
rss_mb() { awk '{printf "%.1f", $3 / 1024}' "$1"; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }
pages() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }

printf '%-8s %-22s %6s | %8s %8s %7s | %8s %8s %7s | %6s %9s %9s\n' \
  copies step pages raw_cpu pdf_cpu ratio raw_MB pdf_MB ratio \
  MB_pdf raw_pg/s pdf_pg/s
for n in $sizes; do
  store="$work/store-$n"
  [ -f "$store/MOVIES.FIL" ] ||
    "$bin/make_demo_store" --out "$store" --copies "$n" --today "$today" >/dev/null
  # The listing run, printing raw and then PDF.
  timed "$work/t-raw" "$work/o-raw" "$bin/movlist_run_bench" run "$store" "$work/run-raw"
  QVM_BENCH_PDF=1 timed "$work/t-pdf" "$work/o-pdf" "$bin/movlist_run_bench" run "$store" "$work/run-pdf"
  p=$(pages "$work/run-pdf/listing.pdf")
  raw_cpu=$(field "$work/o-raw" print)
  pdf_cpu=$(field "$work/o-pdf" print)
  printf '%-8s %-22s %6s | %8s %8s %7s | %8s %8s %7s | %6s %9s %9s\n' \
    "$n" "listing print phase" "$p" "$raw_cpu" "$pdf_cpu" "$(div "$pdf_cpu" "$raw_cpu")" \
    "$(rss_mb "$work/t-raw")" "$(rss_mb "$work/t-pdf")" \
    "$(div "$(awk '{print $3}' "$work/t-pdf")" "$(awk '{print $3}' "$work/t-raw")")" \
    "$(awk -v b="$(stat -c %s "$work/run-pdf/listing.pdf")" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(div "$p" "$raw_cpu")" "$(div "$p" "$pdf_cpu")"
  # The printed report through the printer port alone.
  prn="$work/run-raw/listing.prn"
  timed "$work/t-sraw" "$work/o-sraw" "$bin/pdf_print_bench" raw "$prn" "$work/replay.prn"
  timed "$work/t-spdf" "$work/o-spdf" "$bin/pdf_print_bench" pdf "$prn" "$work/replay.pdf"
  p=$(pages "$work/replay.pdf")
  raw_cpu=$(field "$work/o-sraw" cpu)
  pdf_cpu=$(field "$work/o-spdf" cpu)
  printf '%-8s %-22s %6s | %8s %8s %7s | %8s %8s %7s | %6s %9s %9s\n' \
    "$n" "report through the port" "$p" "$raw_cpu" "$pdf_cpu" "$(div "$pdf_cpu" "$raw_cpu")" \
    "$(rss_mb "$work/t-sraw")" "$(rss_mb "$work/t-spdf")" \
    "$(div "$(awk '{print $3}' "$work/t-spdf")" "$(awk '{print $3}' "$work/t-sraw")")" \
    "$(awk -v b="$(stat -c %s "$work/replay.pdf")" 'BEGIN { printf "%.1f", b / 1048576 }')" \
    "$(div "$p" "$raw_cpu")" "$(div "$p" "$pdf_cpu")"
  rm -rf "$work/run-raw" "$work/run-pdf" "$work/replay.prn" "$work/replay.pdf"
done
