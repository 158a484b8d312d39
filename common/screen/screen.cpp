/*
 * Holds the text screen as character and attribute bytes and draws on it along two paths. Screen
 * keeps its own row, column and colour, fills page 0 cell by cell, and hands its position to the
 * video memory's cursor when a call is finished. print_at and clear_window write cells directly
 * and leave that position and colour alone. Changes made here raise a generation count, which
 * tells a front end that a redraw is due. The form helpers at the end build the standard frame, a
 * box and a warning from both paths.
 */
#include "common/screen/screen.h"

#include <cstring>
#include <string>

#include "common/screen/console.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"

namespace qvm {

namespace {
// Rows and columns count from 1, pages from 0: row 22, column 56 of page 0 gives 21 * 160 + 55 * 2
// = 3470. The 25 rows fill 4000 of a page's 4096 bytes. Nothing is range-checked here; byte()
// throws for an offset outside the whole video area.
constexpr int cell_offset(int row, int col, int page) {
  return (row - 1) * 160 + (col - 1) * 2 + page * page_bytes;
}
constexpr std::uint8_t bell_char = 7;
// The classic "subscript out of range": a title style outside the four frame lines.
constexpr int subscript_out_of_range = 9;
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

void VideoMemory::set_cursor(const TextCursor& cursor) {
  // An unchanged cursor leaves the generation alone, so repeated calls cause no needless redraw.
  if (cursor == cursor_) return;
  cursor_ = cursor;
  touch();
}

void VideoMemory::copy_page(const VideoMemory& other, int page) {
  const auto start = static_cast<std::size_t>(page) * page_bytes;
  std::memcpy(bytes_.data() + start, other.bytes_.data() + start, page_bytes);
  cursor_ = other.cursor_;
  // This object's own count goes up and the other's is not taken over, so the two counts cannot be
  // compared with each other.
  touch();
}

void print_at(VideoMemory& video, int page, std::string_view text, int row, int col,
              int attribute) {
  if (page < 0 || page >= video_pages || text.empty()) return;
  int offset = cell_offset(row, col, page);
  const auto attr = static_cast<std::uint8_t>(attribute & 0xFF);
  for (char c : text) {
    // The video area ends after page 3; a write past it has nowhere to go.
    if (offset < 0 || offset + 1 >= page_bytes * video_pages) break;
    video.byte(offset) = static_cast<std::uint8_t>(c);
    video.byte(offset + 1) = attr;
    offset += 2;
  }
  // One count covers the whole text, since byte() itself does not record a change.
  video.touch();
}

void clear_window(VideoMemory& video, int top, int left, int bottom, int right) {
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      // Cells off the screen are skipped, so a window may hang over an edge.
      if (row < 1 || row > screen_rows || col < 1 || col > screen_cols) continue;
      video.set_cell(row, col, ' ', 7);
    }
  }
}

// ---------------------------------------------------------------------------

Screen::Screen(Console& console, const ColorTable& colors) : console_(&console), colors_(&colors) {}

void Screen::sync_cursor() {
  // Starts from the stored cursor to keep its visible flag; col() turns a waiting column 81 into
  // 80.
  TextCursor cursor = video_.cursor();
  cursor.row = row_;
  cursor.col = col();
  video_.set_cursor(cursor);
}

void Screen::locate(int row, int col) {
  // Checked before anything is stored, so a refused position leaves the old one in force. An
  // accepted one also cancels a wrap still waiting at column 81.
  if (row < 1 || row > screen_rows || col < 1 || col > screen_cols)
    throw BasicError(error_code::illegal_function_call);
  row_ = row;
  col_ = col;
  sync_cursor();
}

void Screen::color(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    throw BasicError(error_code::illegal_function_call);
  // Blinking and a background of 8 or more share the top bit: color(20, 1) gives 128 + 16 + 4 =
  // 148, and color(4, 9) gives 144 + 4 = 148 too.
  attribute_ = attribute_of(foreground, background);
}

void Screen::color_pair(int pair) { color(colors_->foreground(pair), colors_->background(pair)); }

void Screen::scroll_up() {
  // Goes from the top down so that each row is read before it is overwritten; the opposite order
  // would spread row 25 over the screen.
  for (int row = 1; row < screen_rows; ++row) {
    for (int col = 1; col <= screen_cols; ++col) {
      video_.set_cell(row, col, video_.char_at(row + 1, col), video_.attr_at(row + 1, col));
    }
  }
  for (int col = 1; col <= screen_cols; ++col)
    video_.set_cell(screen_rows, col, ' ', static_cast<std::uint8_t>(attribute_));
}

