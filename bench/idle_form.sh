#!/usr/bin/env bash
# What a form costs while nobody types: each program is started on a terminal
# of its own (a detached tmux session, 80 x 25) at its first form over a small
# demo store, left alone for a while, and measured from outside: its wake-ups
# (the kernel's count of the times it gave up the processor and was woken,
# /proc/PID/status), its user-space instructions (perf stat, where the kernel
# lets us) and its system calls that wait for input (strace -c, where ptrace
# is allowed), each per second.
#
#   bash bench/idle_form.sh [--seconds N] [--programs "menu movlist"]
#                           [--idle-limit N] BIN_DIR [BIN_DIR ...]
#
# Each BIN_DIR is a build's bin folder (the build before a change and the
# one after, measured in turn in the same run). --idle-limit sets the
# settings' idle_limit (default 0: the editor never counts its polls).
set -euo pipefail

seconds=3
programs="menu movlist merlist frprint"
idle_limit=0
bins=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --programs) programs=$2; shift 2 ;;
    --idle-limit) idle_limit=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) bins+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#bins[@]} -gt 0 ] || { echo "usage: $0 [--seconds N] BIN_DIR [BIN_DIR ...]" >&2; exit 2; }

work=$(mktemp -d)
socket="$work/tmux.sock"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"${bins[0]}/make_demo_store" --out "$work/data" --copies 2000 >/dev/null
mkdir -p "$work/PRINTS" "$work/work"
printf 'set -g status off\n' >"$work/tmux.conf"

status_field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$2/status"; }

# Starts PROGRAM of BIN on the tmux terminal and prints its process id once
# its first screen is up.
start_program() {
  local bin=$1 program=$2
  cat >"$work/settings.toml" <<TOML
data_path = "$work/data"
program_path = "$bin/"
sort_path = "$work/work"
printer_output = "dir:$work/PRINTS"
idle_limit = $idle_limit
TOML
  tmux -S "$socket" -f "$work/tmux.conf" kill-server 2>/dev/null || true
  tmux -S "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
    "cd '$work' && TERM=xterm-256color exec '$bin/$program' --config '$work/settings.toml'"
  local pid="" deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    pid=$(tmux -S "$socket" list-panes -F '#{pane_pid}' 2>/dev/null || true)
    if [ -n "$pid" ] && [ -r "/proc/$pid/status" ] &&
      [ "$(tmux -S "$socket" capture-pane -p | tr -d ' \n' | wc -c)" -gt 40 ]; then
      break
    fi
    sleep 0.1
  done
  sleep 0.5  # the first screen drawn and the program at its form
  echo "$pid"
}

can_perf=0
perf stat -e instructions:u -x, -- true 2>&1 | grep -q '^[0-9]' && can_perf=1
can_strace=0
command -v strace >/dev/null && can_strace=1

printf '%-24s %-8s %12s %14s %14s\n' "build" "program" "wake-ups/s" "instr/s" "wait calls/s"
for program in $programs; do
  for bin in "${bins[@]}"; do
    [ -x "$bin/$program" ] || continue
    pid=$(start_program "$bin" "$program")
    [ -n "$pid" ] || { echo "$program did not start" >&2; continue; }
    v0=$(status_field voluntary_ctxt_switches "$pid")
    n0=$(status_field nonvoluntary_ctxt_switches "$pid")
    instr="-"
    if [ $can_perf = 1 ]; then
      perf stat -e instructions:u -x, -o "$work/perf.txt" -p "$pid" -- sleep "$seconds" \
        >/dev/null 2>&1 || true
      instr=$(awk -F, '/instructions/ { print $1 }' "$work/perf.txt")
    else
      sleep "$seconds"
    fi
    v1=$(status_field voluntary_ctxt_switches "$pid")
    n1=$(status_field nonvoluntary_ctxt_switches "$pid")
    calls="-"
    if [ $can_strace = 1 ]; then
      timeout -s INT "$seconds" strace -c -f -p "$pid" -o "$work/strace.txt" >/dev/null 2>&1 || true
      grep -q total "$work/strace.txt" 2>/dev/null || echo "total 0 0 0" >"$work/strace.txt"
      calls=$(awk '$NF ~ /^(poll|ppoll|select|pselect6|read|epoll_wait|clock_nanosleep|nanosleep)$/ \
        { n += $4 } END { print n + 0 }' "$work/strace.txt")
      calls=$(awk -v n="$calls" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')
    fi
    wakeups=$(awk -v a="$v0" -v b="$v1" -v c="$n0" -v d="$n1" -v s="$seconds" \
      'BEGIN { printf "%.1f", (b - a + d - c) / s }')
    [ "$instr" = "-" ] || instr=$(awk -v n="$instr" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
    printf '%-24s %-8s %12s %14s %14s\n' "$(basename "$(dirname "$bin")")" "$program" "$wakeups" "$instr" "$calls"
    tmux -S "$socket" kill-server 2>/dev/null || true
  done
done
