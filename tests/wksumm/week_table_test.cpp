#include "wksumm/week_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/values/basic_text.h"
#include "common/values/print_using.h"

namespace qvm {
namespace {

TEST(WeekRule, WeekRunsFromTheSundayOnOrBeforeTheDate) {
  struct Case {
    const char* begin_date;
    const char* sunday;
    WeekDates dates;
  };
  const Case cases[] = {
      // A Sunday starts its own week.
      {"03-07-1993", "03-07-1993",
       {"03-07-93", "03-08-93", "03-09-93", "03-10-93", "03-11-93", "03-12-93", "03-13-93"}},
      // A Saturday goes back six days.
      {"03-13-1993", "03-07-1993",
       {"03-07-93", "03-08-93", "03-09-93", "03-10-93", "03-11-93", "03-12-93", "03-13-93"}},
      // A Wednesday in the middle.
      {"03-10-1993", "03-07-1993",
       {"03-07-93", "03-08-93", "03-09-93", "03-10-93", "03-11-93", "03-12-93", "03-13-93"}},
      // A year end: New Year's Day 2000 is a Saturday, its week starts in 1999.
      {"01-01-2000", "12-26-1999",
       {"12-26-99", "12-27-99", "12-28-99", "12-29-99", "12-30-99", "12-31-99", "01-01-00"}},
      // A week that runs into the next year.
      {"12-29-1992", "12-27-1992",
       {"12-27-92", "12-28-92", "12-29-92", "12-30-92", "12-31-92", "01-01-93", "01-02-93"}},
      // A month end in a leap year and in a common one.
      {"03-03-1992", "03-01-1992",
       {"03-01-92", "03-02-92", "03-03-92", "03-04-92", "03-05-92", "03-06-92", "03-07-92"}},
      {"02-28-1993", "02-28-1993",
       {"02-28-93", "03-01-93", "03-02-93", "03-03-93", "03-04-93", "03-05-93", "03-06-93"}},
      {"03-05-1993", "02-28-1993",
       {"02-28-93", "03-01-93", "03-02-93", "03-03-93", "03-04-93", "03-05-93", "03-06-93"}},
      // 28 February 1988 is a Sunday of a leap year: its week ends on 5 March.
      {"03-05-1988", "02-28-1988",
       {"02-28-88", "02-29-88", "03-01-88", "03-02-88", "03-03-88", "03-04-88", "03-05-88"}},
      {"02-29-1992", "02-23-1992",
       {"02-23-92", "02-24-92", "02-25-92", "02-26-92", "02-27-92", "02-28-92", "02-29-92"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begin_date);
    EXPECT_EQ(week_start_of(c.begin_date), c.sunday);
    EXPECT_EQ(week_dates_of(c.begin_date), c.dates);
  }
}

// The lines of one day's log: line n holds `value(n)`.
template <typename F>
std::vector<std::string> log_lines(F value) {
  std::vector<std::string> lines;
  for (int n = 1; n <= 50; ++n) lines.push_back(value(n));
  return lines;
}

TEST(WeekTableTotals, DaysAddUpAndEmptyDaysAddNothing) {
  WeekTable table;
  table.add_day(1, log_lines([](int n) { return std::to_string(n) + ".25"; }));
  table.add_day(3, log_lines([](int n) { return n % 2 ? " 12.50" : "12.5"; }));
  // A line that is no number counts 0 but stays as read.
  table.add_day(7, log_lines([](int n) { return n == 22 ? std::string("-3.10") : "ABC"; }));

  for (int row = 1; row <= week_table_rows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(table.cell(row, 1), std::to_string(row) + ".25");
    EXPECT_EQ(table.cell(row, 2), "");
    EXPECT_EQ(table.cell(row, 4), "");
    const double expected = row + 0.25 + 12.5 + (row == 22 ? -3.10 : 0.0);
    EXPECT_DOUBLE_EQ(table.total(row), expected);
  }
  EXPECT_EQ(table.cell(22, 7), "-3.10");
  EXPECT_EQ(table.cell(21, 7), "ABC");
}

TEST(WeekTableTotals, LargeWeeksKeepTheirCents) {
  // Seven days of 99,999.99 and a row of mixed cents. Single precision would
  // carry seven significant digits (699999.9); the total keeps every cent.
  struct Case {
    std::vector<std::string> days;
    long expected_cents;  // the sum worked out in whole cents
    const char* printed;  // through the report's money format
  };
  const Case cases[] = {
      {{"99999.99", "99999.99", "99999.99", "99999.99", "99999.99", "99999.99", "99999.99"},
       69999993, "  %$699999.93"},
      {{"12345.67", "23456.78", "34567.89", "45678.90", "0.01", "0.02", "0.03"}, 11604930,
       "  %$116049.30"},
      {{"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70"}, 280, "      $2.80"},
      {{"14285.71", "14285.71", "14285.71", "14285.71", "14285.71", "14285.71", "14285.73"},
       9999999, "  $99999.99"},
  };
  for (const Case& c : cases) {
    WeekTable table;
    long cents = 0;
    for (int day = 1; day <= week_days; ++day) {
      const std::string& value = c.days[static_cast<std::size_t>(day - 1)];
      table.add_day(day, log_lines([&](int) { return value; }));
      cents += std::lround(text_value(value) * 100);
    }
    ASSERT_EQ(cents, c.expected_cents);
    EXPECT_EQ(std::lround(table.total(1) * 100), c.expected_cents);
    EXPECT_EQ(print_using("  $$####.##", {UsingValue::dbl(table.total(1))}), c.printed);
  }
}

TEST(WeekRowLabels, FitTheirFieldAndRowFortyFillsIt) {
  for (int row = 1; row <= week_table_rows; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(week_row_labels[static_cast<std::size_t>(row)].empty());
    EXPECT_LE(week_row_labels[static_cast<std::size_t>(row)].size(), 36u);
  }
  EXPECT_EQ(week_row_labels[40].size(), 36u);
}

}  // namespace
}  // namespace qvm
