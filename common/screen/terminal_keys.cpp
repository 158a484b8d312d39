#include "common/screen/terminal_console.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/screen/keyboard.h"
#include "common/screen/keyboard_codes.h"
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
    {"[24~", ext(caps_lock_toggle_code)},  // F12 switches Caps Lock
    {"[[A", ext(key::function_key(1))},    // Linux console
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

}  // namespace

// ---------------------------------------------------------------------------
// Key decoding.
//
// The Caps Lock key never comes through: a terminal applies it to the
// characters it sends and has no key code for the key itself (terminfo names
// none; xterm, tmux and the Linux console send nothing when it is pressed;
// the terminals of the kitty keyboard protocol report it only in the mode
// where every key, letters too, comes as an escape sequence, which this
// console does not ask for). So F12, a key every terminal sends and no screen
// of the programs uses, stands in for it: it sends caps_lock_toggle_code.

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
      return ext(caps_lock_toggle_code);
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

}  // namespace qvm
