// The DOS-function screen: a shell command, or an interactive shell, run with
// the terminal given back, and the screen again afterwards.
#pragma once

#include <string>
#include <string_view>

#include "common/screen/session.h"

namespace qvm {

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
