// The error screen in a real terminal (tmux): it names the error log on its
// empty row, and X leaves the program with the error's status and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::quoted;
using test_support::read_file;
using test_support::TmuxSession;

// Runs the real program in a terminal of 80 by 25, with its data, settings and error log all under
// the session's own folder. The final checks need the screen as it stands after the program has
// ended.
TEST(ErrorScreenInTmux, NamesTheLogAndXExitsWithTheErrorStatus) {
  QVM_SKIP_WITHOUT_TMUX();
  const std::string bin = QVM_BIN_DIR;
  ASSERT_TRUE(fs::exists(bin + "/frprint") && fs::exists(bin + "/make_demo_store"));
  TmuxSession terminal("error-screen");
  const fs::path data = terminal.dir() / "data";
  ASSERT_EQ(test_support::run_command(quoted(bin + "/make_demo_store") + " --out " +
                                      quoted(data.string()) + " --copies 20 >/dev/null")
                .status,
            0);
  fs::remove(data / "FRANCH.DTA");  // FRPRINT's start-up fails: error 53
  std::ofstream(terminal.dir() / "settings.toml") << "data_path = \"data\"\n";
  const fs::path state = terminal.dir() / "state";
  // The shell prints the exit status for the test to read, then sleeps so that the terminal stays
  // open for capture. Setting XDG_STATE_HOME keeps the error log out of the user's own state
  // folder.
  ASSERT_TRUE(terminal.start("sh -c " + quoted("XDG_STATE_HOME=" + quoted(state.string()) + " " +
                                               quoted(bin + "/frprint") + " --config " +
                                               quoted((terminal.dir() / "settings.toml").string()) +
                                               "; echo STATUS $?; exec sleep 600"),
                             80, 25, "tmux-256color", terminal.dir()));
  ASSERT_TRUE(terminal.wait_for("ERROR DETECTED")) << terminal.capture();
  const std::string log = (state / "qvm" / "errors.log").string();
  std::vector<std::string> rows = terminal.cp437_lines();
  // Guarantees that index 19, the twentieth row, exists even if fewer rows came back; the
  // comparison then fails with the captured screen instead of reading out of range.
  rows.resize(25);
  // "Error log: " is 11 characters long, so the comparison covers the label and the full path and
  // ignores padding after them.
  EXPECT_EQ(rows[19].substr(0, 11 + log.size()), "Error log: " + log) << terminal.capture();
  EXPECT_NE(read_file(log).find("FRPRINT: error 53 FILE NOT FOUND at 100"), std::string::npos);

  terminal.send_text("x");
  ASSERT_TRUE(terminal.wait_for("STATUS ")) << terminal.capture();
  const std::string screen = terminal.capture();
  EXPECT_NE(screen.find("STATUS 6"), std::string::npos) << screen;
  EXPECT_NE(screen.find("FRPRINT: error 53 FILE NOT FOUND at 100"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ERROR DETECTED"), std::string::npos) << screen;
}

}  // namespace
}  // namespace qvm
