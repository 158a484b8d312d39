// Whole screens against the reviewed golden dumps: the text of every cell and
// its attribute, for each screen number and both colour tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bkutil/bkutil_program.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

const fs::path golden_dir = fs::path(QVM_TEST_DIR) / "golden" / "bkutil";
// Passed as --today on each run, so the date shown on a screen does not depend on the day the
// tests run.
constexpr const char* golden_date = "11-28-1992";
constexpr std::string_view regenerate = "scripts/regen_bkutil_golden.sh";
using test_support::matches_golden;

// Pads the number to two digits, so screen 3 with ".txt" gives "screen_03.txt". The longest suffix
// used here gives "screen_17.colour.attr", 21 characters; snprintf would cut a name of more than
// 31.
std::string golden_name(int screen, const std::string& suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "screen_%02d%s", screen, suffix.c_str());
  return name;
}

class GoldenScreens : public ::testing::Test {
 protected:
  // Runs BKUTIL headless on `number_text`; returns the text and attribute dumps.
  std::pair<std::string, std::string> render(const std::string& number_text,
                                             const std::string& display) {
    const fs::path text = dir_ / "screen.txt";
    const fs::path attributes = dir_ / "screen.attr";
    // Each render in a test reuses these two paths. Without the removal, a run that writes no dump
    // would be compared by way of the dump from the run before it.
    fs::remove(text);
    fs::remove(attributes);
    std::ostringstream out, err;
    const int status = run_bkutil({"--display", display, "--today", golden_date, "--screen-dump",
                                   text.string(), "--attr-dump", attributes.string(), number_text},
                                  out, err);
    // EXPECT rather than ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_EQ(status, 0) << number_text << ": " << err.str();
    return {read_file(text), read_file(attributes)};
  }

  test_support::TempDir temp_dir_{"qvm-bkutil-golden"};
  // Must stay below temp_dir_: members are initialised in the order of their declaration, and this
  // one reads the other's path.
  const fs::path dir_ = temp_dir_.path();
};

TEST_F(GoldenScreens, EveryScreenNumberShowsItsScreenInColour) {
  struct Case {
    std::string number_text;
    int shown;
  };
  // Numbers outside 1 to 22 and texts without a number show screen 1, while 2.6 is rounded to
  // screen 3.
  std::vector<Case> cases = {{"0", 1}, {"2.6", 3}, {"23", 1}, {"255", 1}, {"", 1}, {"abc", 1}};
  for (int n = 1; n <= 22; ++n) cases.push_back({std::to_string(n), n});
  for (const auto& c : cases) {
    const auto [text, attributes] = render(c.number_text, "colour");
    EXPECT_TRUE(matches_golden(golden_dir / golden_name(c.shown, ".txt"), text, regenerate))
        << "screen number \"" << c.number_text << "\"";
    EXPECT_TRUE(
        matches_golden(golden_dir / golden_name(c.shown, ".colour.attr"), attributes, regenerate))
        << "screen number \"" << c.number_text << "\"";
  }
}

// Monochrome, 40-column colour and no display all use the monochrome table.
TEST_F(GoldenScreens, OtherDisplaysUseTheMonochromeColours) {
  for (const std::string display : {"mono", "colour40", "none"}) {
    for (int screen : {3, 17}) {
      const auto [text, attributes] = render(std::to_string(screen), display);
      // The text is held against the same .txt file as in colour, so only the attributes may
      // differ between displays.
      EXPECT_TRUE(matches_golden(golden_dir / golden_name(screen, ".txt"), text, regenerate))
          << display;
      EXPECT_TRUE(
          matches_golden(golden_dir / golden_name(screen, ".mono.attr"), attributes, regenerate))
          << display << " screen " << screen;
    }
  }
}

}  // namespace
}  // namespace qvm
