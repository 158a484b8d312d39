// The terminal's keys: input characters and the terminal library's key
// codes as the program's keys, and escape sequences taken apart.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/screen/terminal_console.h"
#include "tests/support/key_text.h"

#include <ncursesw/curses.h>

namespace qvm {
namespace {

using test_support::show;

Key ch(std::uint8_t c) { return Key::character(c); }
Key ext(std::uint8_t c) { return Key::extended_key(c); }

// Feeds the characters as separate reads, then says that nothing followed.
std::vector<Key> decode(const std::u32string& input) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char32_t c : input) decoder.feed_character(c);
  decoder.no_more_input();
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

TEST(KeyFromCharacter, MapsInputCharactersToCp437Keys) {
  struct Case {
    char32_t input;
    std::optional<Key> expected;
  };
  const Case cases[] = {
      {U'A', ch('A')},      {U'\r', ch(13)},      {U'\n', ch(13)}, {127, ch(8)},
      {8, ch(8)},           {3, ch(3)},  // Ctrl-C comes as a key in raw mode
      {9, ch(9)},           {0, ch(0)},           {U'é', ch(130)}, {U'═', ch(205)},
      {U'\u00A0', ch(255)}, {U'☺', std::nullopt},  // the glyph of code 1 is not a typed Ctrl-A
      {U'→', std::nullopt}, {U'€', std::nullopt},  // not in code page 437
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(key_from_character(c.input)), show(c.expected))
        << "U+" << std::hex << static_cast<unsigned>(c.input);
  }
}

TEST(KeyFromCurses, MapsLibraryKeyCodesAndExtendedNames) {
  struct Case {
    int code;
    const char* name;
    std::optional<Key> expected;
  };
  const Case cases[] = {
      {KEY_F(1), "KEY_F(1)", ext(59)},
      {KEY_F(5), "KEY_F(5)", ext(63)},
      {KEY_F(10), "KEY_F(10)", ext(68)},
      {KEY_F(11), "KEY_F(11)", ext(133)},
      {KEY_F(12), "KEY_F(12)", ext(58)},  // F12 switches Caps Lock
      {KEY_LEFT, "KEY_LEFT", ext(75)},
      {KEY_RIGHT, "KEY_RIGHT", ext(77)},
      {KEY_UP, "KEY_UP", ext(72)},
      {KEY_DOWN, "KEY_DOWN", ext(80)},
      {KEY_HOME, "KEY_HOME", ext(71)},
      {KEY_DC, "KEY_DC", ext(83)},
      {KEY_BACKSPACE, "KEY_BACKSPACE", ch(8)},
      {KEY_ENTER, "KEY_ENTER", ch(13)},
      // Codes above KEY_MAX are given out by the library per terminal; only
      // the name tells what they are.
      {KEY_MAX + 20, "kHOM5", ext(119)},
      {KEY_MAX + 21, "kLFT5", ext(115)},
      {KEY_MAX + 22, "kxIN", std::nullopt},
      {KEY_F(20), "KEY_F(20)", std::nullopt},
      {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(key_from_curses(c.code, c.name)), show(c.expected)) << c.name;
  }
}

TEST(KeyDecoder, DecodesEscapeSequencesAltKeysAndPlainEsc) {
  struct Case {
    std::u32string input;
    std::vector<Key> expected;
  };
  const Case cases[] = {
      // Sequences the terminal description may not list.
      {U"\x1b[1;5H", {ext(119)}},  // Ctrl-Home, xterm
      {U"\x1b[7^", {ext(119)}},    // Ctrl-Home, rxvt
      {U"\x1bOP", {ext(59)}},
      {U"\x1b[21~", {ext(68)}},
      {U"\x1b[24~", {ext(58)}},  // F12: Caps Lock
      {U"\x1b[[A", {ext(59)}},   // Linux console F1
      {U"\x1b[D", {ext(75)}},
      {U"\x1bOD", {ext(75)}},
      {U"\x1b[1~", {ext(71)}},
      {U"\x1b[99~", {}},          // unknown: dropped
      {U"\x1b[99~a", {ch('a')}},  // ... and what follows is kept
      // Alt combinations.
      {U"\x1b"
       U"d",
       {ext(32)}},
      {U"\x1b"
       U"D",
       {ext(32)}},
      {U"\x1bq", {ext(16)}},
      {U"\x1bm", {ext(50)}},
      {U"\x1b"
       U"1",
       {ext(120)}},
      {U"\x1b"
       U"0",
       {ext(129)}},
      {U"\x1b-", {ext(130)}},
      {U"\x1b[", {ext(26)}},  // Alt-[ once nothing follows
      {U"\x1bO", {ext(24)}},  // Alt-Shift-O likewise
      // Esc alone, and Esc before keys that have no Alt form.
      {U"\x1b", {ch(27)}},
      {U"\x1b\x1b", {ch(27), ch(27)}},
      {U"\x1b\r", {ch(27), ch(13)}},
      {U"\x1b!", {ch(27), ch('!')}},
      {U"\x1bé", {ch(27), ch(130)}},
      // An interrupted sequence gives way to the new Esc.
      {U"\x1b[1;5\x1b"
       U"d",
       {ext(32)}},
      {U"ab\n", {ch('a'), ch('b'), ch(13)}},
  };
  for (const Case& c : cases) {
    std::string printable;
    for (char32_t x : c.input)
      printable += x == 27 ? std::string("<Esc>") : std::string(1, static_cast<char>(x));
    EXPECT_EQ(show(decode(c.input)), show(c.expected)) << printable;
  }
}

TEST(KeyDecoder, WaitsAfterEscUntilToldNothingFollowed) {
  KeyDecoder decoder;
  decoder.feed_character(27);
  EXPECT_TRUE(decoder.waiting());
  EXPECT_EQ(show(decoder.next()), "none");
  decoder.feed_character('[');
  decoder.feed_character('1');
  EXPECT_TRUE(decoder.waiting());
  decoder.no_more_input();  // a sequence cut short gives nothing
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(show(decoder.next()), "none");
}

TEST(KeyDecoder, EscBeforeALibraryKeyIsItsOwnKey) {
  KeyDecoder decoder;
  decoder.feed_character(27);
  decoder.feed_curses_key(KEY_F(2), "KEY_F(2)");
  EXPECT_FALSE(decoder.waiting());
  EXPECT_EQ(show(decoder.next()), "char 27");
  EXPECT_EQ(show(decoder.next()), "ext 60");
  EXPECT_EQ(show(decoder.next()), "none");
}

}  // namespace
}  // namespace qvm
