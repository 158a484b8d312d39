/*
 * Turns a filled week table into the printed page and, separately, into a CSV file. The page is
 * made by a SummaryPrinter in the fixed order heading, blocks, closing; heading leaves the port
 * and the printer in condensed print, which the rows rely on. Each row goes through table_row, and
 * each of its figures through value, which formats it, prints it and looks at the keyboard. The
 * CSV export reads the same table but uses none of the page's state.
 */
#include "wksumm/weekly_report.h"

#include <cmath>
#include <vector>

#include "common/printing/printing.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"

namespace qvm {

namespace {

constexpr int normal_width = 80;
constexpr int condensed_width = 132;
constexpr int rule_width = 79;
constexpr int table_indent_col = 5;  // the tab in front of the date line and the rules
// Starting at column 5, the rule ends in column 130, where a row ends too: 42 columns of label and
// blanks plus 8 values of 11.
constexpr int table_rule_width = 126;

const std::string rule(rule_width, '=');
const std::string table_rule(table_rule_width, '-');

constexpr std::string_view day_name_line =
    "                                                Sun        Mon        Tue        Wed"
    "        Thu        Fri        Sat";
constexpr std::string_view description_heading = "DESCRIPTION                              ";
constexpr std::string_view totals_heading = "     TOTALS";
constexpr std::string_view closing_note =
    "    (Cost of goods sold for royalty calculation = 1a+3a+4a+5a)         Note: 2a is for tax "
    "purposes only.";

// A row: the label in a 36-character field between four and two blanks, then
// eight values of 11 characters each.
const std::string label_template = "    \\" + std::string(34, ' ') + "\\  ";
// Both value templates are 11 characters wide, so counts and money stay in the same columns. A
// change to one width has to be made in the other and in the headings.
constexpr std::string_view money_template = "  $$####.##";
constexpr std::string_view count_template = "      #####";

// Parsed once per report, then reused for all 40 rows.
struct RowTemplates {
  UsingTemplate label = UsingTemplate::parse(label_template);
  UsingTemplate money = UsingTemplate::parse(money_template);
  UsingTemplate count = UsingTemplate::parse(count_template);
};

// Holds references to the session, the port, the table and the two print-code strings, so these
// must outlive it; print_weekly_summary uses it only within one call.
class SummaryPrinter {
 public:
  SummaryPrinter(Session& session, PrinterPort& printer, const WeekTable& table)
      : session_(session),
        printer_(printer),
        table_(table),
        normal_(session.state.printer_codes.condensed_off),
        condensed_(session.state.printer_codes.condensed_on) {}

  void heading(const WeekDates& dates, std::string_view store_line) {
    printer_.set_width(normal_width);
    printer_.end_line();
    printer_.print_line(normal_ + rule);
    printer_.set_width(normal_width);
    printer_.print_line(center_text("WEEKLY SALES & CASH SUMMARY", normal_width) + normal_);
    printer_.print("   " + session_.today_text);
    printer_.tab(63);
    // The page number is only shown here, not advanced.
    printer_.print("Page Number: " + number_text(static_cast<float>(session_.page_number)));
    printer_.end_line();
    printer_.print_line(center_text(store_line, rule_width));
    printer_.print_line(center_text("WEEK ENDING " + dates[week_days - 1], rule_width));
    printer_.print_line(rule);

    printer_.set_width(condensed_width);
    // The condensed code goes out in front of the day names, and the width is raised to 132 just
    // before, so the port's line width and the printer's pitch change together.
    printer_.print_line(condensed_ + std::string(day_name_line));
    printer_.tab(table_indent_col);
    printer_.print(description_heading);
    for (int day = 0; day < week_days; ++day) {
      printer_.print(dates[static_cast<std::size_t>(day)]);
      // A date has 8 characters and 3 blanks follow it, which makes the 11 columns of a value. The
      // last date gets none, because the totals heading brings its own 5 leading blanks.
      if (day + 1 < week_days) printer_.print("   ");
    }
    printer_.print_line(totals_heading);
    table_rule_line();
  }

  void blocks() {
    // Cash received.
    block_title("CASH RECEIVED", normal_width);
    // The ranges passed to rows in this method run from 1 to 40 without gap or overlap; a row left
    // out of them would be missing from the page without any error.
    rows(1, 3);
    // Merchandise sales.
    printer_.print_line("    MERCHANDISE SALES");
    rows(4, 12);
    // Currency pay-outs.
    table_rule_line();
    block_title("CURRENCY PAY OUTS", rule_width);
    rows(13, 19);
    // Closing cash.
    printer_.end_line();
    rows(20, 22);
    // Counts.
    table_rule_line();
    // Exactly the rows for which is_count_row holds, printed without a dollar sign or cents.
    rows(23, 35);
    // Cost of goods sold.
    printer_.print_line("    COST OF GOODS SOLD");
    rows(36, 40);
  }

