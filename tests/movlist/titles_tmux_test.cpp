// The titles' listing reached the way a store reaches it, through MENU's
// choice 2, with the real programs: headless runs chained across the
// program starts (a scheduled job), and a real terminal (tmux) where the
// form is used, printed and left with F10.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/state/shared_state.h"
#include "common/values/cp437.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

constexpr const char* today = "11-28-1992";

using test_support::CommandResult;
using test_support::quoted;
using test_support::read_file;
using test_support::run_command;

bool built(const std::vector<std::string>& programs, std::string& missing) {
  for (const std::string& program : programs) {
    if (!fs::exists(fs::path(QVM_BIN_DIR) / program)) {
      missing = program;
      return false;
    }
  }
  return true;
}

// A demo store, whose programs are the ones built beside the tests, in a
// scratch folder.
bool make_store(const fs::path& dir) {
  const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
  if (run_command(quoted(tool.string()) + " --out " + quoted((dir / "data").string()) +
                  " --copies 300 --seed 7 --today " + today)
          .status != 0) {
    return false;
  }
  fs::create_directories(dir / "work");
  std::ofstream(dir / "settings.toml")
      << "data_path = " << quoted((dir / "data").string() + "/")
      << "\nprogram_path = " << quoted(std::string(QVM_BIN_DIR) + "/")
      << "\nsort_path = " << quoted((dir / "work").string() + "/")
      << "\nprinter_output = " << quoted("dir:" + (dir / "PRINTS").string()) << "\n";
  return true;
}

// The listing lines of a printed titles' listing: the lines that start with
// a title number.
std::vector<std::string> listing_lines(const std::string& printed) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = printed.find("\r\n", start);
    if (end == std::string::npos) return lines;
    const std::string line = printed.substr(start, end - start);
    if (line.size() > 7 && line[4] >= '0' && line[4] <= '9' && line.substr(5, 2) == "  ")
      lines.push_back(line);
    start = end + 2;
  }
}

struct ChainedRun {
  int status = -1;
  std::string output;
  std::string dump;
  std::string printed;
};

ChainedRun run_menu(const fs::path& dir, const std::string& options) {
  ChainedRun run;
  const fs::path prn = dir / "titles.prn";
  const fs::path dump = dir / "screen.txt";
  fs::remove(prn);
  fs::remove(dump);
  const CommandResult result = run_command(
      quoted(std::string(QVM_BIN_DIR) + "/menu") + " --config " +
      quoted((dir / "settings.toml").string()) + " --today " + today + " --printer " +
      quoted("file:" + prn.string()) + " --screen-dump " + quoted(dump.string()) + " " + options);
  run.status = result.status;
  run.output = result.output;
  run.dump = read_file(dump);
  run.printed = read_file(prn);
  return run;
}

TEST(TitlesThroughMenu, ChainedHeadlessRunPrintsTheDefaultListing) {
  std::string missing;
  ASSERT_TRUE(built({"menu", "movlist", "make_demo_store"}, missing)) << "build " << missing;
  test_support::TempDir dir("qvm-titles-chain");
  ASSERT_TRUE(make_store(dir.path()));

  // Choice 2, Esc on the form, Enter at the check-printer screen: MOVLIST
  // prints with the defaults and ends on its form when the keys run out.
  ChainedRun run = run_menu(dir.path(), "--chain --keys '2{Esc}{Enter}'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.dump.find("PRINT TITLES LISTINGS ROUTINE"), std::string::npos) << run.dump;
  ASSERT_NE(run.printed.find("TITLES' LISTING"), std::string::npos);
  EXPECT_NE(run.printed.find("   11-28-1992 "), std::string::npos);  // --today was handed on
  EXPECT_NE(run.printed.find("End of Report.\r\n\x0c"), std::string::npos);
  const auto lines = listing_lines(run.printed);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.substr(53, 6), "     0") << line;
  const std::string once = run.printed;

  // On through F10 back to MENU and its exit choice: three programs.
  run = run_menu(dir.path(), "--chain --keys '2{Esc}{Enter}{F10}5'");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.printed, once);
  EXPECT_EQ(run.dump.find_first_not_of(" \n"), std::string::npos) << run.dump;  // cleared

  // The exit status is the last program's: MOVLIST cannot write the dump.
  const CommandResult failed = run_command(
      quoted(std::string(QVM_BIN_DIR) + "/menu") + " --config " +
      quoted((dir.path() / "settings.toml").string()) + " --chain --keys 2 --screen-dump " +
      quoted((dir.path() / "no/such/dir/d.txt").string()));
  EXPECT_EQ(failed.status, 5) << failed.output;
  EXPECT_NE(failed.output.find("movlist: --screen-dump"), std::string::npos) << failed.output;

  // Without --chain the run ends at MENU's start of MOVLIST.
  run = run_menu(dir.path(), "--keys '2{Esc}{Enter}'");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.output.find("start: " + std::string(QVM_BIN_DIR) + "/MOVLIST.EXE"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(run.printed.empty());
}

