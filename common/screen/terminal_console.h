// The real-terminal front end: shows page 0 of the video memory in a terminal
// through ncursesw and reads the terminal's keys as DOS-style key codes.
// Only this module talks to curses; everything else draws into VideoMemory.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/console.h"
#include "common/screen/keyboard_codes.h"

namespace qvm {

// ---------------------------------------------------------------------------
// Key decoding (pure: no terminal needed).

// The key an ordinary input character gives: ASCII as itself, '\n' as Enter
// (13), DEL (127) as Backspace (8), other Unicode characters as their CP437
// byte where code page 437 has them (codes 128..255). None otherwise.
std::optional<Key> key_from_character(char32_t ch);

// The key a key code of the terminal library gives (KEY_F(1), KEY_LEFT, ...).
// `name` is the library's name of the code; for the modified keys a terminal
// description defines under extended names ("kHOM5" for Ctrl-Home) the name
// is all there is to go by.
std::optional<Key> key_from_curses(int code, std::string_view name);

// The key of an escape sequence the terminal library did not recognise,
// given without its leading Esc: "[1;5H" (Ctrl-Home), "[D" (Left), "OP" (F1).
std::optional<Key> key_from_escape_sequence(std::string_view sequence);

// The key of Alt plus a character, which terminals send as Esc followed by the
// character: Alt-letters give their keyboard scan codes (Alt-Q 16 ... Alt-M
// 50, Alt-D 32), Alt-1..Alt-0 give 120..129, Alt-minus 130, Alt-= 131.
std::optional<Key> alt_key(char32_t ch);

// Turns the terminal's input, one read at a time, into keys. An Esc may start
// an Alt combination or an escape sequence, so after an Esc the decoder waits
// for the next read; `no_more_input()` says that nothing followed in time.
class KeyDecoder {
 public:
  void feed_character(char32_t ch);
  void feed_curses_key(int code, std::string_view name);
  void no_more_input();

  // True while an Esc or a partial escape sequence waits for more input.
  bool waiting() const { return state_ != State::idle; }
  std::optional<Key> next();

 private:
  enum class State { idle, after_esc, in_sequence };
  void emit(std::optional<Key> key);
  void finish_sequence();

  State state_ = State::idle;
  std::string sequence_;
  std::deque<Key> ready_;
};

// ---------------------------------------------------------------------------
// Colours (pure).

enum class ColourSupport { monochrome, eight, sixteen };

// The terminal colour number (curses order: black, red, green, yellow, blue,
// magenta, cyan, white, then the bright ones) of a CGA colour number 0..15.
int curses_colour(int cga_colour);

// How one screen attribute byte is shown on a terminal.
struct CellLook {
  int foreground = 7;  // curses colour numbers; used when `coloured`
  int background = 0;
  bool coloured = false;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool hidden = false;  // foreground equals background: the character is not seen
  constexpr bool operator==(const CellLook&) const = default;
};

CellLook cell_look(std::uint8_t attribute, ColourSupport support);

// ---------------------------------------------------------------------------
// Layout (pure).

// Top-left corner (0-based) of the 80 x 25 area in a terminal of `rows` x
// `cols`, centred; `fits` is false when the terminal is too small.
struct ScreenPlacement {
  int top = 0;
  int left = 0;
  bool fits = false;
};
ScreenPlacement place_screen(int rows, int cols);

// The message shown instead of the screen in a too small terminal, broken
// into lines of at most `cols` characters at blanks.
std::vector<std::string> too_small_message(int rows, int cols);

// ---------------------------------------------------------------------------

struct TerminalOptions {
  bool sound_on = true;      // false: the programs' bells and tunes stay silent
  long poll_step_us = 2000;  // duration of one counted turn
  int escape_delay_ms = 25;  // how long an Esc waits for the rest of a key
};

// A terminal whose description has no cursor addressing (TERM=dumb): the
// screens cannot be drawn on it.
class TerminalUnusable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Console of an interactive run. One may exist at a time; it takes the
// terminal when made and gives it back when destroyed, on exit() and on the
// fatal signals (SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE), which are then re-raised with their default action.
class TerminalConsole final : public Console {
 public:
  // Throws TerminalUnusable for a terminal that cannot place the cursor, and
  // std::runtime_error when the terminal cannot be set up.
  explicit TerminalConsole(TerminalOptions options = {});
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void present(const VideoMemory& video) override;
  std::optional<Key> read_key(long wait_us) override;
  std::optional<Key> read_key_within(long polls, long poll_us, long& polls_made) override;
  void sound(SoundEvent event) override;
  void pause_turns(long turns) override;
  void suspend() override;
  void resume() override;
  bool headless() const override { return false; }

  ColourSupport colour_support() const;
  // The terminal type the terminal library works with (TERM).
  std::string terminal_name() const;

  // True when standard input and standard output are both a terminal, so that
  // an interactive console can be used.
  static bool stdio_is_terminal();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvm
