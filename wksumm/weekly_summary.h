// WKSUMM's screens and main flow: the beginning-date screen, the
// check-printer screen, loading the week's daily logs with their progress on
// row 19, printing, and the way back to FRPRINT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/screen/session.h"
#include "wksumm/week_table.h"

namespace qvm {

// What WKSUMM keeps for one run of the program. It outlives restarts, so the
// beginning date chosen stays after an abandoned report, Esc on the
// check-printer screen, an error or Ctrl-C.
struct WeeklySummary {
  std::string begin_date;                // MM-DD-YYYY; today when WKSUMM starts
  std::optional<std::string> store_line;  // the heading's store line, from FRANCH.DTA
};

// The program WKSUMM goes back to, named without a directory.
inline constexpr std::string_view previous_menu_program = "FRPRINT.EXE";

// Start-up after the common steps: FRANCH.DTA read (its store line kept),
// page number 1, Caps Lock and Num Lock on, today as the beginning date.
void weekly_summary_start_up(Session& session, WeeklySummary& summary);

// The beginning-date screen: the standard frame "PRINT WEEKLY SALES & CASH
// SUMMARY" and the date field at row 9, column 44. Returns when the user has
// chosen the week's date (Enter keeps the date shown; a typed date must pass
// the date check, else it is edited again). Esc leaves for FRPRINT
// (leave_to_previous_menu). Ctrl-D opens the DOS-function screen, whose Esc
// brings this screen back with the date kept.
void beginning_date_screen(Session& session, WeeklySummary& summary);

// The banner "RETURNING TO PREVIOUS MENU", then the start of FRPRINT.EXE
// (thrown as StartProgram for the run loop).
[[noreturn]] void leave_to_previous_menu(Session& session);

// Reads the daily logs of the week `dates` into a new table, showing
// "LOADING" with each day's month and day on row 19. A day of another month
// than `report_month` (the beginning date's first two characters) is not
// read; a log that is missing, short or unreadable is a closed day, shown as
// "File Not Found - Assumed Closed." for a pause of delay_count turns.
// Either way the day's column stays empty.
WeekTable load_week(Session& session, const WeekDates& dates, std::string_view report_month);

// The restart point: the beginning-date screen, the check-printer screen,
// the week loaded and printed, then back to FRPRINT. Esc on the
// check-printer screen or during printing comes back to the beginning-date
// screen (RestartProgram) with the date kept.
// The report goes to the block's printer output.
[[noreturn]] void run_weekly_summary(Session& session, WeeklySummary& summary);

}  // namespace qvm
