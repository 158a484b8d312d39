// The printed weekly sales and cash summary: a heading in normal print, then
// the 40 rows of the week table in condensed print, grouped in five blocks,
// each row its label, the seven days and the week's total, and a closing
// note on the cost-of-goods lines.
#pragma once

#include <string>
#include <string_view>

#include "common/printing/printing.h"
#include "common/screen/session.h"
#include "wksumm/week_table.h"

namespace qvm {

// The report's name on the check-printer screen.
inline constexpr std::string_view weekly_report_name = "Weekly Sales & Cash Summary Report";

// Prints the report for `table` and the week `dates` to `printer`, whose job
// the check-printer screen has begun; `store_line` is the heading's store
// line ("# 12  SPRINGFIELD, OHIO"). The heading shows the session's today's
// date and page number; the print codes are the block's normal-print
// (condensed_off) and condensed-print (condensed_on) strings.
//
// Between the values the keyboard is looked at (poll_print_keys): H holds the
// print run until C; Esc ejects the page and abandons the report, Esc while
// holding abandons it without the eject (RestartProgram, the job closed).
// The job is left open on return; the caller ends it.
void print_weekly_summary(Session& session, PrinterPort& printer, const WeekTable& table,
                          const WeekDates& dates, std::string_view store_line);

// The summary as data, the job's CSV file (none without the export setting):
// a header row ("line", "description", the seven days as ISO 8601 dates from
// `week_start`, the Sunday as MM-DD-YYYY, and "total"), then one row per line
// of the summary, the day figures as the logs hold them (empty for a day not
// loaded, which the page prints as zero) and the week's total.
void add_weekly_data_file(PrinterPort& printer, const WeekTable& table,
                          std::string_view week_start);

// The three characters of the closing line: their codes are the numbers read
// from characters 1-2, 3-4 and 5-6 of the normal-print string. A pair that is
// not a number, or whose number is no character code (0..255), gives code 0.
std::string closing_code_characters(std::string_view normal_print);

}  // namespace qvm
