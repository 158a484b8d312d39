#include "common/screen/terminal_console.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "common/screen/screen.h"
#include "common/values/cp437.h"

namespace qvm {

namespace {

constexpr int page0_cells = screen_rows * screen_cols;

// ---------------------------------------------------------------------------
// Giving the terminal back on every way out.

// Set while curses owns the terminal (made and not suspended).
volatile std::sig_atomic_t curses_active = 0;

// The terminal's code that ends every attribute (sgr0), written before the
// terminal is given back: the console's own output sets attributes the
// terminal library does not know of.
const char* reset_attributes_code = nullptr;

void write_all(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a terminal that is gone takes nothing more
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

void give_back_terminal() {
  if (curses_active) {
    curses_active = 0;
    if (reset_attributes_code != nullptr)
      write_all(reset_attributes_code, std::strlen(reset_attributes_code));
    endwin();
  }
}

constexpr std::array<int, 8> fatal_signals = {SIGTERM, SIGHUP,  SIGQUIT, SIGINT,
                                              SIGSEGV, SIGABRT, SIGBUS,  SIGFPE};

extern "C" void give_back_terminal_on_signal(int signal_number) {
  // endwin is not async-signal-safe; at this point the process is ending
  // anyway, and a terminal left in raw mode is the worse outcome.
  give_back_terminal();
  // The handler was installed with SA_RESETHAND: the default action now
  // applies, and the raised signal is delivered as soon as the handler returns.
  std::raise(signal_number);
}

void give_back_terminal_at_exit() { give_back_terminal(); }

std::terminate_handler previous_terminate = nullptr;

void give_back_terminal_on_terminate() {
  give_back_terminal();
  if (previous_terminate) previous_terminate();
  std::abort();
}

// A string capability of the terminal; none when it lacks it.
const char* terminal_string(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// A terminal code without its padding marks ("$<5>", "$<2*/>"): the codes
// go to the terminal as one write, and a terminal that still needs delays
// keeps to XON/XOFF or is left to the library.
std::string without_padding(const char* code) {
  std::string out;
  if (code == nullptr) return out;
  const std::string_view text(code);
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text.compare(pos, 2, "$<") == 0) {
      const std::size_t close = text.find('>', pos + 2);
      if (close != std::string_view::npos &&
          text.substr(pos + 2, close - pos - 2).find_first_not_of("0123456789.*/") ==
              std::string_view::npos) {
        pos = close + 1;
        continue;
      }
    }
    out += text[pos++];
  }
  return out;
}

bool codeset_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The character classification the terminal library draws and reads with.
// Only LC_CTYPE is taken from the environment: the programs format numbers
// themselves and must not pick up a decimal comma. A session without any
// locale (plain "C", as under cron or a bare ssh) gets a UTF-8 one, since
// every terminal the store is likely to use speaks UTF-8.
bool choose_character_locale() {
  std::setlocale(LC_CTYPE, "");
  if (codeset_is_utf8()) return true;
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const bool unset =
      current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0;
  if (!unset) return false;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && codeset_is_utf8()) return true;
  }
  std::setlocale(LC_CTYPE, "C");
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours.

int curses_colour(int cga_colour) {
  // CGA: black, blue, green, cyan, red, magenta, brown, light grey.
  static constexpr std::array<int, 8> base = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};
  return base[static_cast<std::size_t>(cga_colour & 7)] + ((cga_colour & 8) ? 8 : 0);
}

CellLook cell_look(std::uint8_t attribute, ColourSupport support) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  look.hidden = foreground == background;
  switch (support) {
    case ColourSupport::sixteen:
      look.coloured = true;
      look.foreground = curses_colour(foreground);
      look.background = curses_colour(background);
      break;
    case ColourSupport::eight:
      look.coloured = true;
      look.foreground = curses_colour(foreground & 7);
      look.background = curses_colour(background);
      look.bold = (foreground & 8) != 0;
      break;
    case ColourSupport::monochrome:
      // As a monochrome adapter shows colour programs: any background is the
      // light one, bright foregrounds are intense.
      look.reverse = background != 0;
      look.bold = (foreground & 8) != 0;
      break;
  }
  return look;
}

// ---------------------------------------------------------------------------
// Layout.

ScreenPlacement place_screen(int rows, int cols) {
  ScreenPlacement placement;
  placement.fits = rows >= screen_rows && cols >= screen_cols;
  if (placement.fits) {
    placement.top = (rows - screen_rows) / 2;
    placement.left = (cols - screen_cols) / 2;
  }
  return placement;
}

