// The units of the PDF pages: points on the sheet, and the parts of the
// character height that the font's lines are placed by. The canvas draws
// with them and the form's place on the sheet is worked out with them.
#pragma once

#include "printer_emulation/printer_emulator.h"

namespace qvm::pdf_units {

inline constexpr double points_per_inch = 72.0;
// The baseline lies this part of the character height below the top of the
// line.
inline constexpr double baseline_drop = 0.75;
// How far a character of DejaVu Sans Mono reaches above the top of its line,
// as a fraction of the character height: its ascent (1901/2048 of the height)
// past the baseline's drop. Text readers take that as the top of the text.
inline constexpr double text_above_form = 1901.0 / 2048.0 - baseline_drop;

inline constexpr double to_points_x(int units) {
  return units * points_per_inch / horizontal_units_per_inch;
}
inline constexpr double to_points_y(int units) {
  return units * points_per_inch / vertical_units_per_inch;
}

}  // namespace qvm::pdf_units
