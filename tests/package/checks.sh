# What the package tests share: failures counted rather than the first one
# ending the run, so that one run names every difference, and the options a
# program's --help lists. Sourced by the tests beside it.

failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test: the count, and status 0 only without a failure.
finish() {
  echo "$1, $failures failures"
  [ "$failures" -eq 0 ]
  exit
}

# The options a --help text on standard input lists: the first word or two
# ("-h,--help", "-h, --help") of each line that begins with a dash, sorted,
# one a line.
help_options() {
  grep -E '^ +-' | sed -E 's/^ +//' | grep -oE '^(-[a-zA-Z], ?)?--?[a-zA-Z][a-zA-Z0-9-]*' |
    tr ',' '\n' | tr -d ' ' | sort -u
}
