// The check-printer screen, the keys looked at during a print run, and the
// page heading: what the user sees of printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/printing/printing.h"
#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "tests/support/data_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using qvm::test_support::read_file;
using qvm::test_support::TempDir;

// A headless MOVLIST run printing into a folder of its own.
struct PrintRun {
  // The body runs after the members declared below have been built, so session and printer already
  // exist when the shared state is filled in and the company name and date are set.
  explicit PrintRun(std::string_view script) : console(script) {
    init_shared_state(state, DisplayKind::colour80);
    state.company_lines[1] = "QVM VIDEO";
    session.today_text = "12-22-2026";
  }
  std::string row(int r) const { return screen_row(session.screen.video(), r); }
  // Counts from the creation of the console, so a test that looks at one step takes the difference
  // between two readings.
  long bells() const {
    return std::count(console.sounds().begin(), console.sounds().end(), SoundEvent::bell);
  }
  std::vector<fs::path> jobs() const { return test_support::files_ending(dir.path(), ""); }
  // Returns the text of the job when exactly one file exists. With none or several it returns a
  // count such as "(2 jobs)", which fails the comparison and shows why.
  std::string printed() const {
    const auto files = jobs();
    return files.size() == 1 ? read_file(files[0]) : "(" + std::to_string(files.size()) + " jobs)";
  }

  // Members are built in this order, and it matters: session needs state and console, and the
  // initialiser of printer uses both dir and session.
  TempDir dir;
  SharedState state;
  HeadlessConsole console;
  Session session{state, test_traits::movlist(), console, "MOVLIST.EXE"};
  PrinterPort printer{with_output(session, "dir:" + dir.path().string())};

  // Puts the output setting in place before the PrinterPort constructor receives the session. It
  // hands back the same session so that it fits inside a member initialiser.
  static Session& with_output(Session& session, std::string output) {
    session.state.platform.printer_output = std::move(output);
    return session;
  }
};

// Screen rows are compared at their full 80 columns, so text left over to the right of the
// expected words fails the test too.
std::string padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// The "x" is refused with a bell and the screen keeps waiting; the Enter after it opens the job.
TEST(CheckPrinterScreen, EnterStartsTheJob) {
  PrintRun run("x{Enter}");
  check_printer_screen(run.session, run.printer, "MOVIE LISTING");

  EXPECT_EQ(run.row(1).substr(6, 17), "  CHECK PRINTER  ");
  EXPECT_EQ(run.row(1)[0], '\xC4');  // frame style 3
  EXPECT_EQ(run.row(3), padded("Report To Print: MOVIE LISTING"));
  EXPECT_EQ(run.row(7), padded("Check to make sure:"));
  EXPECT_EQ(run.row(9), padded("   your printer is on,"));
  EXPECT_EQ(run.row(10), padded("      your printer has paper,"));
  EXPECT_EQ(run.row(11), padded("         and the paper is aligned."));
  EXPECT_EQ(run.row(15), padded(""));
  EXPECT_EQ(run.row(24), padded("[Esc] = Abort & Exit.      [H] = Hold Print."));
  const ColorTable& colors = run.state.color_table;
  // Attribute positions count from 1. "Report To Print: " takes 17 columns, so column 18 is the
  // first letter of the report title, while column 1 belongs to the label.
  EXPECT_EQ(run.session.screen.video().attr_at(3, 18), colors.attribute(pair::normal));
  EXPECT_EQ(run.session.screen.video().attr_at(3, 1), colors.attribute(pair::message));
  // The prompt row is blanked in the normal colour, 75 columns of it; the
  // keys of the print run are in the message colour.
  EXPECT_EQ(run.session.screen.video().attr_at(15, 1), colors.attribute(pair::normal));
  EXPECT_EQ(run.session.screen.video().attr_at(15, 75), colors.attribute(pair::normal));
  EXPECT_EQ(run.session.screen.video().attr_at(24, 1), colors.attribute(pair::message));
  EXPECT_EQ(run.bells(), 2);  // on opening, and for the "x"
  EXPECT_TRUE(run.printer.job_open());
  EXPECT_EQ(run.jobs().size(), 1u);
}

