/*
 * Checks conversion between code page 437 bytes and UTF-8, in plain text form and glyph form, by
 * round trips, known characters and malformed input.
 */
#include "common/values/cp437.h"

#include <gtest/gtest.h>

namespace qvm {
namespace {

TEST(Cp437, EveryByteSurvivesTheTextRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all)), all);
}

TEST(Cp437, GlyphFormAlsoReadsBack) {
  std::string all;
  // Starts at 1 because byte 0 becomes a blank in glyph form and would not read back as 0.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8_glyphs(all)), all);
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int byte;
    const char* utf8;
  };
  const Case cases[] = {
      {22, "▬"}, {24, "↑"}, {25, "↓"}, {26, "→"},  {27, "←"},  {127, "⌂"},
      {175, "»"}, {196, "─"}, {205, "═"}, {219, "█"}, {201, "╔"}, {187, "╗"},
      {200, "╚"}, {188, "╝"}, {186, "║"}, {0, " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8_glyphs(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << "byte " << c.byte;
  }
}

TEST(Cp437, ControlCodesStayControlCodesInTextForm) {
  // The literals are split because a hex escape takes in every hex digit that follows, so \x1b0
  // would be one escape.
  EXPECT_EQ(cp437_to_utf8("\x1b" "0\x0c"), "\x1b" "0\x0c");
}

TEST(Cp437, UnknownAndMalformedBecomeReplacement) {
  EXPECT_EQ(utf8_to_cp437("A\xE2\x82\xAC" "B"), "A?B");   // euro sign: not in the code page
  EXPECT_EQ(utf8_to_cp437("A\xC3"), "A?");               // cut sequence
  EXPECT_EQ(utf8_to_cp437("\xFF" "x", '#'), "#x");
}

}  // namespace
}  // namespace qvm
