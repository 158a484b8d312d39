// The movie listing form of MOVLIST: page 1 (how the listing is sorted and
// grouped, which copies it includes, how the printer is set up), page 2 (the
// columns to print and the width of the title column), the five code
// selection lists, and the two ways out: save and print, or back to the
// reports menu. Also MOVLIST's start-up and restart point (movlist_program.h
// hands them to the run loop every program shares).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "common/files/keys_file.h"
#include "common/screen/session.h"
#include "movlist/movie_files.h"
#include "movlist/movie_options.h"

namespace qvm {

// What options 1 and 2 sort by, indexed 1..6 (option 2 only 1..5).
inline constexpr std::array<std::string_view, 7> sort_category_names{
    "",           "MOVIE CATEGORY",  "RATING",
    "MEDIA TYPE", "RENT PRICE CODE", "NONE (Just Alphabetize)",
    "ITEM NUMBER"};

inline constexpr int default_title_width = 35;
inline constexpr int min_title_width = 12;
inline constexpr int max_title_width = 35;

// The three screens of the form the user can be on.
enum class FormScreen { page_one, page_two, selection_list };

// Where the form goes next: a page, or selection list `list` (1..5).
struct FormPlace {
  FormScreen screen = FormScreen::page_one;
  int list = 0;
  constexpr bool operator==(const FormPlace&) const = default;
};

// Everything MOVLIST keeps for one run of the program: the form's values,
// the open files and the screen state. It outlives restarts, so that after
// an error, Ctrl-C or an abandoned print run the form comes back with the
// values the user left.
struct MovieListing {
  MovieListOptions options;
  MovieListTotals totals;
  MovieFiles files;
  KeysFile keys;
  MovieRecordCounts counts;

  // Screen state of the form.
  int page = 1;              // the page last shown, kept while a list is shown
  bool frame_drawn = false;  // the banner and key lines of this form are on the screen
  bool started = false;      // movie_list_start has set the defaults

  // The titles' listing, shown instead of this form while option_texts[65]
  // is "TITLES" (movlist_program gives it).
  std::function<void(Session&, MovieListing&)> titles_listing;
};

// The start-up of MOVLIST after the common steps: KEYS.FIL opened under the
// network rule (load_keys_file).
void movlist_start_up(Session& session, MovieListing& listing);

// The first screen of a run: the titles' listing when option_texts[65] is
// "TITLES"; otherwise MOVIES.FIL and TITLES.FIL are opened, movie_count read,
// every option, flag, width and selection flag set to its start value, and
// page 1 shown with a full draw. Leaves only by an exception (a program
// start, a restart, the end of a key script).
void movie_list_start(Session& session, MovieListing& listing);

// The restart point: the titles' listing while option_texts[65] is
// "TITLES", else page 1 with a full draw and every value kept. Runs
// movie_list_start when the run has not started the form yet.
void movie_list_restart(Session& session, MovieListing& listing);

// The start values of the form (options, flags, widths, selection flags,
// title width) for the highest movie number of `listing.counts` and today's
// day number of the session.
// The options, column flags and widths, and selection lists the form starts
// with, for a store whose highest movie number is `highest_movie_number`.
MovieListOptions default_movie_list_options(double today_number, long highest_movie_number);
void set_movie_list_defaults(const Session& session, MovieListing& listing);

// Runs the form from `first` until it is left by an exception.
[[noreturn]] void run_movie_form(Session& session, MovieListing& listing,
                                 FormPlace first = {FormScreen::page_one, 0});

// Sum of the widths of the fields whose flag is "Y" (field 1 counts the
// title width).
int total_column_width(const MovieListOptions& options);

// The widest total that fits: by columns across (option 18) and condensed
// print (option 15): 75/127, 33/60, 21/37.
int column_width_limit(const MovieListOptions& options);

// F10: option_texts[65] emptied, the "PROCEEDING TO REPORTS MENU" banner,
// option_texts[8] = "MOVLIST", then the start of program_path + "MENU.EXE"
// (thrown as StartProgram for the run loop).
[[noreturn]] void leave_to_reports_menu(Session& session);

}  // namespace qvm