// The script holds no key for the prompt, so the wait ends in KeyScriptEnded and leaves the screen
// as the user sees it while waiting.
TEST(CheckPrinterScreen, WaitsWithTheBlockAfterThePrompt) {
  PrintRun run("");
  EXPECT_THROW(check_printer_screen(run.session, run.printer, "TITLES"), KeyScriptEnded);
  EXPECT_EQ(run.row(15), padded("Press [ENTER] when ready to print...\xDB"));
  // The prompt is 36 characters long, which puts the block in column 37.
  EXPECT_EQ(run.session.screen.video().attr_at(15, 37),
            run.state.color_table.attribute(pair::warning));
  // The hold key is not offered yet; it joins this row once Enter has started the job.
  EXPECT_EQ(run.row(24), padded("[Esc] = Abort & Exit."));
}

// Esc leaves by the RestartProgram exception, before a job is opened or a file made.
TEST(CheckPrinterScreen, EscAbandonsBeforeAnythingIsPrinted) {
  PrintRun run("{Esc}");
  EXPECT_THROW(check_printer_screen(run.session, run.printer, "MOVIE LISTING"), RestartProgram);
  EXPECT_FALSE(run.printer.job_open());
  EXPECT_TRUE(run.jobs().empty());
}

// Letters count in upper case here. A lower-case "h" does not hold the job, so the "C" after it
// stays unread: one poll takes one key unless a hold starts. Inside a hold, "x" and "c" are each
// refused with a bell, hence two bells for "HxcC", whereas a stray "Z" outside a hold is dropped
// silently.
TEST(PollPrintKeys, ActsOnEscAndHoldOnly) {
  enum class Outcome { goes_on, abandoned };
  struct Case {
    const char* script;
    Outcome outcome;
    std::string printed;  // the job after "LINE" was printed and the keys were read
    std::string row24;
    long extra_bells;
    bool script_left;  // keys the poll did not read
  };
  const std::string run_keys = "[Esc] = Abort & Exit.      [H] = Hold Print.";
  const std::string holding = "[Esc] = Abort & Exit.       [C] = Continue Printing. \xDB";
  // Continuing does not restore the first wording: the row now says "Hold Printing." The seven
  // spaces at its end bring it to 54 columns, the length of the holding text, so the block in
  // column 54 is overwritten.
  const std::string continued = "[Esc] = Abort & Exit.      [H] = Hold Printing.       ";
  const Case cases[] = {
      {"", Outcome::goes_on, "LINE\r\n", run_keys, 0, false},
      {"{Busy}{Esc}", Outcome::abandoned, "LINE\r\n\x0c", run_keys, 0, false},
      {"{Busy}HC", Outcome::goes_on, "LINE\r\n", continued, 0, false},
      {"{Busy}HxcC", Outcome::goes_on, "LINE\r\n", continued, 2, false},
      {"{Busy}H{Esc}", Outcome::abandoned, "LINE\r\n", holding, 0, false},
      {"{Busy}hC", Outcome::goes_on, "LINE\r\n", run_keys, 0, true},
      {"{Busy}Z", Outcome::goes_on, "LINE\r\n", run_keys, 0, false},
  };
  // The first key is pressed while the line prints ({Busy}), so the poll
  // after the line finds it; keys after it answer the hold's own wait.
  for (const auto& c : cases) {
    // The leading {Enter} answers the check-printer screen; the rest of the script is left for the
    // poll.
    PrintRun run(std::string("{Enter}") + c.script);
    // A printer device: what it was sent stays on the paper, so the form
    // feed of an abandon shows.
    std::ofstream(run.dir.path() / "lpt1");
    // The output has to be switched before check_printer_screen opens the job. The device file is
    // then the one file in the folder, which printed() relies on.
    run.printer.set_output("device:" + (run.dir.path() / "lpt1").string());
    check_printer_screen(run.session, run.printer, "MOVIE LISTING");
    // Letters as the script writes them (the frame switched Caps Lock on).
    run.session.keyboard.set_caps_lock(false);
    // Read after the check-printer screen has rung its opening bell, so that bell is not counted
    // against the poll.
    const long bells_before = run.bells();
    run.printer.print_line("LINE");
    Outcome outcome = Outcome::goes_on;
    try {
      poll_print_keys(run.session, run.printer);
    } catch (const RestartProgram&) {
      outcome = Outcome::abandoned;
    }
    EXPECT_EQ(outcome, c.outcome) << c.script;
    // An abandoned job must already have been closed by the poll itself, which the next check
    // confirms because end_job is not called for it.
    if (outcome == Outcome::goes_on) run.printer.end_job();
    EXPECT_FALSE(run.printer.job_open()) << c.script;
    EXPECT_EQ(run.printed(), c.printed) << c.script;
    EXPECT_EQ(run.row(24), padded(c.row24)) << c.script;
    EXPECT_EQ(run.session.screen.video().attr_at(24, 1),
              run.state.color_table.attribute(pair::message))
        << c.script;
    EXPECT_EQ(run.bells() - bells_before, c.extra_bells) << c.script;
    EXPECT_EQ(!run.console.script_finished(), c.script_left) << c.script;
  }
}

