#!/usr/bin/env bash
# The whole titles' listing of every title, beside its floor: a demo store of
# TITLES titles (make_demo_store --titles), the listing chosen in MENU and
# printed headless with MOVLIST (titles 1 to the last, all titles, none
# removed) to a file; the floor is a `cat` of TITLES.FIL and a file of the
# listing's size written with dd bs=64K. Each timed command is run REPEAT
# times and the least CPU (user + system, from the kernel's accounting) is kept; several builds'
# bin folders are measured in turn. The script also counts the run's calls
# that read (strace -c) and checks that every build printed the same bytes.
#
#   bash bench/titles_run.sh [--titles N] [--repeat N] BIN_DIR [BIN_DIR ...]
set -euo pipefail

titles=99999
repeat=5
bins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --titles) titles=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#bins[@]} -gt 0 ] || { echo "usage: $0 [--titles N] [--repeat N] BIN_DIR ..." >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${bins[0]}/make_demo_store" --out "$work/data" --copies 100000 --titles "$titles" >/dev/null
cd "$work"
keys="21{Enter}${titles}{Enter}N{Enter}N{Enter}{Esc}{Enter}"

# Least CPU seconds (user + system of the command and its children, in
# microseconds from the kernel's accounting) of REPEAT runs of the command.
least_cpu() {
  python3 - "$repeat" "$@" <<'PY'
import resource, subprocess, sys
repeat, command = int(sys.argv[1]), sys.argv[2:]
best = None
for _ in range(repeat):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = cpu if best is None else min(best, cpu)
print(f"{best:.4f}")
PY
}

listing() {
  local bin=$1 out=$2
  cat >"$work/settings.toml" <<TOML
data_path = "$work/data"
sort_path = "$work"
program_path = "$bin/"
TOML
  rm -f "$out"
  "$bin/menu" --config "$work/settings.toml" --chain --keys "$keys" --printer "file:$out" \
    >/dev/null 2>&1 || true
}
export -f listing
export work keys

cp data/TITLES.FIL TITLES.orig
listing "${bins[0]}" "$work/first.prn"
size=$(stat -c %s "$work/first.prn")
cat_cpu=$(least_cpu cat data/TITLES.FIL)
dd_cpu=$(least_cpu dd if=/dev/zero of="$work/floor.out" bs=64K count=$(((size + 65535) / 65536)))
floor=$(awk -v a="$cat_cpu" -v b="$dd_cpu" 'BEGIN { printf "%.4f", a + b }')
echo "titles $titles, listing $size bytes; floor: cat ${cat_cpu} s + dd ${dd_cpu} s = ${floor} s CPU"
printf '%-12s %10s %10s %14s %8s\n' build "CPU s" "vs floor" "read calls" same
for bin in "${bins[@]}"; do
  cpu=$(least_cpu bash -c "listing '$bin' '$work/run.prn'")
  reads="-"
  if command -v strace >/dev/null; then
    strace -f -c -o "$work/strace.txt" bash -c "listing '$bin' '$work/run.prn'" >/dev/null 2>&1 || true
    reads=$(awk '$NF ~ /^(read|pread64)$/ { n += $4 } END { print n + 0 }' "$work/strace.txt")
  fi
  same=no
  cmp -s "$work/run.prn" "$work/first.prn" && same=yes
  cmp -s data/TITLES.FIL TITLES.orig || same="$same (TITLES.FIL changed)"
  printf '%-12s %10s %10s %14s %8s\n' "$(basename "$(dirname "$bin")")" "$cpu" \
    "$(awk -v a="$cpu" -v b="$floor" 'BEGIN { printf "%.2fx", a / b }')" "$reads" "$same"
done
