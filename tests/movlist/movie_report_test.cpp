/*
 * Tests the movie listing from its parts up to whole print runs: column widths and cell values,
 * page layout, merging and repeating of entries, totals, and what remains after a run that stops
 * early. Most tests build a Listing, set its options and chosen fields, call print() and compare
 * the captured output line by line. The kept-values and short-hold-file tests call the stages
 * themselves, and there the order matters: select_movies writes the hold file, sort_hold_file
 * orders it, and movie_print_run reads it back. Since pages are checked by line index, one line
 * more or less in a heading moves many expectations.
 */
#include "movlist/movie_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "movlist/movie_form.h"
#include "movlist/movie_selection.h"
#include "movlist/selected_copies.h"
#include "tests/fixtures/movlist/listing_fixture.h"
#include "tests/support/data_files.h"

namespace qvm {
namespace {

using O = MovieOption;

using namespace listing_fixture;

std::string rule(int width) { return std::string(static_cast<std::size_t>(width), '='); }

// A listing of `copies` under `options`, printed in one run.
struct Listing {
  // Stores the records at once, so a test may still change options before print() but not the
  // titles or copies given here. Copy numbers start at 1001, so the highest number passed to
  // start_options is 1000 plus the number of copies: 40 copies give 1040. The default script
  // answers the check-printer screen for one print() call; a test that prints twice must pass a
  // longer script.
  Listing(const std::vector<TitleRecord>& titles, const std::vector<MovieRecord>& copies,
          std::string_view script = enter_at_check_printer())
      : run(script), options(start_options(1000 + static_cast<long>(copies.size()))) {
    run.store(titles, copies);
  }
  // Runs on the members rather than on locals, so a second call continues with the same session,
  // script and options and can print the existing hold file again. The totals also stay readable
  // when the call ends in an exception, which the Esc test relies on.
  MovieListingOutcome print() {
    return run_movie_listing(run.session, run.printer, options, totals, run.files);
  }
  // Splits everything printed so far, not just the last run. A test that prints twice has to cut
  // off the first run's text itself.
  std::vector<std::string> lines() const { return printed_lines(run.printed()); }

