// The emulated text screen: four pages of 80 x 25 cells (character byte and
// attribute byte), the direct video writer and the window blanker, and the
// positioned, coloured output the forms are drawn with (`Screen`), with the
// standard frame, the double-line box and the disk warning.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qvm {

class Console;
struct ColorTable;
struct Session;

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int page_bytes = 4096;
inline constexpr int video_pages = 4;

// Where the text cursor of page 0 is and whether it is shown. The forms never
// show it (the field editor draws its own block); the DOS-function screen does.
struct TextCursor {
  int row = 1;
  int col = 1;
  bool visible = false;
  constexpr bool operator==(const TextCursor&) const = default;
};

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

  // The cursor a front end shows on page 0. Only the row and column the cursor
  // is at are kept; 1-based, row 1..25, column 1..80.
  const TextCursor& cursor() const { return cursor_; }
  void set_cursor(const TextCursor& cursor);

  // Copies the cells of `page` (and the cursor) from `other`: a front end keeps
  // the picture it last showed this way.
  void copy_page(const VideoMemory& other, int page = 0);

  // Counts every change so a front end can tell whether to redraw.
  std::uint64_t generation() const { return generation_; }
  void touch() { ++generation_; }

 private:
  std::array<std::uint8_t, page_bytes * video_pages> bytes_{};
  TextCursor cursor_;
  std::uint64_t generation_ = 0;
};

// Writes `text` from (row, col) of `page`, every character with the low byte of
// `attribute`. Pages outside 0..3 and empty texts write nothing; a text longer
// than the rest of the row continues on the next row.
void print_at(VideoMemory& video, int page, std::string_view text, int row, int col, int attribute);

// Blanks rows top..bottom, columns left..right of page 0 to spaces with
// attribute 7.
void clear_window(VideoMemory& video, int top, int left, int bottom, int right);

// The attribute byte of a colour: (foreground AND 16) * 8 + background * 16 +
// (foreground AND 15); a foreground of 16..31 is colour (foreground - 16),
// blinking.
constexpr int attribute_of(int foreground, int background) {
  return ((foreground & 16) * 8 + background * 16 + (foreground & 15)) & 0xFF;
}

// Positioned, coloured output on page 0, as the forms draw: a text cursor, a
// current colour, and printing that advances the cursor.
//
// print() writes at the cursor in the current colour and leaves the cursor
// after the text. Past column 80 the text goes on at column 1 of the next
// row; the move happens when the next character comes, so a text that ends
// exactly at column 80 of row 25 does not scroll. A character that would go
// below row 25 first scrolls rows 2..25 up one row and blanks row 25 in the
// current colour, as a classic text screen does. The bell (character 7) is
// not written: it sounds the console's bell.
class Screen {
 public:
  Screen(Console& console, const ColorTable& colors);

  VideoMemory& video() { return video_; }
  const VideoMemory& video() const { return video_; }

  // Cursor to (row, col); row 1..25, column 1..80, otherwise BasicError 5
  // (illegal function call) as the classic LOCATE.
  void locate(int row, int col);
  int row() const { return row_; }
  int col() const { return col_ > screen_cols ? screen_cols : col_; }

  // Current colour. Foreground 0..31, background 0..15, otherwise BasicError 5.
  void color(int foreground, int background);
  // Colour pair 1..9 of the colour table.
  void color_pair(int pair);
  int attribute() const { return attribute_; }

  void print(std::string_view text);
  // locate, color_pair and print in one: `text` from (row, col) in colour pair
  // `colour_pair`, which stays the current colour.
  void show_at(int row, int col, int colour_pair, std::string_view text);
  // Cursor to column 1 of the next row (scrolling at the bottom).
  void new_line();
  // Whole screen to blanks in the current colour, cursor to row 1, column 1.
  void cls();

  void set_cursor_visible(bool visible);
  bool cursor_visible() const { return video_.cursor().visible; }

  const ColorTable& colors() const { return *colors_; }
  Console& console() { return *console_; }

 private:
  void put_char(std::uint8_t ch);
  void scroll_up();
  void sync_cursor();

  Console* console_;
  const ColorTable* colors_;
  VideoMemory video_;
  int row_ = 1;
  int col_ = 1;  // 81 after a character in column 80: the wrap comes with the next one
  int attribute_ = 7;
};

// The standard frame of every form, from the session's screen_title,
// title_style, page_number and today's date: cleared screen in the frame
// colour, frame lines on rows 1 and 22, title at column 7, date at column 61,
// the page reference on row 22 where the program shows one; then the keyboard
// is flushed where the program does so, Caps Lock and Num Lock are switched
// on, and the cursor is left at row 3, column 1 in normal text colour.
void draw_screen_frame(Session& session);

// Double-line box of `width` x `height` cells with its top-left corner at
// (row, col), written directly into page 0 in the box colour.
void draw_double_box(Session& session, int row, int col, int width, int height);

// "DO NOT INTERFERE WITH DISK DRIVES" at row 21, column 22 in the warning
// colour (MERLIST, before it starts the menu program). The colour stays the
// warning colour, as the caller leaves the screen right after.
void disk_warning(Session& session);

}  // namespace qvm