std::vector<std::string> too_small_message(int rows, int cols) {
  const std::string text = "This program needs a terminal of at least 80 x 25; this one is " +
                           std::to_string(cols) + " x " + std::to_string(rows) + ".";
  const std::size_t width = static_cast<std::size_t>(cols > 0 ? cols : 1);
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    while (word.size() > width) {  // a word longer than the terminal is cut
      if (!line.empty()) lines.push_back(std::exchange(line, {}));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(std::exchange(line, word));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// The console.

struct TerminalConsole::Impl {
  TerminalOptions options;
  SCREEN* screen = nullptr;
  ColourSupport support = ColourSupport::monochrome;
  bool utf8 = true;
  bool suspended = false;

  // Page 0 and the text cursor as last presented, and what the terminal
  // shows of page 0 (row after row, character and attribute of each cell).
  VideoMemory latest;
  std::array<std::uint8_t, page0_cells * 2> drawn{};
  bool drawn_valid = false;
  bool message_shown = false;

  // Colour pair of each (foreground, background), 0 = not allocated yet.
  std::array<short, 256> pairs{};
  int next_pair = 1;

  // The cells' own output. Where the terminal allows it (cursor addressing
  // and an attribute reset, and no scroll when its last cell is written),
  // the changed cells are written as the terminal's own codes, worked out
  // once per attribute, instead of through the terminal library's screen
  // update, which compares its whole screen and works out each cursor move
  // and colour change again: a keystroke costs a few cells' bytes. The
  // library still reads the keys, and draws the too-small message.
  struct DirectCodes {
    const char* cup = nullptr;
    std::string sgr0;
    std::string clear;
    std::string bold;
    std::string blink;
    std::string reverse;
    const char* setaf = nullptr;
    const char* setab = nullptr;
  };
  bool direct = false;
  DirectCodes codes;
  std::array<std::string, 256> attribute_codes;  // empty: not worked out yet
  int terminal_attribute = -1;                   // the output's attribute, -1 unknown
  // The cursor moves to the cells of the screen, for the placement they
  // were worked out for.
  std::array<std::string, page0_cells> moves;
  ScreenPlacement moves_for;
  std::string output;

  KeyDecoder decoder;
  std::array<struct sigaction, fatal_signals.size()> previous_actions{};
  std::array<bool, fatal_signals.size()> handled{};

  // The pair of a look, allocated on first use; -1 when the terminal has no
  // more pairs.
  int pair_for(const CellLook& look) {
    if (!look.coloured) return 0;
    // Pair 0 is set to light grey on black, the screen's normal colour.
    if (look.foreground == COLOR_WHITE && look.background == COLOR_BLACK) return 0;
    const auto index = static_cast<std::size_t>(look.foreground * 16 + look.background);
    if (pairs[index] != 0) return pairs[index];
    if (next_pair >= COLOR_PAIRS || next_pair > 0x7fff) return -1;
    const auto pair = static_cast<short>(next_pair++);
    init_pair(pair, static_cast<short>(look.foreground), static_cast<short>(look.background));
    pairs[index] = pair;
    return pair;
  }

  void draw_cell(int index, const ScreenPlacement& placement) {
    const std::uint8_t ch = latest.byte(index * 2);
    const std::uint8_t attribute = latest.byte(index * 2 + 1);
    CellLook look = cell_look(attribute, support);
    int pair = pair_for(look);
    if (pair < 0) {
      look = cell_look(attribute, ColourSupport::monochrome);
      pair = 0;
    }
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    char32_t glyph = look.hidden ? U' ' : cp437_glyph(ch);
    if (!utf8 && glyph >= 128) glyph = U'?';
    const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, static_cast<short>(pair), nullptr);
    // The bottom-right cell of the terminal reports an error (the cursor
    // cannot move past it) although it is drawn.
    mvwadd_wch(stdscr, placement.top + index / screen_cols, placement.left + index % screen_cols,
               &cell);
  }

  void choose_direct_output() {
    codes.cup = terminal_string("cup");
    codes.sgr0 = without_padding(terminal_string("sgr0"));
    codes.clear = without_padding(terminal_string("clear"));
    codes.bold = without_padding(terminal_string("bold"));
    codes.blink = without_padding(terminal_string("blink"));
    codes.reverse = without_padding(terminal_string("rev"));
    codes.setaf = terminal_string("setaf");
    codes.setab = terminal_string("setab");
    // A terminal that scrolls when its last cell is written is left to the
    // library, which knows how to fill that cell.
    const bool scrolls_at_last_cell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    const bool colours_reachable =
        support == ColourSupport::monochrome || (codes.setaf != nullptr && codes.setab != nullptr);
    // A terminal that needs its delays (no XON/XOFF, a padding character
    // set) is left to the library too.
    const bool needs_delays = tigetflag("xon") <= 0 && terminal_string("pad") != nullptr;
    direct = codes.cup != nullptr && !codes.sgr0.empty() && !codes.clear.empty() &&
             !scrolls_at_last_cell && colours_reachable && !needs_delays;
    if (direct) reset_attributes_code = codes.sgr0.c_str();
  }

  // The codes that put the output into the look of `attribute`: every
  // attribute ended, then its modes and its colours, light grey on black
  // included (the screen's colours, whatever the terminal's own are).
  const std::string& attribute_code(std::uint8_t attribute) {
    std::string& code = attribute_codes[attribute];
    if (!code.empty()) return code;
    const CellLook look = cell_look(attribute, support);
    code = codes.sgr0;
    if (look.bold) code += codes.bold;
    if (look.blink) code += codes.blink;
    if (look.reverse) code += codes.reverse;
    if (look.coloured) {
      code += without_padding(tiparm(codes.setaf, look.foreground));
      code += without_padding(tiparm(codes.setab, look.background));
    }
    return code;
  }

  // The cursor to row `row`, column `col` of the screen (0-based).
  void move_to(const ScreenPlacement& placement, int row, int col) {
    if (placement.top != moves_for.top || placement.left != moves_for.left) {
      for (std::string& move : moves) move.clear();
      moves_for = placement;
    }
    std::string& move = moves[static_cast<std::size_t>(row * screen_cols + col)];
    if (move.empty())
      move = without_padding(tiparm(codes.cup, placement.top + row, placement.left + col));
    output += move;
  }

  // The changed cells (every cell when nothing is drawn yet) as one write.
  void draw_direct(const ScreenPlacement& placement, const TextCursor& cursor) {
    output.clear();
    if (!drawn_valid) {
      output += codes.sgr0;
      output += codes.clear;
      terminal_attribute = -1;
    }
    const std::uint8_t* cells = &latest.byte(0);
    constexpr std::size_t row_bytes = screen_cols * 2;
    for (int row = 0; row < screen_rows; ++row) {
      const std::size_t start = static_cast<std::size_t>(row) * row_bytes;
      if (drawn_valid && std::memcmp(cells + start, drawn.data() + start, row_bytes) == 0) continue;
      int next_col = -1;  // the column the output's cursor stands at after a cell
      for (int col = 0; col < screen_cols; ++col) {
        const std::size_t at = start + static_cast<std::size_t>(col) * 2;
        if (drawn_valid && cells[at] == drawn[at] && cells[at + 1] == drawn[at + 1]) continue;
        if (col != next_col) move_to(placement, row, col);
        const std::uint8_t attribute = cells[at + 1];
        if (attribute != terminal_attribute) {
          output += attribute_code(attribute);
          terminal_attribute = attribute;
        }
        const CellLook look = cell_look(attribute, support);
        char32_t glyph = look.hidden ? U' ' : cp437_glyph(cells[at]);
        if (!utf8 && glyph >= 128) glyph = U'?';
        append_utf8(output, glyph);
        next_col = col + 1;
      }
      std::memcpy(drawn.data() + start, cells + start, row_bytes);
    }
    drawn_valid = true;
    if (cursor.visible) {
      const int row = std::clamp(cursor.row, 1, screen_rows);
      const int col = std::clamp(cursor.col, 1, screen_cols);
      move_to(placement, row - 1, col - 1);
    }
    write_all(output.data(), output.size());
  }

  void draw_message() {
    if (direct) {
      // The library draws over what the console wrote: from a clean screen.
      write_all(codes.sgr0.data(), codes.sgr0.size());
      terminal_attribute = -1;
      clearok(curscr, TRUE);
    }
    curs_set(0);
    erase();
    const auto lines = too_small_message(LINES, COLS);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < LINES; ++i)
      mvaddnstr(static_cast<int>(i), 0, lines[i].c_str(), COLS);
  }

  // Brings the terminal up to `latest`, touching only the changed cells.
  void draw() {
    const ScreenPlacement placement = place_screen(LINES, COLS);
    if (!placement.fits) {
      if (!message_shown) {
        draw_message();
        message_shown = true;
        drawn_valid = false;
        refresh();
      }
      return;
    }
    if (message_shown) {
      if (!direct) erase();
      message_shown = false;
      drawn_valid = false;
    }
    // A hidden cursor goes before the cells are drawn, a shown one comes
    // after, so that it never shows in passing. (The library sends nothing
    // when the visibility does not change.)
    const TextCursor& cursor = latest.cursor();
    if (!cursor.visible) curs_set(0);
    if (direct) {
      draw_direct(placement, cursor);
      if (cursor.visible) curs_set(1);
      return;
    }
    // Page 0 starts the video memory, one row after the other.
    const std::uint8_t* cells = &latest.byte(0);
    constexpr std::size_t row_bytes = screen_cols * 2;
    for (int row = 0; row < screen_rows; ++row) {
      const std::size_t start = static_cast<std::size_t>(row) * row_bytes;
      if (drawn_valid && std::memcmp(cells + start, drawn.data() + start, row_bytes) == 0) continue;
      for (int col = 0; col < screen_cols; ++col) {
        const std::size_t at = start + static_cast<std::size_t>(col) * 2;
        if (!drawn_valid || cells[at] != drawn[at] || cells[at + 1] != drawn[at + 1])
          draw_cell(row * screen_cols + col, placement);
      }
      std::memcpy(drawn.data() + start, cells + start, row_bytes);
    }
    drawn_valid = true;
    // The terminal's cursor is left where the last cell was drawn unless it
    // is shown; then the refresh ends with it at the cursor's cell.
    leaveok(stdscr, cursor.visible ? FALSE : TRUE);
    if (cursor.visible) {
      const int row = std::clamp(cursor.row, 1, screen_rows);
      const int col = std::clamp(cursor.col, 1, screen_cols);
      wmove(stdscr, placement.top + row - 1, placement.left + col - 1);
    }
    refresh();
    if (cursor.visible) curs_set(1);
  }

  // After a resize or a return from elsewhere: everything again. With the
  // console's own output the library first brings the terminal into its
  // program mode (alternate screen, keypad) on a blank screen, and is left
  // with nothing to draw until the next of these.
  void redraw_all() {
    erase();
    message_shown = false;
    drawn_valid = false;
    if (direct) {
      clearok(curscr, TRUE);
      refresh();
      terminal_attribute = -1;
    }
    draw();
  }

  void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = give_back_terminal_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
      struct sigaction current {};
      sigaction(fatal_signals[i], nullptr, &current);
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      handled[i] = sigaction(fatal_signals[i], &action, &previous_actions[i]) == 0;
    }
  }

  void remove_signal_handlers() {
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
      if (handled[i]) sigaction(fatal_signals[i], &previous_actions[i], nullptr);
      handled[i] = false;
    }
  }
};

