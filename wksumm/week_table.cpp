/*
 * Works out the Sunday-to-Saturday week around a date and collects the daily-log lines of that
 * week. The dates come from stepping back to Sunday and then forward; the table is filled by one
 * add_day call per loaded day, which stores the texts and adds to the row totals as it goes.
 */
#include "wksumm/week_table.h"

#include "common/values/basic_text.h"
#include "common/values/dates.h"

namespace qvm {

// Entry 0 is a filler, so a row number indexes the labels directly, while cells and totals use row
// - 1. The order must follow the daily-log lines and keep the counts at 23..35 for is_count_row.
const std::array<std::string_view, week_table_rows + 1> week_row_labels{
    "",
    "$ Movie Rentals",
    "$ VCR Rentals",
    "$ Membership Sales",
    "  (1) $ New (VCRs-Movies)",
    "  (2) $ Used (VCRs-Movies",
    "  (3) $ Blank Tape-Accessories",
    "  (4) $ Other (Candy-Accessories)",
    "  (5) $ Rent-To-Own Payments",
    "Sales Tax",
    "Total Sales",
    "Cash At Start Of Day",
    "Total Cash To Account For",
    "Refunds/Returns",
    "Advertising/Promotions",
    "Freight/Postage",
    "Miscellaneous",
    "Operating supplies(Attach Slips)",
    "Total Payouts",
    "Bank Deposits",
    "Closing Cash",
    "Total Cash Accounted For",
    "Over or Short",
    "Total # of Members (Added)",
    "Total # of Movies (Added)",
    "Total # of VCRs (Added)",
    "Total # of of Movies Rented",
    "Total # of VCRs Rented",
    "Total # of VCR Turndowns",
    "Total # of VCR Reservations",
    "Total # of Movie Reservations",
    "Total # of Customer Transactions",
    "Total # of Business Visits",
    "Total # of Employee Training Mtgs.",
    "Total # of Rent-to-Own Sales",
    "Total # of Calls Made",
    "  (1a) New (VCRs-Movies)",
    "  (2a) Used (VCRs-Movies)",
    "  (3a) BlankTape-Accessories",
    "  (4a) Other (Candy-Popcorn)",
    "  (5a) Rent-To-Own (50% of Payments)",
};

std::string week_start_of(std::string_view begin_date) {
  // From Wednesday 03-12-1997 three steps back give 03-09-1997. The step limit ends the loop even
  // if SUN never turns up.
  std::string d(begin_date);
  // The day-of-week routine names a valid date's day, so at most six steps.
  for (int step = 0; step < week_days && day_of_week(d) != "SUN"; ++step) d = add_days(d, -1);
  return d;
}

WeekDates week_dates_of(std::string_view begin_date) {
  WeekDates dates;
  std::string d = week_start_of(begin_date);
  for (std::string& date : dates) {
    // MM-DD- and the last two digits of the year.
    date = d.substr(0, 6) + d.substr(d.size() >= 2 ? d.size() - 2 : 0);
    // d keeps the four-digit year for the date arithmetic; only the stored copy is shortened,
    // 03-09-1997 to 03-09-97.
    d = add_days(d, 1);
  }
  return dates;
}

void WeekTable::add_day(int day, std::span<const std::string> lines) {
  const auto column = static_cast<std::size_t>(day - 1);
  for (std::size_t row = 0; row < cells.size() && row < lines.size(); ++row) {
    // at throws for a day outside 1..7, before the total is touched. A second call for the same
    // day would replace the cells but add to the totals again.
    cells[row].at(column) = lines[row];
    totals[row] += text_value(lines[row]);
  }
}

}  // namespace qvm
