// BKUTIL's command line: the screen number and the options of this port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/state/shared_state.h"

namespace qvm {

struct BkutilOptions {
  std::string number_text;          // the command tail that holds the screen number
  std::string display;              // --display, empty when not given
  std::string today;                // --today MM-DD-YYYY, empty for the system date
  std::string screen_dump_file;     // --screen-dump FILE
  std::string attribute_dump_file;  // --attr-dump FILE
  bool help = false;
  bool version = false;
};

// Options are the words that begin with "--" (also as --name=value), and -h;
// "--" ends them. Every other word, "-1" and "-2.5" included, belongs to the
// screen number; several such words are joined with a blank into one command
// tail, as the program's caller wrote them on one line. Returns the message of
// a malformed command line in `error`.
std::optional<BkutilOptions> parse_bkutil_command_line(const std::vector<std::string>& args,
                                                       std::string& error);

// The screen number of a command tail: read with the classic text-to-number
// conversion (missing or non-numeric text is 0) and rounded to the nearest
// whole number, an exact half to the even one, as the classic integer
// conversion does. None when it rounds to below 0 or above 255, a number
// too large for the conversion included.
std::optional<int> read_screen_number(std::string_view number_text);

// A display setting: "colour" (or "color"), "colour40", "mono" or "none".
std::optional<DisplayKind> display_from_setting(std::string_view setting);

// What --help prints.
std::string bkutil_help_text();

}  // namespace qvm