// Moves only row_ and col_; print() passes them to the video cursor once, after the whole text.
void Screen::put_char(std::uint8_t ch) {
  if (col_ > screen_cols) {
    col_ = 1;
    if (row_ == screen_rows) {
      scroll_up();
    } else {
      ++row_;
    }
  }
  video_.set_cell(row_, col_, ch, static_cast<std::uint8_t>(attribute_));
  ++col_;
}

void Screen::show_at(int row, int col, int colour_pair, std::string_view text) {
  locate(row, col);
  color_pair(colour_pair);
  print(text);
}

void Screen::print(std::string_view text) {
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch == bell_char) {
      console_->sound(SoundEvent::bell);
    } else {
      put_char(ch);
    }
  }
  sync_cursor();
}

void Screen::new_line() {
  // Also clears a waiting wrap, so after a text that ends in column 80 this moves down one row,
  // not two.
  col_ = 1;
  if (row_ == screen_rows) {
    scroll_up();
  } else {
    ++row_;
  }
  sync_cursor();
}

void Screen::cls() {
  for (int row = 1; row <= screen_rows; ++row) {
    for (int col = 1; col <= screen_cols; ++col)
      video_.set_cell(row, col, ' ', static_cast<std::uint8_t>(attribute_));
  }
  row_ = 1;
  col_ = 1;
  sync_cursor();
}

void Screen::set_cursor_visible(bool visible) {
  TextCursor cursor = video_.cursor();
  cursor.visible = visible;
  video_.set_cursor(cursor);
}

// ---------------------------------------------------------------------------

void draw_screen_frame(Session& session) {
  Screen& screen = session.screen;
  const SharedState& state = session.state;
  // Checked before drawing, so a bad style leaves the old screen untouched. The style is itself
  // the index, so entry 0 is not used here.
  if (session.title_style < 1 || session.title_style > 4) throw BasicError(subscript_out_of_range);
  const std::string& line = state.frame_lines[static_cast<std::size_t>(session.title_style)];

  screen.color_pair(pair::frame);
  screen.cls();
  screen.locate(1, 1);
  screen.print(line);
  // With its blanks the title ends at column 10 plus its length; past 50 characters it runs into
  // column 61, where the date is printed later and wins.
  screen.color_pair(pair::message);
  screen.locate(1, 7);
  screen.print("  " + session.screen_title + "  ");
  screen.locate(1, 61);
  screen.print("  " + session.today_text + "  ");
  screen.color_pair(pair::frame);
  screen.locate(22, 1);
  screen.print(line);

  // An entry of 0, or a page number outside the table, leaves the bottom line without a reference.
  const int page = session.page_number;
  if (session.traits.frame_shows_page_ref && page >= 0 &&
      page < static_cast<int>(state.page_refs.size()) &&
      state.page_refs[static_cast<std::size_t>(page)] != 0) {
    // The number in print form: a blank (or "-") for the sign, a trailing
    // blank, then one more blank.
    const auto ref = static_cast<float>(state.page_refs[static_cast<std::size_t>(page)]);
    screen.locate(22, 56);
    screen.print("  Page Ref:" + str_text(ref) + "  ");
  }

  if (session.traits.frame_flushes_keyboard) session.keyboard.flush_keyboard();
  session.keyboard.set_keyboard_locks();
  screen.color_pair(pair::normal);
  screen.locate(3, 1);
}

// Draws through print_at, so the screen's cursor and current colour stay as they were. The edges
// are written whole and the corners then replace their ends.
void draw_double_box(Session& session, int row, int col, int width, int height) {
  VideoMemory& video = session.screen.video();
  const int attr = session.state.color_table.attribute(pair::box);
  const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
  const std::string edge(w, '\xCD');  // ═
  print_at(video, 0, edge, row, col, attr);
  print_at(video, 0, "\xC9", row, col, attr);                                        // ╔
  print_at(video, 0, "\xBB", row, col + width - 1, attr);                            // ╗
  const std::string inner = "\xBA" + std::string(w >= 2 ? w - 2 : 0, ' ') + "\xBA";  // ║ ║
  // For row 3 and height 5 the sides are rows 4 to 6 and the bottom edge is row 7.
  for (int r = row + 1; r <= row + height - 2; ++r) print_at(video, 0, inner, r, col, attr);
  const int bottom = row + height - 1;
  print_at(video, 0, edge, bottom, col, attr);
  print_at(video, 0, "\xC8", bottom, col, attr);              // ╚
  print_at(video, 0, "\xBC", bottom, col + width - 1, attr);  // ╝
}

void disk_warning(Session& session) {
  session.screen.color_pair(pair::warning);
  session.screen.locate(21, 22);
  session.screen.print("DO NOT INTERFERE WITH DISK DRIVES");
}

}  // namespace qvm
