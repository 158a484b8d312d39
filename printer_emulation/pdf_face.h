// A face of the printer font as a PDF document uses it: the glyph and code
// of each character of the printer's table, the codes that stand for runs
// of blanks, what the pages used, and the font objects written at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "printer_emulation/pdf_file.h"
#include "printer_emulation/pdf_truetype.h"

namespace qvm::pdf {

// The longest run of blanks one code of the font stands for; longer runs
// are written as several such codes. (Poppler reads a text of the Unicode
// map up to 63 characters long.)
inline constexpr int longest_blank_code = 32;

// Two bytes of a string in the page content, with the backslash a literal
// string needs before a parenthesis, a backslash and a carriage return.
struct Code {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

Code code_of(std::uint16_t value);
inline void append_code(std::string& out, const Code& code) {
  out.append(code.bytes.data(), code.size);
}

// One of the two faces as the document uses it. The font's codes are its
// glyph numbers (Identity-H, CIDToGIDMap Identity), and its Unicode map gives
// each glyph the character printed with it. Runs of blanks are written as
// one code each, a glyph the subset leaves without outline whose width is
// that many characters and whose text that many blanks: text readers take
// the gap between two words for one blank however wide it is, and guess a
// line's indentation from the lines around it, so a page whose blanks were
// only gaps would read back with its columns closed up. Such codes are
// glyphs no character of the printer's table uses.
struct Face {
  // The face's font file, found through fontconfig. Raises
  // std::runtime_error when the family is not installed or cannot be read.
  explicit Face(bool is_bold);

  bool bold;
  TrueTypeFont font;
  double width = 0;  // advance of every glyph, in thousandths of the font size
  std::array<std::uint16_t, 256> glyph_of{};
  std::array<Code, 256> code{};
  // A character whose glyph the Unicode map gives another character (two
  // characters of one glyph) carries its own text in the page content.
  std::array<bool, 256> own_text{};
  std::array<std::string, 256> own_text_hex{};
  std::array<bool, 256> used{};
  std::array<std::uint16_t, longest_blank_code + 1> blank_glyph{};
  std::array<Code, longest_blank_code + 1> blank_code{};
  std::array<bool, longest_blank_code + 1> blank_used{};
  std::vector<std::pair<std::uint16_t, std::u32string>> texts;  // glyph, text
  int object = 0;  // the font's object, numbered when first used

  // The glyph and code of each character, and the glyphs no character uses
  // that stand for runs of blanks.
  void set_up(const std::array<std::u32string, 256>& characters);
  // The font's objects (the Type 0 font the pages name as `object`, its
  // CIDFont with the widths, the descriptor, the embedded subset of the
  // glyphs used and the Unicode map).
  void write(FileWriter& file) const;
};

}  // namespace qvm::pdf
