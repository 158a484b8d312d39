// MOVLIST in a real terminal (tmux) on a demo store: the listing form is used
// with the keyboard as a user types (digits, Enter, function keys, Esc), and
// F10 starts the menu program with the settings handed over. The menu program
// is a stand-in: a small script named `menu` in the program directory that
// keeps the hand-over file and leaves a marker.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/state/shared_state.h"
#include "common/values/cp437.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

constexpr const char* today = "11-28-1992";

using test_support::quoted;
using test_support::wait_for;

// A demo store, its settings and the stand-in menu in a scratch folder, and a
// tmux server of its own (private socket, no user configuration) running
// MOVLIST in an 80 x 25 window. The server and the folder go when the test
// ends, however it ends; should the test process be killed, the window's
// shell ends by itself after its last sleep.
class MovlistSession : public test_support::TmuxSession {
 public:
  MovlistSession() : TmuxSession("movlist") {}

  fs::path marker() const { return dir() / "menu.started"; }
  fs::path handover_copy() const { return dir() / "handover.json"; }

  // The store, the settings and the menu stand-in; false when the demo
  // store could not be made.
  bool prepare() {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const int status = test_support::run_command(quoted(tool.string()) + " --out " +
                                                 quoted((dir() / "data").string()) +
                                                 " --copies 300 --seed 7 --today " + today)
                           .status;
    if (status != 0) return false;
    fs::create_directories(dir() / "work");
    fs::create_directories(dir() / "prog");
    std::ofstream(dir() / "settings.toml")
        << "data_path = \"data/\"\nprogram_path = \"prog/\"\n"
           "sort_path = \"work/\"\nprinter_output = \"dir:PRINTS\"\n";
    const fs::path menu = dir() / "prog" / "menu";
    std::ofstream(menu) << "#!/bin/sh\n"
                        << "mv \"$QVM_STATE\" " << quoted(handover_copy().string()) << "\n"
                        << "echo started > " << quoted(marker().string()) << "\n"
                        << "echo MENU STAND-IN\nexec sleep 600\n";
    ::chmod(menu.c_str(), 0755);
    return true;
  }

  bool start() {
    const std::string movlist = std::string(QVM_BIN_DIR) + "/movlist";
    const std::string shell = quoted(movlist) + " --config " +
                              quoted((dir() / "settings.toml").string()) + " --today " + today +
                              "; echo movlist ended: $?; exec sleep 600";
    return TmuxSession::start("sh -c " + quoted(shell), 80, 25, "xterm-256color");
  }

  // Rows 1..25 of the pane as CP437, so that columns are byte positions.
  std::vector<std::string> screen() {
    std::vector<std::string> rows = cp437_lines();
    rows.resize(25);
    for (auto& row : rows) row.resize(80, ' ');
    return rows;
  }
  std::string cells(int row, int col, int n) {
    return screen()[static_cast<std::size_t>(row - 1)].substr(static_cast<std::size_t>(col - 1),
                                                              static_cast<std::size_t>(n));
  }
  bool shows(int row, int col, const std::string& text) {
    return test_support::wait_for(
        [&] { return cells(row, col, static_cast<int>(text.size())) == text; });
  }
  std::string picture() {
    std::string all;
    for (const auto& row : screen()) all += cp437_to_utf8(row) + "\n";
    return all;
  }
};