// The script runs out during the hold, which freezes the row as it looks while waiting for "C" or
// Esc.
TEST(PollPrintKeys, HoldShowsContinueKeysWithBlock) {
  PrintRun run("{Enter}{Busy}H");
  check_printer_screen(run.session, run.printer, "MOVIE LISTING");
  run.session.keyboard.set_caps_lock(false);
  EXPECT_THROW(poll_print_keys(run.session, run.printer), KeyScriptEnded);
  EXPECT_EQ(run.row(24), padded("[Esc] = Abort & Exit.       [C] = Continue Printing. \xDB"));
  // The key texts and the space after them fill 53 columns, so the block stands in column 54.
  EXPECT_EQ(run.session.screen.video().attr_at(24, 54),
            run.state.color_table.attribute(pair::warning));
}

TEST(PrintPageHeader, NarrowAndWideHeadings) {
  struct Case {
    bool wide;
    const char* subtitle;
    std::vector<std::string> lines;
  };
  // Places text at a column counted from 1: at(36, ...) puts 35 spaces before it.
  const auto at = [](int col, std::string_view text) {
    return std::string(static_cast<std::size_t>(col - 1), ' ') + std::string(text);
  };
  // Titles are centred with the odd space on the right: "QVM VIDEO" has 9 letters, so it starts at
  // (80 - 9) / 2 + 1 = 36, or 62 on 132 columns. The date part is 13 characters long, and 49 more
  // spaces put "Page Number" in column 63, or 101 spaces in column 115 when wide. The rules stop
  // one column short of the paper width.
  const Case cases[] = {
      {false,
       "BY CATEGORY",
       {std::string(79, '='), at(36, "QVM VIDEO"),
        "   12-22-2026" + std::string(63 - 14, ' ') + "Page Number: 3", at(34, "MOVIE LISTING"),
        at(35, "BY CATEGORY"), std::string(79, '=')}},
      {true,
       "",
       {std::string(131, '='), at(62, "QVM VIDEO"),
        "   12-22-2026" + std::string(115 - 14, ' ') + "Page Number: 3", at(60, "MOVIE LISTING"),
        std::string(131, '=')}},
  };
  for (const auto& c : cases) {
    PrintRun run("");
    run.printer.set_width(c.wide ? 132 : 80);
    ReportPage page;
    page.title = "MOVIE LISTING";
    page.subtitle = c.subtitle;
    page.page_number = 3;
    page.wide = c.wide;
    print_page_header(run.session, run.printer, page);
    // The job is ended before its file is read back.
    run.printer.end_job();
    std::string expected;
    for (const auto& line : c.lines) expected += line + "\r\n";
    EXPECT_EQ(run.printed(), expected) << (c.wide ? "wide" : "narrow");
  }
}

}  // namespace
}  // namespace qvm
