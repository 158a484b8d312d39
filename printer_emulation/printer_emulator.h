// A dot-matrix printer in software: it reads a print job's bytes (text, CR,
// LF, FF, TAB, BS and the printer's control codes) and lays the characters
// out on pages the way the printer would put them on continuous paper. What
// it lays out goes to a PageCanvas (the PDF canvas, or a test's recorder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvm {

// Paper the pages are drawn on. The form itself is always the printer's
// 11-inch continuous form, 8 inches of print line wide, drawn on the sheet
// inside its margins (see EmulationSettings).
enum class PaperSize { letter, a4 };

// The margins of the sheet, in inches: the least blank paper between the
// printed text and the top and bottom edges, and the left and right edges.
// Office printers print nothing within about a quarter inch of an edge.
inline constexpr double default_margin_inches = 0.25;
inline constexpr double least_margin_inches = 0.0;
inline constexpr double most_margin_inches = 2.0;

// The two printer profiles of the store's set-up. They differ in one code the
// emulation must read differently: profile B sends Esc "X" n (one parameter)
// for its special print, which the emulation prints bold.
enum class EmulatedProfile { a, b };

// What happens to a line longer than the 8-inch print line: the printer's
// automatic line end carries the rest to the next line (nothing is lost), or
// the characters past the edge are dropped until the next line.
enum class LongLines { wrap, cut };

struct EmulationSettings {
  PaperSize paper = PaperSize::letter;
  // The whole form goes on one sheet within these margins, evenly made
  // smaller where it does not fit (never larger), centred in what is left.
  double margin_top = default_margin_inches;   // top and bottom
  double margin_left = default_margin_inches;  // left and right
  EmulatedProfile profile = EmulatedProfile::a;
  LongLines long_lines = LongLines::wrap;
  // The printer's character table: the character printed for each byte, as
  // UTF-8 (code page 437 for the store's printers). Required.
  std::string (*character)(std::uint8_t) = nullptr;
};

// Positions on the form. Horizontal positions are in 1/1440 inch from the left
// end of the print line and vertical ones in 1/2160 inch from the top of the
// form, so that every pitch (10, 17.14, 5 and 8.57 characters per inch) and
// every line spacing (1/6, 1/8, 7/72, n/72 and n/216 inch) is a whole number.
inline constexpr int horizontal_units_per_inch = 1440;
inline constexpr int vertical_units_per_inch = 2160;
inline constexpr int print_line_width = 8 * horizontal_units_per_inch;
inline constexpr int form_length = 11 * vertical_units_per_inch;
// Character widths: normal pitch (10 per inch) and condensed (about 17 per inch).
inline constexpr int normal_cell = horizontal_units_per_inch / 10;
inline constexpr int condensed_cell = 84;

// Character height: the full 1/6 inch at 6 lines per inch; at closer line
// spacing the characters are drawn as tall as the spacing (but not below
// 1/12 inch), so that lines never overlap and their text reads apart.
inline constexpr int full_height = vertical_units_per_inch / 6;
inline constexpr int least_height = vertical_units_per_inch / 12;

struct TextStyle {
  int cell = normal_cell;  // width of one character, doubled for double width
  int height = full_height;
  bool bold = false;  // emphasized, double strike or profile B's special print
  bool underline = false;

  bool operator==(const TextStyle&) const = default;
};

// Characters printed side by side in one style on one line. `bytes` are the
// printer's character codes (looked up in the character table by the canvas).
struct TextRun {
  int x = 0;     // left edge of the first character
  int line = 0;  // top of the line, from the top of the form
  TextStyle style;
  std::string bytes;
  // Blanks printed on the line since its last mark, or since the line began
  // when this is its first run: the characters between this run and the
  // one before it (a run ends at its last mark, and a change of print style
  // ends it), in whatever pitch they were printed.
  int blanks_before = 0;
};

class PageCanvas {
 public:
  virtual ~PageCanvas() = default;
  // A run on the page being printed.
  virtual void draw(const TextRun& run) = 0;
  // The page leaves the printer (form feed, paper run out, end of the job).
  virtual void end_page() = 0;
};

class PrinterEmulator {
 public:
  PrinterEmulator(const EmulationSettings& settings, PageCanvas& canvas);

  // The next bytes of the job; an escape sequence may be split across calls.
  void feed(std::string_view bytes);
  // The end of the job: an unfinished escape sequence is dropped and the last
  // page leaves the printer when anything is on it. A job that printed
  // nothing still gives one blank page.
  void finish();

  // Pages that have left the printer.
  long pages() const { return pages_; }

 private:
  void control(unsigned char byte);
  void escape_byte(unsigned char byte);
  void run_escape();
  void print_char(unsigned char byte);
  void line_feed(int distance);
  void eject();
  void flush_run();
  void reset();
  TextStyle style() const;
  int cell() const;

  EmulationSettings settings_;
  PageCanvas& canvas_;

  // The print head and the paper.
  int x_ = 0;
  int line_ = 0;
  int line_spacing_ = vertical_units_per_inch / 6;
  bool page_marked_ = false;
  long pages_ = 0;

  // Print modes.
  bool condensed_ = false;
  bool double_line_ = false;   // SO: double width for the rest of the line
  bool double_width_ = false;  // Esc W 1
  bool emphasized_ = false;
  bool double_strike_ = false;
  bool special_ = false;
  bool underline_ = false;

  // An escape sequence being read: the bytes so far (Esc not included) and,
  // once known, how many more to skip or print without keeping them.
  std::string escape_;
  bool in_escape_ = false;
  long skip_ = 0;
  bool print_skipped_ = false;  // Esc ( ^: the data bytes print as characters

  // The style of the next character, worked out again after any control
  // code or escape sequence.
  TextStyle style_;
  bool style_changed_ = true;

  TextRun run_;
  std::size_t run_visible_ = 0;  // run length up to its last mark
  int blanks_since_mark_ = 0;    // blanks printed on the line since its last mark
};

}  // namespace qvm
