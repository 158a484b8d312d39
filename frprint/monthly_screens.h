// The monthly sales report's screens and flow: the month and year screen,
// the expense screen, the gathering, the verify screen, the save of this
// month's totals, the check-printer screen and the printed page.
#pragma once

#include "frprint/frprint_run.h"

namespace qvm {

struct Session;

// Choice 1 of the menu. Returns to the menu after printing, after F10 on
// the month and year screen, or (RestartProgram) after Esc during the
// gathering or on the check-printer screen.
void monthly_sales_report(Session& session, FrprintRun& run);

// The screens as they are drawn before their fields are edited, for the
// flow above and for tests.
void draw_month_year_screen(Session& session, FrprintRun& run);
void draw_expense_screen(Session& session, FrprintRun& run);
void draw_verify_screen(Session& session, const LastMonthTotals& totals);
// The gathering keeps the expense screen and shows "[Esc] = Abort." on row 23.
void show_gathering_help(Session& session);

}  // namespace qvm
