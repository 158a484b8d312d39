#include "wksumm/weekly_report.h"

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "tests/fixtures/wksumm/week_fixture.h"
#include "tests/support/printed_job.h"

namespace qvm {
namespace {

using namespace week_fixture;
using test_support::printed_lines;

const WeekDates march_week{"03-07-93", "03-08-93", "03-09-93", "03-10-93",
                           "03-11-93", "03-12-93", "03-13-93"};

WeekTable typical_week() {
  WeekTable table;
  for (int day = 1; day <= week_days; ++day) table.add_day(day, log_lines(typical_day(day)));
  return table;
}

// Runs the print and says how it ended.
std::string print_outcome(PrintSession& run, const WeekTable& table) {
  run.printer.begin_job();
  try {
    print_weekly_summary(run.session, run.printer, table, march_week, "# 12  SPRINGFIELD, OH");
  } catch (const RestartProgram&) {
    return run.printer.job_open() ? "restart, job open" : "restart";
  }
  run.printer.end_job();
  return "printed";
}

TEST(WeeklyReportLayout, ValuesLineUpUnderTheirDatesAndRowsAre130Wide) {
  PrintSession run;
  ASSERT_EQ(print_outcome(run, typical_week()), "printed");
  const std::vector<std::string> lines = printed_lines(run.printed());

  // The date line: four blanks, the description heading, the dates, TOTALS.
  std::size_t date_line = 0;
  while (date_line < lines.size() && lines[date_line].find("03-07-93") == std::string::npos) {
    ++date_line;
  }
  ASSERT_LT(date_line, lines.size());
  const std::string& dates = lines[date_line];
  ASSERT_EQ(dates.size(), 130u);
  EXPECT_EQ(dates.substr(0, 15), "    DESCRIPTION");

  int rows = 0;
  for (const std::string& line : lines) {
    for (int row = 1; row <= week_table_rows; ++row) {
      const std::string label(week_row_labels[static_cast<std::size_t>(row)]);
      if (line.compare(0, 4 + label.size(), "    " + label) != 0 || line.size() != 130) continue;
      if (row == 4 && line.find("(1a)") != std::string::npos) continue;
      ++rows;
      // Each value ends where its date (or TOTALS) ends.
      for (int k = 0; k < 8; ++k) {
        const std::size_t end = 42 + 11 * static_cast<std::size_t>(k) + 10;
        EXPECT_NE(line[end], ' ') << "row " << row << " value " << k;
        EXPECT_NE(dates[end], ' ') << "value " << k;
      }
    }
  }
  EXPECT_EQ(rows, week_table_rows);
}

TEST(WeeklyReportKeys, EscEjectsTheHoldWaitsAndLowerCaseHIsNoHold) {
  PrintSession whole;
  ASSERT_EQ(print_outcome(whole, typical_week()), "printed");
  const std::string full = whole.printed();
  ASSERT_EQ(full.substr(full.size() - 3), "\x0c\r\n");

  struct Case {
    const char* script;
    const char* outcome;
    bool complete;       // the whole report went out
    bool ends_in_eject;  // an abandoned report: its last byte is a form feed
  };
  const Case cases[] = {
      {"{Busy}{Esc}", "restart", false, true},
      {"{Busy}H{Esc}", "restart", false, false},
      {"{Busy}HxC", "printed", true, false},
      {"{Busy}h", "printed", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PrintSession run(c.script);
    // On a printer device, which keeps what it was sent as the paper does
    // (a file sink takes an abandoned report back).
    std::ofstream(run.dir / "printer.prn");
    run.printer.set_output("device:" + (run.dir / "printer.prn").string());
    EXPECT_EQ(print_outcome(run, typical_week()), c.outcome);
    const std::string printed = run.printed();
    if (c.complete) {
      EXPECT_EQ(printed, full);
    } else {
      // Stopped after the first value of the first row.
      const std::size_t first_row = full.find("    $ Movie Rentals");
      ASSERT_NE(first_row, std::string::npos);
      const std::string before = full.substr(0, first_row + 42 + 11);
      EXPECT_EQ(printed.substr(0, before.size()), before);
      EXPECT_EQ(printed.size(), before.size() + (c.ends_in_eject ? 1 : 0));
      EXPECT_EQ(printed.back() == '\x0c', c.ends_in_eject);
    }
  }
}

TEST(WeeklyReportClosing, ThreeCharactersFromTheNormalPrintString) {
  struct Case {
    std::string normal_print;
    std::string expected;
  };
  const Case cases[] = {
      {"\x12", std::string("\0\0\0", 3)},  // profile A and B: character 18, not a number
      {"", std::string("\0\0\0", 3)},
      {"271540", "\x1b\x0f\x28"},
      {"27", std::string("\x1b\0\0", 3)},
      {"AB12", std::string("\0\x0c\0", 3)},
      {" 7 8", std::string("\x07\x08\0", 3)},
      {"-5", std::string("\0\0\0", 3)},  // no character code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normal_print);
    EXPECT_EQ(closing_code_characters(c.normal_print), c.expected);
  }
}

}  // namespace
}  // namespace qvm
