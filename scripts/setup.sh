#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev nlohmann-json3-dev libtomlplusplus-dev libcli11-dev tmux
          ncurses-term time libfontconfig-dev zlib1g-dev fonts-dejavu-core poppler-utils
          ninja-build strace
          dpkg-dev file lintian man-db groff-base python3 python3-jsonschema
          # a private CUPS scheduler for the print-queue tests: cupsd, lp and
          # lpadmin, and the pass-through filter of their file queues
          cups-daemon cups-client cups-core-drivers)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
