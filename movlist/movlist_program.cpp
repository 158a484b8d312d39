/*
 * Builds the definition that the shared run loop starts this program from, binding its callbacks
 * to screen state created afresh for each definition.
 */
#include "movlist/movlist_program.h"

#include <memory>
#include <string>

#include "movlist/movie_form.h"
#include "movlist/titles_listing.h"

namespace qvm {

ProgramTraits movlist_traits() {
  ProgramTraits traits;
  traits.editor_arrows_and_macros = false;
  traits.convert_comma_and_quote = true;
  traits.warning_row = 21;
  traits.counts_idle_polls = true;
  traits.frame_flushes_keyboard = true;
  traits.trim_run = 8;
  return traits;
}

ProgramDefinition movlist_program() {
  auto listing = std::make_shared<MovieListing>();
  ProgramDefinition definition;
  definition.program_name = std::string(movlist_program_name);
  definition.traits = movlist_traits();
  definition.description = "MOVLIST: the movie listing and the titles' listing of the store";
  // This lambda and the next share ownership of one listing, so what start-up sets in it is there
  // at a restart.
  definition.start_up = [listing](Session& session) { movlist_start_up(session, *listing); };
  definition.main_screen = [listing](Session& session) { movie_list_restart(session, *listing); };
  auto titles = std::make_shared<TitlesListing>();
  // Captures only titles: holding listing here would make it own itself and never be freed.
  listing->titles_listing = [titles](Session& session, MovieListing& movies) {
    titles_listing_screen(session, *titles, movies.files, movies.keys);
  };
  return definition;
}

}  // namespace qvm