  ListingSession run;
  MovieListOptions options;
  MovieListTotals totals;
};

// ---------------------------------------------------------------------------
// Columns

TEST(MovieColumns, HeadingsTemplatesAndFormWidthsAgree) {
  // Field 1 is left out because its width follows the title width and is checked separately below.
  // The fields from 2 on must match the template table, which is indexed by the field number
  // itself, not by the number less one.
  for (int field = 2; field <= movie_print_field_count; ++field) {
    SCOPED_TRACE(field);
    const int width = movie_column_print_width(field, 35);
    EXPECT_EQ(width, movie_columns()[static_cast<std::size_t>(field)].width);
    for (const std::string& line : movie_column_headings(field, 35)) {
      EXPECT_EQ(static_cast<int>(line.size()), width) << "[" << line << "]";
    }
  }
  // The title column is two blanks plus the title width. For width 12 the second heading line is
  // the 13 characters of "  MOVIE TITLE" and 12 - 11 = 1 blank, 14 in all, which equals the print
  // width 12 + 2.
  for (int width : {12, 20, 35}) {
    const auto lines = movie_column_headings(1, width);
    EXPECT_EQ(lines[0], std::string(static_cast<std::size_t>(width) + 2, ' '));
    EXPECT_EQ(lines[1], "  MOVIE TITLE" + std::string(static_cast<std::size_t>(width) - 11, ' '));
    EXPECT_EQ(lines[2], "  " + std::string(static_cast<std::size_t>(width), '-'));
    EXPECT_EQ(movie_column_print_width(1, width), width + 2);
  }
}

TEST(MovieColumns, ValuesOfOneCopy) {
  // The three rating pairs cover the cases of an average: 14 / 4 prints 3.50, 9 with no responses
  // prints 0.00 instead of dividing by zero, and 2 / 3 is rounded to 0.67. The title is 33
  // characters long, so a 35-wide column pads it with two blanks.
  TitleRecord title = make_title({"THE ADVENTURES OF BUCKAROO BANZAI", 2, 5, 1});
  title.set(title_field::run_time, "103");
  title.set(title_field::copy_count, "1");
  title.set(title_field::rating_score_a, "14");
  title.set(title_field::rating_responses_a, "4");
  title.set(title_field::rating_score_b, "9");
  title.set(title_field::rating_responses_b, "0");
  title.set(title_field::rating_score_c, "2");
  title.set(title_field::rating_responses_c, "3");
  title.set(title_field::requested_but_out_b, "12");

  // The two copies share title 1, so title columns must come out the same for both while copy
  // columns differ. This one has nearly every copy field filled, and the plain one shows what an
  // unset field prints: blanks for some columns, 0 or 0.00 for others.
  MovieRecord copy = make_copy({1, "2", 3, "B"});
  copy.set(movie_field::stereo_flag, "Y");
  copy.set(movie_field::distributor_code, "2");
  copy.set(movie_field::date_purchased, "06-05-1993");
  copy.set(movie_field::purchase_price, "1234.5");
  copy.set(movie_field::retail_price, "89.95");
  copy.set(movie_field::depreciation_method, "3");
  copy.set(movie_field::shelf_comment, "SHELF 12 TOP ROW");
  copy.set(movie_field::date_last_rented, "07-01-1993");
  copy.set(movie_field::times_rented_a, "17");
  copy.set(movie_field::dollars_generated_a, "42.5");
  MovieRecord plain = make_copy({1, "I", 1, "A"});
  plain.set(movie_field::date_purchased, "1-2-90");

  // The expected texts include the column's own leading blanks. The two blanks that start each
  // printed line are added at the comparison.
  struct Case {
    int field;
    std::string for_copy;
    std::string for_plain;
  };
  // Text longer than its column is cut: "SHELF 12 TOP ROW" has 16 characters and column 15 has
  // room for 15 after its two blanks, so the last W is lost. The day counts in 25 and 27 fit a
  // session date of 06-15-1993: the purchase on 06-05 is 10 days back, and the rental on 07-01
  // lies 16 days ahead and gives -16.
  const Case cases[] = {
      {1, "  THE ADVENTURES OF BUCKAROO BANZAI  ", "  THE ADVENTURES OF BUCKAROO BANZAI  "},
      {2, "   1001", "   1002"},
      {3, "  PG    ", "  PG    "},
      {4, "  SCIENCE FICTION ", "  SCIENCE FICTION "},
      {5, "  ACTION          ", "  ACTION          "},
      {6, "   103", "   103"},
      {7, "      ", "      "},  // 0 prints as blanks
      {8, "  LASER DISC  ", "  VHS         "},
      {9, "  STEREO", "        "},
      {10, "    B  ", "    A  "},
      {13, "      1", "      1"},
      {14, "       2", "       2"},  // the copies on file
      {15, "  SHELF 12 TOP RO", "                 "},
      {16, "    2 ", "    I "},
      {17, "    2  ", "       "},
      {18, "    89.95", "         "},
      {20, " 1,234.50", "         "},
      {21, "     0.00", "     0.00"},
      {22, "  LOWER DOLLAR ", "               "},
      {23, "  BAKER & TAYLO", "  NONE ASSIGNED"},
      {24, "  06-05-1993", "  1-2-90    "},
      {25, "     10", "      0"},  // a short date counts as none
      {26, "  07-01-1993", "            "},
      {27, "    -16", "      0"},  // a date after today
      {29, "       12", "       12"},
      {37, "     3.50", "     3.50"},
      {38, "     0.00", "     0.00"},  // no responses
      {39, "     0.67", "     0.67"},
      {40, "       17", "        0"},
      {43, "    42.50", "     0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // A new listing for each field keeps the printed text and the script of one case out of the
    // next, so the line indexes below hold for each case.
    Listing listing({title}, {copy, plain});
    // Sort "6" keeps the order of the file, which puts the full copy on the first detail line and
    // the plain one on the second. Duplicate titles must be "Y" because both copies belong to
    // title 1 and would otherwise merge into one line.
    listing.options.option(MovieOption::main_sort) = "6";
    listing.options.option(MovieOption::headings) = "N";
    listing.options.option(MovieOption::duplicate_titles) = "Y";
    select_fields(listing.options, {c.field});
    ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
    const auto lines = listing.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  " + c.for_copy);
    EXPECT_EQ(lines[2], "  " + c.for_plain);
  }
}

// An average on a half cent rounds up as a person would: 323 points from 40
// cards print 8.08, not 8.07.
TEST(MovieColumns, RatingAverageOnAHalfCentRoundsUp) {
  // 323 / 40 is 8.075, which has no exact binary form, so rounding the stored quotient directly
  // can fall to the wrong side of the half cent. Column 39 prints the third rating pair, the one
  // set here.
  TitleRecord title = make_title({"CASABLANCA", 2, 5, 0});
  title.set(title_field::copy_count, "1");
  title.set(title_field::rating_score_c, "323");
  title.set(title_field::rating_responses_c, "40");
  Listing listing({title}, {make_copy({1, "I", 1, "A"})});
  // As above: no sort, no headings, every copy on its own line.
  listing.options.option(MovieOption::main_sort) = "6";
  listing.options.option(MovieOption::headings) = "N";
  listing.options.option(MovieOption::duplicate_titles) = "Y";
  select_fields(listing.options, {39});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "       8.08");
}

// ---------------------------------------------------------------------------
// Pages

TEST(MoviePageLayout, LinesPerColumnFollowFromTheLimit) {
  // Goes through the twelve combinations of columns, headings and lines per inch. With one column
  // the equation is not checked, because such a page may run past its limit.
  for (const char* columns : {"1", "2", "3"}) {
    for (const char* headings : {"Y", "N"}) {
      for (const char* lpi : {"6", "8"}) {
        MovieListOptions o = start_options(1001);
        o.option(MovieOption::columns_across) = columns;
        o.option(MovieOption::headings) = headings;
        o.option(MovieOption::lines_per_inch) = lpi;
        const MoviePageLayout layout = movie_page_layout(movie_list_choices(o));
        const int start = layout.headings ? 9 : 1;
        if (layout.columns > 1) {
          EXPECT_EQ(layout.rows_per_column * layout.columns, layout.page_limit - start)
              << columns << headings << lpi;
        }
      }
    }
  }
  MovieListOptions o = start_options(1001);
  EXPECT_EQ(movie_page_layout(movie_list_choices(o)).page_limit, 54);
  o.option(MovieOption::headings) = "N";
  o.option(MovieOption::lines_per_inch) = "8";
  EXPECT_EQ(movie_page_layout(movie_list_choices(o)).page_limit, 74);
  o.option(MovieOption::columns_across) = "3";
  o.option(MovieOption::condensed) = "Y";
  EXPECT_EQ(movie_page_layout(movie_list_choices(o)).page_limit, 232);
  EXPECT_EQ(movie_page_layout(movie_list_choices(o)).column_pitch, 45);
  EXPECT_EQ(movie_page_layout(movie_list_choices(o)).page_width, 131);
}

// Copies of numbered titles "TITLE 001", "TITLE 002"..., category and rating
// as given.
void add_titles(std::vector<TitleRecord>& titles, std::vector<MovieRecord>& copies, int count,
                int category, int rating) {
  // Numbers continue from the titles already in the vector, so a second call extends the first: 40
  // and then 2 gives TITLE 041 and TITLE 042. The three digits keep alphabetical and numeric order
  // alike up to 999. The title is pushed before its copy, so titles.size() is then the 1-based
  // title number that the copy refers to.
  for (int k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "TITLE %03d", static_cast<int>(titles.size()) + 1);
    titles.push_back(make_title({name, rating, category, 0}));
    copies.push_back(make_copy({static_cast<long>(titles.size())}));
  }
}

// The detail line of "TITLE nnn" with only the title column.
std::string title_line(int k, int title_width) {
  // Four blanks come first, two for the line and two for the column, and padding brings the text
  // to title_width + 4: for width 12 that is 13 characters and 3 blanks, 16 in all. The width must
  // be at least 9, since a negative difference would turn into a huge count.
  char text[32];
  std::snprintf(text, sizeof text, "    TITLE %03d", k);
  return text + std::string(static_cast<std::size_t>(title_width - 9), ' ');
}

// The third heading line of the title column alone.
std::string dashes_line(int title_width) {
  // As the last of the three heading lines, it marks where the body begins: one line after it. It
  // has the same length as a title_line of the same width.
  return "    " + std::string(static_cast<std::size_t>(title_width), '-');
}

// Index of the first line equal to `text` from `from` on.
std::size_t find_line(const std::vector<std::string>& lines, std::string_view text,
                      std::size_t from = 0) {
  // Returns lines.size() when nothing matches, so an index derived from it needs a bounds check
  // before use. Whole lines are compared, so the rule that opens a later page, which has a form
  // feed in front, does not match the plain rule that closes a page body.
  for (std::size_t k = from; k < lines.size(); ++k) {
    if (lines[k] == text) return k;
  }
  return lines.size();
}

TEST(MovieListingPages, OneColumnPageRunsPastItsLimitForAHeadingBlock) {
  // 40 entries of ACTION fill the page to line 53; the COMEDY entry then
  // brings its heading block and detail line whole onto the same page.
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 40, 1, 1);
  add_titles(titles, copies, 2, 2, 1);
  Listing listing(titles, copies);
  select_fields(listing.options, {1});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();

