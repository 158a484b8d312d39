/*
 * Checks how the pager cuts a report into pages and how the printer setup codes go out, by
 * printing into a file and comparing the text that arrives. Rig joins a session, a file-backed
 * printer port and a pager. A test prints through the pager, then calls output() or lines(), which
 * end the print job before the file is read. The pager's line counter decides where a page ends,
 * so the expected line numbers follow from page_limit and first_line.
 */
#include "common/printing/report_pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/screen/headless_console.h"
#include "common/state/shared_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

using test_support::read_file;
using test_support::TempDir;

// A pager printing into a file, with a page of 12 lines: the heading (5
// lines) and one column heading line count 9, so three body lines fit.
struct Rig {
  explicit Rig(PagerLayout layout = small_layout()) : console("") {
    init_shared_state(state, DisplayKind::colour80);
    state.company_lines[1] = "QVM VIDEO";
    session.today_text = "12-22-2026";
    ReportPage page;
    page.report_name = "Test Listing";
    page.title = "TEST LISTING";
    pager.emplace(session, printer, page, layout);
    pager->column_headings = [](ReportPager& p) { p.print_line("COLUMNS"); };
  }
  static PagerLayout small_layout() {
    PagerLayout layout;
    layout.page_limit = 12;
    layout.first_line = 9;
    return layout;
  }
  // Prints n body lines, each after the page check.
  void print_lines(int n) {
    for (int k = 1; k <= n; ++k) {
      pager->page_check();
      pager->print_line("LINE " + std::to_string(k));
      pager->count_line();
    }
  }
  std::string output() {
    printer.end_job();
    return read_file(dir.path() / "out.prn");
  }
  // The output split at CR LF and form feeds, a form feed as "<FF>".
  std::vector<std::string> lines() {
    // A form feed closes pending text but adds no empty entry, while a lone CR LF does: "A", CR
    // LF, form feed gives A and <FF>.
    std::vector<std::string> out;
    std::string line;
    for (char c : output()) {
      if (c == '\r') continue;
      if (c == '\n' || c == '\f') {
        if (!line.empty() || c == '\n') out.push_back(line);
        if (c == '\f') out.push_back("<FF>");
        line.clear();
        continue;
      }
      line += c;
    }
    if (!line.empty()) out.push_back(line);
    return out;
  }

  // Members are destroyed in reverse order, so the printer is gone before dir removes the folder
  // with out.prn.
  TempDir dir;
  SharedState state;
  HeadlessConsole console;
  Session session{state, test_traits::merlist(), console, "TEST.EXE"};
  PrinterPort printer{"file:" + (dir.path() / "out.prn").string(), "TEST.EXE"};
  std::optional<ReportPager> pager;
};

std::vector<std::string> heading(int page) {
  // Centred on 79 columns: 35 blanks before the 9 characters of QVM VIDEO, 34 before the 12 of
  // TEST LISTING. The page number text starts in column 63.
  const std::string rule(79, '=');
  std::string date_line = "   12-22-2026";
  date_line.resize(62, ' ');
  date_line += "Page Number: " + std::to_string(page);
  return {rule,      std::string(35, ' ') + "QVM VIDEO",
          date_line, std::string(34, ' ') + "TEST LISTING",
          rule,      "COLUMNS"};
}

TEST(ReportPager, PagesWithHeadingsContinueAndClose) {
  Rig rig;
  rig.print_lines(7);
  rig.pager->print_closing("End of Report.");
  rig.printer.form_feed();
  std::vector<std::string> expected;
  const std::string rule(79, '=');
  for (int page = 1; page <= 3; ++page) {
    const auto h = heading(page);
    expected.insert(expected.end(), h.begin(), h.end());
    for (int k = 3 * page - 2; k <= 3 * page && k <= 7; ++k) {
      expected.push_back("LINE " + std::to_string(k));
    }
    const char* text = page < 3 ? "Continued on next page..." : "End of Report.";
    expected.insert(expected.end(), {rule, "", text, "<FF>"});
  }
  EXPECT_EQ(rig.lines(), expected);
  EXPECT_EQ(rig.pager->page_number(), 3);
}

