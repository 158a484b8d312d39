# The figures the benchmark scripts share; sourced by them.
#
#   ratio A B     A / B to two decimals ("-" when B is 0)
#   field FILE K  the word after the word K in FILE (a benchmark's "K value" output)
#   median        the median of the numbers on standard input, one a line

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
field() { tr ' ' '\n' <"$1" | awk -v k="$2" 'prev == k { print; exit } { prev = $0 }'; }
median() {
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
