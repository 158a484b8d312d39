// WKSUMM in a real terminal (tmux): started with a hand-over of the settings
// block as FRPRINT starts it, a week chosen and printed, Esc on the
// check-printer screen, and the start of FRPRINT.EXE by its bare name; and
// the whole franchise side with the real programs, FRMENU -> FRPRINT ->
// WKSUMM -> FRPRINT -> FRMENU.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/state/shared_state.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

constexpr const char* today = "03-15-1993";

using test_support::quoted;
using test_support::read_file;
using test_support::wait_for;

class FranchiseTerminal : public test_support::TmuxSession {
 public:
  explicit FranchiseTerminal(const std::string& name) : TmuxSession(name) {}

  fs::path data() const { return dir() / "data"; }
  fs::path printed() const { return dir() / "printed.prn"; }

  // A demo store; false when it could not be made.
  bool make_store() const {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    return test_support::run_command(quoted(tool.string()) + " --out " + quoted(data().string()) +
                                     " --copies 200 --seed 11 --today " + today)
               .status == 0;
  }

  // Row `row` (1-based) as CP437, so a column is a byte position.
  std::string row(int number) const {
    std::vector<std::string> rows = cp437_lines();
    rows.resize(25);
    std::string r = rows[static_cast<std::size_t>(number - 1)];
    r.resize(80, ' ');
    return r;
  }
  std::string cells(int number, int col, int n) const {
    return row(number).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
  }
  bool title_is(const std::string& title) const {
    return test_support::wait_for([&] { return row(1).find("  " + title + "  ") != std::string::npos; });
  }
};

TEST(WksummInTmux, WeekPrintedFromAHandOverThenFrprintStartsByItsBareName) {
  QVM_SKIP_WITHOUT_TMUX();
  const fs::path wksumm = fs::path(QVM_BIN_DIR) / "wksumm";
  ASSERT_TRUE(fs::exists(wksumm)) << "build wksumm first";
  FranchiseTerminal terminal("wksumm");
  ASSERT_TRUE(terminal.make_store()) << "make_demo_store must be built in " << QVM_BIN_DIR;

  // The block FRPRINT would hand over.
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  set_printer_profile_a(state);
  state.data_path = terminal.data().string() + "/";
  state.platform.printer_output = "file:" + terminal.printed().string();
  state.delay_count = 50;
  state.option_texts[8] = "FRPRINT TEST";  // a member WKSUMM passes on untouched
  const fs::path handover = terminal.dir() / "from-frprint.json";
  write_handover(state, handover);

  // FRPRINT.EXE named without a directory is looked for beside WKSUMM: a
  // stand-in installed there with a copy of WKSUMM keeps what it was handed.
  const fs::path here = terminal.dir() / "here";
  fs::create_directories(here);
  fs::copy_file(wksumm, here / "wksumm");
  const fs::path kept = terminal.dir() / "to-frprint.json";
  const fs::path frprint = here / "frprint";
  std::ofstream(frprint) << "#!/bin/sh\nmv \"$QVM_STATE\" " << quoted(kept.string())
                         << "\necho FRPRINT STAND-IN\nexec sleep 600\n";
  ::chmod(frprint.c_str(), 0755);

  ASSERT_TRUE(terminal.start("sh -c " + quoted("QVM_STATE=" + quoted(handover.string()) + " " +
                                               quoted((here / "wksumm").string()) + " --today " + today +
                                               "; echo wksumm ended: $?; exec sleep 600"),
                             80, 25, "xterm-256color", here));

  ASSERT_TRUE(terminal.title_is("PRINT WEEKLY SALES & CASH SUMMARY")) << terminal.capture();
  // The label, then the date field: the cursor block and today's date.
  ASSERT_TRUE(wait_for([&] {
    return terminal.cells(9, 22, 33) == "Enter Beginning Date: \xDB" "03-15-1993";
  })) << terminal.capture();

  // A date, then Esc on the check-printer screen: back with the date kept.
  terminal.send_text("3-10-93");
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.title_is("CHECK PRINTER")) << terminal.capture();
  EXPECT_EQ(terminal.cells(3, 1, 51), "Report To Print: Weekly Sales & Cash Summary Report");
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.title_is("PRINT WEEKLY SALES & CASH SUMMARY")) << terminal.capture();
  ASSERT_TRUE(wait_for([&] { return terminal.cells(9, 45, 10) == "03-10-1993"; }))
      << terminal.capture();
  EXPECT_FALSE(fs::exists(terminal.printed()));

  // Enter keeps the date; Enter prints; FRPRINT comes next with the block.
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.title_is("CHECK PRINTER")) << terminal.capture();
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.wait_for("FRPRINT STAND-IN")) << terminal.capture();
  ASSERT_TRUE(wait_for([&] { return fs::exists(kept); }));
  const SharedState handed = read_handover(kept);
  EXPECT_EQ(handed.option_texts[8], "FRPRINT TEST");
  EXPECT_EQ(handed.data_path, state.data_path);
  EXPECT_EQ(terminal.capture().find("wksumm ended"), std::string::npos) << terminal.capture();

  // The terminal printed what a headless run of the same week prints.
  const fs::path headless = terminal.dir() / "headless.prn";
  const test_support::CommandResult run = test_support::run_command(
      quoted(wksumm.string()) + " --state " + quoted(handover.string()) + " --today " + today +
      " --printer " + quoted("file:" + headless.string()) + " --keys '03-10-93{Enter}{Enter}'");
  EXPECT_EQ(run.status, 3) << run.output;  // ended by the start of FRPRINT.EXE
  const std::string bytes = read_file(terminal.printed());
  EXPECT_NE(bytes.find("WEEK ENDING 03-13-93"), std::string::npos);
  EXPECT_EQ(bytes, read_file(headless));
}