  const std::size_t body = find_line(lines, dashes_line(35)) + 1;
  const std::size_t end = find_line(lines, rule(79), body);
  ASSERT_LT(end, lines.size());
  EXPECT_EQ(end - body, 49u);  // 45 lines and four past the limit
  EXPECT_EQ(lines[body + 1], "ACTION");
  EXPECT_EQ(lines[body + 45], "COMEDY");
  EXPECT_EQ(lines[body + 48], title_line(41, 35));
  EXPECT_EQ(lines[end + 1], "");
  EXPECT_EQ(lines[end + 2], "Continued on next page...");
  EXPECT_EQ(lines[end + 3].substr(0, 2), "\x0c=");  // the next page's heading
  // The second page goes straight on with the next entry; the COMEDY block is not repeated after
  // the page break.
  const std::size_t page_two = find_line(lines, dashes_line(35), end) + 1;
  EXPECT_EQ(lines[page_two], title_line(42, 35));
}

TEST(MovieListingPages, TwoColumnsFillTheLeftColumnThenTheRight) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  // 91 entries are one more than a page of two columns with 45 rows holds, so the second page gets
  // a single entry. Main sort "5" prints no heading blocks here, so rows and titles can be matched
  // by simple counting.
  add_titles(titles, copies, 91, 1, 1);
  Listing listing(titles, copies);
  listing.options.option(MovieOption::main_sort) = "5";
  listing.options.option(MovieOption::columns_across) = "2";
  listing.options.title_width = 12;
  select_fields(listing.options, {1});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();

  // Heading lines and rows: a 16-character line, 26 blanks, the next one.
  const std::string headings_3 = dashes_line(12) + std::string(26, ' ') + dashes_line(12);
  const std::size_t body = find_line(lines, headings_3) + 1;
  ASSERT_LT(body, lines.size());
  // The entries run down the left column first: row 0 holds TITLE 001 and TITLE 046, row 44 holds
  // TITLE 045 and TITLE 090. The left cell is 16 characters padded to the pitch of 42; nothing is
  // added after the right cell.
  for (int row = 0; row < 45; ++row) {
    const std::string& line = lines[body + static_cast<std::size_t>(row)];
    ASSERT_EQ(line, title_line(row + 1, 12) + std::string(26, ' ') + title_line(row + 46, 12))
        << row;
    EXPECT_EQ(line.substr(42, 9), "    TITLE");  // the right column starts at position 43
  }
  EXPECT_EQ(lines[body + 45], rule(79));
  EXPECT_EQ(lines[body + 47], "Continued on next page...");
  // Page 2: one entry and one row of blanks for the rest of the grid.
  const std::size_t page_two = find_line(lines, headings_3, body) + 1;
  // The empty right cell adds nothing, so this line is just the left cell padded to 42. The 44
  // unused rows below it shrink to a single row of blanks before the closing rule.
  EXPECT_EQ(lines[page_two], title_line(91, 12) + std::string(26, ' '));
  EXPECT_EQ(lines[page_two + 1], std::string(42, ' '));
  EXPECT_EQ(lines[page_two + 2], rule(79));
  EXPECT_EQ(lines[page_two + 4], "End of Report.");
  // REPHOLD.FIL has to read back as empty once the listing has ended.
  EXPECT_EQ(read_file(listing.run.data_dir() / "REPHOLD.FIL"), "");
}

