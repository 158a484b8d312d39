// The option form of MERLIST: page 1 (the range of item numbers and the
// printer options), page 2 (the 41 columns to print and their total width),
// and the two ways out: save and print, or back to the reports menu. Also
// MERLIST's start-up and its restart point.
#pragma once

#include "common/files/keys_file.h"
#include "common/screen/session.h"
#include "merlist/merch_file.h"
#include "merlist/merch_options.h"

namespace qvm {

// Everything MERLIST keeps for one run of the program: the form's values,
// the open files and the screen state. It outlives restarts, so that after
// an error, Ctrl-C or an abandoned print run the form comes back with the
// values the user left.
struct MerchListing {
  MerchListOptions options;
  MerchListTotals totals;
  MerchandiseFile merch;
  KeysFile keys;
  long merchandise_count = 0;

  bool frame_drawn = false;  // the banner and key lines of this form are on the screen
  bool started = false;      // merch_options_start has run to its end
};

// The form's start: KEYS.FIL opened (shared in network mode), MERCH.FIL
// opened, merchandise_count read from KEYS.FIL record 6, the six options
// and the 41 flags set to their start values. The program name and today's
// day number are the run loop's.
void merch_options_start(Session& session, MerchListing& listing);

// The restart point: merch_options_start when it has not run to its end,
// then page 1 with a full draw and every value kept. Leaves only by an
// exception (a program start, a restart, the end of a key script).
[[noreturn]] void merch_list_restart(Session& session, MerchListing& listing);

// The total column width's limit: 74, or 126 with condensed print.
int merch_column_width_limit(const MerchListOptions& options);

namespace merlist {
// F10: the "PROCEEDING TO REPORTS MENU" banner, the disk warning,
// option_texts[8] = "MOVLIST", then the start of program_path + "MENU.EXE"
// (thrown as StartProgram for the run loop). (MOVLIST has its own, which
// also ends the titles' mode.)
[[noreturn]] void leave_to_reports_menu(Session& session);
}  // namespace merlist

}  // namespace qvm
