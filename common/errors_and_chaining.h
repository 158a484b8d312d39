// The one error screen of every program, the numbering of failing places, starting the next program
// with the settings block, and the DOS-function screen (a shell command or an interactive shell).
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/basic_error.h"
#include "common/session.h"

namespace qvm {

// ---------------------------------------------------------------------------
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
//              inside it, for example in MOVLIST 100 start-up, 200 the option
//              form, 300 selection and sort, 400 the movie listing, 500 the
//              titles' listing. Each program lists its numbers beside its
//              steps.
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

// ---------------------------------------------------------------------------
// Error screen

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

// ---------------------------------------------------------------------------
// Starting the next program

// The executable a program name stands for: "MENU.EXE" is `menu` (lower case,
// no extension), in the directory the name carries.
std::string executable_name_for(std::string_view program_name);

// Finds the executable of `target` (a name with the prefix its caller put in
// front, such as program_path + "MENU.EXE"): in the named directory; for a
// bare name in the current directory and then in the directory of the
// running program. Nothing when there is none.
std::optional<std::filesystem::path> find_program(std::string_view target);

// How start_program treats a headless run.
enum class HeadlessStart {
  record,  // write "start: TARGET" on standard error and return
  chain,   // start the program as a terminal run would
};

// Ends this program and starts `target`, handing over the settings block
// unchanged: the block is written to handover-<pid>.json in the private run
// directory, whose path the started program finds in QVM_STATE; the terminal
// is given back; the executable replaces this process. A target that cannot
// be found raises error 53 naming it, before anything is given up, so the
// starting program reports it on its own screen.
//
// Returns only in a headless run with HeadlessStart::record, after writing
// the start on standard error (no look-up is made then: a scheduled run has
// no menu program to go back to). Programs do not call this themselves: they
// throw StartProgram, and the run loop calls it and ends the run.
//
// `arguments` go to the started program's command line (a chained headless
// run hands on its key script and output options this way).
void start_program(Session& session, std::string_view target,
                   HeadlessStart headless = HeadlessStart::record,
                   const std::vector<std::string>& arguments = {});

// The hand-over file of the process `pid` in the private run directory.
std::filesystem::path handover_file_for(long pid);

// ---------------------------------------------------------------------------
// DOS-function screen

// What the user's command runs in: the shell given one argument, or the
// interactive shell for an empty command. A stand-in replaces it in tests.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs `command` with /bin/sh -c, or the user's interactive $SHELL
  // (/bin/sh when unset) when `command` is empty; waits for it to end.
  virtual void run(const std::string& command);
  // On a terminal, after a typed command: shows `prompt` (CP437) and a
  // blinking block below the command's output, while that output is still on
  // the screen, and waits for Enter or Esc, ringing the bell at other keys.
  virtual void wait_for_return(std::string_view prompt);
};

CommandRunner& system_command_runner();

// The DOS-function screen: the current directory, a command field; the
// command runs with the terminal given back, then the screen comes back for
// the next command. Returns only for Esc on the command field, with the
// escape action 3 that the caller maps onto its own destination.
int perform_dos_function(Session& session, CommandRunner& runner = system_command_runner());

}  // namespace qvm
