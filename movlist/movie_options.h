// What the movie listing form holds in memory between printings of one run:
// the eighteen options, the column choices and the code selection lists. The
// selection, sort and print run read it; nothing of it is written to disk.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace qvm {

inline constexpr int movie_option_count = 18;
inline constexpr int movie_print_field_count = 45;
inline constexpr int selection_list_count = 5;
inline constexpr int selection_code_count = 26;  // codes 0..25

// The eighteen options of page 1, in their order on the page.
enum class MovieOption : std::size_t {
  main_sort = 1,         // what the listing is sorted and grouped by (movie_sort)
  sub_sort,              // the order within a group
  first_movie,           // start at movie number
  last_movie,            // end at movie number
  added_before,          // include only movies added before (a date)
  added_after,           // include only movies added after
  duplicate_titles,      // print duplicate titles (Y/N)
  in_sub_category_also,  // print in sub-category also
  include_in,            // include "IN" items
  include_out,           // include "OUT" items
  include_sold,          // include "SOLD" items
  include_damaged,       // include "DAMAGED" items
  include_other_store,   // include "OTHER STORE" items
  headings,              // print headings
  condensed,             // use condensed print
  special,               // use special print
  lines_per_inch,        // 6 or 8
  columns_across,        // 1 to 3
};

// The sort orders of options 1 and 2 (option 2 offers 1 to 5).
namespace movie_sort {
inline constexpr long category = 1;
inline constexpr long rating = 2;
inline constexpr long media_type = 3;
inline constexpr long rent_price_code = 4;
inline constexpr long none = 5;         // just alphabetized
inline constexpr long item_number = 6;  // MOVIES.FIL order, no sort
}  // namespace movie_sort

// The code selection lists (selection_flags), in the order of F5 to F9.
namespace selection_list {
inline constexpr int category = 1;
inline constexpr int rating = 2;
inline constexpr int media_type = 3;
inline constexpr int price_code = 4;
inline constexpr int store = 5;
}  // namespace selection_list

struct MovieListOptions {
  // movie_options[1..18] as the form shows them (texts, e.g. "1", "Y", dates);
  // option() reaches them by name.
  std::array<std::string, movie_option_count + 1> movie_options;
  std::string& option(MovieOption o) { return movie_options[static_cast<std::size_t>(o)]; }
  const std::string& option(MovieOption o) const {
    return movie_options[static_cast<std::size_t>(o)];
  }
  // movie_print_flags[1..45]: "Y" or "N".
  std::array<std::string, movie_print_field_count + 1> movie_print_flags;
  // movie_column_widths[1..45]; entry 1 follows title_width.
  std::array<int, movie_print_field_count + 1> movie_column_widths{};
  int title_width = 35;  // 12..35
  // selection_flags[list 1..5][code 0..25]: "Y" or "N"; entry 0 stays "Y".
  std::array<std::array<std::string, selection_code_count>, selection_list_count + 1>
      selection_flags;
  // True while SORT.HLD holds the sorted selection for the current options.
  bool sort_file_valid = false;
  // The entries SORT.HLD holds for the current options: the entry count of
  // the last completed selection, printed again while sort_file_valid holds.
  long sort_entry_count = 0;
  // The highest movie number: 1000 + movie_count, read once at start-up.
  long highest_movie_number = 1000;
};

// What the selection pass and the print run take from the options: their
// texts read once per run into numbers, flags and day numbers.
struct MovieListChoices {
  long main_sort = movie_sort::category;  // the whole number of the option text
  long sub_sort = movie_sort::rating;
  long first_movie = 1001;
  long last_movie = 1000;
  double added_before_day = 0;  // day numbers of the two dates
  double added_after_day = 0;
  bool item_number_order = false;       // option 1 is "6": SORT.HLD is not sorted
  bool merge_duplicate_titles = false;  // duplicate titles "N": a title once
  bool in_sub_category_also = false;
  // The statuses the listing drops ("N"): "I", "O", "S" and "D".
  bool drop_in = false;
  bool drop_out = false;
  bool drop_sold = false;
  bool drop_damaged = false;
  bool headings = true;
  bool condensed = false;
  bool special = false;
  bool eight_lines_per_inch = false;
  long columns_across = 1;  // the whole number of the option text
};
MovieListChoices movie_list_choices(const MovieListOptions& options);

// Totals of a movie listing run; double precision, cleared whenever page 1 of
// the form is shown.
struct MovieListTotals {
  double retail_total = 0;
  double sale_total = 0;
  double cost_total = 0;
  double movies_printed = 0;
  double rents_a = 0, rents_b = 0, rents_c = 0;
  double dollars_a = 0, dollars_b = 0, dollars_c = 0;

  void clear() { *this = MovieListTotals{}; }
};

}  // namespace qvm
