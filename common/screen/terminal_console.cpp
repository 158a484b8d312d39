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

void give_back_terminal() {
  if (curses_active) {
    curses_active = 0;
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

  void draw_message() {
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
      erase();
      message_shown = false;
      drawn_valid = false;
    }
    // A hidden cursor goes before the cells are drawn, a shown one comes
    // after, so that it never shows in passing. (The library sends nothing
    // when the visibility does not change.)
    const TextCursor& cursor = latest.cursor();
    if (!cursor.visible) curs_set(0);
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

  // After a resize or a return from elsewhere: everything again.
  void redraw_all() {
    erase();
    message_shown = false;
    drawn_valid = false;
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
