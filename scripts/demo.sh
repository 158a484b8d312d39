#!/usr/bin/env bash
# Runs the demo store in this terminal: installs what a fresh machine lacks,
# builds the programs the demo runs (showing the build's progress), creates
# the demo store and its settings, and starts the reports menu (MENU).
# Printed reports land in the demo's PRINTS folder, as PDF unless
# QVM_DEMO_PRINTER says otherwise.
# Works from any directory.
#
#   bash scripts/demo.sh [--setup-only]     (--help says more)
#
# Environment:
#   QVM_DEMO_DIR   where the demo store lives (default: demo/ in the source tree);
#                  data/ holds the store's files, PRINTS/ the printed reports,
#                  work/ the sort work file, settings.toml the settings
#   QVM_DEMO_BIN   a folder of programs already built (menu, make_demo_store, ...):
#                  they are used as they are and nothing is built
#   QVM_DEMO_PRINTER  the printer output (default pdf:PRINTS, each report as a
#                  PDF); dir:PRINTS gives the printer's raw bytes as .prn files
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: bash scripts/demo.sh [--setup-only]

Installs what a fresh machine lacks, builds the programs the demo runs,
creates the demo store and its settings, and starts the reports menu (MENU)
in this terminal. Printed reports land in the demo's PRINTS folder.

  --setup-only   create the demo store and its settings, and build, but do
                 not start the menu (for the README's headless examples)
  -h, --help     show this text

Environment:
  QVM_DEMO_DIR      where the demo store lives (default: demo/ in the source
                    tree): data/ the store's files, PRINTS/ the printed
                    reports, work/ the sort work file, settings.toml
  QVM_DEMO_BIN      a folder of programs already built: nothing is built
  QVM_DEMO_PRINTER  the printer output (default pdf:PRINTS); dir:PRINTS gives
                    the printer's raw bytes as .prn files

Exit status: MENU's when it ran; 0 after --setup-only; 1 when the programs
are missing; 2 for a bad argument.
USAGE
}
setup_only=false
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --setup-only) setup_only=true ;;
  "") ;;
  *) echo "scripts/demo.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then
  echo "scripts/demo.sh: one argument at most" >&2; usage >&2; exit 2
fi

start_dir=$(pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$start_dir/$1" ;;
  esac
}

# A TOML basic string holding $1.
toml_string() {
  local text=${1//\\/\\\\}
  text=${text//\"/\\\"}
  printf '"%s"' "$text"
}

demo=$(absolute "${QVM_DEMO_DIR:-$root/demo}")

if [ -n "${QVM_DEMO_BIN:-}" ]; then
  bin=$(absolute "$QVM_DEMO_BIN")
else
  bin="$root/build/bin"
  # Installing may ask for a password, so it keeps the terminal.
  bash "$root/scripts/setup.sh"
  # Only what the demo runs: the menus, the demo-store generator, the PDF
  # converter for raw prints, BKUTIL (which the README shows) and the
  # report programs there are (a folder with a main.cpp is a program). The
  # tests and benchmarks are left to scripts/test.sh, which builds everything
  # in the same folder.
  targets=(menu frmenu look make_demo_store prn2pdf bkutil)
  for program in movlist merlist frprint wksumm; do
    if [ -f "$root/$program/main.cpp" ]; then targets+=("$program"); fi
  done
  # A new build folder is set up for Ninja, which compiles a program's files
  # while the libraries it links are still being built (Make waits for each
  # library first, which doubles the time to MENU); a folder already set up
  # keeps its generator.
  generator=()
  if [ ! -f "$root/build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  echo "configuring the build in $root/build ..."
  cmake -S "$root" -B "$root/build" "${generator[@]}" >/dev/null
  echo "building ${targets[*]} (progress in per cent; the tests are not built) ..."
  cmake --build "$root/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    --target "${targets[@]}"
fi

for program in menu make_demo_store; do
  if [ ! -x "$bin/$program" ]; then
    echo "$bin/$program is missing: the programs are not built there" >&2
    exit 1
  fi
done

mkdir -p "$demo/PRINTS" "$demo/work"
if [ ! -f "$demo/data/KEYS.FIL" ]; then
  echo "creating the demo store in $demo/data ..."
  "$bin/make_demo_store" --out "$demo/data" >/dev/null
fi

# Written every time, so that it always names the programs just built.
# Relative paths are taken from the folder of this file (docs/settings.md).
cat >"$demo/settings.toml" <<TOML
# Settings of the demo store, written by scripts/demo.sh each time it starts
# (see docs/settings.md). To try other settings, copy this file and start
#   $bin/menu --config YOUR-COPY.toml
data_path = "data"
program_path = $(toml_string "$bin/")
sort_path = "work"
display = "colour"
printer_profile = "A"
printer_output = $(toml_string "${QVM_DEMO_PRINTER:-pdf:PRINTS}")
error_sound = "ON"
TOML

echo "demo store: $demo/data"
echo "printed reports land in: $demo/PRINTS"
if $setup_only; then
  echo "start the reports menu with: $bin/menu --config $demo/settings.toml"
  exit 0
fi
echo "starting the reports menu (MENU) ..."
cd "$demo"
status=0
"$bin/menu" --config "$demo/settings.toml" || status=$?
echo "printed reports are in: $demo/PRINTS"
exit "$status"