TEST(MovieListingPages, HeadingBlockAfterAFullColumnPageOpensTheNextPage) {
  // 86 ACTION entries bring the count to 98; the COMEDY block's first empty
  // line fills the page, its heading and second empty line open page 2.
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 86, 1, 1);
  add_titles(titles, copies, 3, 2, 1);
  Listing listing(titles, copies);
  listing.options.option(MovieOption::sub_sort) = "5";
  listing.options.option(MovieOption::columns_across) = "2";
  listing.options.title_width = 12;
  select_fields(listing.options, {1});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();

  // Counts occurrences rather than lines, since a row can hold two entries. The numbers stay below
  // 100, so "TITLE 0" finds each entry, while the "MOVIE TITLE" heading is followed by blanks and
  // is not counted.
  std::size_t details = 0;
  for (const std::string& line : lines) {
    for (std::size_t at = line.find("TITLE 0"); at != std::string::npos;
         at = line.find("TITLE 0", at + 1))
      ++details;
  }
  EXPECT_EQ(details, 89u);  // no line lost
  const std::string headings_3 = dashes_line(12) + std::string(26, ' ') + dashes_line(12);
  // The left column holds the three block lines and titles 1 to 42, the right column titles 43 to
  // 86 and then the empty line. That is why TITLE 086 stands in row 43 on the right, and row 44
  // has TITLE 042 beside an empty cell.
  const std::size_t first = find_line(lines, headings_3) + 1;
  ASSERT_LT(first + 45, lines.size());
  // Page 1 ends with the last ACTION entry and the block's first empty line.
  EXPECT_EQ(lines[first + 43].substr(42), title_line(86, 12));
  EXPECT_EQ(lines[first + 44], title_line(42, 12) + std::string(26, ' '));
  const std::size_t second = find_line(lines, headings_3, first) + 1;
  ASSERT_LT(second + 6, lines.size());
  // Eight lines lie between the top of a page and its body: five of page heading and three of
  // column headings. The first of them carries the form feed, which substr(1) removes before the
  // comparison.
  EXPECT_EQ(lines[second - 8].substr(1), rule(79));  // after the form feed
  EXPECT_EQ(lines[second], "COMEDY" + std::string(36, ' '));
  EXPECT_EQ(lines[second + 1], std::string(42, ' '));
  EXPECT_EQ(lines[second + 2], title_line(87, 12) + std::string(26, ' '));
  EXPECT_EQ(lines[second + 4], title_line(89, 12) + std::string(26, ' '));
  EXPECT_EQ(lines[second + 5], std::string(42, ' '));
  EXPECT_EQ(lines[second + 6], rule(79));
}

