// The run loop every report program shares: its command line, the settings
// block (hand-over or settings file), the console (terminal or key script),
// the start-up order, the error trap around the whole run and the restart
// point, and how the run ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/screen/screen.h"
#include "common/screen/session.h"

namespace CLI {
class App;
}

namespace qvm {

// What distinguishes one program for the run loop. Each program builds its
// own in its folder's *_program.cpp (see docs/architecture.md); nothing of
// the common library names a program.
struct ProgramDefinition {
  // The executable name shown on the error screen and in --help ("X.EXE").
  std::string program_name;
  // How this program's copy of the library behaves (editor, frame, trim run).
  ProgramTraits traits;
  // One line for --help.
  std::string description;
  // The program's own start-up, run once under the error trap after the
  // common steps (program name, today's date and day number): KEYS.FIL for
  // MOVLIST and MERLIST, FRANCH.DTA and the keyboard locks for WKSUMM.
  // May be empty.
  std::function<void(Session&)> start_up;
  // The restart point: the program's main screen and everything reached from
  // it. Run again after every restart; when it returns, the program ends.
  std::function<void(Session&)> main_screen;
  // Options of the program's own, added to the common ones. May be empty.
  std::function<void(CLI::App&)> add_options;
};

// Exit statuses of a program run.
namespace exit_status {
inline constexpr int normal = 0;            // ended, left with X, or the key script ran out
inline constexpr int bad_options = 2;       // the command line, a key script or --today is wrong,
                                            // or the terminal cannot draw the screens
inline constexpr int program_started = 3;   // headless run ended by a program start (on stderr)
inline constexpr int start_up_failure = 4;  // no settings block or no console could be had
inline constexpr int dump_failure = 5;      // the run ended but a dump could not be written
inline constexpr int ended_on_error = 6;    // error screen left with X, or a headless run
                                            // ended on it (the error on stderr)
inline constexpr int no_report = 7;         // --require-report: a headless run delivered none
}  // namespace exit_status

// Runs the program with the command line `argc`/`argv`; returns the exit
// status. Options:
//   --config FILE        settings file (TOML) for a start without a hand-over
//   --state FILE         hand-over file (else the environment's QVM_STATE)
//   --keys SCRIPT        run headless, typing SCRIPT
//   --keys-file FILE     run headless, typing the script in FILE
//   --screen-dump FILE   write the final screen as 25 lines of UTF-8 text
//   --attr-dump FILE     write the final screen's attributes (hex)
//   --printer OUTPUT     printer output (dir:PATH, file:PATH, command:CMD,
//                        device:PATH, pdf:PATH, pdf-command:CMD) instead of
//                        the block's
//   --export dir:PATH    the delivered reports' data files in PATH
//   --today MM-DD-YYYY   a fixed system date
//   --chain              a headless run really starts the next program
//   --require-report     a headless run that delivers no report fails
int run_program(const ProgramDefinition& definition, int argc, char** argv);

// What an in-process run left behind, for tests and benchmarks.
struct ProgramRun {
  int exit_status = 0;
  std::string screen;    // the final screen as screen_text_dump gives it
  VideoMemory video;     // the final screen itself
  std::string started;   // the program a headless run would have started
  std::string messages;  // what the run wrote on standard error
  std::string output;    // what it wrote on standard output (--help, --version)
};

// Runs the program in this process with `args` (the options, without the
// program's own name). A run without --keys or --keys-file would take the
// terminal, so tests always give one.
ProgramRun run_program_in_process(const ProgramDefinition& definition,
                                  const std::vector<std::string>& args);

}  // namespace qvm
