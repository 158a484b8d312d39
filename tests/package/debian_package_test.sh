#!/usr/bin/env bash
# The Debian package as a store gets it: built from this build folder with
# CPack, its control data and file list checked, unpacked into a scratch root
# with dpkg-deb, and a headless report run with the unpacked programs, MENU
# starting MOVLIST beside itself, printing the same bytes as the build's own
# programs.
#
#   debian_package_test.sh BUILD_DIR PACKAGE VERSION COMMAND=PROGRAM...
set -uo pipefail
build=$(cd "$1" && pwd) package=$2 version=$3
shift 3

# shellcheck source=tests/package/checks.sh
source "$(dirname "$0")/checks.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    fail "$tool is missing (scripts/setup.sh installs dpkg-dev)"
    finish "package not built"
  fi
done

# A folder of its own in the build folder, so that the package of
# scripts/package.sh and another build's test are left alone.
out=$build/package-test
rm -rf "$out"
mkdir -p "$out"
# zstd rather than the package's xz: the same files, packed in a fraction of the
# time (a sanitizer build's programs are large).
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  fail "cpack could not build the package"
  finish "package not built"
fi
arch=$(dpkg --print-architecture)
deb=$out/cpack/${package}_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
  ls "$out/cpack"
  fail "no package $deb"
  finish "package not built"
fi

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Section Priority Description; do
  [ -n "$(field "$name")" ] || fail "no $name"
done
depends=$(field Depends)
# libc6, libncursesw6 and the PDF renderer's libfontconfig1 and zlib1g come
# from dpkg-shlibdeps, the font from the package's own list. toml++ is
# compiled into the programs.
for dependency in libc6 libncursesw6 libfontconfig1 zlib1g fonts-dejavu-core; do
  [[ ", $depends" == *", $dependency"* ]] || fail "Depends lacks $dependency: $depends"
done
[[ ", $depends" != *", libtomlplusplus"* ]] || fail "Depends names toml++: $depends"

# The file list: each command in bin a link to its program in the programs'
# folder, a manual page and a completion for each command, the documents, and
# nothing of the tests, fuzz drivers or benchmarks.
contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
has() { grep -qE "^$1 +[^ ]+ +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" <<<"$contents" || fail "no $2 ($1)"; }
programs=usr/libexec/$package
completions=usr/share/bash-completion/completions
doc=usr/share/doc/$package
for pair in "$@"; do
  command=${pair%%=*} program=${pair#*=}
  has -rwxr-xr-x "$programs/$program"
  has lrwxrwxrwx "usr/bin/$command -> \.\./libexec/$package/$program"
  has -rw-r--r-- "usr/share/man/man1/$command\.1\.gz"
  has lrwxrwxrwx "$completions/$command -> $package"
done
has -rw-r--r-- "$completions/$package"
has -rw-r--r-- "$programs/qvm-pdf\.so"
for file in README.md settings.example.toml copyright changelog.gz docs/settings.md \
  docs/architecture.md; do
  has -rw-r--r-- "$doc/$file"
done
executables=$(grep -c '^-rwx' <<<"$contents")
[ "$executables" -eq $# ] || fail "$executables executables, not the $# programs"
if grep -qE 'test_|fuzz|_bench|/docs/man/|\.1\.in$' <<<"$contents"; then
  fail "holds what is not installed: $(grep -E 'test_|fuzz|_bench|/docs/man/|\.1\.in$' <<<"$contents")"
fi
if grep -vqE '^[^ ]+ root/root ' <<<"$contents"; then
  fail "files not owned by root: $(grep -vE '^[^ ]+ root/root ' <<<"$contents" | head -3)"
fi

root=$out/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
zcat "$root/$doc/changelog.gz" | head -1 | grep -q "^$package ($version) " ||
  fail "the changelog's first entry is not $package ($version)"
head -1 "$root/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"

# Every command answers --version with the project's version.
for pair in "$@"; do
  command=${pair%%=*}
  said=$("$root/usr/bin/$command" --version 2>&1)
  [[ $said == *" $version" ]] || fail "$command --version says '$said'"
done

# A headless report with the unpacked programs: a demo store from the
# unpacked generator, the titles' listing through MENU with --chain, against
# the same run of the build's programs.
work=$out/work
mkdir -p "$work/unpacked" "$work/built"
for side in unpacked built; do
  if [ $side = unpacked ]; then bin=$root/usr/bin; else bin=$build/bin; fi
  "$bin/make_demo_store" --out "$work/$side/data" --copies 300 --today 01-15-2027 >/dev/null ||
    fail "$side make_demo_store failed"
  printf 'data_path = "data"\nsort_path = "work"\n' >"$work/$side/settings.toml"
  mkdir -p "$work/$side/work"
done
diff -r "$work/unpacked/data" "$work/built/data" >/dev/null ||
  fail "the unpacked make_demo_store wrote another store than the build's"

run_titles() { # BIN SIDE PRINT-FILE
  (cd "$work/$2" && "$1/menu" --config "$work/$2/settings.toml" --chain --today 01-15-2027 \
    --keys '2{Esc}{Enter}' --printer "file:$3" --screen-dump "$work/$2/screen.txt" \
    2>"$work/$2/messages.txt")
}
run_titles "$root/usr/bin" unpacked "$work/unpacked/titles.prn"
status=$?
[ $status -eq 0 ] || fail "the unpacked menu ended with $status: $(cat "$work/unpacked/messages.txt")"
run_titles "$build/bin" built "$work/built/titles.prn"
[ -s "$work/unpacked/titles.prn" ] || fail "the unpacked programs printed nothing"
cmp -s "$work/unpacked/titles.prn" "$work/built/titles.prn" ||
  fail "the unpacked programs printed other bytes than the build's"
grep -q "PRINT TITLES LISTINGS ROUTINE" "$work/unpacked/screen.txt" ||
  fail "the chain did not end on the titles' form of MOVLIST"

# The unpacked programs find the PDF renderer they load for a PDF job.
"$root/usr/bin/prn2pdf" "$work/unpacked/titles.prn" "$work/unpacked/titles.pdf" \
  2>"$work/unpacked/prn2pdf.txt" || fail "the unpacked prn2pdf failed: $(cat "$work/unpacked/prn2pdf.txt")"
[ "$(head -c 5 "$work/unpacked/titles.pdf" 2>/dev/null)" = "%PDF-" ] ||
  fail "the unpacked prn2pdf wrote no PDF"

# MENU finds MOVLIST in its own folder of the unpacked root, not in the build
# folder: without it there, the menu says so and nothing is printed.
mv "$root/$programs/movlist" "$out/movlist.away"
rm -f "$work/unpacked/titles.prn"
run_titles "$root/usr/bin" unpacked "$work/unpacked/titles.prn"
grep -q "MOVLIST IS NOT BUILT YET" "$work/unpacked/screen.txt" ||
  fail "without its MOVLIST the unpacked menu did not say so: $(cat "$work/unpacked/screen.txt")"
[ ! -e "$work/unpacked/titles.prn" ] || fail "without its MOVLIST the unpacked menu printed"
mv "$out/movlist.away" "$root/$programs/movlist"

finish "package checked"