TEST(TitlesThroughMenu, F10HandsOverWithEntry65EmptiedAndEntry8Set) {
  std::string missing;
  ASSERT_TRUE(built({"movlist"}, missing)) << "build " << missing;
  test_support::TempDir dir("qvm-titles-f10");
  // The block as MENU's choice 2 hands it over, with a menu program that
  // keeps the block it is handed.
  fs::create_directories(dir.path() / "prog");
  const fs::path kept = dir.path() / "kept.json";
  std::ofstream(dir.path() / "prog" / "menu")
      << "#!/bin/sh\nmv \"$QVM_STATE\" " << quoted(kept.string()) << "\n";
  fs::permissions(dir.path() / "prog" / "menu", fs::perms::owner_all);
  std::ofstream(dir.path() / "TITLES.FIL");
  std::ofstream(dir.path() / "KEYS.FIL");
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  state.data_path = dir.path().string() + "/";
  state.program_path = (dir.path() / "prog").string() + "/";
  state.option_texts[65] = "TITLES";
  write_handover(state, dir.path() / "handover.json");

  const CommandResult run =
      run_command(quoted(std::string(QVM_BIN_DIR) + "/movlist") + " --state " +
                  quoted((dir.path() / "handover.json").string()) + " --chain --keys '{F10}'");
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_TRUE(fs::exists(kept)) << run.output;
  const SharedState handed = read_handover(kept);
  EXPECT_EQ(handed.option_texts[65], "");
  EXPECT_EQ(handed.option_texts[8], "MOVLIST");
}

// Row `number` (1-based) of the pane as CP437 bytes.
std::string row(const test_support::TmuxSession& terminal, int number) {
  const auto all = terminal.cp437_lines();
  const auto index = static_cast<std::size_t>(number - 1);
  return index < all.size() ? all[index] : std::string();
}

bool shows_at(const test_support::TmuxSession& terminal, int number, int col,
              const std::string& text) {
  return test_support::wait_for([&] {
    const std::string r = row(terminal, number);
    return r.size() >= static_cast<std::size_t>(col - 1) + text.size() &&
           r.compare(static_cast<std::size_t>(col - 1), text.size(), text) == 0;
  });
}

TEST(TitlesInTmux, MenuChoiceTwoPrintsAndF10GoesBack) {
  QVM_SKIP_WITHOUT_TMUX();
  std::string missing;
  ASSERT_TRUE(built({"menu", "movlist", "make_demo_store"}, missing)) << "build " << missing;
  test_support::TmuxSession terminal("titles");
  ASSERT_TRUE(make_store(terminal.dir()));
  ASSERT_TRUE(terminal.start(quoted(std::string(QVM_BIN_DIR) + "/menu") + " --config " +
                             quoted((terminal.dir() / "settings.toml").string()) + " --today " +
                             today + "; echo menu ended: $?; exec sleep 600"));

  ASSERT_TRUE(shows_at(terminal, 1, 9, "REPORTS MENU")) << terminal.capture();
  terminal.send_keys("2");
  ASSERT_TRUE(shows_at(terminal, 1, 9, "PRINT TITLES LISTINGS ROUTINE")) << terminal.capture();
  EXPECT_TRUE(shows_at(terminal, 3, 1, "            START AT TITLE NUMBER (1-100):"))
      << terminal.capture();

  // Option 4 "Y" shows the notice; back to "N" blanks it.
  terminal.send_keys("F1");
  terminal.send_text("y");
  terminal.send_keys("Enter");
  ASSERT_TRUE(shows_at(terminal, 9, 21, "NOTICE")) << terminal.capture();
  terminal.send_keys("F1");
  terminal.send_text("n");
  terminal.send_keys("Enter");
  ASSERT_TRUE(test_support::wait_for([&] {
    return row(terminal, 9).empty() &&
           row(terminal, 10).find_first_not_of(' ') == std::string::npos;
  })) << terminal.capture();

  // Esc prints: the check-printer screen, Enter, and the form again.
  terminal.send_keys("Escape");
  ASSERT_TRUE(shows_at(terminal, 3, 1, "Report To Print: TITLES' LISTING")) << terminal.capture();
  terminal.send_keys("Enter");
  ASSERT_TRUE(shows_at(terminal, 1, 9, "PRINT TITLES LISTINGS ROUTINE")) << terminal.capture();
  std::vector<fs::path> printed;
  ASSERT_TRUE(test_support::wait_for([&] {
    printed.clear();
    if (!fs::exists(terminal.dir() / "PRINTS")) return false;
    for (const auto& entry : fs::directory_iterator(terminal.dir() / "PRINTS"))
      printed.push_back(entry.path());
    return printed.size() == 1 && read_file(printed[0]).find("End of Report.") != std::string::npos;
  }));
  EXPECT_EQ(printed[0].filename().string().substr(0, 15), "titles-listing-");
  EXPECT_FALSE(listing_lines(read_file(printed[0])).empty());

  // F10: back to MENU, which says where it came back from.
  terminal.send_keys("F10");
  ASSERT_TRUE(shows_at(terminal, 1, 9, "REPORTS MENU")) << terminal.capture();
  EXPECT_TRUE(terminal.wait_for("Returned from: MOVLIST")) << terminal.capture();
  EXPECT_EQ(terminal.capture().find("menu ended"), std::string::npos) << terminal.capture();
}

}  // namespace
}  // namespace qvm
