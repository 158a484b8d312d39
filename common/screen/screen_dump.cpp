/*
 * Reads one page of video memory cell by cell and turns it into strings, either the characters or
 * the attributes, without changing the screen.
 */
#include "common/screen/screen_dump.h"

#include "common/values/cp437.h"

namespace qvm {

std::string screen_row(const VideoMemory& video, int row, int page) {
  std::string out;
  out.reserve(screen_cols);
  for (int col = 1; col <= screen_cols; ++col) out += static_cast<char>(video.char_at(row, col, page));
  return out;
}

std::string screen_text_dump(const VideoMemory& video, int page) {
  std::string out;
  for (int row = 1; row <= screen_rows; ++row) {
    // The line feed is added after the conversion, so it stays a plain line end.
    out += cp437_to_utf8_glyphs(screen_row(video, row, page));
    out += '\n';
  }
  return out;
}

std::string screen_attribute_dump(const VideoMemory& video, int page) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(screen_rows * (screen_cols * 2 + 1));
  for (int row = 1; row <= screen_rows; ++row) {
    for (int col = 1; col <= screen_cols; ++col) {
      const auto attr = video.attr_at(row, col, page);
      // The high digit comes first: attribute 148 is written as 94.
      out += hex[attr >> 4];
      out += hex[attr & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace qvm