namespace {
bool console_exists = false;
}

TerminalConsole::TerminalConsole(TerminalOptions options) : impl_(std::make_unique<Impl>()) {
  if (console_exists) throw std::runtime_error("the terminal is already in use by this program");
  impl_->options = options;
  impl_->utf8 = choose_character_locale();

  // newterm rather than initscr: initscr ends the process when the terminal
  // is unusable, newterm lets us report it.
  impl_->screen = newterm(nullptr, stdout, stdin);
  if (impl_->screen == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal (TERM=") +
                             (term ? term : "not set") + ")");
  }
  set_term(impl_->screen);
  // The screens are drawn by placing the cursor; a terminal that cannot
  // (TERM=dumb, an unknown or printing terminal) would show garbage.
  const char* cursor_address = tigetstr("cup");
  if (cursor_address == nullptr || cursor_address == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(impl_->screen);
    const char* term = std::getenv("TERM");
    throw TerminalUnusable(std::string("the terminal (TERM=") + (term ? term : "not set") +
                           ") cannot place the cursor, so the screens cannot be drawn; run in a "
                           "terminal such as xterm or the Linux console, or give --keys to run "
                           "without one");
  }
  console_exists = true;
  curses_active = 1;

  raw();  // Ctrl-C, Ctrl-D, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys
  noecho();
  nonl();  // Enter arrives as 13
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, TRUE);
  curs_set(0);  // until a screen shows the text cursor; the forms draw a block
  set_escdelay(options.escape_delay_ms);
  if (has_colors()) {
    start_color();
    impl_->support = COLORS >= 16 ? ColourSupport::sixteen : ColourSupport::eight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }
  impl_->choose_direct_output();

  impl_->install_signal_handlers();
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(give_back_terminal_at_exit) == 0;
  previous_terminate = std::set_terminate(give_back_terminal_on_terminate);

  impl_->redraw_all();
}

