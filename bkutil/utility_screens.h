// The numbered information, warning and terminal screens of BKUTIL: their
// content tables, the frame with its date cell, BKUTIL's own colour table, and
// the one routine that draws a screen into video memory.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/screen.h"
#include "common/state/shared_state.h"

namespace qvm {

// Which of BKUTIL's two attributes a piece of the screen uses.
enum class UtilityRole {
  text,   // titles, text lines, the date, the large banner characters (entry 21)
  frame,  // the double-line frame and its date cell (entry 27)
};

// One text (CP437) at its row and column.
struct UtilityLine {
  int row;
  int col;
  std::string text;
  UtilityRole role;
};

// A screen as drawn: the last row of its frame and every text in drawing
// order (frame first, then the date, title and lines).
struct UtilityScreen {
  int shown_number;  // the screen actually shown (1 for 0 and 23..255)
  int frame_bottom_row;
  std::vector<UtilityLine> lines;
};

// BKUTIL's colour table in the layout of the shared one: entries 1..18 from
// its own two source tables (colour for "GRAPHICS/COLOR", the other for
// monochrome and for no display), 21..29 the attribute bytes, 30 the value 48.
ColorTable utility_colors(DisplayKind display);
inline int text_attribute(const ColorTable& colors) { return colors.entries[21]; }
inline int frame_attribute(const ColorTable& colors) { return colors.entries[27]; }

// The display kind text BKUTIL derives from the equipment bits: colour80 is
// "GRAPHICS/COLOR", colour40 and mono "MONOCHROME", none empty.
std::string_view display_kind_text(DisplayKind display);

// The screen shown for a screen number 0..255: 0 and 23..255 show screen 1.
int shown_screen_number(int screen_number);

// The frame bottom row and texts of the screen shown for `screen_number`
// (0..255), with `today` (MM-DD-YYYY) in the date cell. Screens 7 and 16 have
// no content of their own: they show the frame and the date only.
UtilityScreen utility_screen(int screen_number, std::string_view today);

// Video memory with a record of which cells of page 0 were written, so that a
// terminal can be given those cells only and keep everything else it shows.
struct UtilityCanvas {
  VideoMemory video;
  std::array<bool, screen_rows * screen_cols> written{};

  bool was_written(int row, int col) const {
    return written[static_cast<std::size_t>((row - 1) * screen_cols + (col - 1))];
  }
};

// Writes `text` (CP437) through print_at on page 0 and marks its cells.
void canvas_print(UtilityCanvas& canvas, std::string_view text, int row, int col, int attribute);

// Draws every line of `screen` with the attribute of its role.
void draw_utility_screen(UtilityCanvas& canvas, const UtilityScreen& screen,
                         const ColorTable& colors);

}  // namespace qvm
