// What the merchandise listing form holds in memory between printings of
// one run: the six options and the 41 column flags. The print run reads
// them; nothing of them is written to disk.
#pragma once

#include <array>
#include <string>

#include "merlist/merch_columns.h"

namespace qvm {

inline constexpr int merch_option_count = 6;

// The options by number (listing_options[1..6]).
namespace merch_option {
inline constexpr int start_item = 1;      // "18001" .. the highest item number
inline constexpr int end_item = 2;        // the highest item number at start
inline constexpr int headings = 3;        // "Y" / "N"
inline constexpr int condensed = 4;       // "Y" / "N"
inline constexpr int special_print = 5;   // "Y" / "N"
inline constexpr int lines_per_inch = 6;  // "6" / "8"
}  // namespace merch_option

struct MerchListOptions {
  // listing_options[1..6] as the form shows them.
  std::array<std::string, merch_option_count + 1> listing_options;
  // print_field_flags[1..41]: "Y" or "N".
  MerchPrintFlags print_field_flags;
  // 18000 + merchandise_count, read once at start-up.
  long highest_item_number = item_number_base;

  const std::string& option(int n) const { return listing_options[static_cast<std::size_t>(n)]; }
  std::string& option(int n) { return listing_options[static_cast<std::size_t>(n)]; }
};

// The start values: items 18001 to the highest, headings "Y", condensed and
// special print "N", 6 lines per inch, every column flag "N".
MerchListOptions default_merch_list_options(long merchandise_count);

// The totals of one print run, double precision.
struct MerchListTotals {
  double retail_value = 0;
  double sale_value = 0;
  double cost_value = 0;
  double units_on_hand = 0;
  // period_sums[row][period]: rows units sold, sales dollars, cost of goods
  // sold; periods A, B, C.
  std::array<std::array<double, 3>, 3> period_sums{};

  void clear() { *this = MerchListTotals{}; }
};

}  // namespace qvm
