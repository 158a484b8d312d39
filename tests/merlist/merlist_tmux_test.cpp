// MERLIST in a real terminal (a private tmux server) as a store reaches it:
// the demo command starts MENU, choice 3 starts MERLIST, the form is used
// with the keyboard, the listing is printed into the demo's PRINTS folder,
// the form comes back, and F10 hands control back to MENU.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::quoted;
using test_support::TmuxSession;

std::string row(const TmuxSession& terminal, int number) {
  const auto all = terminal.cp437_lines();
  const auto index = static_cast<std::size_t>(number - 1);
  std::string text = index < all.size() ? all[index] : std::string();
  text.resize(80, ' ');
  return text;
}

bool shows(const TmuxSession& terminal, int number, int col, const std::string& text,
           std::chrono::milliseconds limit = 10s) {
  return test_support::wait_for(
      [&] {
        return row(terminal, number).substr(static_cast<std::size_t>(col - 1), text.size()) == text;
      },
      limit);
}

std::vector<fs::path> listings(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("sales-merchandise-listing-"))
      files.push_back(entry.path());
  }
  return files;
}

TEST(MerlistInTmux, FromMenuChoiceThreeThroughPrintingAndBackWithF10) {
  QVM_SKIP_WITHOUT_TMUX();
  const std::string bin = QVM_BIN_DIR;
  for (const char* program : {"menu", "merlist", "make_demo_store"}) {
    ASSERT_TRUE(fs::exists(bin + "/" + program)) << program << " is not built in " << bin;
  }
  TmuxSession terminal("merlist");
  const fs::path demo = terminal.dir() / "demo";
  const fs::path elsewhere = terminal.dir() / "elsewhere";
  fs::create_directories(elsewhere);
  // The printer's raw bytes (the demo's own default is PDF), to compare.
  ASSERT_TRUE(terminal.start("QVM_DEMO_PRINTER=dir:PRINTS QVM_DEMO_DIR=" + quoted(demo.string()) +
                                 " QVM_DEMO_BIN=" + quoted(bin) + " bash " +
                                 quoted(std::string(QVM_SOURCE_DIR) + "/scripts/demo.sh") +
                                 "; echo demo ended: $?; exec sleep 600",
                             80, 25, "tmux-256color", elsewhere));
  ASSERT_TRUE(test_support::wait_for(
      [&] { return row(terminal, 1).find("  REPORTS MENU  ") != std::string::npos; }, 60s))
      << terminal.capture();

  // Choice 3: MERLIST's page 1, with the demo store's item range.
  terminal.send_keys("3");
  ASSERT_TRUE(shows(terminal, 1, 7, "  PRINT SALES MERCHANDISE LISTINGS ROUTINE  "))
      << terminal.capture();
  ASSERT_TRUE(shows(terminal, 3, 1, " PAGE 1 OF 2 ")) << terminal.capture();
  EXPECT_EQ(row(terminal, 5).substr(0, 35), "       START AT ITEM NUMBER (18001-");

  // No column chosen: Esc goes to page 2. The description and the sale
  // price, then Esc to print.
  terminal.send_keys("Escape");
  ASSERT_TRUE(shows(terminal, 3, 1, " PAGE 2 OF 2 ")) << terminal.capture();
  terminal.send_text("y");
  terminal.send_keys("Enter");
  for (int field = 2; field <= 8; ++field) terminal.send_keys("Enter");
  terminal.send_text("1");
  terminal.send_keys("Enter");
  ASSERT_TRUE(shows(terminal, 21, 40, "TOTAL COLUMN WIDTH =  31")) << terminal.capture();
  EXPECT_EQ(row(terminal, 13).substr(30, 2), " Y");
  terminal.send_keys("Escape");
  ASSERT_TRUE(shows(terminal, 1, 7, "  CHECK PRINTER  ")) << terminal.capture();
  ASSERT_TRUE(shows(terminal, 3, 1, "Report To Print: Sales Merchandise Listing"))
      << terminal.capture();
  terminal.send_keys("Enter");

  // Printed: the form is back at page 1, the listing is in PRINTS.
  ASSERT_TRUE(shows(terminal, 3, 1, " PAGE 1 OF 2 ")) << terminal.capture();
  ASSERT_TRUE(test_support::wait_for([&] { return listings(demo / "PRINTS").size() == 1; }))
      << terminal.capture();
  const std::string printed = test_support::read_file(listings(demo / "PRINTS").front());
  EXPECT_NE(printed.find("SALES MERCHANDISE LISTING"), std::string::npos);
  EXPECT_NE(printed.find("\r\n18001  MICROWAVE POPCORN   "), std::string::npos) << printed;
  EXPECT_TRUE(printed.ends_with("End of Report.\r\n\f"));

  // F10: back to MENU, which learns where it comes back from.
  terminal.send_keys("F10");
  ASSERT_TRUE(test_support::wait_for([&] {
    return row(terminal, 1).find("  REPORTS MENU  ") != std::string::npos;
  })) << terminal.capture();
  EXPECT_TRUE(terminal.wait_for("Returned from: MOVLIST")) << terminal.capture();

  terminal.send_keys("5");
  ASSERT_TRUE(terminal.wait_for("demo ended: 0")) << terminal.capture();
}

}  // namespace
}  // namespace qvm
