#include "bkutil/terminal_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace qvm {
namespace {

// The sequences below are those of the terminals' own terminfo descriptions.
bool load(const std::string& name, TerminalCapabilities& caps) {
  std::string error;
  return load_terminal_capabilities(name, STDOUT_FILENO, caps, error);
}

TEST(TerminalDrawing, SendsOnlyTheWrittenCellsAndEndsUnderTheFrame) {
  TerminalCapabilities caps;
  if (!load("xterm-256color", caps)) GTEST_SKIP() << "no xterm-256color description";
  UtilityCanvas canvas;
  canvas_print(canvas, "AB", 2, 3, 0x0E);
  canvas_print(canvas, "C", 2, 6, 0x0E);
  canvas_print(canvas, "\xBA", 5, 80, 0x09);  // ║
  const std::string sgr0 = "\x1b(B\x1b[m";
  const std::string expected = "\x1b[2;3H" + sgr0 + "\x1b[93m\x1b[40m" + "AB" +  //
                               "\x1b[2;6H" + "C" +                               // same colours
                               "\x1b[5;80H" + sgr0 + "\x1b[94m\x1b[40m" + "║" +  //
                               sgr0 + "\x1b[14;1H";
  EXPECT_EQ(terminal_drawing(canvas, 14, caps), expected);
}

TEST(TerminalDrawing, NothingWrittenOnlyResetsAndPlacesTheCursor) {
  TerminalCapabilities caps;
  if (!load("xterm-256color", caps)) GTEST_SKIP() << "no xterm-256color description";
  EXPECT_EQ(terminal_drawing(UtilityCanvas{}, 21, caps), "\x1b(B\x1b[m\x1b[21;1H");
}

TEST(TerminalDrawing, CgaColoursInAnsiOrder) {
  const int expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int cga = 0; cga < 8; ++cga) EXPECT_EQ(ansi_colour(cga), expected[cga]) << cga;
}

// How one attribute byte is set, between the reset in front of it and the
// character: bright colours need 16 colours or bold, terminals without colours
// get intensity and inverse video.
TEST(TerminalDrawing, AttributesOnTerminalsOfEveryKind) {
  struct Case {
    const char* terminal;
    int attribute;
    std::string sequence;
  };
  const Case cases[] = {
      {"xterm-256color", 0x0E, "\x1b[93m\x1b[40m"},         // yellow on black
      {"xterm-256color", 0x09, "\x1b[94m\x1b[40m"},         // light blue
      {"xterm-256color", 0x07, "\x1b[37m\x1b[40m"},         // light grey
      {"xterm-256color", 0x4F, "\x1b[97m\x1b[41m"},         // bright white on red
      {"xterm-256color", 0x13, "\x1b[36m\x1b[44m"},         // cyan on blue
      {"xterm-256color", 0x8F, "\x1b[97m\x1b[40m\x1b[5m"},  // blinking
      {"xterm", 0x0E, "\x1b[1m\x1b[33m\x1b[40m"},           // 8 colours: bright is bold
      {"xterm", 0x09, "\x1b[1m\x1b[34m\x1b[40m"},
      {"xterm", 0x07, "\x1b[37m\x1b[40m"},
      {"xterm-mono", 0x0F, "\x1b[1m"},
      {"xterm-mono", 0x07, ""},
      {"xterm-mono", 0x70, "\x1b[7m"},
  };
  for (const auto& c : cases) {
    TerminalCapabilities caps;
    if (!load(c.terminal, caps)) {
      ADD_FAILURE() << "no description of " << c.terminal;
      continue;
    }
    UtilityCanvas canvas;
    canvas_print(canvas, "x", 1, 1, c.attribute);
    const std::string expected =
        "\x1b[1;1H" + caps.sgr0 + c.sequence + "x" + caps.sgr0 + "\x1b[2;1H";
    EXPECT_EQ(terminal_drawing(canvas, 2, caps), expected)
        << c.terminal << " attribute " << c.attribute;
  }
}

TEST(TerminalCapabilitiesLoad, UnknownTerminalIsReported) {
  TerminalCapabilities caps;
  std::string error;
  EXPECT_FALSE(load_terminal_capabilities("no-such-terminal-qvm", STDOUT_FILENO, caps, error));
  EXPECT_EQ(error, "no usable terminal description for \"no-such-terminal-qvm\"");
}

}  // namespace
}  // namespace qvm