TerminalConsole::~TerminalConsole() {
  std::set_terminate(previous_terminate);
  previous_terminate = nullptr;
  impl_->remove_signal_handlers();
  // A terminal with an alternate screen gets its own screen back when curses
  // ends; on one without, the program's screen is cleared, so that nothing
  // of it is left under the shell's prompt.
  if (curses_active && !impl_->suspended) {
    const char* alternate = tigetstr("smcup");
    if (alternate == nullptr || alternate == reinterpret_cast<const char*>(-1)) {
      clear();
      refresh();
    }
  }
  give_back_terminal();
  delscreen(impl_->screen);
  console_exists = false;
}

void TerminalConsole::present(const VideoMemory& video) {
  impl_->latest.copy_page(video, 0);
  if (!impl_->suspended) impl_->draw();
}

std::optional<Key> TerminalConsole::read_key(long wait_us) {
  using clock = std::chrono::steady_clock;
  if (impl_->suspended) resume();
  const auto deadline = clock::now() + std::chrono::microseconds(wait_us > 0 ? wait_us : 0);
  for (;;) {
    if (auto key = impl_->decoder.next()) {
      // While the terminal is too small the program's screen cannot be seen,
      // so a key typed then is not acted on: it would choose blind.
      if (!place_screen(LINES, COLS).fits) continue;
      return key;
    }

    int wait_ms = 0;
    if (impl_->decoder.waiting()) {
      wait_ms = impl_->options.escape_delay_ms;
    } else if (wait_us < 0) {
      wait_ms = -1;
    } else if (wait_us > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
      wait_ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    wtimeout(stdscr, wait_ms);
    wint_t input = 0;
    const int result = wget_wch(stdscr, &input);

    if (result == ERR) {
      if (impl_->decoder.waiting()) {
        impl_->decoder.no_more_input();
        continue;
      }
      // A blocking read also ends early when a signal arrives; go on waiting.
      if (wait_us < 0) continue;
      if (wait_us == 0 || clock::now() >= deadline) return std::nullopt;
      continue;
    }
    if (result == KEY_CODE_YES) {
      const int code = static_cast<int>(input);
      if (code == KEY_RESIZE) {
        impl_->redraw_all();
        continue;
      }
      const char* name = keyname(code);
      impl_->decoder.feed_curses_key(code, name ? name : "");
    } else {
      impl_->decoder.feed_character(static_cast<char32_t>(input));
    }
  }
}

std::optional<Key> TerminalConsole::read_key_within(long polls, long poll_us, long& polls_made) {
  using clock = std::chrono::steady_clock;
  // A wait too long to count (a large idle limit) is a wait without end:
  // nobody at the terminal can tell the two apart.
  constexpr long longest_wait_us = 24L * 3600 * 1'000'000;
  const long step = std::max(poll_us, 1L);
  const bool counted = polls >= 0 && polls <= longest_wait_us / step;
  const auto start = clock::now();
  std::optional<Key> key = read_key(counted ? polls * step : -1);
  if (!counted) {
    polls_made = 1;
  } else if (!key) {
    polls_made = polls;
  } else {
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
    polls_made = std::clamp(static_cast<long>(waited.count() / step) + 1, 1L, std::max(polls, 1L));
  }
  return key;
}

void TerminalConsole::sound(SoundEvent event) {
  // The terminal has one sound: the bell stands for the beeps and the tunes.
  static_cast<void>(event);
  if (!impl_->options.sound_on || impl_->suspended) return;
  beep();
}

void TerminalConsole::pause_turns(long turns) {
  if (turns <= 0) return;
  // One sleep for the whole pause (sleep_for goes on after a signal).
  const long step = impl_->options.poll_step_us;
  const long turns_max = step > 0 ? LONG_MAX / step : LONG_MAX;
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(turns, turns_max) * step));
}

void TerminalConsole::suspend() {
  if (impl_->suspended) return;
  def_prog_mode();
  give_back_terminal();
  impl_->suspended = true;
}

void TerminalConsole::resume() {
  if (!impl_->suspended) return;
  reset_prog_mode();
  curses_active = 1;
  impl_->suspended = false;
  clearok(curscr, TRUE);  // whatever ran meanwhile left its own screen
  impl_->redraw_all();
}

ColourSupport TerminalConsole::colour_support() const { return impl_->support; }

std::string TerminalConsole::terminal_name() const {
  const char* name = termname();
  return name ? name : "";
}

bool TerminalConsole::stdio_is_terminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

}  // namespace qvm
