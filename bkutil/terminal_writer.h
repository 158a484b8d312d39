// In-place drawing on the terminal through terminfo: only the cells BKUTIL
// wrote are sent, each run of them after one cursor move, so that everything
// else the terminal shows stays as it was.
#pragma once

#include <string>

#include "bkutil/utility_screens.h"

namespace qvm {

// The terminfo strings the drawing needs, read once from the terminal's
// description. A capability the terminal lacks stays empty.
struct TerminalCapabilities {
  int colors = 0;     // below 8 the terminal is drawn as monochrome
  std::string cup;    // cursor position
  std::string setaf;  // foreground, ANSI colour order
  std::string setab;  // background, ANSI colour order
  std::string setf;   // foreground, CGA colour order (older descriptions)
  std::string setb;   // background, CGA colour order
  std::string bold;   // the bright half of the colours on terminals with fewer than 16
  std::string blink;  // the blink bit of the attribute
  std::string rev;    // a light background on a terminal without colours
  std::string sgr0;   // all attributes off
};

// Loads the description of `terminal_name` (the TERM value when empty) for
// output on `fd`. Returns false, with a message in `error`, when there is no
// usable description or it cannot position the cursor.
bool load_terminal_capabilities(const std::string& terminal_name, int fd,
                                TerminalCapabilities& caps, std::string& error);

// The ANSI colour number (as setaf counts) of a CGA colour 0..7.
int ansi_colour(int cga_colour);

// The output that shows the written cells of `canvas` with their attributes,
// CP437 glyphs as UTF-8, and then resets the attributes and leaves the cursor
// at column 1 of `cursor_row`.
std::string terminal_drawing(const UtilityCanvas& canvas, int cursor_row,
                             const TerminalCapabilities& caps);

// Writes all of `output` to `fd`; false on a write error.
bool write_all(int fd, const std::string& output);

}  // namespace qvm
