#!/usr/bin/env bash
# FRPRINT's monthly gathering over a demo store of 1,000,000 copies and
# 100,000 customers (March of its year: 31 days of logs, some closed), each
# mode a process of its own, five times in turn: a plain sequential read of
# the same files, the gathering headless, and the gathering with the terminal
# console on a pseudo-terminal; then a cat of the same inputs. Prints each
# run's figures, then the least and the median CPU time (user + system of the
# process) of each mode, the peak memory, and the ratios of the least CPU
# times (the machine may be shared and busy; the least is the run the others
# disturbed least).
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
least() { sort -n | head -1; }
figure() { awk -v m="$1" -v k="$2" '$1 == m { for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' "$results"; }
for mode in plain headless terminal; do
  printf '%-9s CPU s least %s median %s, peak KiB %s\n' "$mode" "$(figure "$mode" cpu | least)" \
    "$(figure "$mode" cpu | median)" "$(figure "$mode" peak | median)"
done
plain=$(figure plain cpu | least)
headless=$(figure headless cpu | least)
terminal=$(figure terminal cpu | least)
# A cat of the same inputs (the master files and March's logs), the least CPU
# of as many runs, from the kernel's accounting of the child.
cat_cpu=$(python3 - "$runs" "$store" <<'PY'
import glob, os, resource, subprocess, sys
runs, store = int(sys.argv[1]), sys.argv[2]
names = ["MOVIES.FIL", "PLAYERS.FIL"] + [f"CUSTB-{s}.FIL" for s in range(1, 5)]
files = [os.path.join(store, n) for n in names] + sorted(glob.glob(os.path.join(store, "03-*-26.LOG")))
best = None
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["cat"] + files, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    best = cpu if best is None else min(best, cpu)
print(f"{best:.4f}")
PY
)
echo "cat of the inputs: CPU s least $cat_cpu"
awk -v p="$plain" -v h="$headless" -v t="$terminal" -v c="$cat_cpu" \
  'BEGIN { printf "least CPU: headless / plain read %.1f, headless / cat %.2f, plain read / cat %.2f, terminal / headless %.2f\n", h / p, h / c, p / c, t / h }'
