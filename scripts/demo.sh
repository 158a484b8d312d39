#!/usr/bin/env bash
# Sets everything up on a fresh machine and starts the demo store's menu in
# this terminal: installs what is missing, builds, creates the demo store and
# its settings in ./demo (printed reports land in ./demo/PRINTS), starts MENU.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh >/dev/null
bin="$root/build/bin"
demo="$root/demo"
if [ ! -f "$demo/data/KEYS.FIL" ]; then
  echo "creating the demo store in $demo/data ..."
  "$bin/make_demo_store" --out "$demo/data"
fi
mkdir -p "$demo/PRINTS"
if [ ! -f "$demo/settings.toml" ]; then
  cat > "$demo/settings.toml" <<TOML
# Settings of the demo store (see docs/settings.md).
data_path = "data/"
program_path = "$bin/"
sort_path = "work/"
printer_output = "dir:PRINTS"
TOML
  mkdir -p "$demo/work"
fi
if [ ! -x "$bin/menu" ]; then
  echo "The menu program is not built yet; the demo store is in $demo/data."
  exit 0
fi
cd "$demo"
exec "$bin/menu" --config "$demo/settings.toml"