TEST(MovlistInTmux, FormIsUsedWithTheKeyboardAndF10StartsTheMenu) {
  QVM_SKIP_WITHOUT_TMUX();
  ASSERT_TRUE(fs::exists(fs::path(QVM_BIN_DIR) / "movlist")) << "build movlist first";
  MovlistSession session;
  ASSERT_TRUE(session.prepare()) << "make_demo_store must be built in " << QVM_BIN_DIR;
  ASSERT_TRUE(session.start());

  // Page 1 with option 1 in editing.
  ASSERT_TRUE(session.shows(1, 9, "PRINT MOVIE LISTINGS ROUTINE")) << session.picture();
  ASSERT_TRUE(session.shows(3, 1, " PAGE 1 ")) << session.picture();
  EXPECT_EQ(session.cells(5, 1, 48), "       START AT MOVIE NUMBER (1001- 1300):  1001");
  EXPECT_EQ(session.cells(3, 43, 1), "\xDB");

  // Typing: 5 (NONE) and Enter skip option 2, which shows NA.
  session.send_text("5");
  session.send_keys("Enter");
  ASSERT_TRUE(session.shows(4, 43, " NA ")) << session.picture();
  EXPECT_EQ(session.cells(3, 43, 27), " 5-NONE (Just Alphabetize) ");
  EXPECT_EQ(session.cells(5, 43, 1), "\xDB");  // option 3

  // F4: page 2; a title width of 20 and the title column.
  session.send_keys("F4");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 2 ")) << session.picture();
  session.send_text("20");
  session.send_keys("Enter");
  ASSERT_TRUE(session.shows(5, 1, "MOVIE TITLE..............(20):")) << session.picture();
  session.send_text("y");
  session.send_keys("Enter");
  ASSERT_TRUE(session.shows(21, 38, "TOTAL COLUMN WIDTH =  20")) << session.picture();
  EXPECT_EQ(session.cells(5, 31, 2), " Y");

  // F9: the store numbers; Esc back to page 2 with the values kept.
  session.send_keys("F9");
  ASSERT_TRUE(session.shows(1, 9, "SELECT STORE NUMBER OPTIONS TO PRINT")) << session.picture();
  EXPECT_EQ(session.cells(11, 1, 22), " 9: Y STORE NUMBER 9  ");
  session.send_keys("Escape");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 2 ")) << session.picture();
  EXPECT_EQ(session.cells(21, 58, 4), "  20");
  EXPECT_EQ(session.cells(5, 27, 2), "20");

  // F3 back to page 1: the option chosen before is still there.
  session.send_keys("F3");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 1 ")) << session.picture();
  EXPECT_EQ(session.cells(4, 43, 3), " NA");

  // F10: the menu program starts with the settings handed over.
  session.send_keys("F10");
  ASSERT_TRUE(wait_for([&] { return fs::exists(session.marker()); })) << session.picture();
  ASSERT_TRUE(wait_for([&] {
    return session.picture().find("MENU STAND-IN") != std::string::npos;
  })) << session.picture();
  ASSERT_TRUE(wait_for([&] { return fs::exists(session.handover_copy()); }));
  const SharedState handed = read_handover(session.handover_copy());
  EXPECT_EQ(handed.option_texts[option_entry::returned_from], "MOVLIST");
  EXPECT_EQ(handed.option_texts[option_entry::listing_mode], "");
  EXPECT_EQ(handed.data_path, (session.dir() / "data").string() + "/");
  EXPECT_EQ(session.picture().find("movlist ended"), std::string::npos) << session.picture();
}

TEST(MovlistInTmux, SigtermWhileAListingIsHeldLeavesNoReportAndGivesTheTerminalBack) {
  QVM_SKIP_WITHOUT_TMUX();
  ASSERT_TRUE(fs::exists(fs::path(QVM_BIN_DIR) / "movlist")) << "build movlist first";
  MovlistSession session;
  ASSERT_TRUE(session.prepare()) << "make_demo_store must be built in " << QVM_BIN_DIR;
  ASSERT_TRUE(session.start());
  ASSERT_TRUE(session.shows(3, 1, " PAGE 1 ")) << session.picture();

  // Page 2, the title column, save and print.
  session.send_keys("Escape");
  ASSERT_TRUE(session.shows(3, 1, " PAGE 2 ")) << session.picture();
  session.send_keys("Enter");
  session.send_text("y");
  session.send_keys("Enter");
  session.send_keys("Escape");
  ASSERT_TRUE(session.shows(1, 7, "  CHECK PRINTER  ")) << session.picture();
  // Enter and the hold key together, so the first look at the keyboard
  // holds the run inside its job. (Caps Lock is on: a typed "h" is "H".)
  session.send_keys("Enter h");
  ASSERT_TRUE(session.shows(24, 1, "[Esc] = Abort & Exit.       [C] = Continue Printing."))
      << session.picture();
  const fs::path prints = session.dir() / "PRINTS";
  ASSERT_TRUE(fs::exists(prints) && !fs::is_empty(prints));  // the job's temporary file

  // SIGTERM to this MOVLIST, found by its settings file among the processes.
  pid_t movlist = 0;
  const std::string settings = (session.dir() / "settings.toml").string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command_line = test_support::read_process_file(entry.path() / "cmdline");
    if (command_line.find(settings) != std::string::npos &&
        command_line.find("/movlist") != std::string::npos && command_line.rfind("sh", 0) != 0) {
      movlist = static_cast<pid_t>(std::stol(name));
    }
  }
  ASSERT_GT(movlist, 0);
  ASSERT_EQ(::kill(movlist, SIGTERM), 0);
  // The shell reports 128 + 15: MOVLIST died of the signal itself.
  ASSERT_TRUE(wait_for([&] {
    return session.picture().find("movlist ended: 143") != std::string::npos;
  })) << session.picture();
  EXPECT_EQ(session.display("#{alternate_on} #{cursor_flag}"), "0 1");
  EXPECT_TRUE(fs::is_empty(prints)) << fs::directory_iterator(prints)->path();
}

}  // namespace
}  // namespace qvm
