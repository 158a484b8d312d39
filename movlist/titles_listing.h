// The titles' listing, MOVLIST's second mode (option_texts[65] "TITLES"): a
// form of four options (a range of title numbers, only titles without
// copies, remove titles without copies) and the print run that lists the
// titles of TITLES.FIL in title-number order with their copies, removing
// the titles that have none when asked to.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "movlist/movie_files.h"

namespace qvm {

struct Session;
class PrinterPort;
class KeysFile;
class LineBuffer;
class DataFile;

inline constexpr int titles_option_count = 4;

// The report's names and its page.
inline constexpr std::string_view titles_report_name = "TITLES' LISTING";
inline constexpr int titles_line_width = 200;
inline constexpr int titles_rule_width = 131;
// The line counter after a page's headings, and the count at which a page
// is full: 42 listing lines a page.
inline constexpr int titles_first_line = 8;
inline constexpr int titles_page_limit = 50;

// The column heading block printed after every page heading: an empty line,
// then these three lines.
inline constexpr std::array<std::string_view, 3> titles_column_headings{
    "TITLE                                    DATE        NUMBER ",
    " NUMB  TITLE                             ADDED       COPIES  COPY 1  COPY 2  COPY 3  "
    "COPY 4  COPY 5  COPY 6  COPY 7  COPY 8  COPY 9",
    "-----  --------------------------------  ----------  ------  ------  ------  ------  "
    "------  ------  ------  ------  ------  ------",
};

// The four options of the form, in their order on it.
enum class TitlesOption : std::size_t {
  start_title = 1,        // start at title number
  end_title,              // end at title number
  only_without_copies,    // print only titles with 0 movies (Y/N)
  remove_without_copies,  // remove any titles with 0 movies (Y/N)
};

// What the titles' listing keeps for one run of MOVLIST: the four options as
// typed (1..4, entry 0 unused) and title_count, read once. Restarts keep it,
// so the form comes back with the user's values after every run.
struct TitlesListing {
  std::array<std::string, titles_option_count + 1> titles_options;
  double title_count = 0;
  bool started = false;  // titles_list_start has run

  std::string& option(TitlesOption o) { return titles_options[static_cast<std::size_t>(o)]; }
  const std::string& option(TitlesOption o) const {
    return titles_options[static_cast<std::size_t>(o)];
  }
};

// What the print run takes from the options: their texts read once.
struct TitlesChoices {
  long first_title = 1;
  long last_title = 0;
  bool only_without_copies = true;
  bool remove_without_copies = false;
};
TitlesChoices titles_choices(const TitlesListing& listing);

// The options the form starts with: "1", title_count as text, "Y", "N".
std::array<std::string, titles_option_count + 1> default_titles_options(double title_count);

// The listing line of title `n` without its line end: the number, the title
// cut to 32, the date added, the number of copies and each copy's movie
// number (its slot + 1000), at most 131 characters.
std::string titles_listing_line(long n, const TitleRecord& title);
// The same line appended to `line`, as the print run makes it.
void write_titles_listing_line(LineBuffer& line, long n, const TitleRecord& title);

// The listing's data file of the job, its header row written (none without
// the export setting), and the row of one listed title: its number, title,
// date added (ISO 8601), copies, the movie numbers of up to nine copies and
// whether this run removed it ("Y" or "N").
DataFile* open_titles_data_file(PrinterPort& printer);
void add_titles_data_row(DataFile& data, long n, const TitleRecord& title, bool removed);

// Whether title record `title` is listed: not deleted, and without copies
// when option 3 is "Y".
bool titles_line_wanted(const TitleRecord& title, bool only_without_copies);

// The print run over the options of `listing` on `printer`, removing titles
// without copies when option 4 is "Y": the check-printer screen (Esc there
// throws RestartProgram before anything is printed or removed), the set-up
// codes, the pages with their headings, the closing lines, as one job.
//
// A title is rewritten in its removed form only once its listing line has
// been handed to the printer's sink, and only when the record, read again
// just before, still has no copy; so a printer failure, an Esc (which ejects
// the page and throws RestartProgram) or a killed program never leaves a
// removed title whose line was not delivered. Its line is also in the
// removal log (title_removal_log.h) before the record changes, and the job
// that holds it is kept, as incomplete when the run does not end; a printer
// error raised here names both in its notes.
void titles_print_run(Session& session, PrinterPort& printer, const TitlesListing& listing,
                      MovieFiles& files);

// The start of the titles' listing: TITLES.FIL opened, title_count read from
// KEYS.FIL record 2, the four defaults set, and the form shown.
[[noreturn]] void titles_list_start(Session& session, TitlesListing& listing, MovieFiles& files,
                                    const KeysFile& keys);

// The form: drawn in full, then its field loop from field 1. Esc prints
// (titles_print_run on the printer the settings name) and draws the form
// again; F10 leaves to the reports menu. Leaves only by an exception.
[[noreturn]] void titles_option_form(Session& session, TitlesListing& listing, MovieFiles& files);

// MOVLIST's first screen and restart point while option_texts[65] is
// "TITLES": titles_list_start the first time, the form with its options kept
// after that.
[[noreturn]] void titles_listing_screen(Session& session, TitlesListing& listing, MovieFiles& files,
                                        const KeysFile& keys);

}  // namespace qvm
