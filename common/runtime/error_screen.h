// The one error screen of every program: its cause texts, the error line and
// the error log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/screen/program_step.h"
#include "common/screen/session.h"
#include "common/values/basic_error.h"

namespace qvm {

// The cause text the error screen shows for `code` (" OUT OF PAPER ",
// " FILE NOT FOUND - " + file name + " ", ...); empty for codes without one.
// The file errors name the file, and the record when one is given
// (" BAD RECORD NUMBER - MOVIES.FIL RECORD 12 "); 75, 76 and 57 show the
// thrower's `explanation` instead when it wrote one.
std::string error_cause_text(int code, std::string_view current_file_name,
                             std::optional<long> record = std::nullopt,
                             std::string_view explanation = {});

// The one line that tells what failed, for the error log and the standard
// error of a headless run: program (without ".EXE"), code and its name,
// failing place, what was being done to which file, the record, the device,
// and the system's reason, for example
//   MOVLIST: error 61 DISK FULL at 240 writing PRINTS/movie-listing-20261225-101500.prn:
//   No space left on device
std::string error_report_line(const BasicError& error, std::string_view program_name, int place);

// The error log: $XDG_STATE_HOME/qvm/errors.log, else
// ~/.local/state/qvm/errors.log (empty when neither can be named).
std::filesystem::path error_log_path();

// The row of the error screen that names the error log, and its text:
// "Error log: " and the log's path (its last 69 characters, after "...",
// when longer); empty when there is no log.
inline constexpr int error_log_screen_row = 20;
std::string error_log_row(const std::filesystem::path& log);

// Appends `line` to the error log with the date and time in front; a log
// that cannot be written is passed over.
void append_error_log(std::string_view line);

// Shows the failure, appends it to the error log and waits for the user's
// key; never returns. The file
// name the error carries (if any) becomes the session's current_file_name;
// the place is the error's own or else the session's failing_place.
//   "D"/"d"      StartProgram with program_path + "LOOK.EXE"
//   "X"/"x"      screen cleared, ExitToSystem
//   Enter, Esc   RestartProgram
//   other keys   beep, wait again
[[noreturn]] void error_screen(Session& session, const BasicError& error);

}  // namespace qvm
