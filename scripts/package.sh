#!/usr/bin/env bash
# Builds the Debian package dist/qvm-reports_VERSION_ARCH.deb from the build
# in build/ (scripts/build.sh: installs what is missing, builds) with CPack,
# then checks it with lintian, which fails the run on an error.
#
#   bash scripts/package.sh
#
# Install it with `sudo dpkg -i dist/qvm-reports_*.deb` (or apt install
# ./dist/...deb, which installs the packages it depends on too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
rm -rf dist
cpack -G DEB --config build/CPackConfig.cmake -B dist
# CPack's staging folder does not belong to the result.
rm -rf dist/_CPack_Packages
deb=$(ls dist/*.deb)
echo "package: $deb"
echo "lintian:"
status=0
report=$(lintian --display-info --fail-on error "$deb" 2>&1) || status=$?
# lintian says it does not like being run as root; its checks are the same.
grep -v '^running with root privileges is not recommended!$' <<<"$report" || echo "(nothing)"
if [ "$status" -ne 0 ]; then
  echo "lintian found errors (exit status $status)" >&2
  exit 1
fi
