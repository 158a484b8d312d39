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

// Second bytes of the extended keys the programs do not name but a PC
// keyboard sends, so that they reach the programs (which beep at them).
namespace pc {
constexpr std::uint8_t shift_tab = 15;
constexpr std::uint8_t page_up = 73;
constexpr std::uint8_t keypad_centre = 76;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t page_down = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t ctrl_left = 115;
constexpr std::uint8_t ctrl_right = 116;
constexpr std::uint8_t ctrl_end = 117;
constexpr std::uint8_t ctrl_page_down = 118;
constexpr std::uint8_t alt_equals = 131;
constexpr std::uint8_t ctrl_page_up = 132;
constexpr std::uint8_t f11 = 133;
constexpr std::uint8_t f12 = 134;
}  // namespace pc

constexpr Key ext(std::uint8_t code) { return Key::extended_key(code); }

struct SequenceKey {
  std::string_view sequence;  // without the leading Esc
  Key key;
};

// Escape sequences of the common terminal types (xterm and its followers,
// rxvt, the Linux console, VT100/VT220), for terminals whose description does
// not list them.
constexpr SequenceKey escape_sequences[] = {
    {"[A", ext(key::up)},
    {"[B", ext(key::down)},
    {"[C", ext(key::right)},
    {"[D", ext(key::left)},
    {"OA", ext(key::up)},
    {"OB", ext(key::down)},
    {"OC", ext(key::right)},
    {"OD", ext(key::left)},
    {"[H", ext(key::home)},
    {"OH", ext(key::home)},
    {"[1~", ext(key::home)},
    {"[7~", ext(key::home)},
    {"[F", ext(pc::end)},
    {"OF", ext(pc::end)},
    {"[4~", ext(pc::end)},
    {"[8~", ext(pc::end)},
    {"[2~", ext(pc::insert)},
    {"[3~", ext(pc::del)},
    {"[5~", ext(pc::page_up)},
    {"[6~", ext(pc::page_down)},
    {"[E", ext(pc::keypad_centre)},
    {"OP", ext(key::function_key(1))},
    {"OQ", ext(key::function_key(2))},
    {"OR", ext(key::function_key(3))},
    {"OS", ext(key::function_key(4))},
    {"[11~", ext(key::function_key(1))},
    {"[12~", ext(key::function_key(2))},
    {"[13~", ext(key::function_key(3))},
    {"[14~", ext(key::function_key(4))},
    {"[15~", ext(key::function_key(5))},
    {"[17~", ext(key::function_key(6))},
    {"[18~", ext(key::function_key(7))},
    {"[19~", ext(key::function_key(8))},
    {"[20~", ext(key::function_key(9))},
    {"[21~", ext(key::function_key(10))},
    {"[23~", ext(pc::f11)},
    {"[24~", ext(pc::f12)},
    {"[[A", ext(key::function_key(1))},  // Linux console
    {"[[B", ext(key::function_key(2))},
    {"[[C", ext(key::function_key(3))},
    {"[[D", ext(key::function_key(4))},
    {"[[E", ext(key::function_key(5))},
    {"[1;5H", ext(key::ctrl_home)},
    {"[7^", ext(key::ctrl_home)},  // rxvt
    {"[1;5F", ext(pc::ctrl_end)},
    {"[1;5D", ext(pc::ctrl_left)},
    {"[1;5C", ext(pc::ctrl_right)},
    {"[8^", ext(pc::ctrl_end)},
    {"[5;5~", ext(pc::ctrl_page_up)},
    {"[6;5~", ext(pc::ctrl_page_down)},
    {"[Z", ext(pc::shift_tab)},
    {"OM", Key::character(key::enter)},  // Enter of the numeric keypad
};

struct NamedKey {
  std::string_view name;
  Key key;
};

// Modified keys that terminal descriptions define under extended names.
constexpr NamedKey extended_key_names[] = {
    {"kHOM5", ext(key::ctrl_home)},   {"kEND5", ext(pc::ctrl_end)},
    {"kLFT5", ext(pc::ctrl_left)},    {"kRIT5", ext(pc::ctrl_right)},
    {"kPRV5", ext(pc::ctrl_page_up)}, {"kNXT5", ext(pc::ctrl_page_down)},
};

// Keyboard scan codes of the letter keys, the second byte of Alt-letter.
constexpr std::array<std::uint8_t, 26> alt_letter_codes = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

// Scan codes of the punctuation keys under Alt.
constexpr std::pair<char, std::uint8_t> alt_punctuation_codes[] = {
    {'[', 26},  {']', 27}, {';', 39}, {'\'', 40}, {'`', 41},
    {'\\', 43}, {',', 51}, {'.', 52}, {'/', 53},  {'=', pc::alt_equals},
};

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
// Key decoding.
//
// The Caps Lock key never comes through: a terminal applies it to the
// characters it sends and has no key code for the key itself (terminfo names
// none; xterm, tmux and the Linux console send nothing when it is pressed;
// the terminals of the kitty keyboard protocol report it only in the mode
// where every key, letters too, comes as an escape sequence, which this
// console does not ask for). So this console sends no caps_lock_toggle_code.

std::optional<Key> key_from_character(char32_t ch) {
  if (ch == '\n') return Key::character(key::enter);
  if (ch == 127) return Key::character(key::backspace);
  if (ch < 128) return Key::character(static_cast<std::uint8_t>(ch));
  // Only the characters of 128..255: the symbols of the control codes stand
  // for those codes on screen, but typing one is not typing a control key.
  const auto byte = unicode_to_cp437(ch);
  if (byte && *byte >= 128) return Key::character(*byte);
  return std::nullopt;
}

