// The golden-file comparison every program's golden tests use: what a failure
// says, and that its regenerate mode cannot pass in CI.
#include "tests/support/golden.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace qvm::test_support {
namespace {

TEST(GoldenFiles, TheFirstDifferenceNamesItsLineAndShowsBothVersions) {
  struct Case {
    std::string golden;
    std::string output;
    std::string expected;
  };
  // Control bytes are expected as decimal numbers in angle brackets, 13 for CR. The ESC literal is
  // split because B is a hex digit and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"ONE\r\nTWO\r\nTHREE\r\n", "ONE\r\nTWX\r\nTHREE\r\n",
       "first difference at line 2, column 3 (byte 7; golden 17 bytes, output 17 bytes)\n"
       "  golden: TWO<13>\n"
       "  output: TWX<13>"},
      {"ONE\nTWO\n", "ONE\n",
       "first difference at line 2, column 1 (byte 4; golden 8 bytes, "
       "output 4 bytes)\n  golden: TWO\n  output: (end of file)"},
      {"A\fB",
       "A\x1b"
       "B",
       "first difference at line 1, column 2 (byte 1; golden 3 bytes, output 3 bytes)\n"
       "  golden: A<12>B\n  output: A<27>B"},
  };
  for (const Case& c : cases) EXPECT_EQ(first_difference(c.golden, c.output), c.expected);
}

class GoldenRegenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ci_ = std::getenv("CI") != nullptr ? std::getenv("CI") : "";
    // An empty saved_ci_ can mean unset or set to nothing. This flag keeps the two apart, so
    // TearDown can put back what was there.
    had_ci_ = std::getenv("CI") != nullptr;
    std::ofstream(file_, std::ios::binary) << "OLD\n";
  }
  void TearDown() override {
    ::unsetenv("QVM_REGEN_GOLDEN");
    if (had_ci_) {
      ::setenv("CI", saved_ci_.c_str(), 1);
    } else {
      ::unsetenv("CI");
    }
  }
  TempDir dir_;
  // Built from dir_, which must stay declared above it, since members are initialised in
  // declaration order.
  const std::filesystem::path file_ = dir_.path() / "listing.prn";
  std::string saved_ci_;
  bool had_ci_ = false;
};

TEST_F(GoldenRegenerate, RewritesOutsideCiAndFailsInCi) {
  ::setenv("QVM_REGEN_GOLDEN", "1", 1);
  ::setenv("CI", "true", 1);
  const auto in_ci = matches_golden(file_, "NEW\n", {}, GoldenRewrite::in_regenerate_mode);
  EXPECT_FALSE(in_ci);
  EXPECT_NE(std::string(in_ci.message()).find("never in CI"), std::string::npos);
  EXPECT_EQ(read_file(file_), "OLD\n");

  ::unsetenv("CI");
  EXPECT_TRUE(matches_golden(file_, "NEW\n", {}, GoldenRewrite::in_regenerate_mode));
  EXPECT_EQ(read_file(file_), "NEW\n");
  // A comparing test does not rewrite, whatever the mode.
  EXPECT_FALSE(matches_golden(file_, "OTHER\n"));
  EXPECT_EQ(read_file(file_), "NEW\n");
}

TEST_F(GoldenRegenerate, ATestsOwnRegenerateModeIsRefusedInCi) {
  ::setenv("QVM_REGEN_GOLDEN", "1", 1);
  ::unsetenv("CI");
  EXPECT_TRUE(golden_regenerate_mode());
  ::setenv("CI", "true", 1);
  // Starts as true, so the last check proves that false was returned. The refusal itself is a
  // failure recorded inside golden_regenerate_mode, which the macro catches.
  bool regenerate = true;
  EXPECT_NONFATAL_FAILURE(regenerate = golden_regenerate_mode(), "never in CI");
  EXPECT_FALSE(regenerate);
}

}  // namespace
}  // namespace qvm::test_support
