// The one error screen of every program and the numbering of failing places
// (the "ON LINE NUMBER" the screen shows).
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/basic_error.h"
#include "common/session.h"

namespace qvm {

// Failing places
//
// The error screen shows, as "ON LINE NUMBER", the number of the program step
// that failed. Each step that can fail is wrapped in a ProgramStep with its
// number; the innermost step running when a failure leaves it is the one
// shown. Numbers:
//
//   0          no step recorded
//   1..99      the common library's own steps (the constants below)
//   100..999   the program's own steps: the hundreds name the program's topic
//              in the order of its main flow, the tens and units the step
//              inside it. Each program lists its numbers beside its steps
//              (docs/architecture.md lists them all).
namespace place {
inline constexpr int start_up = 10;       // the run loop's start-up of a program
inline constexpr int dos_function = 50;   // running the DOS-function command
inline constexpr int program_start = 60;  // hand-over and start of the next program
}  // namespace place

// Marks the step `place` for as long as it lives. Leaving normally restores
// the step that was marked before; leaving by an exception keeps this step's
// number, so the error screen shows the step that failed.
class ProgramStep {
 public:
  ProgramStep(Session& session, int place)
      : session_(session),
        previous_(session.failing_place),
        exceptions_(std::uncaught_exceptions()) {
    session.failing_place = place;
  }
  ProgramStep(const ProgramStep&) = delete;
  ProgramStep& operator=(const ProgramStep&) = delete;
  ~ProgramStep() {
    if (std::uncaught_exceptions() == exceptions_) session_.failing_place = previous_;
  }

 private:
  Session& session_;
  int previous_;
  int exceptions_;
};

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
//   MOVLIST: error 61 DISK FULL at 240 writing PRINTS/MOVLIST-20261225-101500.prn:
//   No space left on device
std::string error_report_line(const BasicError& error, std::string_view program_name, int place);

// The error log: $XDG_STATE_HOME/qvm/errors.log, else
// ~/.local/state/qvm/errors.log (empty when neither can be named).
std::filesystem::path error_log_path();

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