TEST(MovieListingPages, RowsOfEmptyCellsPrintOnceInARow) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 1, 1, 1);
  Listing listing(titles, copies);
  listing.options.option(MovieOption::sub_sort) = "5";
  listing.options.option(MovieOption::headings) = "N";
  listing.options.option(MovieOption::columns_across) = "3";
  listing.options.title_width = 12;
  select_fields(listing.options, {1});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();
  // Three columns have a pitch of 27, and only the first two cells are padded, so an empty row is
  // 2 * 27 = 54 blanks. The one after the detail line stands for all the unused rows; the ones
  // around ACTION are the empty lines of its heading block.
  const std::string blank_row(54, ' ');
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], blank_row);
  EXPECT_EQ(lines[2], "ACTION" + std::string(21, ' ') + std::string(27, ' '));
  EXPECT_EQ(lines[3], blank_row);
  EXPECT_EQ(lines[4], title_line(1, 12) + std::string(11 + 27, ' '));
  EXPECT_EQ(lines[5], blank_row);
  EXPECT_EQ(lines[6], "\x0c");  // the listing's end, headings "N"
}

TEST(MovieListingPages, LinesLongerThanThePitchAreFollowedByNoBlanks) {
  // Three columns at pitch 27 with 34-character lines: the heading lines and
  // the cells follow each other directly.
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  // 45 entries fill the first column and the 46th opens the second, so the first row has two long
  // cells and the later rows have one.
  add_titles(titles, copies, 46, 1, 1);
  Listing listing(titles, copies);
  listing.options.option(MovieOption::main_sort) = "5";
  listing.options.option(MovieOption::columns_across) = "3";
  listing.options.title_width = 30;
  select_fields(listing.options, {1});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();
  const std::string heading_2 = "    MOVIE TITLE" + std::string(19, ' ');
  EXPECT_NE(find_line(lines, heading_2 + heading_2 + heading_2), lines.size());
  const std::size_t body =
      find_line(lines, dashes_line(30) + dashes_line(30) + dashes_line(30)) + 1;
  ASSERT_LT(body + 1, lines.size());
  EXPECT_EQ(lines[body], title_line(1, 30) + title_line(46, 30));
  // An empty cell is still padded to the pitch of 27, even though the 34-character cell before it
  // already ran past its own column. The line is therefore 61 characters long.
  EXPECT_EQ(lines[body + 1], title_line(2, 30) + std::string(27, ' '));
}

// ---------------------------------------------------------------------------
// Entries and totals

TEST(MovieListingEntries, DuplicateTitlesMergeOnlyWhenAdjacent) {
  std::vector<TitleRecord> titles = {make_title({"SAME TITLE"}), make_title({"OTHER TITLE"})};
  // In file order the title numbers are 1, 1, 2, 1. With "N" the second copy merges into the
  // first, but the fourth is kept because title 2 stands between them. The listing must stay
  // unsorted, or the three copies of title 1 would become neighbours and merge into one line.
  std::vector<MovieRecord> copies = {make_copy({1}), make_copy({1}), make_copy({2}),
                                     make_copy({1})};
  for (MovieRecord& copy : copies) copy.set(movie_field::retail_price, "10");
  for (const char* duplicates : {"Y", "N"}) {
    SCOPED_TRACE(duplicates);
    Listing listing(titles, copies);
    listing.options.option(MovieOption::main_sort) = "6";
    listing.options.option(MovieOption::duplicate_titles) = duplicates;
    listing.options.option(MovieOption::headings) = "N";
    select_fields(listing.options, {2});
    ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
    const auto lines = listing.lines();
    const std::vector<std::string> expected =
        duplicates[0] == 'Y'
            ? std::vector<std::string>{"     1001", "     1002", "     1003", "     1004"}
            : std::vector<std::string>{"     1001", "     1003", "     1004"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1,
                                       lines.begin() + 1 + static_cast<long>(expected.size())),
              expected);
    // Totals follow the lines printed, not the copies on file: with "N" the merged copy adds
    // neither to the count nor to the retail sum, which is 30 instead of 40.
    EXPECT_EQ(listing.totals.movies_printed, static_cast<double>(expected.size()));
    EXPECT_EQ(listing.totals.retail_total, 10.0 * static_cast<double>(expected.size()));
  }
}

