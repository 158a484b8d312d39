// The numbering of failing places (the "ON LINE NUMBER" the error screen
// shows) and the step marker every layer above the session uses.
#pragma once

#include <exception>

#include "common/screen/session.h"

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

}  // namespace qvm
