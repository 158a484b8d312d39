// What the programs tell about each report they print: where the printer
// output goes (the check-printer screen), the print log, the line a run
// without a terminal writes for each delivered report, and the message the
// form then shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/printing/printing.h"

namespace qvm {

struct Session;

// Where the printer setting sends the reports, in words for the
// check-printer screen: "PDF file in /home/store/PRINTS", "file
// /srv/store/listing.prn", "command lp -o raw", "device /dev/usb/lp0". A
// relative path is named from the current folder.
std::string output_description(std::string_view setting);

// The check-printer screen's row that names the output, and its text:
// "Output: " and output_description (its end, after "...", when longer
// than the row).
inline constexpr int output_row = 5;
std::string output_row_text(std::string_view setting);

// The print log: $XDG_STATE_HOME/qvm/prints.log, else
// ~/.local/state/qvm/prints.log.
std::filesystem::path print_log_path();

// The print log's line of a job, after its date and time: program, report,
// pages, bytes, destination and outcome, separated by tabs, e.g.
//   MOVLIST<TAB>Movie Listing<TAB>3 pages<TAB>10422
//   bytes<TAB>PRINTS/movie-listing-...pdf<TAB>delivered
std::string print_log_line(std::string_view program_name, const PrintedJob& job);

// "Printed 3 pages to PRINTS/movie-listing-20261225-101500.pdf" ("1 page").
std::string printed_message(const PrintedJob& job);

// Records a job that ended: the print log always; for a delivered report,
// the run's count, the message for the form's help row, and in a run
// without a terminal a line on standard output ("MOVLIST: Movie Listing: 3
// pages to ...").
void record_printed_job(Session& session, const PrintedJob& job);

}  // namespace qvm
