/*
 * Describes WKSUMM to the shared run loop: its name, its library traits, and two callbacks that
 * lead into the start-up and the main flow.
 */
#include "wksumm/wksumm_program.h"

#include <memory>
#include <string>

#include "wksumm/weekly_summary.h"

namespace qvm {

ProgramTraits wksumm_traits() {
  ProgramTraits traits;
  traits.cash_drawer_key = true;
  traits.frame_flushes_keyboard = true;
  traits.frame_shows_page_ref = true;
  return traits;
}

ProgramDefinition wksumm_program() {
  // Both callbacks hold this pointer, so the date set at start-up is the one the main screen edits
  // and finds again after a restart.
  auto summary = std::make_shared<WeeklySummary>();
  ProgramDefinition definition;
  definition.program_name = std::string(wksumm_program_name);
  definition.traits = wksumm_traits();
  definition.description = "WKSUMM: the weekly sales and cash summary of a franchised store";
  definition.start_up = [summary](Session& session) {
    weekly_summary_start_up(session, *summary);
  };
  definition.main_screen = [summary](Session& session) {
    run_weekly_summary(session, *summary);
  };
  return definition;
}

}  // namespace qvm
