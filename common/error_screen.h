// The one error screen of every program and the numbering of failing places
// (the "ON LINE NUMBER" the screen shows).
#pragma once

#include <exception>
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
std::string error_cause_text(int code, std::string_view current_file_name);

// Shows the failure and waits for the user's key; never returns. The file
// name the error carries (if any) becomes the session's current_file_name;
// the place is the error's own or else the session's failing_place.
//   "D"/"d"      StartProgram with program_path + "LOOK.EXE"
//   "X"/"x"      screen cleared, ExitToSystem
//   Enter, Esc   RestartProgram
//   other keys   beep, wait again
[[noreturn]] void error_screen(Session& session, const BasicError& error);

}  // namespace qvm