  void closing() {
    printer_.set_width(normal_width);
    printer_.print_line(normal_ + rule);
    printer_.set_width(condensed_width);
    printer_.print_line(condensed_ + std::string(closing_note));
    printer_.print_line(closing_code_characters(normal_));
    // The form feed is the last thing printed; ending the job is left to the caller.
    printer_.print_line(session_.state.form_feed_text);
  }

 private:
  void table_rule_line() {
    printer_.tab(table_indent_col);
    printer_.print_line(table_rule);
  }

  // A block's title in normal print, centred in `width` columns, the
  // condensed print switched on again after it.
  void block_title(std::string_view title, int width) {
    printer_.set_width(normal_width);
    // The codes wrap the title within one line, so the next row is already in condensed print. The
    // width is set back to 132 afterwards to match.
    printer_.print_line(normal_ + center_text(title, width) + condensed_);
    printer_.set_width(condensed_width);
  }

  void rows(int first, int last) {
    for (int row = first; row <= last; ++row) table_row(row);
  }

  void table_row(int row) {
    // Chosen once per row, so the seven days and the total share one format.
    const UsingTemplate& values = is_count_row(row) ? templates_.count : templates_.money;
    text_.clear();
    templates_.label.write(text_, {UsingValue::text(week_row_labels.at(static_cast<std::size_t>(row)))});
    printer_.print(text_);
    for (int day = 1; day <= week_days; ++day) {
      // Cells hold the log's text and are converted only here; the cell of a day that was not
      // loaded is empty and prints as zero.
      value(values, text_value(table_.cell(row, day)));
    }
    value(values, table_.total(row));
    printer_.end_line();
  }

  // Uses the shared buffer text_, which is cleared first because write adds to it.
  void value(const UsingTemplate& tmpl, double number) {
    text_.clear();
    tmpl.write(text_, {UsingValue::dbl(number)});
    printer_.print(text_);
    // Polled after each figure, 8 times a row and 320 times a report, so a key is noticed in
    // mid-row. Abandoning the report leaves by exception, and neither the remaining rows nor
    // closing are printed.
    poll_print_keys(session_, printer_);
  }

  Session& session_;
  PrinterPort& printer_;
  const WeekTable& table_;
  const std::string& normal_;
  const std::string& condensed_;
  RowTemplates templates_;
  std::string text_;
};

}  // namespace

std::string closing_code_characters(std::string_view normal_print) {
  std::string codes;
  for (std::size_t start = 0; start < 6; start += 2) {
    // The test keeps substr from throwing when the string is shorter than start. For 27180 the
    // pairs are 27, 18 and 0, giving the codes 27, 18 and 0.
    const std::string_view pair =
        start < normal_print.size() ? normal_print.substr(start, 2) : std::string_view{};
    const double value = std::nearbyint(text_value(pair));
    // The range is tested before the cast, so a negative number such as -5 becomes code 0. The
    // result has three characters in every case, and zero codes count among them.
    codes += static_cast<char>(value >= 0 && value <= 255 ? static_cast<int>(value) : 0);
  }
  return codes;
}

void add_weekly_data_file(PrinterPort& printer, const WeekTable& table,
                          std::string_view week_start) {
  DataFile* data = printer.open_data_file(".csv");
  // No data file was opened, so there is nothing to export and the page is unaffected.
  if (data == nullptr) return;
  data->value("line").value("description");
  // The dates are counted from the full date of the Sunday, since the WeekDates texts have only
  // two year digits. Header and rows both have 10 fields: 2 in front, 7 days and the total.
  for (int day = 0; day < week_days; ++day) data->value(data_date(add_days(week_start, day)));
  data->value("total").end_row();
  for (int row = 1; row <= week_table_rows; ++row) {
    data->number(static_cast<double>(row)).text(week_row_labels.at(static_cast<std::size_t>(row)));
    for (int day = 1; day <= week_days; ++day) {
      const std::string& cell = table.cell(row, day);
      // An empty field keeps a day that was not loaded apart from a day whose log says zero.
      if (cell.empty()) {
        data->value("");
      } else {
        data->number(text_value(cell));
      }
    }
    // The total is the sum kept by add_day, the same figure the page shows.
    data->number(table.total(row)).end_row();
  }
}

void print_weekly_summary(Session& session, PrinterPort& printer, const WeekTable& table,
                          const WeekDates& dates, std::string_view store_line) {
  SummaryPrinter summary(session, printer, table);
  summary.heading(dates, store_line);
  summary.blocks();
  summary.closing();
}

}  // namespace qvm
