// What the movie listing form holds in memory between printings of one run:
// the eighteen options, the column choices and the code selection lists. The
// selection, sort and print run read it; nothing of it is written to disk.
#pragma once

#include <array>
#include <string>

namespace qvm {

inline constexpr int movie_option_count = 18;
inline constexpr int movie_print_field_count = 45;
inline constexpr int selection_list_count = 5;
inline constexpr int selection_code_count = 26;  // codes 0..25

struct MovieListOptions {
  // movie_options[1..18] as the form shows them (texts, e.g. "1", "Y", dates).
  std::array<std::string, movie_option_count + 1> movie_options;
  // movie_print_flags[1..45]: "Y" or "N".
  std::array<std::string, movie_print_field_count + 1> movie_print_flags;
  // movie_column_widths[1..45]; entry 1 follows title_width.
  std::array<int, movie_print_field_count + 1> movie_column_widths{};
  int title_width = 35;  // 12..35
  // selection_flags[list 1..5][code 0..25]: "Y" or "N"; entry 0 stays "Y".
  std::array<std::array<std::string, selection_code_count>, selection_list_count + 1> selection_flags;
  // True while SORT.HLD holds the sorted selection for the current options.
  bool sort_file_valid = false;
  // The entries SORT.HLD holds for the current options: the entry count of
  // the last completed selection, printed again while sort_file_valid holds.
  long sort_entry_count = 0;
  // The highest movie number: 1000 + movie_count, read once at start-up.
  long highest_movie_number = 1000;
};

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
