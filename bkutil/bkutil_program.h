// BKUTIL as a whole: read the command line, choose the colours, draw the
// screen on the terminal or into the dump files, and end.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/state/shared_state.h"

namespace qvm {

namespace bkutil_exit {
inline constexpr int drawn = 0;
inline constexpr int screen_number_out_of_range = 1;
inline constexpr int bad_command_line = 2;
inline constexpr int output_failed = 3;
}  // namespace bkutil_exit

// The display whose colours BKUTIL uses: the --display option, else the
// QVM_DISPLAY setting from the environment (`setting`, null when unset), else
// colour when the terminal has 8 colours or more and monochrome otherwise.
// None when the option or the setting is not a display name.
std::optional<DisplayKind> choose_display(const std::string& option, const char* setting,
                                          int terminal_colors);

// Runs BKUTIL with the words of its command line (without the program name).
// Help, version and messages go to `out` and `err`; the screen goes to the
// terminal on standard output, or to the dump files when one is asked for.
// Returns the exit status.
int run_bkutil(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qvm
