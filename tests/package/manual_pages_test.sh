#!/usr/bin/env bash
# The manual pages against the programs: every page has the sections a page
# needs, names exactly the options and the exit statuses that the program's
# --help lists, and formats without a warning.
#
#   manual_pages_test.sh BIN_DIR MAN_DIR COMMAND=PROGRAM...
#
# MAN_DIR holds the built pages COMMAND.1; PROGRAM is the executable in BIN_DIR
# the command runs.
set -uo pipefail
bin_dir=$1 man_dir=$2
shift 2

# shellcheck source=tests/package/checks.sh
source "$(dirname "$0")/checks.sh"

# The exit statuses a --help text lists under "Exit status:".
help_statuses() {
  sed -n '/^Exit status:/,$p' | grep -oE '^ +[0-9]+  ' | tr -d ' ' | sort -u
}

# The lines of section $2 of page $1.
section() {
  awk -v name="$2" '/^\.SH/ { sub(/^\.SH +/, ""); gsub(/"/, ""); inside = ($0 == name); next }
                    inside { print }' "$1"
}

# The options the tags of a section's .TP paragraphs name (font changes and
# the roff minus signs taken out), one a line.
page_options() {
  awk 'previous == ".TP" { print } { previous = $0 }' |
    sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/"//g' |
    grep -oE '(^|[ ,.])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[ ,.]|^\.[A-Z]+ //' |
    grep -E '^-' | sort -u
}

# The statuses the tags of EXIT STATUS name.
page_statuses() {
  awk 'previous == ".TP" { print } { previous = $0 }' | grep -oE '^\.B [0-9]+$' |
    sed 's/^\.B //' | sort -u
}

for pair in "$@"; do
  command=${pair%%=*} program=${pair#*=}
  page=$man_dir/$command.1
  if [ ! -f "$page" ]; then
    fail "$command: no manual page $page"
    continue
  fi
  for name in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES \
    "SEE ALSO"; do
    [ -n "$(section "$page" "$name")" ] || fail "$command.1: no section $name"
  done
  section "$page" NAME | grep -q "^${command//-/\\\\-} \\\\- " ||
    fail "$command.1: NAME does not begin with \"$command \\- \""

  help=$("$bin_dir/$program" --help) || fail "$program --help ended with status $?"
  want=$(help_options <<<"$help")
  have=$(section "$page" OPTIONS | page_options)
  [ -n "$want" ] || fail "$program --help lists no option"
  if [ "$want" != "$have" ]; then
    fail "$command.1: OPTIONS differs from $program --help (< --help, > page):"
    diff <(echo "$want") <(echo "$have") | grep '^[<>]'
  fi
  want=$(help_statuses <<<"$help")
  have=$(section "$page" "EXIT STATUS" | page_statuses)
  [ -n "$want" ] || fail "$program --help lists no exit status"
  if [ "$want" != "$have" ]; then
    fail "$command.1: EXIT STATUS differs from $program --help (< --help, > page):"
    diff <(echo "$want") <(echo "$have") | grep '^[<>]'
  fi

  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$command.1: man --warnings says: $warnings"
  fi
done
if ! command -v man >/dev/null; then
  echo "man is not installed: the pages were not formatted (scripts/setup.sh installs man-db)"
fi

finish "$# pages checked"
