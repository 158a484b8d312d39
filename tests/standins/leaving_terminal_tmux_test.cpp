// The terminal after the DOS-function screen and after leaving a program, in
// a real terminal (tmux): the program's screen is gone and the shell's next
// line starts at the beginning of a clean line, not over the remains of
// "Press [ENTER] to return to QVM Plus...".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::quoted;
using test_support::split_lines;
using test_support::TmuxSession;

class LeavingTheTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(LeavingTheTerminal, DosFunctionAndLeavingLeaveACleanLine) {
  QVM_SKIP_WITHOUT_TMUX();
  const std::string bin = QVM_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin + "/menu") && fs::exists(bin + "/make_demo_store"));
  TmuxSession terminal("leaving");
  const fs::path store = terminal.dir() / "store";
  ASSERT_EQ(std::system((quoted(bin + "/make_demo_store") + " --out " +
                         quoted((store / "data").string()) + " --copies 20 >/dev/null")
                            .c_str()),
            0);
  std::ofstream(store / "settings.toml") << "data_path = \"data\"\nsort_path = \"data\"\n";
  ASSERT_TRUE(terminal.start("sh -c " + quoted(quoted(bin + "/menu") + " --config " +
                                                 quoted((store / "settings.toml").string()) +
                                                 "; echo SHELL-PROMPT; exec sleep 600"),
                             80, 25, GetParam()));
  ASSERT_TRUE(terminal.wait_for("REPORTS MENU")) << terminal.capture();

  // Ctrl-D, a command, Enter after it, Esc on the DOS-function screen.
  terminal.send_keys("C-d");
  ASSERT_TRUE(terminal.wait_for("PERFORM DOS FUNCTION")) << terminal.capture();
  terminal.send_text("echo COMMAND-OUTPUT");
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.wait_for("Press [ENTER] to return to QVM Plus...")) << terminal.capture();
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.wait_for("PERFORM DOS FUNCTION")) << terminal.capture();
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.wait_for("REPORTS MENU")) << terminal.capture();

  // Leave the menu: the shell goes on below what the command printed.
  terminal.send_keys("5");
  ASSERT_TRUE(terminal.wait_for("SHELL-PROMPT")) << terminal.capture();
  const std::string screen = terminal.capture();
  EXPECT_EQ(screen.find("Press [ENTER]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("REPORTS MENU"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\xE2\x95\x90"), std::string::npos) << screen;  // no frame line left
  bool prompt_alone = false;
  for (const std::string& line : split_lines(screen)) {
    if (line.find("SHELL-PROMPT") != std::string::npos) prompt_alone = line == "SHELL-PROMPT";
  }
  EXPECT_TRUE(prompt_alone) << screen;
  EXPECT_EQ(terminal.display("#{alternate_on}"), "0");
}

// With an alternate screen (tmux-256color) and without one (vt100).
INSTANTIATE_TEST_SUITE_P(Terminals, LeavingTheTerminal,
                         ::testing::Values("tmux-256color", "vt100"));

}  // namespace
}  // namespace qvm
