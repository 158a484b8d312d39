/*
 * Maps 1-based rows and columns to byte offsets in one flat array of character and attribute
 * pairs, with each cell or text write raising the change counter that signals a redraw.
 */
#include "common/screen.h"

namespace qvm {

namespace {
constexpr int cell_offset(int row, int col, int page) {
  // Nothing is range-checked here; row 2, column 3, page 1 gives 160 + 4 + 4096 = 4260.
  return (row - 1) * 160 + (col - 1) * 2 + page * page_bytes;
}
}  // namespace

VideoMemory::VideoMemory() {
  for (int i = 0; i < page_bytes * video_pages; i += 2) {
    bytes_[static_cast<std::size_t>(i)] = ' ';
    bytes_[static_cast<std::size_t>(i) + 1] = 7;
  }
}

std::uint8_t VideoMemory::char_at(int row, int col, int page) const {
  return byte(cell_offset(row, col, page));
}

std::uint8_t VideoMemory::attr_at(int row, int col, int page) const {
  return byte(cell_offset(row, col, page) + 1);
}

void VideoMemory::set_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, int page) {
  const int offset = cell_offset(row, col, page);
  byte(offset) = ch;
  byte(offset + 1) = attr;
  touch();
}

void print_at(VideoMemory& video, int page, std::string_view text, int row, int col, int attribute) {
  if (page < 0 || page >= video_pages || text.empty()) return;
  int offset = cell_offset(row, col, page);
  const auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
  // The 25 rows fill 4000 of a page's 4096 bytes, so text running past row 25 crosses 96 spare
  // bytes before reaching the next page.
  for (char c : text) {
    // The video area ends after page 3; a write past it has nowhere to go.
    if (offset < 0 || offset + 1 >= page_bytes * video_pages) break;
    video.byte(offset) = static_cast<std::uint8_t>(c);
    video.byte(offset + 1) = attr;
    offset += 2;
  }
  video.touch();
}

void clear_window(VideoMemory& video, int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      // Without this clipping, column 81 would overwrite column 1 of the next row.
      if (row < 1 || row > screen_rows || col < 1 || col > screen_cols) continue;
      video.set_cell(row, col, ' ', 7);
    }
  }
}

}  // namespace qvm
