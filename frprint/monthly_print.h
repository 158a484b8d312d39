// The printed page of the monthly sales report: the heading with the
// corporate office's address, the 36 figure lines, the request lines, the
// four largest distributor purchases and the closed days.
#pragma once

#include <string>

#include "frprint/monthly_report.h"

namespace qvm {

class PrinterPort;
struct PrinterCodes;

// Everything the page shows.
struct MonthlyReportPage {
  std::string today_text;          // MM-DD-YYYY
  std::string send_to;             // send_to_line of the franchise information
  std::string store;               // the store line
  std::string month_abbreviation;  // "MAR"
  int calendar_year = 1900;        // four digits
  AddedThisMonth added;
  MonthlyCounts counts;  // distributors sorted by cost
  MonthlyFigures figures;
  ExpenseEntries expenses;
  // What only the report's data files carry besides.
  MonthRange range;
  LastMonthTotals last_month;
  std::string store_number, store_city, store_state;
  std::string royalty_percent, advertising_percent;
};

// Prints the page on `printer` (a job already begun): the printer's reset
// string and a line end, the heading (page 1), the body, the request and
// distributor lines and the tail with its form feed, leaving the line width
// at 80. Nothing is polled while it prints.
void print_monthly_report(PrinterPort& printer, const PrinterCodes& codes,
                          const std::string& form_feed_text, const MonthlyReportPage& page);

// The period line's text: "FOR MAR 1988".
std::string period_text(const std::string& month_abbreviation, int calendar_year);

}  // namespace qvm
