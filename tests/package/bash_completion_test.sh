#!/usr/bin/env bash
# The bash completion as bash calls it: COMP_WORDS and COMP_CWORD set, the
# completion function called, COMPREPLY read. Every command completes the
# options its --help lists, file names after the options that take a file, and
# the printer kinds after --printer.
#
#   bash_completion_test.sh COMPLETION_FILE BIN_DIR COMMAND=PROGRAM...
set -uo pipefail
completion=$1 bin_dir=$2
shift 2

# shellcheck source=tests/package/checks.sh
source "$(dirname "$0")/checks.sh"

# shellcheck source=/dev/null
source "$completion" || {
  echo "FAIL: $completion cannot be sourced"
  exit 1
}

# The replies for the command line in "$@", the last word being completed,
# sorted, one a line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" 2>/dev/null | sed -nE 's/.* -F ([^ ]+) .*/\1/p')
  if [ -z "$function" ]; then
    echo "(no completion for $1)"
    return
  fi
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# expect WANTED WORDS...: the replies are exactly the lines of WANTED.
expect() {
  local wanted have
  wanted=$(printf '%s\n' "$1" | sed '/^$/d' | sort)
  shift
  have=$(complete_words "$@")
  [ "$have" = "$wanted" ] ||
    fail "completing '$*': got [$(tr '\n' ' ' <<<"$have")], want [$(tr '\n' ' ' <<<"$wanted")]"
}

# Every command's options are those its --help lists.
for pair in "$@"; do
  command=${pair%%=*} program=${pair#*=}
  options=$("$bin_dir/$program" --help | help_options)
  [ -n "$options" ] || fail "$program --help lists no option"
  expect "$options" "$command" -
  expect "$(grep -- '^--s' <<<"$options")" "$command" --s
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/PRINTS" "$dir/PRIVATE"
touch "$dir/settings.toml" "$dir/script.keys" "$dir/PRICES.txt"
cd "$dir" || exit 1

# An option, and the printer kinds, whole and begun; a kind's value, also
# split at ':' and '=' as bash splits it (only what follows the last of
# them is replaced).
expect --printer movlist --pr
expect "$(printf '%s\n' dir: file: command: device: pdf: pdf-command:)" wksumm --printer ""
expect "$(printf '%s\n' pdf: pdf-command:)" menu --printer pd
expect "$(printf '%s\n' PRINTS PRIVATE)" movlist --printer dir : PRI
expect "$(printf '%s\n' PRICES.txt PRINTS PRIVATE)" movlist --printer file : PRI
expect PRICES.txt movlist --printer pdf : PRIC
expect file: frprint --printer = "fi"
expect PRINTS movlist --printer = dir : PRIN
expect "$(printf '%s\n' dir: file: command: device: pdf: pdf-command:)" wksumm --printer =

# File names after the options that take a file; nothing after a key script.
for option in --config --state --keys-file --screen-dump --attr-dump; do
  expect settings.toml merlist "$option" se
done
expect settings.toml frmenu --config = se
expect "$(printf '%s\n' settings.toml script.keys)" movlist --keys-file s
expect "" movlist --keys s
expect "$(printf '%s\n' PRINTS PRIVATE)" make_demo_store --out P
expect "" make_demo_store --copies ""

# The tools' values and prn2pdf's file arguments.
expect "$(printf '%s\n' letter a4)" prn2pdf --paper ""
expect "$(printf '%s\n' wrap cut)" prn2pdf --long-lines ""
expect "$(printf '%s\n' colour colour40)" bkutil --display col
expect "$(printf '%s\n' PRICES.txt PRINTS PRIVATE)" prn2pdf --paper a4 PR

finish "completion of $# commands checked"
