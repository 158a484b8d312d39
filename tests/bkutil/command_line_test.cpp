/*
 * Checks how bkutil turns its arguments into a screen number, options and a display kind, first by
 * calling the functions directly and then by running the built program. The direct tests are
 * tables of inputs and expected results, with the input or message printed on most failures. The
 * program tests go through a shell, with both output streams sent to files in a temporary
 * directory, and compare exit status, output and dump file.
 */
#include "bkutil/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "bkutil/bkutil_program.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4. The range applies after rounding,
// so 255.4 passes as 255 and -0.5 as 0, while 255.5 and -0.6 are refused. Spaces inside the number
// are skipped ("1 7" is 17), reading stops at the first character that does not fit, and text
// without a number is 0. An empty `{}` stands for no result.
TEST(ReadScreenNumber, ClassicReadingAndRounding) {
  struct Case {
    const char* text;
    std::optional<int> number;
  };
  const Case cases[] = {
      {"3", 3},      {"   3", 3},  {"2.6", 3},     {"2.5", 2},     {"3.5", 4},     {"0.5", 0},
      {"-0.5", 0},   {"255", 255}, {"255.4", 255}, {"254.5", 254}, {"", 0},        {"abc", 0},
      {"3abc", 3},   {"1 7", 17},  {"1E2", 100},   {"-0.6", {}},   {"-1", {}},     {"256", {}},
      {"255.5", {}}, {"1D3", {}},  {"-300", {}},   {"1E400", {}},  {"-1D999", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_screen_number(c.text), c.number) << c.text;
}

TEST(ParseCommandLine, NumberWordsAndOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string number_text, display, today, screen_dump;
    bool help;
  };
  // A minus sign followed by a digit is a number, not an option. Separate number words are joined
  // by a space, so "1" and "7" become "1 7", and after "--" even "--help" is number text.
  const Case cases[] = {
      {{"3"}, "3", "", "", "", false},
      {{"-1"}, "-1", "", "", "", false},
      {{"-2.5", "--display", "mono"}, "-2.5", "mono", "", "", false},
      {{"--display=colour", "--today", "02-29-1992", "17"},
       "17",
       "colour",
       "02-29-1992",
       "",
       false},
      {{"--screen-dump", "out.txt", "1", "7"}, "1 7", "", "", "out.txt", false},
      {{"--", "--help"}, "--help", "", "", "", false},
      {{"-h"}, "", "", "", "", true},
      {{}, "", "", "", "", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto options = parse_bkutil_command_line(c.args, error);
    // ASSERT rather than EXPECT, because the lines below dereference the result; a failure here
    // also skips the remaining rows.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->number_text, c.number_text);
    EXPECT_EQ(options->display, c.display);
    EXPECT_EQ(options->today, c.today);
    EXPECT_EQ(options->screen_dump_file, c.screen_dump);
    EXPECT_EQ(options->help, c.help);
  }
}

TEST(ParseCommandLine, MalformedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The two dates fail for different reasons: 1993 has no 29 February, and 2-3-1993 lacks the
  // leading zeros.
  const Case cases[] = {
      {{"--colour"}, "unknown option --colour"},
      {{"3", "--today"}, "option --today needs a value"},
      {{"--display", "vga", "3"}, "--display must be colour, colour40, mono or none: vga"},
      {{"--today", "02-29-1993"}, "--today must be a date MM-DD-YYYY: 02-29-1993"},
      {{"--today=2-3-1993"}, "--today must be a date MM-DD-YYYY: 2-3-1993"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_bkutil_command_line(c.args, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
}

TEST(ChooseDisplay, OptionThenSettingThenTerminalColours) {
  struct Case {
    std::string option;
    const char* setting;
    int colors;
    std::optional<DisplayKind> display;
  };
  // A null and an empty setting both fall through to the colour count, where 8 gives colour80 and
  // 2 or 0 gives mono. An unknown setting such as "cga" yields nothing instead of falling through.
  const Case cases[] = {
      {"mono", "colour", 256, DisplayKind::mono},
      {"colour", nullptr, 0, DisplayKind::colour80},
      {"", "none", 256, DisplayKind::none},
      {"", "colour40", 256, DisplayKind::colour40},
      {"", "", 8, DisplayKind::colour80},
      {"", nullptr, 8, DisplayKind::colour80},
      {"", nullptr, 2, DisplayKind::mono},
      {"", nullptr, 0, DisplayKind::mono},
      {"", "cga", 256, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_display(c.option, c.setting, c.colors), c.display)
        << c.option << "/" << (c.setting ? c.setting : "(unset)") << "/" << c.colors;
  }
}

// The built program: out-of-range screen numbers report on standard error,
// fail, and draw nothing on the terminal or into the dump files.
class BkutilProgram : public ::testing::Test {
 protected:
  // `args` goes into the shell command as it stands, so callers quote paths themselves. Each run
  // overwrites both output files. The result is -1 when the command did not exit normally.
  int run(const std::string& args) {
    const std::string command = "TERM=xterm-256color '" QVM_BIN_DIR "/bkutil' " + args + " >'" +
                                (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string file(const std::string& name) { return test_support::read_file(dir_ / name); }
  // Must stay declared before dir_, which is initialised from it; members are initialised in order
  // of declaration.
  test_support::TempDir temp_dir_{"qvm-bkutil-cli"};
  const fs::path dir_ = temp_dir_.path();
};

TEST_F(BkutilProgram, OutOfRangeNumbersDrawNothingAndFail) {
  for (const std::string number : {"-1", "256", "255.5", "1E400"}) {
    EXPECT_EQ(run(number), 1) << number;
    EXPECT_EQ(file("out"), "") << number;
    // The message repeats the number as typed, not its rounded value.
    EXPECT_EQ(file("err"), "BKUTIL: screen number must be 0 to 255: " + number + "\n");

    const fs::path dump = dir_ / "dump.txt";
    // The "--" keeps a number such as -1 from being taken for an option.
    EXPECT_EQ(run("--screen-dump '" + dump.string() + "' -- " + number), 1) << number;
    EXPECT_FALSE(fs::exists(dump)) << number;
  }
}

TEST_F(BkutilProgram, DrawsOnTheTerminalOutputAndSucceeds) {
  EXPECT_EQ(run("--today 01-02-2003 --display colour 3"), 0) << file("err");
  const std::string out = file("out");
  EXPECT_NE(out.find("01-02-2003"), std::string::npos);
  EXPECT_NE(out.find("FORMAT DISKETTE IN DRIVE A"), std::string::npos);
  // The cursor goes to column 1 of row 14, under the frame, last of all.
  const std::string cursor_home = "\x1b[14;1H";
  // Without this check, a shorter output would make the subtraction below wrap, and substr would
  // throw.
  ASSERT_GE(out.size(), cursor_home.size());
  EXPECT_EQ(out.substr(out.size() - cursor_home.size()), cursor_home);
  EXPECT_EQ(file("err"), "");
}

TEST_F(BkutilProgram, UsageErrorsAndHelp) {
  // The exit statuses are kept apart: 2 for a wrong command line, 3 for a dump file in a directory
  // that does not exist, and 1, tested above, for a number out of range.
  EXPECT_EQ(run("--frobnicate 3"), 2);
  EXPECT_EQ(file("out"), "");
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(file("out").find("7 and 16"), std::string::npos);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_NE(file("out").find("bkutil"), std::string::npos);
  EXPECT_EQ(run("--screen-dump /nonexistent-dir/x.txt 3"), 3);
}

}  // namespace
}  // namespace qvm
