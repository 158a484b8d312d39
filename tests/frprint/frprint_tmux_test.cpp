// FRPRINT with the real programs in a real terminal (tmux): MENU, the
// franchise reports menu FRMENU, FRPRINT and a monthly report printed, then
// Esc back to FRMENU and on to MENU, each hand-over checked on the screen
// and in the files; the check-printer screen names the output and the menu
// says where the report went.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "franchise/franchise_info.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using test_support::quoted;
using test_support::read_file;
using test_support::wait_for;

// Reads the tmux pane by screen row, so that a title is looked for on row 1 alone and not in text
// further down.
class FrprintTerminal : public test_support::TmuxSession {
 public:
  FrprintTerminal() : TmuxSession("frprint") {}

  // Rows count from 1, as on the 80 by 25 screen. The resize pads a short capture with empty
  // strings, so any row from 1 to 25 can be indexed; 0 or 26 would be out of range.
  std::string row(int number) const {
    std::vector<std::string> rows = cp437_lines();
    rows.resize(25);
    return rows[static_cast<std::size_t>(number - 1)];
  }
  // Polls for up to 20 seconds, as a hand-over starts another program. The two blanks on each side
  // tell nested titles apart: "PRINT FRANCHISE REPORTS MENU" has a single blank before FRANCHISE,
  // so it does not pass for "FRANCHISE REPORTS MENU".
  bool title_is(const std::string& title) const {
    return test_support::wait_for(
        [&] { return row(1).find("  " + title + "  ") != std::string::npos; },
        std::chrono::seconds(20));
  }
};

TEST(FrprintInTmux, MenuFrmenuFrprintMonthlyReportAndBack) {
  QVM_SKIP_WITHOUT_TMUX();
  const std::string bin = QVM_BIN_DIR;
  for (const char* program : {"menu", "frmenu", "frprint", "make_demo_store"})
    ASSERT_TRUE(fs::exists(bin + "/" + program)) << "build " << program << " first";
  FrprintTerminal terminal;
  const fs::path data = terminal.dir() / "data";
  const fs::path printed = terminal.dir() / "printed.prn";
  ASSERT_EQ(test_support::run_command(quoted(bin + "/make_demo_store") + " --out " +
                                      quoted(data.string()) +
                                      " --copies 300 --seed 5 --today 04-10-2026 >/dev/null")
                .status,
            0);
  const FranchiseInfo before = load_franchise_info((data / "FRANCH.DTA").string());
  std::ofstream(terminal.dir() / "settings.toml")
      << "data_path = \"" << data.string() << "/\"\n"
      << "program_path = \"" << bin << "/\"\n"
      << "printer_output = \"file:" << printed.string() << "\"\n"
      << "delay_count = 5\n";
  ASSERT_TRUE(terminal.start(quoted(bin + "/menu") + " --config " +
                                 quoted((terminal.dir() / "settings.toml").string()) +
                                 "; echo menu ended: $?; exec sleep 600",
                             80, 25, "xterm-256color", terminal.dir()));

  // MENU -> FRMENU -> FRPRINT.
  ASSERT_TRUE(terminal.title_is("REPORTS MENU")) << terminal.capture();
  terminal.send_keys("4");
  ASSERT_TRUE(terminal.title_is("FRANCHISE REPORTS MENU")) << terminal.capture();
  terminal.send_keys("1");
  ASSERT_TRUE(terminal.title_is("PRINT FRANCHISE REPORTS MENU")) << terminal.capture();
  EXPECT_NE(terminal.row(3).find("1 - Print Monthly Sales Report"), std::string::npos);

  // A monthly report for March 2026: month and year, Esc to the expenses,
  // Esc to gather, Esc on the verify screen, Enter on the check-printer one.
  terminal.send_keys("1");
  ASSERT_TRUE(terminal.title_is("PRINT MONTHLY SALES REPORT")) << terminal.capture();
  terminal.send_text("3");
  terminal.send_keys("Enter");
  terminal.send_text("26");
  terminal.send_keys("Enter");
  ASSERT_TRUE(wait_for([&] { return terminal.row(8).find("MAR") != std::string::npos; }))
      << terminal.capture();
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.wait_for("ADVERTISING EXPENSE:")) << terminal.capture();
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.title_is("MONTHLY REPORT - VERIFY INFORMATION")) << terminal.capture();
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.title_is("CHECK PRINTER")) << terminal.capture();
  // The check-printer screen names the output; the menu then says where the
  // report went.
  EXPECT_EQ(terminal.row(5), "Output: file " + printed.string()) << terminal.capture();
  terminal.send_keys("Enter");
  ASSERT_TRUE(terminal.title_is("PRINT FRANCHISE REPORTS MENU")) << terminal.capture();
  ASSERT_TRUE(wait_for([&] {
    return read_file(printed).find("FOR MAR 2026") != std::string::npos;
  })) << read_file(printed);
  EXPECT_TRUE(wait_for([&] {
    return terminal.row(23).rfind("Printed 1 page to " + printed.string(), 0) == 0;
  })) << terminal.capture();
  const std::string page = read_file(printed);
  EXPECT_NE(page.find("MONTHLY SALES REPORT"), std::string::npos);
  EXPECT_NE(page.find("Send to:  REELTIME VIDEO INC."), std::string::npos);
  EXPECT_NE(page.find("Closed:"), std::string::npos);
  const FranchiseInfo after = load_franchise_info((data / "FRANCH.DTA").string());
  EXPECT_EQ(after[FranchiseLine::store_number], before[FranchiseLine::store_number]);
  EXPECT_EQ(after[FranchiseLine::spare_line], before[FranchiseLine::spare_line]);

  // Esc: back to FRMENU, and from there to MENU.
  terminal.send_keys("Escape");
  ASSERT_TRUE(terminal.title_is("FRANCHISE REPORTS MENU")) << terminal.capture();
  EXPECT_EQ(terminal.row(1).find("PRINT FRANCHISE REPORTS MENU"), std::string::npos);
  terminal.send_keys("2");
  ASSERT_TRUE(terminal.title_is("REPORTS MENU")) << terminal.capture();
  EXPECT_TRUE(terminal.wait_for("Returned from: FRMENU")) << terminal.capture();
  EXPECT_EQ(terminal.capture().find("menu ended"), std::string::npos) << terminal.capture();
}

}  // namespace
}  // namespace qvm
