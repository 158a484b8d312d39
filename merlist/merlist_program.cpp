/*
 * Describes the program to the shared run loop as a set of traits and two callbacks. Both
 * callbacks work on one listing, so the restart point sees what start-up put there.
 */
#include "merlist/merlist_program.h"

#include <memory>
#include <string>

#include "merlist/merch_form.h"

namespace qvm {

ProgramTraits merlist_traits() {
  ProgramTraits traits;
  traits.warning_row = 21;
  traits.counts_idle_polls = true;
  traits.frame_flushes_keyboard = true;
  traits.trim_run = 8;
  return traits;
}

ProgramDefinition merlist_program() {
  // Held by both callbacks through the shared pointer, so it outlives this function and lasts as
  // long as either of them.
  auto listing = std::make_shared<MerchListing>();
  ProgramDefinition definition;
  definition.program_name = std::string(merlist_program_name);
  definition.traits = merlist_traits();
  definition.description =
      "MERLIST: the sales merchandise listing of the store. Item numbers above 99,999 (MERCH.FIL "
      "records past 81,999) print in full with the overflow mark \"%\" in front.";
  definition.start_up = [listing](Session& session) { merch_options_start(session, *listing); };
  definition.main_screen = [listing](Session& session) {
    merch_list_restart(session, *listing);
  };
  return definition;
}

}  // namespace qvm