TEST(MovieListingEntries, CopyUnderItsSubCategoryIsPrintedAndCountedTwice) {
  // The title has category 1, ACTION, and sub-category 5, SCIENCE FICTION. Its one copy gets an
  // entry under each, and the detail line is the same both times, showing both names.
  TitleRecord title = make_title({"ROBOCOP", 4, 1, 5});
  MovieRecord copy = make_copy({1});
  copy.set(movie_field::retail_price, "89.95");
  copy.set(movie_field::times_rented_a, "7");
  Listing listing({title}, {copy});
  listing.options.option(MovieOption::sub_sort) = "5";
  listing.options.option(MovieOption::duplicate_titles) =
      "Y";  // "N" would merge the two adjacent entries
  listing.options.option(MovieOption::in_sub_category_also) = "Y";
  listing.options.option(MovieOption::headings) = "N";
  select_fields(listing.options, {2, 4, 5});
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  const auto lines = listing.lines();
  const std::string detail = "     1001  ACTION            SCIENCE FICTION ";
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 1, lines.begin() + 9),
      (std::vector<std::string>{"", "ACTION", "", detail, "", "SCIENCE FICTION", "", detail}));
  // Each of the two entries adds its amounts in full, so a copy rented 7 times counts as 14 rents.
  EXPECT_EQ(listing.totals.movies_printed, 2);
  EXPECT_EQ(listing.totals.retail_total, 2 * 89.95);
  EXPECT_EQ(listing.totals.rents_a, 14);
}

// The print run takes each copy from the values the selection kept, a few
// entries ahead of its line; a copy they do not hold is read from
// MOVIES.FIL when its turn comes. Kept values holding every other copy print
// the same bytes and totals as the records.
TEST(MovieListingEntries, CopiesTheKeptValuesLackAreReadFromTheFile) {
  std::vector<TitleRecord> titles = {make_title({"ALIEN", 4, 5}), make_title({"BAMBI", 1, 6}),
                                     make_title({"CASABLANCA", 2, 3})};
  std::vector<MovieRecord> copies;
  for (int k = 0; k < 40; ++k) {
    MovieRecord copy = make_copy({1 + k % 3, k % 4 == 0 ? "O" : "I", 1 + k % 2});
    copy.set(movie_field::retail_price, std::to_string(10 + k) + ".95");
    copy.set(movie_field::shelf_comment, "SHELF " + std::to_string(k));
    copies.push_back(copy);
  }
  std::string printed[2];
  MovieListTotals totals[2];
  // The first pass gives no kept values, so the copies come from the file; the second gives the
  // odd records only. The even ones must then come from MOVIES.FIL in between, which mixes both
  // sources within one listing.
  for (int from_values = 0; from_values < 2; ++from_values) {
    ListingSession run;
    run.store(titles, copies);
    MovieListOptions options = start_options(1000 + static_cast<long>(copies.size()));
    options.option(MovieOption::duplicate_titles) = "Y";
    select_fields(options, {1, 2, 3, 4, 15, 16, 18});
    const MovieListChoices choices = movie_list_choices(options);
    // Returns the number of entries in the hold file, and the sort and the print run both need
    // that number. Duplicates are "Y" and no copy is left out, so it equals the 40 copies stored,
    // including those with status "O".
    const long n = select_movies(run.session, options, choices, run.files);
    ASSERT_EQ(n, 40);
    sort_hold_file(run.session, run.files, n);
    std::optional<SelectedCopyValues> values;
    if (from_values == 1) {
      values.emplace(movie_field_needs(options, choices));
      for (long record = 1; record <= n; record += 2) {
        values->add(record, run.files.movie_file().read(record));
      }
    }
    movie_print_run(run.session, run.printer, options, choices, totals[from_values], run.files, n,
                    values ? &*values : nullptr);
    printed[from_values] = run.printed();
  }
  // Copy 39 is the last record, and finding its comment shows that the listing really has details;
  // two outputs without entries would also compare equal.
  EXPECT_NE(printed[0].find("SHELF 39"), std::string::npos);
  EXPECT_TRUE(printed[0] == printed[1]);
  EXPECT_EQ(totals[0].retail_total, totals[1].retail_total);
  EXPECT_EQ(totals[1].movies_printed, 40);
}

