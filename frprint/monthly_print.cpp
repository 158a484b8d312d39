/*
 * Sends the finished monthly report to a printer port from a MonthlyReportPage that already holds
 * its values. print_monthly_report runs the sections in page order. The body is first laid out as
 * a list of BodyLine rows and then printed by one loop, while the other sections print directly.
 * All of them share the printer's state, its line width and condensed mode, so the heading and the
 * tail, which change both, go back to 80 columns and normal print before they end.
 */
#include "frprint/monthly_print.h"

#include <string_view>
#include <vector>

#include "common/printing/printing.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/print_using.h"

namespace qvm {
namespace {

// One column short of the 80-column line, the same 79 that center_text gets for the store and
// period lines.
const std::string rule(79, '=');

// One line of the body: an empty line, a section heading (from column 6) or
// a figure (label and formatted value; every label is 62 characters and
// every format 9, so the values end in column 71).
struct BodyLine {
  enum class Kind { empty, heading, figure } kind;
  // Views, not copies, so the characters must outlive the row. The literals in print_body do; a
  // string built on the spot would be gone before the loop prints it.
  std::string_view text;    // heading text or label
  std::string_view format;  // figure format
  // A filler for empty lines and headings; the loop in print_body reads it for figures alone.
  UsingValue value = UsingValue::single(0);
};

BodyLine empty_line() { return {BodyLine::Kind::empty, {}, {}}; }
BodyLine heading(std::string_view text) { return {BodyLine::Kind::heading, text, {}}; }
BodyLine figure(std::string_view label, std::string_view format, UsingValue value) {
  return {BodyLine::Kind::figure, label, format, value};
}

// Width and print mode change together: 132 columns while condensed print is on for the corporate
// office line, 80 once it is off. The sections that follow rely on the 80 set here until
// print_tail changes it.
void print_heading(PrinterPort& printer, const PrinterCodes& codes, const MonthlyReportPage& page) {
  printer.set_width(132);
  printer.print(codes.condensed_on);
  printer.print_line(page.send_to);
  printer.set_width(80);
  printer.print(codes.condensed_off);
  printer.print(codes.condensed_off);
  printer.print_line(rule);
  printer.print(center_text("MONTHLY SALES REPORT", 80));
  printer.print(codes.condensed_off);
  printer.end_line();
  // Three blanks and the ten characters of the date fill columns 1 to 13, well short of the tab to
  // 63.
  printer.print("   " + page.today_text);
  printer.tab(63);
  printer.print_line("Page Number: 1");
  printer.print_line(center_text(page.store, 79));
  printer.print_line(center_text(period_text(page.month_abbreviation, page.calendar_year), 79));
  printer.print_line(rule);
}

void print_body(PrinterPort& printer, const MonthlyReportPage& page) {
  const MonthlyCounts& c = page.counts;
  // These figures come ready from compute_monthly_figures. With total sales of 1000.00,
  // merchandise cost of 200.00 and a sum(40) of 50.00, net sales are 750.00, and a royalty of 5
  // percent is 37.50.
  const MonthlyFigures& f = page.figures;
  const ExpenseEntries& e = page.expenses;
  const auto sum = [&](int line) {
    return UsingValue::dbl(c.month_sums[static_cast<std::size_t>(line)]);
  };
  // The expense entries are still text as typed; text_value reads them here just as it does for
  // the data files.
  const auto number = [](const std::string& text) { return UsingValue::dbl(text_value(text)); };
  const auto dbl = [](double value) { return UsingValue::dbl(value); };
  const auto single = [](float value) { return UsingValue::single(value); };
  const auto text = [](const std::string& value) { return UsingValue::text(value); };

  // The list order is the page order. The formats follow BASIC's PRINT USING: one of the two
  // dollar signs is a digit place, so " $$###.##" holds up to 9999.99 and "$$####.##" up to
  // 99999.99. A larger value prints with a "%" in front and runs past column 71. The added figures
  // are differences from last month and can be negative, and the minus sign takes a digit place
  // too: "     ####" holds -999 but not -1000. "!" prints the first character of an answer.
  const std::vector<BodyLine> lines{
      figure("                                   Members Added This Month:  ", "     ####",
             dbl(page.added.members)),
      figure("                                    Total Number of Members:  ", "    #####",
             single(c.total_members)),
      figure("                                    Movies Added This Month:  ", "     ####",
             dbl(page.added.movies)),
      figure("                                     Total Number of Movies:  ", "    #####",
             single(c.total_movies)),
      figure("                               Rental VCRs Added This Month:  ", "      ###",
             dbl(page.added.vcrs)),
      figure("                                Total Number of Rental VCRs:  ", "      ###",
             single(c.total_vcrs)),
      figure("                   Total Number of Movies Rented This Month:  ", "   ######",
             sum(26)),
      figure("                     Total Number of VCRs Rented This Month:  ", "    #####",
             sum(27)),
      figure("                                  # of VCR Rental Turndowns:  ", "      ###",
             sum(28)),
      figure("                                 # of VCR Reservations Made:  ", "    #####",
             sum(29)),
      figure("                               # of Movie Reservations Made:  ", "    #####",
             sum(30)),
      figure("                                 # of Customer Transactions:  ", "   ######",
             sum(31)),
      figure("                                       # of Business Visits:  ", "      ###",
             sum(32)),
      figure("                            # of Employee Training Meetings:  ", "       ##",
             sum(33)),
      figure("                                     # of Rent To Own Sales:  ", "     ####",
             sum(34)),
      figure("                                            # of Calls Made:  ", "     ####",
             sum(35)),
      figure("                                           Newsletter (Y/N):  ", "        !",
             text(e.newsletter_included)),
      figure("                                             # of Employees:  ", "       ##",
             number(e.employee_count)),
      figure("                                     # of Trained Employees:  ", "       ##",
             number(e.trained_employee_count)),
      empty_line(),
      figure("                                Monthly Advertising Expense:  ", " $$###.##",
             number(e.advertising_expense)),
      figure("                                      Monthly Labor Expense:  ", " $$###.##",
             number(e.labor_expense)),
      figure("                                       Monthly Rent Expense:  ", " $$###.##",
             number(e.rent_expense)),
      empty_line(),
      heading("MONTHLY TOTALS OF REVENUES AND COSTS"),
      figure("      1.                               Movie Rental Revenue:  ", "$$####.##", sum(1)),
      figure("      2.                                 VCR Rental Revenue:  ", " $$###.##", sum(2)),
      figure("      3.                           Membership Sales Revenue:  ", " $$###.##", sum(3)),
      figure("      4.             Merchandise Sales Revenue (New & Used):  ", "$$####.##",
             dbl(f.merchandise_sales)),
      figure("      5.                      Rent-To-Own Payments Received:  ", " $$###.##", sum(8)),
      figure("      6.                    Total Sales (lines 1 through 5):  ", "$$####.##",
             dbl(f.total_sales)),
      figure("      7.     Total Cost of Merchandise Purchased for Resale:  ", "$$####.##",
             dbl(f.merchandise_cost)),
      figure("      8.               50% of Rent-To-Own Payments Received:  ", "$$####.##",
             sum(40)),
      figure("      9.       Net Sales (Subtract lines 7 & 8 from line 6):  ", "$$####.##",
             dbl(f.net_sales)),
      figure("     10.                          Franchise Royalty Payment:  ", " $$###.##",
             dbl(f.royalty_payment)),
      figure("     11.                      Franchise Advertising Payment:  ", " $$###.##",
             dbl(f.advertising_payment)),
      figure("                              Net Profit for Previous Month:  ", "$$####.##",
             number(e.previous_month_net_profit)),
      figure("                       Weekly Sales & Cash Summary Included:  ", "        !",
             text(e.weekly_summary_included)),
      figure("          Net Income Statement From Previous Month Included:  ", "        !",
             text(e.income_statement_included)),
  };
  for (const BodyLine& line : lines) {
    switch (line.kind) {
      case BodyLine::Kind::empty:
        printer.end_line();
        break;
      case BodyLine::Kind::heading:
        printer.print_line("     " + std::string(line.text));
        break;
      case BodyLine::Kind::figure:
        // Label and value go out in one call, so the label's fixed width is what lines the values
        // up; a new label needs the same 62 characters.
        printer.print_line(std::string(line.text) + print_using(line.format, {line.value}));
        break;
    }
  }
}

// Fixed text with blanks to fill in; nothing from the page goes into it.
void print_requests(PrinterPort& printer) {
  printer.end_line();
  printer.print_line(
      "     MONTHLY PROMOTION: _____________________________________________________");
  printer.print_line(
      "     UP-COMING PROMOTIONS: __________________________________________________");
  printer.print_line(
      "     I could use some help in the following areas: __________________________");
}

void print_distributors(PrinterPort& printer, const DistributorTable& rows) {
  printer.end_line();
  printer.print_line("     MONTHLY MOVIE PURCHASES");
  // Parsed once and used for each row, unlike the body's formats, which serve one line each. The
  // two backslashes (doubled for C++) and the blanks between them are the name's field: a longer
  // name is cut to it and a shorter one padded, which keeps the columns in line.
  const UsingTemplate line = UsingTemplate::parse(
      "     Distributor:  \\                  \\     Quanity: ####     Cost: $$####.##");
  // Relies on the table being sorted by cost already, as gather_monthly_counts leaves it. Four
  // lines are printed even when fewer distributors sold anything; the remaining ones show a
  // quantity and cost of zero.
  for (std::size_t k = 0; k < 4; ++k) {
    const DistributorRow& row = rows[k];
    printer.print_line(line.format(
        {UsingValue::text(row.name), UsingValue::dbl(row.quantity), UsingValue::dbl(row.cost)}));
  }
}

void print_tail(PrinterPort& printer, const PrinterCodes& codes, const std::string& form_feed,
                const std::vector<int>& closed_days) {
  printer.print_line(rule);
  // Condensed print lets the closed days stay on one line. With all 31 days closed, "Closed:"
  // takes 7 columns, days 1 to 9 take 27 and days 10 to 31 take 88: 122 in all, within 132 but far
  // over 80.
  printer.set_width(132);
  printer.print(codes.condensed_on);
  printer.print("Closed:");
  // The days come in ascending order, as add_daily_logs found them; with none closed the label
  // stands alone.
  for (const int day : closed_days) printer.print("  " + std::to_string(day));
  // The form feed goes out on the same line as the closed days. The line ends and the switch back
  // to normal print follow it, so they no longer affect this page.
  printer.print(form_feed);
  printer.end_line();
  printer.set_width(80);
  printer.print(codes.condensed_off);
  printer.end_line();
}

}  // namespace

std::string period_text(const std::string& month_abbreviation, int calendar_year) {
  return "FOR " + month_abbreviation + " " + std::to_string(calendar_year);
}

void print_monthly_report(PrinterPort& printer, const PrinterCodes& codes,
                          const std::string& form_feed_text, const MonthlyReportPage& page) {
  // The reset goes out before any other code, so it cannot undo a mode that print_heading or
  // print_tail has set.
  printer.print(codes.printer_reset);
  printer.end_line();
  print_heading(printer, codes, page);
  print_body(printer, page);
  print_requests(printer);
  print_distributors(printer, page.counts.distributors);
  print_tail(printer, codes, form_feed_text, page.counts.closed_days);
}

}  // namespace qvm