std::optional<Key> key_from_curses(int code, std::string_view name) {
  if (code >= KEY_F(1) && code <= KEY_F(10)) return ext(key::function_key(code - KEY_F(0)));
  switch (code) {
    case KEY_F(11):
      return ext(pc::f11);
    case KEY_F(12):
      return ext(pc::f12);
    case KEY_UP:
      return ext(key::up);
    case KEY_DOWN:
      return ext(key::down);
    case KEY_LEFT:
      return ext(key::left);
    case KEY_RIGHT:
      return ext(key::right);
    case KEY_HOME:
    case KEY_A1:
      return ext(key::home);
    case KEY_END:
    case KEY_C1:
      return ext(pc::end);
    case KEY_PPAGE:
    case KEY_A3:
      return ext(pc::page_up);
    case KEY_NPAGE:
    case KEY_C3:
      return ext(pc::page_down);
    case KEY_B2:
      return ext(pc::keypad_centre);
    case KEY_IC:
      return ext(pc::insert);
    case KEY_DC:
      return ext(pc::del);
    case KEY_BTAB:
      return ext(pc::shift_tab);
    case KEY_ENTER:
      return Key::character(key::enter);
    case KEY_BACKSPACE:
      return Key::character(key::backspace);
    default:
      break;
  }
  for (const auto& entry : extended_key_names) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

std::optional<Key> key_from_escape_sequence(std::string_view sequence) {
  for (const auto& entry : escape_sequences) {
    if (entry.sequence == sequence) return entry.key;
  }
  return std::nullopt;
}

std::optional<Key> alt_key(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return ext(alt_letter_codes[ch - 'a']);
  if (ch >= 'A' && ch <= 'Z') return ext(alt_letter_codes[ch - 'A']);
  if (ch >= '1' && ch <= '9') return ext(static_cast<std::uint8_t>(key::alt_1 + (ch - '1')));
  if (ch == '0') return ext(key::alt_0);
  if (ch == '-') return ext(key::alt_minus);
  for (const auto& [c, code] : alt_punctuation_codes) {
    if (ch == static_cast<char32_t>(c)) return ext(code);
  }
  return std::nullopt;
}

void KeyDecoder::emit(std::optional<Key> key) {
  if (key) ready_.push_back(*key);
}

std::optional<Key> KeyDecoder::next() {
  if (ready_.empty()) return std::nullopt;
  Key key = ready_.front();
  ready_.pop_front();
  return key;
}

void KeyDecoder::finish_sequence() {
  emit(key_from_escape_sequence(sequence_));
  sequence_.clear();
  state_ = State::idle;
}

void KeyDecoder::feed_character(char32_t ch) {
  switch (state_) {
    case State::idle:
      if (ch == key::esc) {
        state_ = State::after_esc;
      } else {
        emit(key_from_character(ch));
      }
      return;

    case State::after_esc:
      if (ch == key::esc) {
        // Two Esc presses in quick succession: the first one is complete.
        emit(Key::character(key::esc));
        return;
      }
      if (ch == '[' || ch == 'O') {
        sequence_.assign(1, static_cast<char>(ch));
        state_ = State::in_sequence;
        return;
      }
      state_ = State::idle;
      if (auto alt = alt_key(ch)) {
        emit(alt);
      } else {
        // Esc followed quickly by a key that has no Alt form: two keys.
        emit(Key::character(key::esc));
        feed_character(ch);
      }
      return;

    case State::in_sequence: {
      const bool csi = sequence_[0] == '[';
      const bool parameter = (ch >= '0' && ch <= '?') || (csi && ch >= ' ' && ch <= '/');
      const bool final_byte = ch >= '@' && ch <= '~';
      if (csi && sequence_ == "[" && ch == '[') {
        sequence_ += '[';  // the Linux console's F1..F5: Esc [ [ A..E
        return;
      }
      if (sequence_ == "[[" && final_byte) {
        sequence_ += static_cast<char>(ch);
        finish_sequence();
        return;
      }
      if (parameter && sequence_.size() < 16) {
        sequence_ += static_cast<char>(ch);
        return;
      }
      if (final_byte) {
        sequence_ += static_cast<char>(ch);
        finish_sequence();
        return;
      }
      // Not a sequence after all: drop what was collected, keep the key.
      sequence_.clear();
      state_ = State::idle;
      feed_character(ch);
      return;
    }
  }
}

void KeyDecoder::feed_curses_key(int code, std::string_view name) {
  if (state_ == State::after_esc) emit(Key::character(key::esc));
  sequence_.clear();
  state_ = State::idle;
  emit(key_from_curses(code, name));
}

void KeyDecoder::no_more_input() {
  switch (state_) {
    case State::idle:
      return;
    case State::after_esc:
      emit(Key::character(key::esc));
      break;
    case State::in_sequence:
      // Esc "[" or Esc "O" and nothing more: Alt-[ or Alt-O.
      if (sequence_.size() == 1) emit(alt_key(static_cast<unsigned char>(sequence_[0])));
      break;
  }
  sequence_.clear();
  state_ = State::idle;
}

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
    if (auto key = impl_->decoder.next()) return key;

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

void TerminalConsole::sound(SoundEvent event) {
  // The terminal has one sound: the bell stands for the beeps and the tunes.
  static_cast<void>(event);
  if (!impl_->options.sound_on || impl_->suspended) return;
  beep();
}

void TerminalConsole::pause_turns(long turns) {
  if (turns <= 0) return;
  auto left = std::chrono::microseconds(turns * impl_->options.poll_step_us);
  constexpr auto step = std::chrono::milliseconds(50);
  while (left.count() > 0) {
    const auto now = std::min<std::chrono::microseconds>(left, step);
    std::this_thread::sleep_for(now);
    left -= now;
  }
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
