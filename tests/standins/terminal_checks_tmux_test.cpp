// What a program does at a terminal it cannot draw on, in a real terminal
// (tmux): with TERM=dumb it stops at once with a message and exit status 2;
// in a terminal smaller than 80 x 25 it shows the size it needs and takes no
// key until the screen can be seen again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::quoted;
using test_support::TmuxSession;

class TerminalChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_TRUE(fs::exists(bin_ + "/menu") && fs::exists(bin_ + "/make_demo_store"));
    ASSERT_EQ(std::system((quoted(bin_ + "/make_demo_store") + " --out " +
                           quoted((terminal_.dir() / "data").string()) + " --copies 20 >/dev/null")
                              .c_str()),
              0);
    std::ofstream(terminal_.dir() / "settings.toml") << "data_path = \"data\"\n";
  }
  // The menu in the session's window, then the shell's line with its status.
  bool start_menu(int width, int height, const std::string& term) {
    return terminal_.start("sh -c " + quoted(quoted(bin_ + "/menu") + " --config " +
                                             quoted((terminal_.dir() / "settings.toml").string()) +
                                             "; echo MENU-ENDED $?; exec sleep 600"),
                           width, height, term, terminal_.dir());
  }

  const std::string bin_ = QVM_BIN_DIR;
  TmuxSession terminal_{"terminal-checks"};
};

TEST_F(TerminalChecks, ATerminalWithoutCursorAddressingStopsAtOnce) {
  ASSERT_TRUE(start_menu(80, 25, "dumb"));
  ASSERT_TRUE(terminal_.wait_for("MENU-ENDED")) << terminal_.capture();
  const std::string screen = terminal_.capture();
  EXPECT_NE(screen.find("MENU-ENDED 2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("(TERM=dumb) cannot place the cursor"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("REPORTS MENU"), std::string::npos) << screen;
}

TEST_F(TerminalChecks, KeysWaitWhileTheTerminalIsTooSmall) {
  ASSERT_TRUE(start_menu(70, 20, "tmux-256color"));
  ASSERT_TRUE(terminal_.wait_for("needs a terminal of at least 80 x 25")) << terminal_.capture();
  // Choice 5 (exit) typed blind is not taken.
  terminal_.send_text("5");
  terminal_.resize(80, 25);
  ASSERT_TRUE(terminal_.wait_for("REPORTS MENU")) << terminal_.capture();
  EXPECT_EQ(terminal_.capture().find("MENU-ENDED"), std::string::npos) << terminal_.capture();
  // Typed where it can be seen, it is.
  terminal_.send_text("5");
  ASSERT_TRUE(terminal_.wait_for("MENU-ENDED 0")) << terminal_.capture();
}

}  // namespace
}  // namespace qvm