// SORT.HLD cut short after the sort (another program, a full disk): the print
// run stops with input past the end of SORT.HLD at the first entry the file
// lacks, having printed the entries it holds, whether the copies come from
// the kept values or from MOVIES.FIL.
TEST(MovieListingEntries, AHoldFileShorterThanTheSelectionIsInputPastItsEnd) {
  std::vector<TitleRecord> titles = {make_title({"ALIEN", 1, 2})};
  std::vector<MovieRecord> copies;
  for (int k = 0; k < 40; ++k) copies.push_back(make_copy({1, "I", 1}));
  // The lengths cover an empty file, a single entry and a file that lacks just its last one. With
  // 39 the missing entry may already come up while the run reads ahead, yet the lines before it
  // must still be printed.
  for (const long kept : {0L, 1L, 39L}) {
    for (const bool from_values : {false, true}) {
      SCOPED_TRACE(std::to_string(kept) + (from_values ? " entries, kept values" : " entries"));
      ListingSession run;
      run.store(titles, copies);
      MovieListOptions options = start_options(1000 + static_cast<long>(copies.size()));
      options.option(MovieOption::duplicate_titles) = "Y";
      select_fields(options, {1, 2});
      const MovieListChoices choices = movie_list_choices(options);
      const long n = select_movies(run.session, options, choices, run.files);
      ASSERT_EQ(n, 40);
      sort_hold_file(run.session, run.files, n);
      std::optional<SelectedCopyValues> values;
      if (from_values) {
        values.emplace(movie_field_needs(options, choices));
        // Here the values hold all 40 records, unlike the half-filled set of the test before, so
        // an error in this pass cannot come from reading a copy.
        for (long record = 1; record <= n; ++record) {
          values->add(record, run.files.movie_file().read(record));
        }
      }
      const std::string hold = run.files.sort_hold_file().path();
      // Cuts at a multiple of the record length, so the file ends after whole entries and the next
      // read starts exactly at its end. This has to follow the sort, which needs the complete
      // file.
      ASSERT_EQ(::truncate(hold.c_str(), kept * sort_hold_record_length), 0);
      MovieListTotals totals;
      try {
        movie_print_run(run.session, run.printer, options, choices, totals, run.files, n,
                        values ? &*values : nullptr);
        ADD_FAILURE() << "the print run went past the end of SORT.HLD";
      } catch (const BasicError& error) {
        EXPECT_EQ(error.code(), error_code::input_past_end);
        EXPECT_EQ(error.file_name(), hold);
      }
      // The totals object lives outside the try block and keeps what was counted before the error,
      // so it shows how far the run came.
      EXPECT_EQ(totals.movies_printed, kept);
    }
  }
}

TEST(MovieListingEntries, EscWhilePrintingLeavesNoTraceInTheNextRun) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 5, 1, 1);
  for (MovieRecord& copy : copies) copy.set(movie_field::dollars_generated_a, "2.5");
  // The script serves two print() calls: the first part passes the check-printer screen and
  // presses Esc after some printing, and the last part answers the screen again for the second
  // run.
  Listing listing(titles, copies,
                  enter_at_check_printer() + "{Wait-2}{Busy}{Esc}" + enter_at_check_printer());
  // A printer device keeps what it was sent, as the paper does: the
  // abandoned part and its form feed stay.
  std::ofstream(listing.run.printer_file());
  listing.run.printer.set_output("device:" + listing.run.printer_file().string());
  listing.options.option(MovieOption::sub_sort) = "5";
  select_fields(listing.options, {2});
  EXPECT_THROW(listing.print(), RestartProgram);
  const std::string abandoned = listing.run.printed();
  const auto lines = printed_lines(abandoned);
  // Set-up, heading (5 lines), column headings (3), the ACTION block (3),
  // two entries, and the form feed of the abandon; no closing lines.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[12], "     1001");
  EXPECT_EQ(lines[13], "     1002");
  EXPECT_EQ(lines[14], "\x0c");
  EXPECT_EQ(abandoned.find("End of Report."), std::string::npos);
  EXPECT_EQ(listing.totals.movies_printed, 2);

  // The hold file is valid: the next run prints it again from scratch.
  ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
  // The totals object still held 2 from the abandoned run, so a count of 5 rather than 7 shows
  // that a run starts its totals at zero. The sum agrees: 5 * 2.5 = 12.5.
  EXPECT_EQ(listing.totals.movies_printed, 5);
  EXPECT_EQ(listing.totals.dollars_a, 12.5);
  // The device keeps both runs one after the other, so the length of the abandoned text is where
  // the second run begins.
  const std::string second = listing.run.printed().substr(abandoned.size());
  EXPECT_NE(second.find("PERIOD A:        $12.50\r\n"), std::string::npos);
  EXPECT_NE(second.find("      TOTAL NUMBER OF MOVIES PRINTED:           5\r\n"),
            std::string::npos);
}

