/*
 * Runs the merchandise listing straight through merch_print_run(), without the form, and checks
 * the bytes that reach the printer file. ListingRun writes the golden store and holds the totals
 * across runs, so that a test can see whether one run leaves anything for the next. The tests go
 * from page lengths, printer codes and abandoned jobs to whole listings compared with reviewed
 * files. The exported data files are then checked against the printed lines, and the summary
 * against sums worked out separately. The last test makes the totals overflow at several kinds of
 * output and looks for anything left behind.
 */
#include "merlist/merch_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/runtime/error_screen.h"
#include "common/runtime/program_start.h"
#include "common/values/basic_error.h"
#include "common/values/cp437.h"
#include "common/values/print_using.h"
#include "tests/fixtures/merlist/merch_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"
#include "tests/support/printed_job.h"

namespace qvm {
namespace {

using namespace merch_fixture;
using namespace std::string_literals;
using test_support::printed_lines;

// The listing's rules are 79 wide, or 131 with condensed print chosen.
std::string rule(int width) { return std::string(static_cast<std::size_t>(width), '='); }

// One run over the golden store.
struct ListingRun {
  // The default script holds the one {Enter} that answers the check-printer screen; a test that
  // prints twice or breaks off must supply its own keys. The store is written in the body because
  // its folder belongs to rig.
  explicit ListingRun(std::string_view script = "{Enter}") : rig(script) {
    write_merch_store(rig.data_dir(), golden_items());
  }
  // Passes the same totals object on each call, which is what lets a test see that a run clears
  // it.
  void print(const MerchListOptions& options) {
    merch_print_run(rig.session, rig.printer, options, totals, rig.merch);
  }
  std::vector<std::string> lines() const { return printed_lines(rig.printed()); }