TEST(ReportPager, WithoutHeadingsPagesAreSeparatedByFormFeedsOnly) {
  PagerLayout layout = Rig::small_layout();
  layout.headings = false;
  Rig rig(layout);
  rig.print_lines(23);  // 11 lines a page: the counter runs from 1 to 12
  // Pages of 11, 11 and 1 lines plus two form feeds make 25 entries.
  const std::vector<std::string> lines = rig.lines();
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "LINE 1");
  EXPECT_EQ(lines[10], "LINE 11");
  EXPECT_EQ(lines[11], "<FF>");
  EXPECT_EQ(lines[12], "LINE 12");
  EXPECT_EQ(lines[23], "<FF>");
  EXPECT_EQ(lines[24], "LINE 23");
}

TEST(ReportPager, ClosingLinesFollowTheLayout) {
  struct Case {
    bool wide;
    bool blank_before_rule;
    bool blank_after_rule;
    std::vector<std::string> expected;
  };
  const std::string narrow(79, '=');
  const std::string wide(131, '=');
  const Case cases[] = {
      {false, false, true, {narrow, "", "End of Report."}},
      {true, true, true, {"", wide, "", "End of Report."}},  // the titles' listing
      {false, false, false, {narrow, "End of Report."}},     // the merchandise listing's end
  };
  for (const Case& c : cases) {
    PagerLayout layout = Rig::small_layout();
    layout.wide = c.wide;
    layout.blank_before_rule = c.blank_before_rule;
    Rig rig(layout);
    // The port breaks a line that reaches its width, and the wide rule has 131 characters.
    rig.printer.set_width(230);  // as a listing sets it
    rig.pager->print_closing("End of Report.", c.blank_after_rule);
    EXPECT_EQ(rig.lines(), c.expected);
  }
}

TEST(ReportPager, ANewPartStartsAgainAtPageOneWithItsTitle) {
  Rig rig;
  rig.print_lines(4);  // page 2 begun
  rig.pager->print_closing("End of Report.");
  rig.printer.form_feed();
  rig.pager->start_part("TOTALS SUMMARY");
  rig.pager->column_headings = nullptr;
  // The first check begins the new part's page and returns true; the second finds room and returns
  // false. The counter is 9 from first_line even without column headings.
  EXPECT_TRUE(rig.pager->page_check());
  EXPECT_FALSE(rig.pager->page_check());
  EXPECT_EQ(rig.pager->page_number(), 1);
  EXPECT_EQ(rig.pager->line_counter(), 9);
  const std::string out = rig.output();
  const std::size_t summary = out.find("TOTALS SUMMARY");
  ASSERT_NE(summary, std::string::npos);
  // No "Continued" between the listing's end and the summary's first page.
  EXPECT_EQ(out.find("Continued", out.find("End of Report.")), std::string::npos);
  // The listing's own first page has the same text, so the search starts at the closing line.
  EXPECT_NE(out.find("Page Number: 1", out.rfind("End of Report.")), std::string::npos);
}

TEST(PrinterSetup, SendsTheCodesTheOptionsAskFor) {
  PrinterCodes codes;
  codes.printer_reset = "<R>";
  codes.condensed_on = "<C>";
  codes.lpi8_code = "<8>";
  codes.special_on = "<S>";
  struct Case {
    PrinterSetup setup;
    std::string expected;
  };
  // printer_reset goes out even with no option set; the rest follow in a fixed order, and one CR
  // LF ends them all.
  const Case cases[] = {
      {{false, false, false}, "<R>\r\n"},
      {{true, false, false}, "<R><C>\r\n"},
      {{false, true, true}, "<R><8><S>\r\n"},
      {{true, true, true}, "<R><C><8><S>\r\n"},
  };
  for (const Case& c : cases) {
    Rig rig;
    print_printer_setup(rig.printer, codes, c.setup);
    EXPECT_EQ(rig.output(), c.expected);
  }
}

}  // namespace
}  // namespace qvm
