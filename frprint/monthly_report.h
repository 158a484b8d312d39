// The monthly sales report's figures: the month range of the typed month and
// year, the gathering of the month's counts from the master files and the
// daily logs (with its progress on row 19), the distributor sort, the
// computed payments and the save of this month's totals for the next report.
// The three input screens are in monthly_screens, the printed page in
// monthly_print.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "franchise/franchise_info.h"
#include "franchise/store_files.h"

namespace qvm {

struct Session;
class VideoMemory;

// The texts typed on the expense screen. They keep their values for the rest
// of the run.
struct ExpenseEntries {
  std::string advertising_expense;  // dollars; empty shows as 0.00
  std::string labor_expense;
  std::string rent_expense;
  std::string previous_month_net_profit;
  std::string income_statement_included = "N";  // Y or N
  std::string newsletter_included = "N";
  std::string employee_count = "0";  // whole numbers 0..99
  std::string trained_employee_count = "0";
  std::string weekly_summary_included = "N";
};

// The days of the report month, from the typed month and year.
struct MonthRange {
  int month = 1;
  int year = 1900;  // calendar year, four digits
  int last_day = 31;
  double first_day_number = 0;
  double last_day_number = 0;
};

// The calendar year of a typed report year of one or two digits: read
// through the window of the date routines (20yy when that is at most 20
// years after today's year, else 19yy).
int report_calendar_year(std::string_view report_year, int today_year);

// month = number of report_month; year as report_calendar_year; the last day
// is the first of 31, 30, 29, 28 that the date check accepts for that month
// and year.
MonthRange month_range(std::string_view report_month, std::string_view report_year, int today_year);

// One row of the distributor table: distributor number 1..26 (the row the
// copies of distributor code number - 1 add to), its name, the copies bought
// in the report month and their cost.
struct DistributorRow {
  int number = 0;
  std::string name;
  double quantity = 0;
  double cost = 0;
};
using DistributorTable = std::array<DistributorRow, distributor_count>;

// The distributor rows numbered 1..26 with the given names and nothing bought.
DistributorTable new_distributor_table(const std::array<std::string, distributor_count>& names);

// Orders the rows by cost, largest first, with the report's own quicksort
// step for step (partition on the first row of the range, the smaller side
// remembered, the larger one continued), so that ties end where it leaves
// them: with every cost zero, distributors 17, 19, 18 and 14 come first.
// `first_partition` is called once as the first partition begins.
void sort_by_cost(DistributorTable& rows, const std::function<void()>& first_partition = {});

// What one report counts. The counts are whole numbers in single precision;
// the month sums and the distributors' costs are kept in double precision, so
// that they stay exact to the cent however large a month grows.
struct MonthlyCounts {
  float total_members = 0;
  float total_movies = 0;
  float total_vcrs = 0;
  std::array<double, 41> month_sums{};  // [1..40], one per daily log line
  std::vector<int> closed_days;         // days whose log is missing or unreadable
  DistributorTable distributors;        // sorted by cost after gathering
};

// Reads the month's counts: the distributor names (OPTIONS.DTA), every
// MOVIES.FIL record (copies in the store or out count; those bought from the
// first to the last day of the month add to their distributor's row; deleted
// records and distributor codes without a row add to no distributor), the
// distributor sort, every PLAYERS.FIL record, the customer files of the
// stores whose KEYS.FIL count is not 0, and the daily logs of the month (a
// missing or short log is a closed day). Progress goes to row 19 in colour
// pair 1 with a countdown of the records left, as it stands at each record
// whenever the screen is shown; while the master files are read the
// keyboard is looked at once per record (and as the sort begins; the looks
// the keyboard knows find nothing are made in bulk): Esc abandons the report
// (RestartProgram, back to the menu), other keys are dropped. Failures of
// the files raise the classic errors, with the countdown and loop counter 1
// at the record.
MonthlyCounts gather_monthly_counts(Session& session, const MonthRange& range,
                                    std::string_view report_month, std::string_view report_year);

// The figures computed from the month sums, in double precision with the
// subtractions from left to right; nothing is rounded here.
struct MonthlyFigures {
  double merchandise_sales = 0;    // sums 4 + 5 + 6 + 7
  double total_sales = 0;          // sum 8 + sums 1 + 2 + 3 + merchandise sales
  double merchandise_cost = 0;     // sums 36 + 37 + 38 + 39
  double net_sales = 0;            // total sales - sum 40 - merchandise cost
  double royalty_payment = 0;      // royalty percent x net sales / 100
  double advertising_payment = 0;  // advertising percent x net sales / 100
};

MonthlyFigures compute_monthly_figures(const MonthlyCounts& counts,
                                       std::string_view royalty_percent,
                                       std::string_view advertising_percent);

// Last month's members, movies and VCRs as the verify screen confirms them.
struct LastMonthTotals {
  double members = 0;
  double movies = 0;
  double vcrs = 0;
};

// From FRANCH.DTA lines 6, 7 and 13.
LastMonthTotals last_month_totals_of(const FranchiseInfo& info);

// This month's totals less last month's, each rounded to a whole number.
struct AddedThisMonth {
  double members = 0;
  double movies = 0;
  double vcrs = 0;
};

AddedThisMonth added_this_month(const MonthlyCounts& counts, const LastMonthTotals& last);

// FranchiseInfo lines 6, 7 and 13 := this month's totals, written without a
// leading blank.
void record_month_totals(FranchiseInfo& info, const MonthlyCounts& counts);

// The countdown text of the progress line: the number with a leading blank
// (a minus sign for a negative one) and a trailing blank, as a number is
// printed on the screen.
std::string countdown_text(double remaining);

// The countdown n - r of a pass over n records at (row 19, col), straight
// into video memory in colour pair 1, with the text countdown_text gives. It
// is written only where it can be seen (before a look at the keyboard that
// may show the screen, and as the pass ends or fails), yet the row is always
// what writing it for every record would have left there.
class Countdown {
 public:
  // `start` is the figure of the first record.
  Countdown(Session& session, int col, long start);
  // The row as writing the figure of every record from the first down to
  // `remaining` would leave it; the figures fall from call to call (one
  // already shown is passed over).
  void show(long remaining);

 private:
  // The text of `value`, with blanks after it up to `width` characters.
  void write(long value, std::size_t width);

  VideoMemory& video_;
  int col_;
  int attribute_;
  long unwritten_;  // the largest figure not written yet
};

}  // namespace qvm
