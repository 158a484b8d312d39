#include "wksumm/weekly_summary.h"

#include <climits>
#include <string>

#include "common/forms/field_editor.h"
#include "common/forms/form.h"
#include "common/printing/printing.h"
#include "common/runtime/error_screen.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "franchise/daily_log.h"
#include "franchise/franchise_info.h"
#include "wksumm/weekly_report.h"

namespace qvm {

namespace {

// Failing places of WKSUMM (see common/runtime/error_screen.h).
namespace wksumm_place {
constexpr int franchise_file = 110;
constexpr int beginning_date = 200;
constexpr int loading = 300;
constexpr int printing = 400;
}  // namespace wksumm_place

constexpr int date_row = 9;
constexpr int date_label_col = 22;
constexpr int date_shown_col = 43;
constexpr int date_field_col = 44;
constexpr int date_field_length = 10;

constexpr int progress_row = 19;
constexpr int progress_day_col = 13;
constexpr int closed_day_col = 30;
constexpr std::string_view closed_day_text = "File Not Found - Assumed Closed.";
constexpr std::size_t closed_day_blanks = 36;
constexpr std::size_t progress_blanks = 27;

// The beginning date beside its label: a blank and a 12-character field.
const std::string date_shown_template = " \\          \\";

void show_begin_date(Session& s, const WeeklySummary& summary) {
  s.screen.show_at(date_row, date_shown_col, pair::normal,
                   print_using(date_shown_template, {UsingValue::text(summary.begin_date)}));
}

void draw_beginning_date_screen(Session& s, const WeeklySummary& summary) {
  s.screen_title = "PRINT WEEKLY SALES & CASH SUMMARY";
  s.title_style = 2;
  draw_screen_frame(s);
  s.screen.show_at(24, 1, pair::message, "[Esc] = EXIT.");
  s.screen.show_at(date_row, date_label_col, pair::message, "Enter Beginning Date: ");
  show_begin_date(s, summary);
}

// FRANCH.DTA read for its store line. At start-up a failure goes to the error
// screen; the store line then stays unknown, and the print run reads the file
// again, so a report never goes out with an empty heading.
void read_store_line(Session& s, WeeklySummary& summary) {
  ProgramStep step(s, wksumm_place::franchise_file);
  s.current_file_name = s.state.data_path + std::string(franchise_file_name);
  summary.store_line = store_line(load_franchise_info(s.current_file_name));
}

}  // namespace

void weekly_summary_start_up(Session& session, WeeklySummary& summary) {
  session.page_number = 1;
  summary.begin_date = session.today_text;
  summary.store_line.reset();
  read_store_line(session, summary);
  session.keyboard.set_keyboard_locks();
}

[[noreturn]] void leave_to_previous_menu(Session& session) {
  session.screen_title = "RETURNING TO PREVIOUS MENU";
  session.title_style = 4;
  draw_screen_frame(session);
  throw StartProgram{std::string(previous_menu_program)};
}

void beginning_date_screen(Session& session, WeeklySummary& summary) {
  ProgramStep step(session, wksumm_place::beginning_date);
  const int reference_year = year_of_date_text(session.today_text);

  FormPage page;
  // No function key is live on this screen, whatever the block brought.
  for (int k = 1; k <= 10; ++k) page.keys.set(k, "", 0, FormEnding::restart_field);
  page.escape = FormEnding::leave;
  page.wrap = false;  // Enter goes on to the check-printer screen
  page.redraw = [&summary](Session& s) { draw_beginning_date_screen(s, summary); };
  FormField date = text_field(date_row, date_field_col, date_field_length, &summary.begin_date);
  date.show = [&summary](Session& s) { show_begin_date(s, summary); };
  // A typed date must pass the date check; one that does not is edited again
  // and nothing else happens.
  date.store = [&summary, reference_year](Session&, const std::string& typed) {
    const DateEntry entry = validate_date_entry(typed, reference_year);
    if (!entry.valid) return FormStore::again;
    summary.begin_date = entry.text;
    return FormStore::next;
  };
  page.fields = {date};

  draw_beginning_date_screen(session, summary);
  apply_form_actions(session, page.keys);
  // Esc on the DOS-function screen draws the page again and the same date
  // field is edited, the date kept.
  if (run_form(session, page).ending == FormEnding::leave) leave_to_previous_menu(session);
}

WeekTable load_week(Session& session, const WeekDates& dates, std::string_view report_month) {
  ProgramStep step(session, wksumm_place::loading);
  WeekTable table;
  for (int day = 1; day <= week_days; ++day) {
    const std::string& date = dates[static_cast<std::size_t>(day - 1)];
    session.loop_counter_1 = day;
    const auto& months = session.state.month_abbreviations;
    const auto month = static_cast<std::size_t>(text_value(date.substr(0, 2)));
    session.screen.show_at(progress_row, 1, pair::message,
                           "LOADING " + (month < months.size() ? months[month] : std::string()));
    session.screen.show_at(progress_row, progress_day_col, pair::message, date.substr(3, 2));
    if (date.substr(0, 2) != report_month) continue;

    session.current_file_name = session.state.data_path + daily_log_name(date);
    const DailyLogRead read = read_daily_log(session.current_file_name);
    if (!read.complete()) {
      session.screen.show_at(progress_row, closed_day_col, pair::message, closed_day_text);
      session.keyboard.present_if_changed();
      session.console.pause_turns(checked_whole(session.state.delay_count, 0, LONG_MAX));
      session.screen.show_at(progress_row, closed_day_col, pair::message,
                             std::string(closed_day_blanks, ' '));
      continue;
    }
    table.add_day(day, read.log.lines);
  }
  session.screen.show_at(progress_row, 1, pair::message, std::string(progress_blanks, ' '));
  return table;
}

[[noreturn]] void run_weekly_summary(Session& session, WeeklySummary& summary) {
  beginning_date_screen(session, summary);
  if (!summary.store_line) read_store_line(session, summary);
  PrinterPort printer(session);
  {
    // The job starts at the check-printer screen's Enter: a printer that
    // cannot be had fails in the printing step.
    ProgramStep step(session, wksumm_place::printing);
    check_printer_screen(session, printer, weekly_report_name);
  }

  const WeekDates dates = week_dates_of(summary.begin_date);
  const WeekTable table = load_week(session, dates, summary.begin_date.substr(0, 2));
  {
    ProgramStep step(session, wksumm_place::printing);
    print_as_one_job(printer, [&] {
      print_weekly_summary(session, printer, table, dates, *summary.store_line);
      add_weekly_data_file(printer, table, week_start_of(summary.begin_date));
      printer.end_job();
    });
  }
  leave_to_previous_menu(session);
}

}  // namespace qvm
