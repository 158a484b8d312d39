// The printed movie listing: one detail line per SORT.HLD entry made of the
// columns chosen on page 2 of the form, category headings when the listing
// is grouped, one to three columns across the page (two and three staged a
// page at a time in REPHOLD.FIL), page headings, and the totals summary.
#pragma once

#include <array>
#include <string>

#include "movlist/movie_columns.h"
#include "movlist/movie_options.h"

namespace qvm {

struct Session;
class PrinterPort;
class MovieFiles;
class SelectedCopyValues;

// How the pages of a run are laid out, from the headings, condensed print,
// lines per inch and columns across.
struct MoviePageLayout {
  int columns = 1;          // C, 1..3
  bool headings = true;     // option 14 "Y"
  bool wide = false;        // option 15 "Y": the wide page heading
  int page_width = 79;      // W: 131 when wide
  int page_limit = 54;      // the line count at which a page is full
  int rows_per_column = 0;  // R for C = 2 and 3
  int column_pitch = 0;     // P for C = 2 and 3
};
MoviePageLayout movie_page_layout(const MovieListChoices& choices);

// The print run over SORT.HLD entries 1..entry_count (at least 1; SORT.HLD
// open, as select_movies and sort_hold_file leave it): the check-printer
// screen ("Movie Listing"; Esc there throws RestartProgram before anything
// is printed), the printer set-up, the listing, its closing lines and the
// totals summary, as one printer job. Esc while printing ejects the page
// and throws RestartProgram. The totals are cleared at the start and hold
// the figures of the listing at the end.
// With `values` (what the selection pass kept of the copies, outside network
// mode) the copies are taken from there and MOVIES.FIL is not read again;
// otherwise each window of entries has its records read ahead in
// record-number order, records close to each other in one read.
void movie_print_run(Session& session, PrinterPort& printer, const MovieListOptions& options,
                     const MovieListChoices& choices, MovieListTotals& totals, MovieFiles& files,
                     long entry_count, const SelectedCopyValues* values = nullptr);

enum class MovieListingOutcome {
  printed,          // the listing and its totals summary were printed
  no_movies_found,  // the pass selected nothing; the message has been shown
};

// What the form's save_and_print runs once it has made sure a print field
// is chosen:
//  1. Unless options.sort_file_valid: the selection pass (select_movies).
//     When it selects nothing: bell, cleared screen, "NO MOVIES FOUND FOR
//     SPECIFIED CRITERIA!" on row 1 in the warning colours, a pause of
//     delay_count turns, and the result no_movies_found (nothing printed).
//     Otherwise SORT.HLD is sorted (sort_hold_file) unless the main sort is
//     "6" (item number order); options.sort_entry_count takes the entry count
//     and options.sort_file_valid becomes true.
//     With sort_file_valid already true, SORT.HLD of the last run is printed
//     again with its sort_entry_count entries (it is opened when not open).
//  2. The print run (movie_print_run).
// Esc during the pass, the sort, the check-printer screen or the printing
// throws RestartProgram (sort_file_valid then stays false when the pass or
// the sort was abandoned); failures are BasicError. On every way back the
// form shows page 1 with a full draw; showing page 1 also clears the
// totals (totals.clear()).
MovieListingOutcome run_movie_listing(Session& session, PrinterPort& printer,
                                      MovieListOptions& options, MovieListTotals& totals,
                                      MovieFiles& files);
// The same on the printer the settings name (platform.printer_output), as
// one job per run.
MovieListingOutcome run_movie_listing(Session& session, MovieListOptions& options,
                                      MovieListTotals& totals, MovieFiles& files);

}  // namespace qvm