  ReportSession rig;
  MerchListTotals totals;
};

// Item lines of a listing: those that start with an item number.
std::vector<std::string> item_lines(const std::vector<std::string>& lines) {
  // Recognises items by the leading 180, so it only works for numbers 18000 to 18099, which covers
  // the golden store. A form feed before the first line of a page is dropped from the returned
  // text.
  std::vector<std::string> items;
  for (const std::string& line : lines) {
    const std::string body = !line.empty() && line[0] == '\f' ? line.substr(1) : line;
    if (body.size() >= 5 && body.substr(0, 3) == "180") items.push_back(body);
  }
  return items;
}

// ---------------------------------------------------------------------------
// Pages

TEST(MerchReport, ItemLinesPerPage) {
  struct Case {
    const char* name;
    const char* headings;
    const char* lpi;
    std::size_t first_page;  // item lines on page 1 (the store has 82 live items)
  };
  // Headings cost 8 item lines at either spacing (53 against 45, 75 against 67), and 8 lines per
  // inch gives 22 more than 6.
  const Case cases[] = {
      {"headings, 6 lpi", "Y", "6", 45},
      {"headings, 8 lpi", "Y", "8", 67},
      {"no headings, 6 lpi", "N", "6", 53},
      {"no headings, 8 lpi", "N", "8", 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingRun run;
    MerchListOptions o = options_for(18001, 18084, {3});
    o.option(merch_option::headings) = c.headings;
    o.option(merch_option::lines_per_inch) = c.lpi;
    run.print(o);
    const std::string bytes = run.rig.printed();
    // Pages of the listing: the text up to the form feed after "End of
    // Report.", cut at its form feeds.
    const std::size_t end = bytes.find("End of Report.\r\n\f");
    // Must hold before the cutting below, which uses end as its limit.
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> pages;
    std::size_t start = 0;
    // When no form feed is left, find() returns npos, which is larger than end and so stops the
    // loop too. The text after the last form feed has none of its own before end and is added
    // afterwards.
    for (std::size_t ff; (ff = bytes.find('\f', start)) < end; start = ff + 1) {
      pages.push_back(bytes.substr(start, ff - start));
    }
    pages.push_back(bytes.substr(start, end - start));
    ASSERT_EQ(pages.size(), 2u);
    const auto page_items = [](const std::string& page) { return item_lines(printed_lines(page)); };
    EXPECT_EQ(page_items(pages[0]).size(), c.first_page);
    // Both pages together must hold the live items, so none is lost or printed twice at the page
    // break.
    EXPECT_EQ(page_items(pages[0]).size() + page_items(pages[1]).size(), 82u);
    const bool headings = std::string(c.headings) == "Y";
    EXPECT_EQ(pages[0].find("Continued on next page...") != std::string::npos, headings);
    EXPECT_EQ(pages[1].find("SALES MERCHANDISE LISTING") != std::string::npos, headings);
    EXPECT_EQ(pages[1].find("   NO  UNIT") != std::string::npos, headings);
  }
}

TEST(MerchReport, StartAboveEndPrintsTheClosingLinesAndAnAllZeroSummary) {
  ListingRun run;
  MerchListOptions o = options_for(18005, 18003, {1});
  // Without headings the job opens with the reset codes and goes straight to the closing rule, so
  // its start can be compared byte for byte.
  o.option(merch_option::headings) = "N";
  run.print(o);
  std::string expected = run.rig.state.printer_codes.printer_reset + "\r\n";
  expected += rule(79) + "\r\nEnd of Report.\r\n\f";
  const std::string bytes = run.rig.printed();
  // Guards the substr() below, which would throw if the job were shorter than the expected start.
  ASSERT_GE(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, expected.size()), expected);
  const std::string summary = bytes.substr(expected.size());
  EXPECT_NE(summary.find("PERIOD A:" + std::string(10, ' ') + "0\r\n"), std::string::npos);
  EXPECT_NE(summary.find("PERIOD A:" + std::string(9, ' ') + "$0.00\r\n"), std::string::npos);
  EXPECT_NE(
      summary.find("    TOTAL ON HAND OF SALE ITEMS PRINTED:" + std::string(11, ' ') + "0\r\n"),
      std::string::npos);
  // The summary page closes with its own rule and "End of Report.", so the job holds these words
  // twice.
  EXPECT_TRUE(summary.ends_with(rule(79) + "\r\n\r\nEnd of Report.\r\n\f"));
}

TEST(MerchReport, PrinterSetUpFollowsTheOptions) {
  struct Case {
    const char* condensed;
    const char* special;
    const char* lpi;
    bool profile_b;
    std::string set_up;  // the first bytes of the job
  };
  // The literal is split because a hex escape takes in every hex digit after it: written together,
  // the 2 would become part of \x1b.
  const std::string reset_a =
      "\x12\x1b"
      "2";
  // The s suffix keeps the zero byte and what follows it; a plain character pointer would end the
  // string there.
  const std::string reset_b = "\x12\x1bX\x00"s;
  const Case cases[] = {
      {"N", "N", "6", false, reset_a + "\r\n"},
      {"Y", "N", "8", false,
       reset_a + "\x0f\x1b"
                 "0\r\n"},
      {"N", "Y", "6", false, reset_a + "\r\n"},           // profile A has no special print
      {"N", "Y", "8", true, reset_b + "\x1bX\x01\r\n"s},  // nor profile B 8 lpi
      {"Y", "Y", "6", true, reset_b + "\x1bX\x01\r\n"s},  // nor condensed print
  };
  for (const Case& c : cases) {
    ListingRun run;
    // Has to come before the run, which sends the profile's codes at the start of the job.
    if (c.profile_b) set_printer_profile_b(run.rig.state);
    MerchListOptions o = options_for(18001, 18001, {3});
    o.option(merch_option::condensed) = c.condensed;
    o.option(merch_option::special_print) = c.special;
    o.option(merch_option::lines_per_inch) = c.lpi;
    run.print(o);
    const std::string bytes = run.rig.printed();
    EXPECT_EQ(bytes.substr(0, c.set_up.size()), c.set_up)
        << c.condensed << c.special << c.lpi << c.profile_b;
    // The rule follows the condensed option alone. The last case prints 131 characters on profile
    // B even though no condensed code is sent there.
    const int width = std::string(c.condensed) == "Y" ? 131 : 79;
    EXPECT_NE(bytes.find("\r\n" + rule(width) + "\r\n"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Lines and totals

TEST(MerchReport, OnlyLiveItemsInTheRangePrintAndCount) {
  ListingRun run;
  run.print(options_for(18001, 18008, {3}));
  const std::vector<std::string> items = item_lines(run.lines());
  // 18002 and 18008 are missing because they are the store's deleted items, which also accounts
  // for 82 live ones among 84 numbers.
  const std::vector<std::string> expected = {"18001  EA  ", "18003  EA  ", "18004  EA  ",
                                             "18005  EA  ", "18006  EA  ", "18007  EA  "};
  EXPECT_EQ(items, expected);
  // Units sold in period A of the six: 117 + 40 + 1 + 3 + 0 + 6.
  EXPECT_NE(run.rig.printed().find("PERIOD A:" + std::string(8, ' ') + "167\r\n"),
            std::string::npos);
  EXPECT_EQ(run.totals.units_on_hand, 0);  // cleared for the next run
}

TEST(MerchReport, ItemNumbersPastFiveDigitsCarryTheOverflowMark) {
  ReportSession rig;
  // Item numbers start after 18000, so 82,001 records are just enough to reach 100001.
  std::vector<Item> items(82'001, Item{});
  items.back().description = "LAST ITEM";
  write_merch_store(rig.data_dir(), items);
  MerchListOptions o = options_for(99'998, 100'001, {1}, item_number_base + 82'001);
  o.option(merch_option::headings) = "N";
  MerchListTotals totals;
  merch_print_run(rig.session, rig.printer, o, totals, rig.merch);
  const std::vector<std::string> lines = printed_lines(rig.printed());
  // The first line holds the set-up codes, the next four the items 99998 to 100001, so index 4
  // must exist.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1].substr(0, 6), "99998 ");
  EXPECT_EQ(lines[2].substr(0, 6), "99999 ");
  // The item number has five places. A six-digit number is printed in full behind a % and pushes
  // the rest of its line one place to the right for each extra character.
  EXPECT_EQ(lines[3].substr(0, 7), "%100000");
  EXPECT_EQ(lines[4], "%100001 *LAST ITEM" + std::string(11, ' '));
}

TEST(MerchReport, EscAtTheCheckPrinterPrintsNothing) {
  ListingRun run("{Esc}");
  // Turning back is reported as RestartProgram, the exception that brings the form back to page 1.
  EXPECT_THROW(run.print(options_for(18001, 18084, {1})), RestartProgram);
  EXPECT_EQ(run.rig.printed(), "");
}

// Esc while printing ejects the page and ends the job there; the next run
// starts its totals afresh.
TEST(MerchReport, EscWhilePrintingEjectsThePageAndLeavesNoTotals) {
  // The first {Enter} and the {Esc} belong to the first run; the last {Enter} answers the
  // check-printer screen of the second.
  ListingRun run("{Enter}{Busy}{Esc}{Enter}");
  // On a printer device, which keeps what it was sent as the paper does (a
  // file sink takes an abandoned report back).
  std::ofstream(run.rig.dir.path() / "printer.prn");
  run.rig.printer.set_output("device:" + (run.rig.dir.path() / "printer.prn").string());
  EXPECT_THROW(run.print(options_for(18001, 18084, {3})), RestartProgram);
  const std::string aborted = run.rig.printed();
  EXPECT_TRUE(aborted.ends_with("\f")) << aborted;
  // Neither closing text may appear: the abandoned job stops among the items and does not go on to
  // the summary page.
  EXPECT_EQ(aborted.find("End of Report."), std::string::npos);
  EXPECT_EQ(aborted.find("TOTALS SUMMARY"), std::string::npos);
  EXPECT_EQ(run.totals.units_on_hand, 0);

  run.print(options_for(18001, 18001, {3}));
  // The device output goes on after the first job's bytes, so cutting off their length leaves the
  // second job alone.
  const std::string second = run.rig.printed().substr(aborted.size());
  // Item 18001 alone: 20 + 4 + 12 on hand.
  EXPECT_NE(
      second.find("    TOTAL ON HAND OF SALE ITEMS PRINTED:" + std::string(10, ' ') + "36\r\n"),
      std::string::npos)
      << second;
}

TEST(MerchReport, ARecordTheFileDoesNotHoldIsAnErrorNamingIt) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "alone");
    ListingRun run;
    // Set before the run so that the network round takes the listing's other way of reading
    // records; both must end in the same error.
    if (network) run.rig.state.option_texts[option_entry::network] = "NETBIOS";
    try {
      // The fourth argument lets the range go up to 18090, past the store's last record, so the
      // run prints some items first and then fails in the middle of the listing.
      run.print(options_for(18080, 18090, {3}, 18090));
      ADD_FAILURE() << "no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end);
      EXPECT_EQ(e.file_name(), run.rig.state.data_path + "MERCH.FIL");
    }
    // The report it cut short is not kept as complete: the printer file is
    // cut back, the items before it with the rest.
    EXPECT_TRUE(item_lines(run.lines()).empty());
  }
}

// ---------------------------------------------------------------------------
// The golden listings

struct GoldenCase {
  // Also the name of the reviewed file, so renaming a case means renaming its file.
  const char* name;
  long first, last;
  std::vector<int> fields;
  const char* headings;
  const char* condensed;
  const char* special;
  const char* lpi;
  bool profile_b;
};

std::vector<int> all_fields() {
  std::vector<int> fields;
  for (int f = 1; f <= merch_print_field_count; ++f) fields.push_back(f);
  return fields;
}

// Built on the first call and kept, so references to its cases stay valid. The order matters: the
// network test picks its case by index 3.
const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = {
      // Every column, lines broken by the printer at 230 characters.
      {"all_columns_6lpi", 18001, 18010, all_fields(), "Y", "N", "N", "6", false},
      // Columns 1 to 17 and 18 to 41 each fit the 230 characters.
      {"columns_1_to_17_condensed",
       18001,
       18010,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       "Y",
       "Y",
       "N",
       "6",
       false},
      {"columns_18_to_41_esc_x_print_8lpi",
       18001,
       18010,
       {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
        30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41},
       "Y",
       "N",
       "Y",
       "8",
       true},
      {"headings_y_6lpi_pages", 18001, 18084, {1, 24, 25, 26, 9}, "Y", "N", "N", "6", false},
      {"headings_y_8lpi_condensed_pages", 18001, 18084, {1, 21, 30, 20}, "Y", "Y", "N", "8", false},
      {"headings_n_6lpi_pages", 18001, 18084, {3, 1, 4}, "N", "N", "N", "6", false},
      {"headings_n_8lpi_esc_x_print", 18001, 18084, {1, 5}, "N", "N", "Y", "8", true},
      {"start_above_end", 18007, 18003, {1, 2}, "Y", "N", "N", "6", false},
  };
  return cases;
}

std::string golden_path(const std::string& name) {
  return std::string(QVM_TEST_DIR) + "/golden/merlist/" + name + ".prn";
}

// Prints one case over a fresh store and returns its bytes. With an empty export_dir no export
// output is set; the other settings are the same either way, so both callers can compare with the
// same reviewed file.
std::string print_golden(const GoldenCase& c, const fs::path& export_dir = {}) {
  ListingRun run;
  if (!export_dir.empty()) run.rig.printer.set_export_output("dir:" + export_dir.string());
  if (c.profile_b) set_printer_profile_b(run.rig.state);
  // Starts with no field chosen and then marks the case's own fields by number.
  MerchListOptions o = options_for(c.first, c.last, {});
  for (int f : c.fields) o.print_field_flags[static_cast<std::size_t>(f)] = "Y";
  o.option(merch_option::headings) = c.headings;
  o.option(merch_option::condensed) = c.condensed;
  o.option(merch_option::special_print) = c.special;
  o.option(merch_option::lines_per_inch) = c.lpi;
  run.print(o);
  return run.rig.printed();
}

TEST(MerchListingGolden, PrintedBytesMatchTheReviewedListings) {
  // Each case prints in a session of its own, so printer profile and options cannot carry over
  // from one to the next.
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(test_support::matches_golden(golden_path(c.name), print_golden(c),
                                             "scripts/regen_merlist_golden.sh",
                                             test_support::GoldenRewrite::in_regenerate_mode));
  }
}

// The listing's data files on every golden listing: the same printed bytes,
// an item file whose rows (read back with a CSV reader) are the printed item
// lines with the values their columns show, and a totals file of the summary
// page's figures.
TEST(MerchListingData, RowsAreThePrintedItemsAndTheTotalsThePrintedSummary) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because the counts below expect just the two files of one run.
    test_support::TempDir out;
    const std::string printed = print_golden(c, out.path());
    EXPECT_EQ(printed, read_file(golden_path(c.name))) << "the same printed bytes";
    const auto totals = test_support::files_ending(out.path(), "-totals.csv");
    // The totals file ends in .csv as well, so this finds both files; the erase below leaves only
    // the item file.
    auto items = test_support::files_ending(out.path(), ".csv");
    ASSERT_EQ(totals.size(), 1u);
    ASSERT_EQ(items.size(), 2u);
    std::erase(items, totals[0]);
    // Searching backwards from position 0 can only match there, so this tests for a prefix.
    EXPECT_EQ(items[0].filename().string().rfind("sales-merchandise-listing-", 0), 0u);

    const auto rows = test_support::read_csv_rows(items[0]);
    const std::vector<std::string> lines = item_lines(printed_lines(printed));
    // The extra row is the header; rows[r] therefore belongs to lines[r - 1].
    ASSERT_EQ(rows.size(), lines.size() + 1);
    std::vector<int> chosen;
    for (int f : c.fields) chosen.push_back(f);
    // Columns are printed in field order, whatever the order in the case: {1, 24, 25, 26, 9} is
    // read as 1, 9, 24, 25, 26.
    std::sort(chosen.begin(), chosen.end());
    // Five places for the item number, then the chosen columns.
    std::size_t width = 5;
    for (int f : chosen)
      width += static_cast<std::size_t>(merch_column_widths[static_cast<std::size_t>(f)]);
    // A line as wide as the printer's or wider may be broken in the middle, so columns cannot be
    // found by position. The width test in the loop's condition then skips the comparison of
    // values for the whole case.
    for (std::size_t r = 1; r < rows.size() && width < merch_printer_line_width; ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      const std::vector<std::string>& row = rows[r];
      const std::string& line = lines[r - 1];
      EXPECT_EQ(print_using("#####", {UsingValue::dbl(std::stod(row[0]))}), line.substr(0, 5));
      // Two cursors move side by side: at counts characters of the printed line and k cells of the
      // CSV row. They part at field 1, which is one printed column but two cells.
      std::size_t at = 5;
      std::size_t k = 1;
      for (int f : chosen) {
        const auto w = static_cast<std::size_t>(merch_column_widths[static_cast<std::size_t>(f)]);
        const std::string shown = line.substr(at, w);
        const std::string tmpl(merch_column(f).tmpl);
        if (f == 1) {
          // The re-order mark and the description in one column.
          const std::string text = (row[k].empty() ? " " : row[k]) + utf8_to_cp437(row[k + 1]);
          EXPECT_EQ(print_using(tmpl, {UsingValue::text(text)}), shown) << f;
          // unused
          k += 2;
        } else if (tmpl.find('\\') != std::string::npos) {
          // A backslash in the template marks a text column. The file holds UTF-8, so the text is
          // turned back to code page 437 before it is compared with the printed bytes.
          std::string text = utf8_to_cp437(row[k++]);
          if (text.size() == 10 && text[4] == '-') {  // ISO 8601 back in its printed form
            // For 1992-11-28 the pieces are 11, 28 and 1992, which gives 11-28-1992.
            text = text.substr(5, 2) + "-" + text.substr(8, 2) + "-" + text.substr(0, 4);
          }
          EXPECT_EQ(print_using(tmpl, {UsingValue::text(text)}), shown) << f;
        } else {
          EXPECT_EQ(print_using(tmpl, {UsingValue::dbl(std::stod(row[k++]))}), shown) << f;
        }
        at += w;
      }
      // A cell left over would be a column in the file that the listing did not print.
      EXPECT_EQ(k, row.size());
    }

    // The totals, each through the summary line that prints it.
    const auto sums = test_support::read_csv_rows(totals[0]);
    // A header and the 13 figures of the summary page.
    ASSERT_EQ(sums.size(), 14u);
    const char* const templates[] = {"PERIOD A:    ###,###",
                                     "PERIOD B:    ###,###",
                                     "PERIOD C:    ###,###",
                                     "PERIOD A:    $$#,###.##",
                                     "PERIOD B:    $$#,###.##",
                                     "PERIOD C:    $$#,###.##",
                                     "PERIOD A:    $$#,###.##",
                                     "PERIOD B:    $$#,###.##",
                                     "PERIOD C:    $$#,###.##",
                                     "    TOTAL RETAIL VALUE OF ITEMS PRINTED:    $$##,###.##",
                                     "TOTAL SALE PRICE VALUE OF ITEMS PRINTED:    $$##,###.##",
                                     "       TOTAL COST OF SALE ITEMS PRINTED:    $$##,###.##",
                                     "    TOTAL ON HAND OF SALE ITEMS PRINTED: ###,###,###"};
    // Starts behind the item lines, so a figure cannot be found among them by chance.
    std::size_t from = printed.find("End of Report.");  // the listing's end
    for (std::size_t k = 0; k < 13; ++k) {
      const std::string shown =
          print_using(templates[k], {UsingValue::dbl(std::stod(sums[k + 1][1]))});
      // Each search starts from the last match, so the figures must come in this order. That also
      // tells apart the three groups with the same PERIOD labels: sales dollars and cost of goods
      // may print the same text, as when all are zero. After one miss the later searches fail too.
      from = printed.find(shown + "\r\n", from);
      EXPECT_NE(from, std::string::npos) << sums[k + 1][0] << " " << shown;
    }
    EXPECT_EQ(sums[1][0], "units_sold_a");
    EXPECT_EQ(sums[13][0], "units_on_hand");
  }
}

// A network station reads each record at its turn and prints the same bytes.
TEST(MerchListingGolden, ANetworkStationPrintsTheSameListing) {
  // The options below set only range and fields, so the defaults of options_for() must match this
  // case's headings, print and spacing.
  const GoldenCase& c = golden_cases()[3];  // two pages with headings
  ListingRun run;
  run.rig.state.option_texts[option_entry::network] = "NETBIOS";
  MerchListOptions o = options_for(c.first, c.last, {});
  for (int f : c.fields) o.print_field_flags[static_cast<std::size_t>(f)] = "Y";
  run.print(o);
  EXPECT_EQ(run.rig.printed(), read_file(golden_path(c.name)));
}

// The summary page of the full listing against totals worked out here in
// whole cents from the fixture's texts, apart from the listing's arithmetic.
TEST(MerchListingGolden, SummaryTotalsAgreeWithASeparateCalculation) {
  // Reads digits only, so a sign or blank is skipped. Decimals stays -1 until the point is met,
  // and digits past the second decimal are dropped. For "12.5" whole is 12, and the single decimal
  // makes fraction 50, giving 1250 cents.
  const auto cents = [](const std::string& text) -> long long {
    long long whole = 0, fraction = 0;
    int decimals = -1;
    for (char ch : text) {
      if (ch == '.') {
        decimals = 0;
      } else if (ch >= '0' && ch <= '9') {
        if (decimals < 0) {
          whole = whole * 10 + (ch - '0');
        } else if (decimals < 2) {
          fraction = fraction * 10 + (ch - '0');
          ++decimals;
        }
      }
    }
    if (decimals == 1) fraction *= 10;
    return whole * 100 + fraction;
  };
  const auto count = [&](const std::string& text) { return cents(text) / 100; };
  long long units[3] = {}, dollars[3] = {}, cogs[3] = {};
  long long retail = 0, sale = 0, cost = 0, on_hand = 0;  // cents, and units
  for (const Item& item : golden_items()) {
    if (item.unit_of_measure == "XX") continue;
    long long quantity = 0;
    for (int k = 0; k < 3; ++k) {
      units[k] += count(item.units_sold[static_cast<std::size_t>(k)]);
      dollars[k] += cents(item.sales_dollars[static_cast<std::size_t>(k)]);
      cogs[k] += cents(item.cost_of_goods[static_cast<std::size_t>(k)]);
      const long long q = count(item.on_hand[static_cast<std::size_t>(k)]);
      quantity += q;
      // Cost is summed place by place, as each of the three has its own unit cost, while the
      // retail and sale prices apply to the quantity of all three together.
      cost += cents(item.unit_cost[static_cast<std::size_t>(k)]) * q;
    }
    on_hand += quantity;
    retail += cents(item.retail_price) * quantity;
    sale += cents(item.sale_price) * quantity;
  }
  const auto money = [](long long c) {
    std::string digits = std::to_string(c / 100);
    // Puts in commas from the right: 1234567 becomes 1234,567 and then 1,234,567. Stopping at 0
    // keeps a three-digit number from getting a comma in front.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
      digits.insert(static_cast<std::size_t>(at), ",");
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02lld", c % 100);
    return "$" + digits + tail;
  };
  const auto whole = [](long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
      digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
  };
  const auto right = [](const std::string& text, std::size_t width) {
    // The comparison comes first because the sizes are unsigned: subtracting a longer text's size
    // would wrap round to a huge count. Such text is returned unpadded.
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  const char letters[] = {'A', 'B', 'C'};
  std::vector<std::string> expected;
  for (int k = 0; k < 3; ++k)
    expected.push_back(std::string("PERIOD ") + letters[k] + ":    " + right(whole(units[k]), 7));
  for (int k = 0; k < 3; ++k)
    expected.push_back(std::string("PERIOD ") + letters[k] + ":    " +
                       right(money(dollars[k]), 10));
  for (int k = 0; k < 3; ++k)
    expected.push_back(std::string("PERIOD ") + letters[k] + ":    " + right(money(cogs[k]), 10));
  expected.push_back("    TOTAL RETAIL VALUE OF ITEMS PRINTED:    " + right(money(retail), 11));
  expected.push_back("TOTAL SALE PRICE VALUE OF ITEMS PRINTED:    " + right(money(sale), 11));
  expected.push_back("       TOTAL COST OF SALE ITEMS PRINTED:    " + right(money(cost), 11));
  expected.push_back("    TOTAL ON HAND OF SALE ITEMS PRINTED: " + right(whole(on_hand), 11));

  // Both listings cover 18001 to 18084, so they must show the same totals although their columns
  // and headings differ. The reviewed files are read as they stand; nothing is printed here.
  for (const char* name : {"headings_y_6lpi_pages", "headings_n_6lpi_pages"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = printed_lines(read_file(golden_path(name)));
    std::vector<std::string> figures;
    for (const std::string& line : lines) {
      if (line.starts_with("PERIOD ") || line.find(" ITEMS PRINTED: ") != std::string::npos) {
        figures.push_back(line);
      }
    }
    // Compares the whole list, so a missing, extra or reordered figure fails as well as a wrong
    // one.
    EXPECT_EQ(figures, expected);
  }
}

}  // namespace
}  // namespace qvm

namespace qvm {
namespace {

// An OVERFLOW on the totals page (a MERCH.FIL value of 1E300 times another)
// ends the job as an abandon does, at every sink: no report under its final
// name, the file cut back, no finished PDF, a command that never sees the
// end of its input.
TEST(MerchReport, AnOverflowOnTheTotalsPageKeepsNoReportAsComplete) {
  const char* const sinks[] = {"dir", "file", "command", "pdf folder", "pdf file", "pdf-command"};
  for (const std::string sink : sinks) {
    SCOPED_TRACE(sink);
    ReportSession rig("{Enter}");
    auto items = golden_items();
    // This is item 18003, which is live and in the printed range. Its value would be 1E600, far
    // beyond the largest double of about 1.8E308.
    items[2].on_hand[0] = "1E300";
    items[2].retail_price = "1E300";
    write_merch_store(rig.data_dir(), items);
    const fs::path dir = rig.dir.path();
    // Text from before the job, so the file case can show that only the failed report is removed
    // and earlier output stays.
    test_support::write_file(dir / "printer.prn", "EARLIER REPORT\r\n");
    // The && lets the second step run only after cat has read to the end of its input and
    // succeeded, so the file "done" appears only if the command was given a completed job.
    const std::string command =
        "cat > '" + (dir / "piped").string() + "' && echo done > '" + (dir / "done").string() + "'";
    const std::string output = sink == "dir"          ? "dir:" + (dir / "PRINTS").string()
                               : sink == "file"       ? "file:" + (dir / "printer.prn").string()
                               : sink == "command"    ? "command:" + command
                               : sink == "pdf folder" ? "pdf:" + (dir / "PRINTS").string()
                               : sink == "pdf file"   ? "pdf:" + (dir / "merch.pdf").string()
                                                      : "pdf-command:" + command;
    rig.printer.set_output(output);
    // Set as well, so that an item file begun during the listing is also shown to be gone after
    // the failure.
    rig.printer.set_export_output("dir:" + (dir / "exported").string());
    MerchListTotals totals;
    try {
      merch_print_run(rig.session, rig.printer, options_for(18001, 18084, {3}), totals, rig.merch);
      ADD_FAILURE() << "no overflow";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::overflow);
    }
    EXPECT_FALSE(rig.printer.job_open());
    // Either outcome is accepted: a folder that was never made, or one left empty.
    EXPECT_TRUE(!fs::exists(dir / "PRINTS") || fs::is_empty(dir / "PRINTS"));
    EXPECT_EQ(test_support::read_file(dir / "printer.prn"), "EARLIER REPORT\r\n");
    EXPECT_FALSE(fs::exists(dir / "merch.pdf"));
    EXPECT_FALSE(fs::exists(dir / "done"));
    EXPECT_TRUE(!fs::exists(dir / "exported") || fs::is_empty(dir / "exported")) << "no data file";
  }
}

}  // namespace
}  // namespace qvm