// The hand-over files left in the private run directory under `tmpdir`.
std::vector<fs::path> handovers_left(const fs::path& tmpdir) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (const auto& dir : fs::directory_iterator(tmpdir, ec)) {
    if (dir.path().filename().string().rfind("qvm-", 0) != 0 || !dir.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(dir.path(), ec)) {
      if (file.path().filename().string().rfind("handover-", 0) == 0) left.push_back(file.path());
    }
  }
  return left;
}

TEST(FranchiseChainInTmux, FrmenuFrprintWksummAndBackWithTheRealPrograms) {
  QVM_SKIP_WITHOUT_TMUX();
  for (const char* program : {"frmenu", "frprint", "wksumm", "make_demo_store"}) {
    ASSERT_TRUE(fs::exists(fs::path(QVM_BIN_DIR) / program))
        << program << " is not built in " << QVM_BIN_DIR;
  }
  FranchiseTerminal terminal("franchise");
  ASSERT_TRUE(terminal.make_store()) << "make_demo_store must be built in " << QVM_BIN_DIR;
  std::ofstream(terminal.dir() / "settings.toml")
      << "data_path = \"data/\"\nprinter_output = \"file:" << terminal.printed().string()
      << "\"\ndelay_count = 50\n";
  // The programs are found beside each other; the hand-overs go to a private
  // run directory of this test's own.
  const fs::path here = terminal.dir() / "here";
  const fs::path tmp = terminal.dir() / "tmp";
  fs::create_directories(here);
  fs::create_directories(tmp);
  const std::string frmenu = (fs::path(QVM_BIN_DIR) / "frmenu").string();
  ASSERT_TRUE(terminal.start(
      "sh -c " + quoted("unset XDG_RUNTIME_DIR QVM_STATE; TMPDIR=" + quoted(tmp.string()) + " " +
                        quoted(frmenu) + " --config " +
                        quoted((terminal.dir() / "settings.toml").string()) + " --today " + today +
                        "; echo chain ended: $?; exec sleep 600"),
      80, 25, "xterm-256color", here));

  // FRMENU -> FRPRINT.
  ASSERT_TRUE(terminal.title_is("FRANCHISE REPORTS MENU")) << terminal.capture();
  terminal.send_keys("1");
  ASSERT_TRUE(terminal.title_is("PRINT FRANCHISE REPORTS MENU")) << terminal.capture();
  EXPECT_EQ(terminal.cells(5, 1, 50), "    2 - Print Weekly Sales and Cash Summary Report");

  // Choice 2 -> WKSUMM, with the system date as its beginning date (a fixed
  // --today is the first program's own and does not travel).
  terminal.send_keys("2");
  ASSERT_TRUE(terminal.title_is("PRINT WEEKLY SALES & CASH SUMMARY")) << terminal.capture();
  ASSERT_TRUE(wait_for([&] { return terminal.cells(9, 45, 10) == today_text(); }))
      << terminal.capture();

  // A week printed -> back in FRPRINT.
  terminal.send_text("3-10-93");
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.title_is("CHECK PRINTER")) << terminal.capture();
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.title_is("PRINT FRANCHISE REPORTS MENU")) << terminal.capture();
  const std::string printed = read_file(terminal.printed());
  EXPECT_NE(printed.find("WEEKLY SALES & CASH SUMMARY"), std::string::npos);
  EXPECT_NE(printed.find("WEEK ENDING 03-13-93"), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 3), "\x0c\r\n");

  // Esc -> FRMENU.
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.title_is("FRANCHISE REPORTS MENU")) << terminal.capture();
  EXPECT_EQ(terminal.capture().find("chain ended"), std::string::npos) << terminal.capture();
  // The hand-overs went through this test's run directory, and every program
  // took the one written for it.
  bool run_directory = false;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    run_directory |= entry.path().filename().string().rfind("qvm-", 0) == 0;
  }
  EXPECT_TRUE(run_directory);
  EXPECT_TRUE(handovers_left(tmp).empty());
}

}  // namespace
}  // namespace qvm