// A listing that does not end complete leaves no data file, neither under
// its name nor under its temporary one: Esc part-way, a record the file
// lost, a printer command that fails, a data folder that cannot be made.
TEST(MovieListingData, AnUnfinishedListingLeavesNoDataFile) {
  struct Case {
    const char* name;
    std::string script;
    std::function<void(Listing&)> set_up;
  };
  const Case cases[] = {
      {"esc while printing", enter_at_check_printer() + "{Wait-2}{Busy}{Esc}",
       [](Listing& l) {
         std::ofstream(l.run.printer_file());
         l.run.printer.set_output("device:" + l.run.printer_file().string());
       }},
      // A listing printed complete, then its hold file printed again from a
      // MOVIES.FIL that lost its last copies: only the first has its file.
      {"record past the end", enter_at_check_printer(2),
       [](Listing& l) {
         // An ASSERT that fails inside this function leaves the function and not the test, so the
         // loop below would still go on to print.
         ASSERT_EQ(l.print(), MovieListingOutcome::printed);
         // Keeps 20 of the 30 records, so the second printing stops at the first entry that names
         // a later copy.
         fs::resize_file(l.run.data_dir() / "MOVIES.FIL", 20 * movie_record_length);
       }},
      {"printer command fails", enter_at_check_printer(),
       [](Listing& l) { l.run.printer.set_output("command:cat >/dev/null; exit 3"); }},
      {"data folder is a file", enter_at_check_printer(),
       [](Listing& l) { std::ofstream(l.run.dir.path() / "export"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TitleRecord> titles;
    std::vector<MovieRecord> copies;
    add_titles(titles, copies, 30, 1, 1);
    Listing listing(titles, copies, c.script);
    const fs::path export_dir = listing.run.dir.path() / "export";
    listing.run.printer.set_export_output("dir:" + export_dir.string());
    listing.options.option(MovieOption::sub_sort) = "5";
    select_fields(listing.options, {1, 2});
    c.set_up(listing);
    // Counted after set_up, because the "record past the end" case has already printed a complete
    // listing there, whose data file must stay. The check below is that the failed run adds none.
    const std::size_t before = test_support::files_ending(export_dir, ".csv").size();
    EXPECT_ANY_THROW(listing.print());
    EXPECT_EQ(test_support::files_ending(export_dir, ".csv").size(), before);
    EXPECT_TRUE(test_support::files_ending(export_dir, ".part").empty());
  }
}

TEST(MovieListingEntries, EscAtTheCheckPrinterScreenPrintsNothing) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 2, 1, 1);
  Listing listing(titles, copies, "{Wait-100}{Esc}");
  select_fields(listing.options, {1});
  EXPECT_THROW(listing.print(), RestartProgram);
  // Not even the printer set-up, which is the first line of a printed listing, may have been sent
  // at this point.
  EXPECT_FALSE(fs::exists(listing.run.printer_file()));
  EXPECT_TRUE(listing.options.sort_file_valid);  // the pass and the sort were done
}

TEST(MovieListingEntries, NetworkStationPrintsTheSameBytesAndFailsAtTheSameEntry) {
  // 300 copies of 40 titles in scrambled order, so that the title order
  // names records all over MOVIES.FIL; then the file loses its last copies.
  std::vector<TitleRecord> titles;
  for (int t = 1; t <= 40; ++t) {
    char name[32];
    // 41 is prime, so t * 17 modulo 41 gives each number from 1 to 40 once: 17, 34, 10 and so on.
    // The names are unique but their alphabetical order differs from the record order.
    std::snprintf(name, sizeof name, "TITLE %02d", (t * 17) % 41);
    titles.push_back(make_title({name, 1 + t % 5, 1 + t % 7, t % 3 == 0 ? 1 + t % 9 : 0}));
  }
  std::vector<MovieRecord> copies;
  for (int r = 1; r <= 300; ++r) {
    // 7 and 40 have no common factor, so any 40 copies in a row belong to 40 different titles;
    // copy 1 goes to title 8, copy 2 to title 15. Copies of one title are thus spread through the
    // whole file.
    MovieRecord copy = make_copy({1 + (r * 7) % 40, r % 4 == 0 ? "O" : "I", 1 + r % 3});
    copy.set(movie_field::retail_price, std::to_string(r) + ".95");
    copies.push_back(copy);
  }
  std::vector<std::string> printed;
  for (bool network : {false, true}) {
    SCOPED_TRACE(network);
    Listing listing(titles, copies, enter_at_check_printer(2));
    if (network) listing.run.state.option_texts[option_entry::network] = "NETBIOS";
    listing.options.option(MovieOption::duplicate_titles) = "Y";
    listing.options.option(MovieOption::in_sub_category_also) = "Y";
    select_fields(listing.options, {1, 2, 3, 4, 18});
    ASSERT_EQ(listing.print(), MovieListingOutcome::printed);
    printed.push_back(listing.run.printed());
    // Removes copies 251 to 300 after the first printing. The hold file still names them, so the
    // second print() fails at the first of them that comes up in title order.
    fs::resize_file(listing.run.data_dir() / "MOVIES.FIL", 250 * movie_record_length);
    try {
      listing.print();
      ADD_FAILURE() << "no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end);
      EXPECT_EQ(e.file_name(), (listing.run.data_dir() / "MOVIES.FIL").string());
    }
    // Adds what the second run printed before it failed, with a bar as separator. The comparison
    // of the two stations therefore covers the complete listing and also the point at which the
    // broken one stops.
    printed.back() += "|" + listing.run.printed().substr(printed.back().size());
  }
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_NE(printed[0].find("   1250  "), std::string::npos);
}

}  // namespace
}  // namespace qvm
