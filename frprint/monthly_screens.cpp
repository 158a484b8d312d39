/*
 * Runs the monthly report as a chain of forms, each built as a FormPage whose fields point at the
 * strings being edited. monthly_sales_report loops between the month and year page and the expense
 * page, and moves forward only on the save_and_print ending. The month range is computed on
 * leaving the first page and carried to the gathering, which is followed by the verify form, the
 * save of the totals and the print job. Typed texts live in FrprintRun, so stepping back keeps
 * them, while the gathered counts are dropped and read again on the next pass. The run must
 * outlive each page, because pages hold pointers and references into it.
 */
#include "frprint/monthly_screens.h"

#include <string>
#include <vector>

#include "common/forms/form.h"
#include "common/printing/printing.h"
#include "common/runtime/error_screen.h"
#include "common/screen/screen.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "frprint/frprint_places.h"
#include "frprint/monthly_data.h"
#include "frprint/monthly_print.h"

namespace qvm {
namespace {

constexpr std::string_view report_title = "PRINT MONTHLY SALES REPORT";
constexpr std::string_view print_help = "[Esc] = PRINT.";

// Key 10 gives FormEnding::leave, which the caller reads as one step back: from verify to
// expenses, from expenses to month and year, from there to the menu. No key set here gives
// save_and_print, the ending the loops below wait for.
FormKeys report_keys() {
  FormKeys keys;
  keys.set(1, cursor_up_label, 2, FormEnding::previous)
      .set(2, cursor_down_label, 1, FormEnding::next)
      .set(10, abort_label, 12, FormEnding::leave);
  return keys;
}

void print_labels(Session& session, int col, int colour_pair,
                  const std::vector<std::pair<int, std::string_view>>& labels) {
  const int attribute = session.screen.colors().attribute(colour_pair);
  for (const auto& [row, label] : labels)
    print_at(session.screen.video(), 0, label, row, col, attribute);
}

// The lower bound 0 and the maximum go through number_field; only the kind is changed afterwards.
FormField decimal_field(int row, int col, int length, double max, std::string* value,
                        std::string display) {
  FormField field = number_field(row, col, length, 0, max, value, std::move(display));
  field.kind = field_kind::decimal_number;
  return field;
}

// ------------------------------------------------------------------ month and year

FormPage month_year_page(FrprintRun& run) {
  FormPage page;
  page.keys = report_keys();
  FormField month = number_field(8, 36, 2, 1, 12, &run.report_month, " ##");
  // Replaces the plain display of the field, so that each showing of the month also refreshes its
  // abbreviation beside it.
  month.show = [&run](Session& s) {
    s.screen.show_at(
        8, 36, pair::normal,
        print_using(" ##", {UsingValue::single(static_cast<float>(text_value(run.report_month)))}));
    const double m = text_value(run.report_month);
    // The table is indexed by the month number itself, so 4 reads entry 4. A month outside 1 to 12
    // gives an empty text, which the three-character field below prints as blanks, wiping an
    // abbreviation shown earlier.
    const std::string& name =
        m >= 1 && m <= 12 ? s.state.month_abbreviations[static_cast<std::size_t>(m)] : "";
    s.screen.show_at(8, 42, pair::message, print_using("\\ \\", {UsingValue::text(name)}));
  };
  // The list copies `month`, so its `show` has to be set before this line.
  page.fields = {month, number_field(10, 38, 2, 1, 99, &run.report_year, " ##")};
  page.redraw = [&run](Session& s) { draw_month_year_screen(s, run); };
  return page;
}

// ------------------------------------------------------------------ expenses

FormPage expense_page(FrprintRun& run) {
  ExpenseEntries& e = run.expenses;
  FormPage page;
  page.keys = report_keys();
  // Display starts in column 38 for every field, although editing may start at 44 or 45. The
  // patterns are all nine characters wide, so the values line up on the right in column 46; a new
  // pattern needs the same width.
  const auto at_38 = [](FormField field) {
    field.display_col = 38;
    return field;
  };
  page.fields = {
      at_38(decimal_field(6, 38, 8, 100000, &e.advertising_expense, " #####.##")),
      at_38(decimal_field(7, 38, 8, 100000, &e.labor_expense, " #####.##")),
      at_38(decimal_field(8, 38, 8, 100000, &e.rent_expense, " #####.##")),
      at_38(decimal_field(9, 38, 8, 100000, &e.previous_month_net_profit, " #####.##")),
      at_38(yes_no_field(10, 45, &e.income_statement_included, "        !")),
      at_38(yes_no_field(11, 45, &e.newsletter_included, "        !")),
      at_38(decimal_field(12, 44, 2, 99, &e.employee_count, "       ##")),
      at_38(decimal_field(13, 44, 2, 99, &e.trained_employee_count, "       ##")),
      at_38(yes_no_field(14, 45, &e.weekly_summary_included, "        !")),
  };
  page.redraw = [&run](Session& s) { draw_expense_screen(s, run); };
  return page;
}

// ------------------------------------------------------------------ verify

struct VerifyValues {
  std::string members, movies, vcrs;
};

// The page only points at `v`, which must outlive it, but `shown` is copied into the redraw
// function.
FormPage verify_page(VerifyValues& v, const LastMonthTotals& shown) {
  FormPage page;
  page.keys = report_keys();
  page.fields = {number_field(6, 32, 5, 0, 99999, &v.members, " #####"),
                 number_field(8, 32, 5, 0, 99999, &v.movies, " #####"),
                 number_field(10, 32, 5, 0, 99999, &v.vcrs, " #####")};
  page.redraw = [shown](Session& s) { draw_verify_screen(s, shown); };
  return page;
}

// Narrowing to single precision loses nothing here for whole figures up to 16777216, well above
// the 99999 the verify fields accept.
std::string whole_text(double value) { return number_text(static_cast<float>(value)); }

// ------------------------------------------------------------------ the flow

enum class Screen3 { month_year, expenses };

// The gathering, the computations, the verify screen, the save and the
// print. False when F10 on the verify screen goes back to the expenses.
bool gather_verify_and_print(Session& session, FrprintRun& run, const MonthRange& range) {
  show_gathering_help(session);
  MonthlyCounts counts;
  {
    ProgramStep step(session, frprint_place::gathering);
    counts = gather_monthly_counts(session, range, run.report_month, run.report_year);
  }
  const MonthlyFigures figures =
      compute_monthly_figures(counts, run.royalty_percent(), run.advertising_percent());

  // The form edits these copies; run.last_month stays as it was until the form is confirmed, so
  // going back with F10 changes no totals.
  VerifyValues v{whole_text(run.last_month.members), whole_text(run.last_month.movies),
                 whole_text(run.last_month.vcrs)};
  const FormPage page = verify_page(v, run.last_month);
  draw_verify_screen(session, run.last_month);
  for (;;) {
    const FormExit exit = run_form(session, page);
    if (exit.ending == FormEnding::leave) return false;
    if (exit.ending == FormEnding::save_and_print) break;
  }
  // The confirmed texts have to be read back before the subtraction: with 1250 members counted and
  // 1200 confirmed, 50 were added.
  run.last_month = {text_value(v.members), text_value(v.movies), text_value(v.vcrs)};
  const AddedThisMonth added = added_this_month(counts, run.last_month);

  {
    ProgramStep step(session, frprint_place::save_totals);
    // Only run.info takes the new totals; run.last_month keeps the confirmed old ones for the
    // printed page. The save comes before the check-printer screen, so abandoning the report there
    // leaves the new totals stored, and the next run offers them as last month's.
    record_month_totals(run.info, counts);
    run.info = save_franchise(session, run.info, FranchisePart::totals);
  }

  PrinterPort printer(session);
  check_printer_screen(session, printer, "MONTHLY SUMMARY");
  session.page_number = 1;
  ProgramStep step(session, frprint_place::printing);
  MonthlyReportPage report;
  report.today_text = session.today_text;
  report.send_to = run.send_to;
  report.store = store_line(run.store_number(), run.store_city(), run.store_state());
  // Entry 0 stands in for a month out of range, which keeps the index inside the table.
  report.month_abbreviation = session.state.month_abbreviations[static_cast<std::size_t>(
      range.month >= 1 && range.month <= 12 ? range.month : 0)];
  report.calendar_year = range.year;
  report.added = added;
  // `counts` is moved from here, so everything computed from it must come earlier, as the figures,
  // the added totals and the save do.
  report.counts = std::move(counts);
  report.figures = figures;
  report.expenses = run.expenses;
  report.range = range;
  report.last_month = run.last_month;
  report.store_number = run.store_number();
  report.store_city = run.store_city();
  report.store_state = run.store_state();
  report.royalty_percent = run.royalty_percent();
  report.advertising_percent = run.advertising_percent();
  // The job ends only after the data files are added, so they belong to the same job as the page.
  print_as_one_job(printer, [&] {
    print_monthly_report(printer, session.state.printer_codes, session.state.form_feed_text,
                         report);
    add_monthly_data_files(printer, report);
    printer.end_job();
  });
  return true;
}

}  // namespace

void draw_month_year_screen(Session& session, FrprintRun& run) {
  const FormPage page = month_year_page(run);
  draw_form_banner(session, report_title, page.keys, print_help);
  session.screen.show_at(8, 13, pair::message, "Enter Month of Report:");
  session.screen.show_at(10, 13, pair::message, " Enter Year of Report:");
  show_form_values(session, page);
}

void draw_expense_screen(Session& session, FrprintRun& run) {
  const FormPage page = expense_page(run);
  draw_form_banner(session, report_title, page.keys, print_help);
  print_labels(session, 1, pair::message,
               {{6, "                 ADVERTISING EXPENSE:"},
                {7, "                       LABOR EXPENSE:"},
                {8, "                        RENT EXPENSE:"},
                {9, "       NET PROFIT FOR PREVIOUS MONTH:"},
                {10, "     INCOME STATEMENT INCLUDED (Y/N):"},
                {11, "           NEWSLETTER INCLUDED (Y/N):"},
                {12, "                     TOTAL EMPLOYEES:"},
                {13, "             TOTAL TRAINED EMPLOYEES:"},
                {14, " WEEKLY SALES SUMMARY INCLUDED (Y/N):"}});
  show_form_values(session, page);
}

void show_gathering_help(Session& session) {
  // The trailing blanks clear three more columns of what the expense screen may have left on this
  // row.
  session.screen.show_at(23, 1, pair::message, "[Esc] = Abort.   ");
}

void draw_verify_screen(Session& session, const LastMonthTotals& totals) {
  // Local texts are enough, since the page made from them is used only within this call.
  VerifyValues v{whole_text(totals.members), whole_text(totals.movies), whole_text(totals.vcrs)};
  const FormPage page = verify_page(v, totals);
  draw_form_banner(session, "MONTHLY REPORT - VERIFY INFORMATION", page.keys, print_help);
  print_labels(session, 1, pair::message,
               {{6, "  LAST MONTH'S TOTAL CUSTOMERS:"},
                {8, "     LAST MONTH'S TOTAL MOVIES:"},
                {10, "       LAST MONTH'S TOTAL VCRs:"}});
  // Seven rows from row 14 leave rows 15 to 19 between the borders for the five lines of text.
  draw_double_box(session, 14, 21, 45, 7);
  print_labels(session, 23, pair::box,
               {{15, "Please verify that the above information"},
                {16, "is correct before proceeding.  If the   "},
                {17, "\"Monthly Sales Report\" has been run more "},
                {18, "than once in the same month you will need"},
                {19, "to re-enter last month's totals."}});
  show_form_values(session, page);
}

void monthly_sales_report(Session& session, FrprintRun& run) {
  ProgramStep step(session, frprint_place::report_screens);
  const int today_year = year_of_date_text(session.today_text);
  Screen3 at = Screen3::month_year;
  // Set before `at` becomes expenses, so the gathering does not see these defaults.
  MonthRange range;
  for (;;) {
    if (at == Screen3::month_year) {
      const FormPage page = month_year_page(run);
      draw_month_year_screen(session, run);
      const FormExit exit = run_form(session, page);
      if (exit.ending == FormEnding::leave) return;
      if (exit.ending != FormEnding::save_and_print) continue;
      // Month 2 and year 24 typed in 2026 give calendar year 2024 and last day 29.
      range = month_range(run.report_month, run.report_year, today_year);
      at = Screen3::expenses;
      continue;
    }
    const FormPage page = expense_page(run);
    draw_expense_screen(session, run);
    const FormExit exit = run_form(session, page);
    if (exit.ending == FormEnding::leave) {
      at = Screen3::month_year;
      continue;
    }
    if (exit.ending != FormEnding::save_and_print) continue;
    // On false `at` is still expenses, so the next turn redraws that screen with the texts as
    // typed.
    if (gather_verify_and_print(session, run, range)) return;
    // F10 on the verify screen: back to the expenses, the gathering dropped.
  }
}

}  // namespace qvm
