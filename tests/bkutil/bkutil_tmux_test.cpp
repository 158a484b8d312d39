// BKUTIL in a real terminal (tmux): it draws over what the terminal showed
// without clearing it, and the caller's next output starts under the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bkutil/terminal_writer.h"
#include "bkutil/utility_screens.h"
#include "common/values/cp437.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

constexpr const char* marker = "AFTER-BKUTIL";
constexpr const char* today = "11-28-1992";

using test_support::quoted;
using test_support::split_lines;
using test_support::TmuxSession;

// What the terminal shows before BKUTIL runs: rows 1..24 of 79 characters.
std::string background_row(int row) {
  static const std::string pattern =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  char head[8];
  std::snprintf(head, sizeof head, "r%02d-", row);
  std::string text = head;
  while (text.size() < 79) text += pattern[(text.size() - 4) % pattern.size()];
  return text;
}

// The foreground of every cell of a `capture-pane -e` capture: "default" or
// the SGR parameter that set it ("93", "38;5;11"). tmux carries the state on
// from line to line.
std::vector<std::vector<std::string>> foregrounds_of(const std::string& capture) {
  return test_support::cell_states(capture, std::string("default"),
                                   [](std::string& fg, const std::vector<int>& params) {
                                     for (std::size_t p = 0; p < params.size(); ++p) {
                                       const int v = params[p];
                                       if (v == 0 || v == 39)
                                         fg = "default";
                                       else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
                                         fg = std::to_string(v);
                                       else if ((v == 38 || v == 48) && p + 2 < params.size()) {
                                         if (v == 38) fg = "38;5;" + std::to_string(params[p + 2]);
                                         p += 2;
                                       }
                                     }
                                   });
}

struct TmuxCase {
  int screen;
  const char* display;
  const char* text_fg;   // how tmux reports the text attribute's foreground
  const char* frame_fg;  // and the frame's
};

void PrintTo(const TmuxCase& c, std::ostream* os) {
  *os << "screen " << c.screen << ", display " << c.display;
}

class BkutilInTmux : public ::testing::TestWithParam<TmuxCase> {};

TEST_P(BkutilInTmux, DrawsInPlaceAndLeavesTheCursorUnderTheFrame) {
  const TmuxCase c = GetParam();
  QVM_SKIP_WITHOUT_TMUX();
  TerminalCapabilities caps;
  std::string error;
  if (!load_terminal_capabilities("tmux-256color", STDOUT_FILENO, caps, error)) {
    GTEST_SKIP() << "no tmux-256color description";
  }

  TmuxSession session("bkutil");
  const fs::path& dir = session.dir();
  {
    // The script ends by itself after its last sleep, should the test
    // process be killed.
    std::ofstream script(dir / "run.sh");
    script << "printf '\\033[H\\033[2J'\n";
    for (int row = 1; row <= 24; ++row) script << "echo '" << background_row(row) << "'\n";
    script << "'" << QVM_BIN_DIR << "/bkutil' --display " << c.display << " --today " << today
           << " " << c.screen << "\n";
    script << "echo " << marker << "\nsleep 60\n";
  }
  ASSERT_TRUE(session.start("sh " + quoted((dir / "run.sh").string())));

  session.wait_for(marker);
  const std::string capture = session.capture();
  const std::string escapes = session.capture(true);
  ASSERT_NE(capture.find(marker), std::string::npos) << capture;

  // Expected: BKUTIL's cells where it wrote, the old text everywhere else, and
  // the caller's next line from column 1 of the row under the frame.
  const UtilityScreen screen = utility_screen(c.screen, today);
  UtilityCanvas canvas;
  draw_utility_screen(canvas, screen, utility_colors(DisplayKind::colour80));
  const int next_row = screen.frame_bottom_row + 1;
  const std::vector<std::string> shown = split_lines(capture);
  const auto foregrounds = foregrounds_of(escapes);
  ASSERT_GE(shown.size(), 25u) << capture;
  ASSERT_GE(foregrounds.size(), 25u);
  for (int row = 1; row <= 25; ++row) {
    const std::string before = row <= 24 ? background_row(row) : "";
    const auto glyphs = test_support::utf8_glyphs(shown[static_cast<std::size_t>(row - 1)]);
    const auto& fg = foregrounds[static_cast<std::size_t>(row - 1)];
    for (int col = 1; col <= 80; ++col) {
      std::string expected =
          col <= static_cast<int>(before.size()) ? before.substr(col - 1, 1) : " ";
      std::string expected_fg = "default";
      if (row == next_row && col <= 12) {
        expected = std::string(1, marker[col - 1]);
      } else if (canvas.was_written(row, col)) {
        expected =
            cp437_to_utf8_glyphs(std::string(1, static_cast<char>(canvas.video.char_at(row, col))));
        const bool frame = canvas.video.attr_at(row, col) == 9;
        expected_fg = frame ? c.frame_fg : c.text_fg;
      }
      // tmux drops the blanks at the end of a line.
      const auto i = static_cast<std::size_t>(col - 1);
      const std::string got = i < glyphs.size() ? glyphs[i] : " ";
      EXPECT_EQ(got, expected) << "row " << row << " column " << col;
      if (expected != " " && i < fg.size()) {
        EXPECT_EQ(fg[i], expected_fg) << "colour of row " << row << " column " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, BkutilInTmux,
                         ::testing::Values(TmuxCase{3, "colour", "93", "94"},
                                           TmuxCase{17, "mono", "97", "37"}),
                         [](const auto& param_info) {
                           return "screen_" + std::to_string(param_info.param.screen) + "_" +
                                  param_info.param.display;
                         });

}  // namespace
}  // namespace qvm
