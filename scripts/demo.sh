#!/usr/bin/env bash
# Runs the demo store in this terminal: installs what a fresh machine lacks,
# builds the programs, creates the demo store and its settings, and starts the
# reports menu (MENU). Printed reports land in the demo's PRINTS folder, as PDF
# unless QVM_DEMO_PRINTER says otherwise.
# Works from any directory.
#
#   bash scripts/demo.sh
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
  # Installing may ask for a password, so it keeps the terminal; the build's
  # output goes to a log that is shown only when the build fails.
  bash "$root/scripts/setup.sh"
  mkdir -p "$root/build"
  log="$root/build/demo-build.log"
  echo "building the programs in $root/build ..."
  if ! bash "$root/scripts/build.sh" "$root/build" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "the build failed; the whole log is $log" >&2
    exit 1
  fi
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
cd "$demo"
status=0
"$bin/menu" --config "$demo/settings.toml" || status=$?
echo "printed reports are in: $demo/PRINTS"
exit "$status"
