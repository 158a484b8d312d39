// The README's demo command in a real terminal (a detached tmux session of a
// private tmux server): scripts/demo.sh creates a demo store in a temporary
// folder and starts MENU; choices start the other programs, which hand
// control back to MENU, and the exit choice ends the demo.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::quoted;
using test_support::TmuxSession;

// Row `number` (1-based) of the pane as CP437 bytes, so that a column is a
// byte position.
std::string row(const TmuxSession& terminal, int number) {
  const auto all = terminal.cp437_lines();
  const auto index = static_cast<std::size_t>(number - 1);
  return index < all.size() ? all[index] : std::string();
}

bool wait_for_title(const TmuxSession& terminal, const std::string& title,
                    std::chrono::milliseconds limit = 10s) {
  return test_support::wait_for(
      [&] { return row(terminal, 1).find("  " + title + "  ") != std::string::npos; }, limit);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DemoInTerminal, MenuStartsTheChosenProgramsAndTheyHandControlBack) {
  QVM_SKIP_WITHOUT_TMUX();
  const std::string bin = QVM_BIN_DIR;
  for (const char* program : {"menu", "frmenu", "look", "make_demo_store"}) {
    ASSERT_TRUE(fs::exists(bin + "/" + program))
        << program << " is not built in " << bin << "; build it before this test";
  }
  TmuxSession terminal("demo");
  ASSERT_FALSE(terminal.dir().empty());
  const fs::path demo = terminal.dir() / "demo";
  // Started from a folder of its own, not the source tree; the programs
  // already built are used as they are.
  const fs::path elsewhere = terminal.dir() / "elsewhere";
  fs::create_directories(elsewhere);
  // When the demo ends, the pane says "demo ended: STATUS" and stays, so that
  // its last words can be read.
  ASSERT_TRUE(terminal.start("QVM_DEMO_DIR=" + quoted(demo.string()) +
                                 " QVM_DEMO_BIN=" + quoted(bin) + " bash " +
                                 quoted(std::string(QVM_SOURCE_DIR) + "/scripts/demo.sh") +
                                 "; echo demo ended: $?; exec sleep 600",
                             80, 25, "tmux-256color", elsewhere));

  ASSERT_TRUE(wait_for_title(terminal, "REPORTS MENU", 60s)) << terminal.capture();
  EXPECT_TRUE(fs::exists(demo / "data/KEYS.FIL"));
  EXPECT_TRUE(contains(row(terminal, 3), "1 - Print Movie Listing")) << terminal.capture();

  // LOOK shows the block MENU built from the demo's settings (printing to PDF);
  // any key goes back.
  terminal.send_keys("6");
  ASSERT_TRUE(wait_for_title(terminal, "SETTINGS BLOCK")) << terminal.capture();
  EXPECT_TRUE(contains(terminal.capture(), "DATA PATH: " + (demo / "data").string() + "/"))
      << terminal.capture();
  EXPECT_TRUE(contains(terminal.capture(), "PRINTER OUTPUT: pdf:" + (demo / "PRINTS").string()))
      << terminal.capture();
  terminal.send_keys("x");
  ASSERT_TRUE(wait_for_title(terminal, "REPORTS MENU")) << terminal.capture();
  EXPECT_TRUE(terminal.wait_for("Returned from: LOOK")) << terminal.capture();

  // FRMENU and back.
  terminal.send_keys("4");
  ASSERT_TRUE(wait_for_title(terminal, "FRANCHISE REPORTS MENU")) << terminal.capture();
  terminal.send_keys("2");
  ASSERT_TRUE(wait_for_title(terminal, "REPORTS MENU")) << terminal.capture();
  EXPECT_TRUE(terminal.wait_for("Returned from: FRMENU")) << terminal.capture();

  // The movie listing: MOVLIST when it is built (F10 on its form goes back
  // to the menu), otherwise the menu says it is not built and stays.
  terminal.send_keys("1");
  if (fs::exists(bin + "/movlist")) {
    ASSERT_TRUE(wait_for_title(terminal, "PRINT MOVIE LISTINGS ROUTINE")) << terminal.capture();
    terminal.send_keys("F10");
    ASSERT_TRUE(wait_for_title(terminal, "REPORTS MENU")) << terminal.capture();
    EXPECT_TRUE(terminal.wait_for("Returned from: MOVLIST")) << terminal.capture();
  } else {
    ASSERT_TRUE(terminal.wait_for("MOVLIST IS NOT BUILT YET")) << terminal.capture();
    EXPECT_TRUE(contains(row(terminal, 1), "  REPORTS MENU  ")) << terminal.capture();
  }

  // Exit: the demo ends cleanly and names the folder of the printed reports.
  terminal.send_keys("5");
  ASSERT_TRUE(terminal.wait_for("demo ended: ")) << terminal.capture();
  EXPECT_TRUE(contains(terminal.capture(), "demo ended: 0")) << terminal.capture();
  EXPECT_TRUE(contains(terminal.capture(), "printed reports are in: " + (demo / "PRINTS").string()))
      << terminal.capture();
  EXPECT_TRUE(fs::is_directory(demo / "PRINTS"));
}

}  // namespace
}  // namespace qvm
