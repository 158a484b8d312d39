// The movie listing as the form starts it: the hold files locked for the
// run, the copies selected and sorted into SORT.HLD (or the last run's hold
// file printed again), then the print run.
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "common/forms/lock_wait.h"
#include "common/printing/printing.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/checked_whole.h"
#include "movlist/movie_files.h"
#include "movlist/movie_report.h"
#include "movlist/movie_selection.h"
#include "movlist/selected_copies.h"

namespace qvm {

namespace {

constexpr std::string_view hold_files_in_use =
    "ANOTHER STATION IS USING THE SORT FILE - WAITING...   [Esc] = Abort";

// Locks SORT.HLD and REPHOLD.FIL for this run. While another run holds them
// row 23 says so and Esc abandons the wait (back to page 1 of the form).
HoldFileLocks lock_hold_files(Session& session) {
  HoldFileLocks locks;
  const std::string paths[] = {session.state.sort_path + std::string(sort_hold_file_name),
                               column_hold_path(session.state)};
  ExclusiveFileLock* order[] = {&locks.sort_hold, &locks.column_hold};
  LockWaitNotice notice(session, hold_files_in_use);
  for (int k = 0; k < 2; ++k) lock_waiting(order[k], &paths[k], 1, [&] { notice.turn(); });
  notice.clear();
  return locks;
}

}  // namespace

MovieListingOutcome run_movie_listing(Session& session, PrinterPort& printer,
                                      MovieListOptions& options, MovieListTotals& totals,
                                      MovieFiles& files) {
  const MovieListChoices choices = movie_list_choices(options);
  // From the selection to the end of the print no other run writes the
  // hold files; a hold file another run wrote since ours is selected again.
  const HoldFileLocks locks = lock_hold_files(session);
  if (options.sort_file_valid && !files.sort_hold_is_ours(session.state)) {
    options.sort_file_valid = false;
  }
  // Outside network mode the selection pass keeps what the print needs of
  // each copy, and the print run does not read MOVIES.FIL again.
  std::optional<SelectedCopyValues> values;
  const long copies_in_range =
      std::min(choices.last_movie, options.highest_movie_number) - choices.first_movie + 1;
  if (!options.sort_file_valid) {
    values = kept_values_for_run(movie_field_needs(options, choices), session.state.network_mode(),
                                 copies_in_range);
    const long found = select_movies(session, options, choices, files, values ? &*values : nullptr);
    if (found == 0) {
      Screen& screen = session.screen;
      beep(session);
      screen.cls();
      screen.locate(1, 1);
      screen.color_pair(pair::warning);
      screen.print("NO MOVIES FOUND FOR SPECIFIED CRITERIA!");
      screen.color_pair(pair::message);
      session.keyboard.present_if_changed();
      session.console.pause_turns(checked_whole(session.state.delay_count, 0, LONG_MAX));
      return MovieListingOutcome::no_movies_found;
    }
    if (!choices.item_number_order) sort_hold_file(session, files, found);
    options.sort_entry_count = found;
    options.sort_file_valid = true;
    files.remember_sort_hold(session.state);
  } else {
    // The hold file of the last run, printed again; the files stay open
    // between runs, so this only opens what a restart may have closed.
    if (!files.movie_file().is_open())
      files.open_movie_file(session.state, session.current_file_name);
    if (!files.title_file().is_open())
      files.open_title_file(session.state, session.current_file_name);
    if (!files.sort_hold_file().is_open()) {
      files.open_sort_hold_file(session.state, session.current_file_name);
    }
  }
  movie_print_run(session, printer, options, choices, totals, files, options.sort_entry_count,
                  values ? &*values : nullptr);
  return MovieListingOutcome::printed;
}

MovieListingOutcome run_movie_listing(Session& session, MovieListOptions& options,
                                      MovieListTotals& totals, MovieFiles& files) {
  PrinterPort printer(session);
  return run_movie_listing(session, printer, options, totals, files);
}

}  // namespace qvm
