#!/usr/bin/env bash
# Start-up of every program to its first screen and out, beside /bin/true:
# each program runs headless over a small demo store with an empty key script
# (it draws its first screen, finds no key and ends), RUNS times in a row, and
# the same number of /bin/true; the rounds of the two alternate, ROUNDS times,
# and the ratio is taken round by round (the median of the rounds is
# printed). Also the shared libraries each program loads (ldd).
#
#   bash bench/startup.sh [--runs N] [--rounds N] [--programs "movlist ..."] BIN_DIR [BIN_DIR ...]
set -euo pipefail

runs=100
rounds=7
programs="movlist merlist frprint wksumm bkutil menu frmenu look"
bins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#bins[@]} -gt 0 ] || { echo "usage: $0 [--runs N] [--rounds N] BIN_DIR [BIN_DIR ...]" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${bins[0]}/make_demo_store" --out "$work/data" --copies 2000 >/dev/null
mkdir -p "$work/PRINTS" "$work/work"
cat >"$work/settings.toml" <<TOML
data_path = "$work/data"
sort_path = "$work/work"
printer_output = "dir:$work/PRINTS"
TOML
cd "$work"

now_ns() { date +%s%N; }

# Nanoseconds for RUNS runs of the command.
time_runs() {
  local start end i
  start=$(now_ns)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(now_ns)
  echo $((end - start))
}

# BKUTIL draws one screen with terminfo and ends; its screen number is its
# argument. The others end when the empty key script finds no key.
set_command() {
  local bin=$1 program=$2
  case "$program" in
    bkutil) cmd=("$bin/bkutil" 1) ;;
    *) cmd=("$bin/$program" --config "$work/settings.toml" --keys "") ;;
  esac
}
# The terminal BKUTIL draws for, set here rather than by starting it through
# env, which would time a second program's start with it.
export TERM=xterm-256color

printf '%-12s %-8s %10s %12s %12s %8s\n' build program libraries "run ms" "true ms" ratio
for program in $programs; do
  for bin in "${bins[@]}"; do
    [ -x "$bin/$program" ] || continue
    set_command "$bin" "$program"
    libraries=$(ldd "$bin/$program" | grep -c '=>' || true)
    ratios=() own=() base=()
    for ((r = 0; r < rounds; r++)); do
      a=$(time_runs "${cmd[@]}")
      b=$(time_runs /bin/true)
      own+=("$a") base+=("$b")
      ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    done
    median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    run_ms=$(awk -v n="$(median "${own[@]}")" -v r="$runs" 'BEGIN { printf "%.3f", n / r / 1e6 }')
    true_ms=$(awk -v n="$(median "${base[@]}")" -v r="$runs" 'BEGIN { printf "%.3f", n / r / 1e6 }')
    printf '%-12s %-8s %10s %12s %12s %8s\n' "$(basename "$(dirname "$bin")")" "$program" \
      "$libraries" "$run_ms" "$true_ms" "$(median "${ratios[@]}")"
  done
done
