// The emulated text screen: four pages of 80 x 25 cells (character byte and
// attribute byte), the direct video writer and the window blanker.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qvm {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int page_bytes = 4096;
inline constexpr int video_pages = 4;

class VideoMemory {
 public:
  VideoMemory();

  // Byte at `offset` of the whole 16 KiB video area (offset = (row-1)*160 +
  // (col-1)*2 + page*4096; the attribute byte follows the character byte).
  std::uint8_t& byte(int offset) { return bytes_.at(static_cast<std::size_t>(offset)); }
  std::uint8_t byte(int offset) const { return bytes_.at(static_cast<std::size_t>(offset)); }

  std::uint8_t char_at(int row, int col, int page = 0) const;
  std::uint8_t attr_at(int row, int col, int page = 0) const;
  void set_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, int page = 0);

  // Counts every change so a front end can tell whether to redraw.
  std::uint64_t generation() const { return generation_; }
  void touch() { ++generation_; }

 private:
  std::array<std::uint8_t, page_bytes * video_pages> bytes_{};
  std::uint64_t generation_ = 0;
};

// Writes `text` from (row, col) of `page`, every character with the low byte of
// `attribute`. Pages outside 0..3 and empty texts write nothing; a text longer
// than the rest of the row continues on the next row.
void print_at(VideoMemory& video, int page, std::string_view text, int row, int col, int attribute);

// Blanks rows top..bottom, columns left..right of page 0 to spaces with
// attribute 7.
void clear_window(VideoMemory& video, int top, int left, int bottom, int right);

}  // namespace qvm
