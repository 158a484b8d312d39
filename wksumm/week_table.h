// The week WKSUMM reports on and the table it prints: the Sunday-to-Saturday
// week around a date, and the 40 daily-log rows by the seven days of that
// week with the week's total of each row.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qvm {

inline constexpr int week_days = 7;
inline constexpr int week_table_rows = 40;  // daily-log lines 1..40

// The seven days of a week as MM-DD-YY texts, Sunday first: the form of the
// daily logs' names and of the report's date line.
using WeekDates = std::array<std::string, week_days>;

// The week that holds `begin_date` (MM-DD-YYYY): back to its Sunday (the date
// itself when it is one), then seven days forward.
WeekDates week_dates_of(std::string_view begin_date);

// The full date (MM-DD-YYYY) of the Sunday that starts the week of
// `begin_date`.
std::string week_start_of(std::string_view begin_date);

// The label of each row, index 1..40 (the names of daily-log lines 1..40 as
// the report prints them).
extern const std::array<std::string_view, week_table_rows + 1> week_row_labels;

// Rows 23..35 are counts; every other row is dollars and cents.
constexpr bool is_count_row(int row) { return row >= 23 && row <= 35; }

// The day figures as read from the logs and the total of each row. A day
// that was not loaded (another month, a closed day) keeps empty cells, which
// print as zero and add nothing to the totals.
//
// The totals are kept in double precision, so a week's total is exact to the
// cent at any size the report can print.
struct WeekTable {
  // cells[row - 1][day - 1], rows 1..40, days 1..7 (Sunday first).
  std::array<std::array<std::string, week_days>, week_table_rows> cells;
  std::array<double, week_table_rows> totals{};

  const std::string& cell(int row, int day) const {
    return cells.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(day - 1));
  }
  double total(int row) const { return totals.at(static_cast<std::size_t>(row - 1)); }

  // Takes lines 1..40 of a day's log (`lines` holds at least 40 lines, line
  // 1 first) into the column of `day` (1..7) and adds each line's number to
  // its row's total. Lines beyond the 40th are not used.
  void add_day(int day, std::span<const std::string> lines);
};

}  // namespace qvm
