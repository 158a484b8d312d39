/*
 * Ties FRPRINT to the shared run loop and keeps its working data in step with FRANCH.DTA. The
 * start-up fills one FrprintRun from the file and from today's date, and the menu then works on
 * that same run. The editors save through save_franchise, which adds the waiting notice to the
 * locked save.
 */
#include "frprint/frprint_program.h"

#include <memory>
#include <string>

#include "common/forms/lock_wait.h"
#include "common/runtime/error_screen.h"
#include "common/screen/session.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "frprint/franchise_menu.h"
#include "frprint/frprint_places.h"
#include "frprint/frprint_run.h"

namespace qvm {

ProgramTraits frprint_traits() {
  ProgramTraits traits;
  traits.cash_drawer_key = true;
  traits.frame_shows_page_ref = true;
  return traits;
}

// The name is joined straight on, so data_path must already end in its separator.
std::string franchise_file_path(const Session& session) {
  return session.state.data_path + std::string(franchise_file_name);
}

FranchiseInfo save_franchise(Session& session, const FranchiseInfo& info, FranchisePart part) {
  session.current_file_name = franchise_file_path(session);
  LockWaitNotice notice(session,
                        "ANOTHER STATION IS USING FRANCH.DTA - WAITING...   [Esc] = Abort");
  // The callback runs only while another station holds the lock; if it throws, the wait ends
  // before FRANCH.DTA is read again or written.
  FranchiseInfo saved =
      save_franchise_part(session.current_file_name, info, part, [&] { notice.turn(); });
  notice.clear();
  return saved;
}

void take_editor_copies(FrprintRun& run) {
  for (int k = 0; k < 5; ++k) {
    run.store[static_cast<std::size_t>(k)] = run.info.line(k + 1);
    run.corporate[static_cast<std::size_t>(k)] = run.info.line(k + 8);
  }
}

void frprint_start_up(Session& session, FrprintRun& run) {
  ProgramStep step(session, frprint_place::start_up);
  session.current_file_name = franchise_file_path(session);
  run.info = load_franchise_info(session.current_file_name);
  // This and the next two steps derive from run.info, so the load has to come first.
  take_editor_copies(run);
  run.last_month = last_month_totals_of(run.info);
  run.send_to = send_to_line(run.info);
  const std::string& today = session.today_text;
  // Month and year are cut by position: 03-15-1994 gives 03 and 94, and the trip through a number
  // drops a leading zero. A today_text under eight characters would make the second substr throw.
  run.report_month = number_text(static_cast<float>(text_value(today.substr(0, 2))));
  run.report_year = number_text(static_cast<float>(text_value(today.substr(8, 2))));
  run.expenses = ExpenseEntries{};
}

ProgramDefinition frprint_program() {
  // Both callbacks hold this pointer, so the run lives as long as either of them and the menu sees
  // what the start-up loaded.
  auto run = std::make_shared<FrprintRun>();
  ProgramDefinition definition;
  definition.program_name = std::string(frprint_program_name);
  definition.traits = frprint_traits();
  definition.description =
      "FRPRINT: the franchise monthly sales report and the store and corporate office "
      "information";
  definition.start_up = [run](Session& session) { frprint_start_up(session, *run); };
  definition.main_screen = [run](Session& session) { franchise_menu(session, *run); };
  return definition;
}

}  // namespace qvm
