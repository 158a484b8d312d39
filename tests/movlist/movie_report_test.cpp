#include "movlist/movie_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "common/values/cp437.h"
#include "common/values/print_using.h"
#include "movlist/movie_form.h"
#include "movlist/movie_selection.h"
#include "movlist/selected_copies.h"
#include "tests/fixtures/movlist/listing_fixture.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"

namespace qvm {
namespace {

using O = MovieOption;

using namespace listing_fixture;

// The lines of a printed job, split at CR LF (a form feed stays in the line
// it begins).
std::vector<std::string> printed_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < bytes.size()) lines.push_back(bytes.substr(start));
      return lines;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
}

std::string rule(int width) { return std::string(static_cast<std::size_t>(width), '='); }

// A listing of `copies` under `options`, printed in one run.
struct Listing {
  Listing(const std::vector<TitleRecord>& titles, const std::vector<MovieRecord>& copies,
          std::string_view script = enter_at_check_printer())
      : run(script), options(start_options(1000 + static_cast<long>(copies.size()))) {
    run.store(titles, copies);
  }
  MovieListingOutcome print() {
    return run_movie_listing(run.session, run.printer, options, totals, run.files);
  }
  std::vector<std::string> lines() const { return printed_lines(run.printed()); }

  ListingSession run;
  MovieListOptions options;
  MovieListTotals totals;
};

// ---------------------------------------------------------------------------
// Columns

TEST(MovieColumns, HeadingsTemplatesAndFormWidthsAgree) {
  for (int field = 2; field <= movie_print_field_count; ++field) {
    SCOPED_TRACE(field);
    const int width = movie_column_print_width(field, 35);
    EXPECT_EQ(width, movie_columns()[static_cast<std::size_t>(field)].width);
    for (const std::string& line : movie_column_headings(field, 35)) {
      EXPECT_EQ(static_cast<int>(line.size()), width) << "[" << line << "]";
    }
  }
  for (int width : {12, 20, 35}) {
    const auto lines = movie_column_headings(1, width);
    EXPECT_EQ(lines[0], std::string(static_cast<std::size_t>(width) + 2, ' '));
    EXPECT_EQ(lines[1], "  MOVIE TITLE" + std::string(static_cast<std::size_t>(width) - 11, ' '));
    EXPECT_EQ(lines[2], "  " + std::string(static_cast<std::size_t>(width), '-'));
    EXPECT_EQ(movie_column_print_width(1, width), width + 2);
  }
}

TEST(MovieColumns, ValuesOfOneCopy) {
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

  struct Case {
    int field;
    std::string for_copy;
    std::string for_plain;
  };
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
    Listing listing({title}, {copy, plain});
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
  for (int k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "TITLE %03d", static_cast<int>(titles.size()) + 1);
    titles.push_back(make_title({name, rating, category, 0}));
    copies.push_back(make_copy({static_cast<long>(titles.size())}));
  }
}

// The detail line of "TITLE nnn" with only the title column.
std::string title_line(int k, int title_width) {
  char text[32];
  std::snprintf(text, sizeof text, "    TITLE %03d", k);
  return text + std::string(static_cast<std::size_t>(title_width - 9), ' ');
}

// The third heading line of the title column alone.
std::string dashes_line(int title_width) {
  return "    " + std::string(static_cast<std::size_t>(title_width), '-');
}

// Index of the first line equal to `text` from `from` on.
std::size_t find_line(const std::vector<std::string>& lines, std::string_view text,
                      std::size_t from = 0) {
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
  const std::size_t page_two = find_line(lines, dashes_line(35), end) + 1;
  EXPECT_EQ(lines[page_two], title_line(42, 35));
}

TEST(MovieListingPages, TwoColumnsFillTheLeftColumnThenTheRight) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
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
  EXPECT_EQ(lines[page_two], title_line(91, 12) + std::string(26, ' '));
  EXPECT_EQ(lines[page_two + 1], std::string(42, ' '));
  EXPECT_EQ(lines[page_two + 2], rule(79));
  EXPECT_EQ(lines[page_two + 4], "End of Report.");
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

  std::size_t details = 0;
  for (const std::string& line : lines) {
    for (std::size_t at = line.find("TITLE 0"); at != std::string::npos;
         at = line.find("TITLE 0", at + 1))
      ++details;
  }
  EXPECT_EQ(details, 89u);  // no line lost
  const std::string headings_3 = dashes_line(12) + std::string(26, ' ') + dashes_line(12);
  const std::size_t first = find_line(lines, headings_3) + 1;
  ASSERT_LT(first + 45, lines.size());
  // Page 1 ends with the last ACTION entry and the block's first empty line.
  EXPECT_EQ(lines[first + 43].substr(42), title_line(86, 12));
  EXPECT_EQ(lines[first + 44], title_line(42, 12) + std::string(26, ' '));
  const std::size_t second = find_line(lines, headings_3, first) + 1;
  ASSERT_LT(second + 6, lines.size());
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
  EXPECT_EQ(lines[body + 1], title_line(2, 30) + std::string(27, ' '));
}

// ---------------------------------------------------------------------------
// Entries and totals

TEST(MovieListingEntries, DuplicateTitlesMergeOnlyWhenAdjacent) {
  std::vector<TitleRecord> titles = {make_title({"SAME TITLE"}), make_title({"OTHER TITLE"})};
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
    EXPECT_EQ(listing.totals.movies_printed, static_cast<double>(expected.size()));
    EXPECT_EQ(listing.totals.retail_total, 10.0 * static_cast<double>(expected.size()));
  }
}

TEST(MovieListingEntries, CopyUnderItsSubCategoryIsPrintedAndCountedTwice) {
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
  for (int from_values = 0; from_values < 2; ++from_values) {
    ListingSession run;
    run.store(titles, copies);
    MovieListOptions options = start_options(1000 + static_cast<long>(copies.size()));
    options.option(MovieOption::duplicate_titles) = "Y";
    select_fields(options, {1, 2, 3, 4, 15, 16, 18});
    const MovieListChoices choices = movie_list_choices(options);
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
        for (long record = 1; record <= n; ++record) {
          values->add(record, run.files.movie_file().read(record));
        }
      }
      const std::string hold = run.files.sort_hold_file().path();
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
      EXPECT_EQ(totals.movies_printed, kept);
    }
  }
}

TEST(MovieListingEntries, EscWhilePrintingLeavesNoTraceInTheNextRun) {
  std::vector<TitleRecord> titles;
  std::vector<MovieRecord> copies;
  add_titles(titles, copies, 5, 1, 1);
  for (MovieRecord& copy : copies) copy.set(movie_field::dollars_generated_a, "2.5");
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
  EXPECT_EQ(listing.totals.movies_printed, 5);
  EXPECT_EQ(listing.totals.dollars_a, 12.5);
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
         ASSERT_EQ(l.print(), MovieListingOutcome::printed);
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
  EXPECT_FALSE(fs::exists(listing.run.printer_file()));
  EXPECT_TRUE(listing.options.sort_file_valid);  // the pass and the sort were done
}

TEST(MovieListingEntries, NetworkStationPrintsTheSameBytesAndFailsAtTheSameEntry) {
  // 300 copies of 40 titles in scrambled order, so that the title order
  // names records all over MOVIES.FIL; then the file loses its last copies.
  std::vector<TitleRecord> titles;
  for (int t = 1; t <= 40; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "TITLE %02d", (t * 17) % 41);
    titles.push_back(make_title({name, 1 + t % 5, 1 + t % 7, t % 3 == 0 ? 1 + t % 9 : 0}));
  }
  std::vector<MovieRecord> copies;
  for (int r = 1; r <= 300; ++r) {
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
    fs::resize_file(listing.run.data_dir() / "MOVIES.FIL", 250 * movie_record_length);
    try {
      listing.print();
      ADD_FAILURE() << "no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end);
      EXPECT_EQ(e.file_name(), (listing.run.data_dir() / "MOVIES.FIL").string());
    }
    printed.back() += "|" + listing.run.printed().substr(printed.back().size());
  }
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_NE(printed[0].find("   1250  "), std::string::npos);
}

// ---------------------------------------------------------------------------
// Golden listings of a small store

// The fixture store of the golden listings: 18 titles, 45 copies.
struct GoldenTitle {
  const char* title;
  int rating, category, subcategory, run_time, year;
  const char* starring;
  const char* comments;
  const char* date_added;
  int requested[3], score[3], responses[3];
};

const GoldenTitle golden_titles[] = {
    {"THE ADVENTURES OF BUCKAROO BANZAI",
     2,
     5,
     1,
     103,
     1984,
     "PETER WELLER",
     "CULT CLASSIC",
     "04-02-1990",
     {2, 0, 1},
     {14, 0, 9},
     {4, 0, 2}},
    {"THE ADVENTURES OF BARON MUNCHAUSEN",
     2,
     2,
     0,
     126,
     1988,
     "JOHN NEVILLE",
     "",
     "05-20-1990",
     {0, 1, 0},
     {7, 3, 0},
     {2, 1, 0}},
    {"ALIENS",
     4,
     5,
     4,
     137,
     1986,
     "SIGOURNEY WEAVER",
     "SEQUEL TO ALIEN",
     "01-10-1989",
     {5, 3, 2},
     {40, 31, 12},
     {9, 7, 3}},
    {"BACK TO THE FUTURE",
     2,
     2,
     5,
     116,
     1985,
     "MICHAEL J. FOX",
     "",
     "03-15-1988",
     {3, 2, 4},
     {22, 18, 25},
     {5, 4, 6}},
    {"CASABLANCA",
     5,
     3,
     0,
     102,
     1942,
     "HUMPHREY BOGART",
     "BLACK AND WHITE",
     "11-01-1988",
     {0, 0, 0},
     {9, 0, 0},
     {2, 0, 0}},
    {"DIE HARD",
     4,
     1,
     0,
     132,
     1988,
     "BRUCE WILLIS",
     "",
     "08-12-1989",
     {6, 4, 1},
     {33, 20, 4},
     {7, 5, 1}},
    {"E.T. THE EXTRA-TERRESTRIAL",
     2,
     6,
     5,
     115,
     1982,
     "HENRY THOMAS",
     "FAMILY FAVOURITE",
     "09-30-1988",
     {1, 0, 0},
     {10, 0, 0},
     {2, 0, 0}},
    {"GHOSTBUSTERS",
     2,
     2,
     4,
     105,
     1984,
     "BILL MURRAY",
     "",
     "02-02-1989",
     {2, 2, 2},
     {12, 12, 12},
     {3, 3, 3}},
    {"THE GOOD, THE BAD AND THE UGLY",
     4,
     7,
     0,
     161,
     1966,
     "CLINT EASTWOOD",
     "WIDESCREEN EDITION",
     "06-06-1990",
     {0, 0, 1},
     {0, 0, 4},
     {0, 0, 1}},
    {"HALLOWEEN",
     4,
     4,
     0,
     0,
     0,
     "JAMIE LEE CURTIS",
     "",
     "10-20-1989",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"THE LITTLE MERMAID",
     1,
     6,
     8,
     83,
     1989,
     "",
     "DISNEY",
     "11-17-1992",
     {8, 6, 0},
     {50, 41, 0},
     {10, 9, 0}},
    {"PLATOON",
     4,
     3,
     1,
     120,
     1986,
     "CHARLIE SHEEN",
     "",
     "07-01-1992",
     {1, 1, 1},
     {8, 7, 6},
     {2, 2, 2}},
    {"ROBOCOP",
     4,
     1,
     5,
     102,
     1987,
     "PETER WELLER",
     "",
     "12-24-1987",
     {2, 1, 0},
     {15, 8, 0},
     {4, 2, 0}},
    {"THE SOUND OF MUSIC",
     1,
     8,
     0,
     174,
     1965,
     "JULIE ANDREWS",
     "2 TAPES",
     "02-14-1987",
     {0, 0, 0},
     {5, 0, 0},
     {1, 0, 0}},
    {"WHO FRAMED ROGER RABBIT",
     2,
     2,
     6,
     104,
     1988,
     "BOB HOSKINS",
     "",
     "10-04-1988",
     {4, 3, 2},
     {28, 19, 11},
     {6, 4, 3}},
    {"TOP GUN",
     2,
     1,
     0,
     110,
     1986,
     "TOM CRUISE",
     "",
     "06-01-1993",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"NO DATE ON FILE",
     3,
     3,
     0,
     90,
     1991,
     "",
     "ADDED WITHOUT A DATE",
     "          ",
     {0, 0, 0},
     {0, 0, 0},
     {0, 0, 0}},
    {"REMOVED", 1, 1, 0, 0, 0, "", "", "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
};

struct GoldenCopy {
  int title;
  const char* status;
  int media;
  const char* price_code;
  const char* stereo;
  int distributor;
  const char* purchased;
  const char* cost;
  const char* retail;
  const char* sale;
  const char* floor;
  int method;
  const char* shelf;
  const char* last_rented;
  int rents[3];
  const char* dollars[3];
};

const GoldenCopy golden_copies[] = {
    {1,
     "I",
     1,
     "A",
     "Y",
     1,
     "05-01-1990",
     "59.95",
     "89.95",
     "19.95",
     "9.95",
     2,
     "A-12",
     "06-10-1993",
     {3, 8, 11},
     {"7.50", "20", "27.5"}},
    {1,
     "O",
     1,
     "A",
     "Y",
     1,
     "05-01-1990",
     "59.95",
     "89.95",
     "19.95",
     "9.95",
     2,
     "A-12",
     "06-14-1993",
     {4, 7, 10},
     {"10", "17.5", "25"}},
    {2,
     "I",
     1,
     "B",
     "N",
     2,
     "06-12-1990",
     "64.95",
     "79.95",
     "14.95",
     "5",
     3,
     "C-3",
     "05-30-1993",
     {1, 2, 5},
     {"2.5", "5", "12.5"}},
    {3,
     "I",
     1,
     "A",
     "Y",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "0",
     "0",
     1,
     "S-1",
     "06-13-1993",
     {6, 12, 15},
     {"15", "30", "37.5"}},
    {3,
     "O",
     2,
     "A",
     "N",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "0",
     "0",
     1,
     "S-1 BETA",
     "06-12-1993",
     {2, 3, 4},
     {"5", "7.5", "10"}},
    {3,
     "S",
     1,
     "A",
     "Y",
     3,
     "02-01-1989",
     "69.95",
     "89.95",
     "12",
     "8",
     4,
     "",
     "01-05-1993",
     {0, 1, 9},
     {"0", "2.5", "22.5"}},
    {4,
     "I",
     1,
     "A",
     "Y",
     1,
     "04-01-1988",
     "79.95",
     "89.95",
     "9.95",
     "4.95",
     2,
     "C-1",
     "06-11-1993",
     {5, 9, 14},
     {"12.5", "22.5", "35"}},
    {4,
     "O",
     1,
     "A",
     "Y",
     1,
     "04-01-1988",
     "79.95",
     "89.95",
     "9.95",
     "4.95",
     2,
     "C-1",
     "06-15-1993",
     {6, 9, 13},
     {"15", "22.5", "32.5"}},
    {4,
     "O",
     3,
     "C",
     "Y",
     4,
     "09-15-1990",
     "34.95",
     "39.95",
     "0",
     "0",
     1,
     "LASER 4",
     "06-01-1993",
     {1, 2, 3},
     {"3", "6", "9"}},
    {5,
     "I",
     1,
     "D",
     "N",
     2,
     "12-01-1988",
     "29.95",
     "19.95",
     "9.95",
     "2",
     3,
     "D-7",
     "03-03-1993",
     {0, 1, 2},
     {"0", "1.99", "3.98"}},
    {6,
     "I",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-14-1993",
     {5, 10, 16},
     {"12.5", "25", "40"}},
    {6,
     "O",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-13-1993",
     {7, 11, 17},
     {"17.5", "27.5", "42.5"}},
    {6,
     "D",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "0",
     "0",
     1,
     "A-1 DAMAGED",
     "02-02-1992",
     {0, 0, 8},
     {"0", "0", "20"}},
    {6,
     "2",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "STORE 2",
     "06-01-1993",
     {2, 5, 9},
     {"5", "12.5", "22.5"}},
    {7,
     "I",
     1,
     "B",
     "N",
     2,
     "10-15-1988",
     "24.95",
     "24.95",
     "12.95",
     "6",
     4,
     "K-2",
     "06-09-1993",
     {2, 4, 7},
     {"3", "6", "10.5"}},
    {7,
     "O",
     2,
     "B",
     "N",
     2,
     "10-15-1988",
     "24.95",
     "24.95",
     "12.95",
     "6",
     4,
     "K-2 BETA",
     "06-11-1993",
     {1, 3, 5},
     {"1.5", "4.5", "7.5"}},
    {8,
     "I",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "05-21-1993",
     {1, 2, 4},
     {"1.5", "3", "6"}},
    {8,
     "I",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "04-30-1993",
     {0, 2, 3},
     {"0", "3", "4.5"}},
    {9,
     "I",
     1,
     "D",
     "N",
     4,
     "07-01-1990",
     "39.95",
     "49.95",
     "0",
     "0",
     1,
     "W-1",
     "12-12-1992",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {10,
     "I",
     1,
     "B",
     "N",
     2,
     "",
     "49.95",
     "59.95",
     "0",
     "0",
     0,
     "H-3",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {10,
     "O",
     1,
     "B",
     "N",
     2,
     "1-2-90",
     "49.95",
     "59.95",
     "0",
     "0",
     0,
     "H-3",
     "10-31-1992",
     {0, 1, 1},
     {"0", "2.5", "2.5"}},
    {11,
     "I",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-14-1993",
     {9, 14, 0},
     {"22.5", "35", "0"}},
    {11,
     "O",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-15-1993",
     {10, 12, 0},
     {"25", "30", "0"}},
    {11,
     "O",
     1,
     "A",
     "Y",
     1,
     "11-20-1992",
     "24.95",
     "26.95",
     "0",
     "0",
     1,
     "K-1",
     "06-12-1993",
     {8, 13, 0},
     {"20", "32.5", "0"}},
    {12,
     "I",
     1,
     "B",
     "Y",
     2,
     "07-10-1992",
     "89.95",
     "94.95",
     "29.95",
     "15",
     2,
     "D-2",
     "06-02-1993",
     {4, 6, 0},
     {"10", "15", "0"}},
    {13,
     "I",
     1,
     "A",
     "Y",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "A-9",
     "06-07-1993",
     {3, 5, 12},
     {"7.5", "12.5", "30"}},
    {13,
     "O",
     2,
     "A",
     "N",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "A-9 BETA",
     "06-08-1993",
     {1, 2, 6},
     {"2.5", "5", "15"}},
    {13,
     "I",
     1,
     " ",
     "Y",
     1,
     "01-05-1988",
     "79.95",
     "89.95",
     "9.95",
     "5",
     3,
     "NO PRICE CODE",
     "05-01-1993",
     {0, 1, 2},
     {"0", "2.5", "5"}},
    {14,
     "I",
     1,
     "D",
     "Y",
     2,
     "03-01-1987",
     "29.95",
     "29.95",
     "9.95",
     "3",
     4,
     "M-1",
     "04-04-1993",
     {0, 1, 2},
     {"0", "1.99", "3.98"}},
    {15,
     "I",
     1,
     "A",
     "Y",
     1,
     "10-10-1988",
     "89.95",
     "89.95",
     "14.95",
     "7",
     2,
     "C-2",
     "06-13-1993",
     {4, 6, 10},
     {"10", "15", "25"}},
    {15,
     "O",
     1,
     "A",
     "Y",
     1,
     "10-10-1988",
     "89.95",
     "89.95",
     "14.95",
     "7",
     2,
     "C-2",
     "06-14-1993",
     {5, 7, 9},
     {"12.5", "17.5", "22.5"}},
    {16,
     "I",
     1,
     "A",
     "Y",
     1,
     "06-02-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "NEW RELEASE",
     "06-15-1993",
     {3, 0, 0},
     {"7.5", "0", "0"}},
    {16,
     "O",
     1,
     "A",
     "Y",
     1,
     "06-02-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "NEW RELEASE",
     "06-14-1993",
     {4, 0, 0},
     {"10", "0", "0"}},
    {16,
     "O",
     1,
     "A",
     "Y",
     1,
     "07-01-1993",
     "24.95",
     "24.95",
     "0",
     "0",
     1,
     "ON ORDER",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {17,
     "I",
     1,
     "B",
     "N",
     2,
     "01-01-1991",
     "19.95",
     "19.95",
     "0",
     "0",
     1,
     "X-1",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {18,
     "I",
     1,
     "A",
     "N",
     1,
     "01-01-1991",
     "1",
     "1",
     "0",
     "0",
     1,
     "GONE",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {5,
     "3",
     1,
     "D",
     "N",
     2,
     "12-01-1988",
     "29.95",
     "19.95",
     "9.95",
     "2",
     3,
     "STORE 3",
     "02-14-1993",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {2,
     "O",
     1,
     "B",
     "N",
     2,
     "06-12-1990",
     "64.95",
     "79.95",
     "14.95",
     "5",
     3,
     "C-3",
     "06-10-1993",
     {2, 3, 4},
     {"5", "7.5", "10"}},
    {9,
     " ",
     1,
     "D",
     "N",
     4,
     "07-01-1990",
     "39.95",
     "49.95",
     "0",
     "0",
     1,
     "W-1 NO STATUS",
     "",
     {0, 0, 0},
     {"0", "0", "0"}},
    {12,
     "O",
     1,
     "B",
     "Y",
     2,
     "07-10-1992",
     "89.95",
     "94.95",
     "29.95",
     "15",
     2,
     "D-2",
     "06-13-1993",
     {5, 7, 0},
     {"12.5", "17.5", "0"}},
    {14,
     "S",
     1,
     "D",
     "Y",
     2,
     "03-01-1987",
     "29.95",
     "29.95",
     "5",
     "3",
     4,
     "M-1",
     "11-11-1992",
     {0, 0, 1},
     {"0", "0", "1.99"}},
    {1,
     "I",
     3,
     "C",
     "Y",
     4,
     "08-01-1991",
     "39.95",
     "44.95",
     "0",
     "0",
     1,
     "LASER 1",
     "06-05-1993",
     {1, 1, 2},
     {"3", "3", "6"}},
    {8,
     "O",
     1,
     "C",
     "Y",
     3,
     "03-01-1989",
     "19.95",
     "29.95",
     "7.95",
     "3",
     3,
     "C-8",
     "06-14-1993",
     {2, 3, 5},
     {"3", "4.5", "7.5"}},
    {6,
     "I",
     1,
     "A",
     "Y",
     1,
     "09-01-1989",
     "89.95",
     "89.95",
     "24.95",
     "12",
     2,
     "A-1",
     "06-12-1993",
     {6, 10, 15},
     {"15", "25", "37.5"}},
    // Same key as the BARON copies when the key holds 19 title characters.
    {1,
     "O",
     1,
     "B",
     "N",
     2,
     "08-01-1991",
     "49.95",
     "59.95",
     "0",
     "0",
     1,
     "A-13",
     "06-03-1993",
     {2, 2, 3},
     {"5", "5", "7.5"}},
};

void write_golden_store(const fs::path& data_dir) {
  std::vector<TitleRecord> titles;
  for (const GoldenTitle& g : golden_titles) {
    if (std::string_view(g.title) == "REMOVED") {
      titles.push_back(TitleRecord::removed());
      continue;
    }
    TitleRecord t = make_title({g.title, g.rating, g.category, g.subcategory, g.date_added});
    t.set(title_field::run_time, std::to_string(g.run_time));
    t.set(title_field::year_made, std::to_string(g.year));
    t.set(title_field::starring, g.starring);
    t.set(title_field::title_comments, g.comments);
    const FieldSpec* requested[] = {&title_field::requested_but_out_a,
                                    &title_field::requested_but_out_b,
                                    &title_field::requested_but_out_c};
    const FieldSpec* score[] = {&title_field::rating_score_a, &title_field::rating_score_b,
                                &title_field::rating_score_c};
    const FieldSpec* responses[] = {&title_field::rating_responses_a,
                                    &title_field::rating_responses_b,
                                    &title_field::rating_responses_c};
    for (int p = 0; p < 3; ++p) {
      t.set(*requested[p], std::to_string(g.requested[p]));
      t.set(*score[p], std::to_string(g.score[p]));
      t.set(*responses[p], std::to_string(g.responses[p]));
    }
    titles.push_back(t);
  }
  std::vector<MovieRecord> copies;
  for (const GoldenCopy& g : golden_copies) {
    MovieRecord m = make_copy({g.title, g.status, g.media, g.price_code});
    m.set(movie_field::stereo_flag, g.stereo);
    m.set(movie_field::distributor_code, std::to_string(g.distributor));
    m.set(movie_field::date_purchased, g.purchased);
    m.set(movie_field::purchase_price, g.cost);
    m.set(movie_field::retail_price, g.retail);
    m.set(movie_field::sale_price, g.sale);
    m.set(movie_field::sale_price_floor, g.floor);
    m.set(movie_field::depreciation_method, std::to_string(g.method));
    m.set(movie_field::shelf_comment, g.shelf);
    m.set(movie_field::date_last_rented, g.last_rented);
    m.set(movie_field::times_rented_a, std::to_string(g.rents[0]));
    m.set(movie_field::times_rented_b, std::to_string(g.rents[1]));
    m.set(movie_field::times_rented_c, std::to_string(g.rents[2]));
    m.set(movie_field::dollars_generated_a, g.dollars[0]);
    m.set(movie_field::dollars_generated_b, g.dollars[1]);
    m.set(movie_field::dollars_generated_c, g.dollars[2]);
    copies.push_back(m);
  }
  write_store(data_dir, titles, copies);
}

struct GoldenCase {
  const char* name;
  std::function<void(ListingSession&, MovieListOptions&)> set_up;
};

void options(MovieListOptions& o,
             std::initializer_list<std::pair<MovieOption, const char*>> values) {
  for (const auto& [option, value] : values) o.option(option) = value;
}

const GoldenCase golden_cases[] = {
    {"category_sub_1col_6lpi",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"}});
       o.title_width = 30;
       select_fields(o, {1, 2, 3, 4, 5, 10, 16});
     }},
    {"category_2col_8lpi_condensed",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "5"},
                   {O::condensed, "Y"},
                   {O::lines_per_inch, "8"},
                   {O::columns_across, "2"}});
       o.title_width = 24;
       select_fields(o, {1, 2, 3, 10, 18});
     }},
    {"category_sub_2col_6lpi_pages",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"},
                   {O::columns_across, "2"}});
       o.title_width = 20;
       select_fields(o, {1, 2, 16});
     }},
    {"rating_3col_headings_n_esc_x_print",
     [](ListingSession& run, MovieListOptions& o) {
       set_printer_profile_b(run.state);
       options(o, {{O::main_sort, "2"},
                   {O::sub_sort, "1"},
                   {O::headings, "N"},
                   {O::special, "Y"},
                   {O::columns_across, "3"}});
       o.title_width = 12;
       select_fields(o, {1, 2});
     }},
    {"media_type_1col_8lpi",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "3"},
                   {O::sub_sort, "4"},
                   {O::duplicate_titles, "Y"},
                   {O::lines_per_inch, "8"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"}});
       o.title_width = 20;
       select_fields(o, {1, 2, 8, 9, 10, 18, 19, 20, 21});
     }},
    {"price_code_1col_duplicates_n",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "4"}, {O::sub_sort, "2"}, {O::duplicate_titles, "N"}});
       o.title_width = 24;
       select_fields(o, {1, 2, 3, 6, 7, 10, 24, 25, 26, 27});
     }},
    {"alphabetical_headings_n",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "5"},
                   {O::duplicate_titles, "N"},
                   {O::headings, "N"},
                   {O::include_other_store, "Y"}});
       o.title_width = 35;
       select_fields(o, {1, 2, 11, 13, 14, 15, 17});
     }},
    {"item_number_date_range_all_statuses",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "6"},
                   {O::added_before, "12-31-1990"},
                   {O::added_after, "01-01-1989"},
                   {O::duplicate_titles, "Y"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"},
                   {O::include_other_store, "Y"},
                   {O::condensed, "Y"}});
       o.title_width = 16;
       select_fields(o, {1,  2,  16, 17, 23, 28, 29, 30, 31, 32, 33, 34,
                         35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45});
     }},
    // Every column with its headings: lines past the 230 of the line width
    // are broken by the printer.
    {"all_columns_1col_8lpi_condensed",
     [](ListingSession&, MovieListOptions& o) {
       options(o, {{O::main_sort, "2"},
                   {O::sub_sort, "3"},
                   {O::duplicate_titles, "Y"},
                   {O::include_sold, "Y"},
                   {O::include_damaged, "Y"},
                   {O::include_other_store, "Y"},
                   {O::condensed, "Y"},
                   {O::lines_per_inch, "8"}});
       for (int field = 1; field <= movie_print_field_count; ++field) select_fields(o, {field});
     }},
    // The store's copies four times over fill more than one three-column
    // page.
    {"category_sub_3col_6lpi_pages",
     [](ListingSession& run, MovieListOptions& o) {
       const fs::path movies = run.data_dir() / "MOVIES.FIL";
       const std::string once = read_file(movies);
       std::ofstream(movies, std::ios::binary) << once << once << once << once;
       o.highest_movie_number = 1000 + 4 * static_cast<long>(std::size(golden_copies));
       o.option(MovieOption::last_movie) = std::to_string(o.highest_movie_number);
       options(o, {{O::main_sort, "1"},
                   {O::sub_sort, "2"},
                   {O::duplicate_titles, "Y"},
                   {O::in_sub_category_also, "Y"},
                   {O::columns_across, "3"}});
       o.title_width = 12;
       select_fields(o, {1, 2});
     }},
};

std::string golden_path(const char* name) {
  return std::string(QVM_TEST_DIR) + "/golden/movlist/" + name + ".prn";
}

// Golden case `c` printed in `run` over the golden store, its bytes held to
// the golden file; with `export_dir` the data files go there, and on a
// network station the print run reads the records at their turn (the golden
// file is never rewritten from either).
void print_golden_case(const GoldenCase& c, ListingSession& run, MovieListOptions& o,
                       MovieListTotals& totals, const fs::path& export_dir = {},
                       bool network = false) {
  write_golden_store(run.data_dir());
  if (!export_dir.empty()) run.printer.set_export_output("dir:" + export_dir.string());
  o = start_options(1000 + static_cast<long>(std::size(golden_copies)));
  c.set_up(run, o);
  if (network) run.state.option_texts[option_entry::network] = "NETBIOS";
  ASSERT_EQ(run_movie_listing(run.session, run.printer, o, totals, run.files),
            MovieListingOutcome::printed);
  EXPECT_TRUE(test_support::matches_golden(
      golden_path(c.name), run.printed(), "scripts/regen_movlist_golden.sh",
      export_dir.empty() && !network ? test_support::GoldenRewrite::in_regenerate_mode
                                     : test_support::GoldenRewrite::never));
}

// Each golden case on a single station and on a network station.
struct GoldenCaseStation {
  const GoldenCase& c;
  bool network;
};
std::vector<GoldenCaseStation> golden_case_stations() {
  std::vector<GoldenCaseStation> runs;
  for (bool network : {false, true}) {
    for (const GoldenCase& c : golden_cases) runs.push_back({c, network});
  }
  return runs;
}

TEST(MovieListingGolden, PrintedBytesMatch) {
  for (const auto& [c, network] : golden_case_stations()) {
    SCOPED_TRACE(std::string(c.name) + (network ? ", network station" : ""));
    ListingSession run;
    MovieListOptions o;
    MovieListTotals totals;
    print_golden_case(c, run, o, totals, {}, network);
  }
}

// ---------------------------------------------------------------------------
// The listing's data file

// A detail line of a printed listing, with the group headings printed last
// before it.
struct DetailCell {
  std::string line;
  std::string group;
  std::string sub_group;
};

// The detail lines of a printed listing, in the order of their entries: the
// lines of each page (the heading's date line left out), with two or three
// columns across each page's cells column by column. A detail line starts
// with blanks and the item number; a main heading starts in the first
// column, a sub heading after two blanks.
std::vector<DetailCell> detail_cells(const std::string& printed, const MoviePageLayout& layout) {
  std::vector<DetailCell> cells;
  std::vector<std::string> page;
  std::string group;
  std::string sub_group;
  auto take_page = [&] {
    // The page heading and the column headings go straight to the printer,
    // across the whole page: the lines up to the heading's second rule and
    // the three heading lines after it.
    std::size_t rules = 0;
    for (std::size_t k = 0; k < page.size() && k < 8; ++k) {
      if (page[k].rfind("=====", 0) == 0 && ++rules == 2) {
        page.erase(page.begin(), page.begin() + static_cast<long>(std::min(page.size(), k + 4)));
        break;
      }
    }
    const std::size_t across = static_cast<std::size_t>(layout.columns);
    const std::size_t pitch = static_cast<std::size_t>(layout.column_pitch);
    for (std::size_t j = 0; j < across; ++j) {
      for (const std::string& line : page) {
        std::string cell =
            across == 1 ? line : (line.size() > j * pitch ? line.substr(j * pitch, pitch) : "");
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        const std::size_t first = cell.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const char c = cell[first];
        if (first >= 2 && (std::isdigit(static_cast<unsigned char>(c)) || c == '%')) {
          cells.push_back({cell, group, sub_group});
        } else if (first == 0 && c != '=' && c != '-' && cell != "Continued on next page..." &&
                   cell != "End of Report.") {
          group = cell;
          sub_group.clear();
        } else if (first == 2 && c != '-') {
          sub_group = cell.substr(2);
        }
      }
    }
    page.clear();
  };
  // The listing's pages, before the totals summary.
  const std::string listing = printed.substr(0, printed.find("TOTAL RENTS OF THE MOVIES PRINTED"));
  for (std::string line : printed_lines(listing)) {
    const bool new_page = !line.empty() && line[0] == '\f';
    if (new_page) {
      take_page();
      line.erase(0, 1);
    }
    if (line.find("Page Number") == std::string::npos) page.push_back(line);
  }
  take_page();
  return cells;
}

// A data field checked against the printed column: a number formatted with
// the column's template (blanks for a 0 the column leaves empty), a text cut
// to the column as the page cuts it, a date back in its printed form.
void expect_column_matches(int field, int title_width, const std::string& data,
                           std::string_view printed) {
  const UsingTemplate tmpl = UsingTemplate::parse(movie_column_template(field, title_width));
  const std::string tmpl_text = movie_column_template(field, title_width);
  if (tmpl_text.find('#') != std::string::npos) {
    ASSERT_FALSE(data.empty()) << "field " << field;
    const double value = std::stod(data);
    if (value == 0 && printed.find_first_not_of(' ') == std::string_view::npos) return;
    EXPECT_EQ(tmpl.format({UsingValue::dbl(value)}), printed) << "field " << field << " " << data;
    return;
  }
  std::string text = utf8_to_cp437(data);
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    text = text.substr(5, 2) + "-" + text.substr(8, 2) + "-" + text.substr(0, 4);
  }
  EXPECT_EQ(tmpl.format({UsingValue::text(text)}), printed) << "field " << field << " " << data;
}

// Every golden listing again with the data files on, on a single station
// (the rows from the values kept in the selection) and on a network station
// (the rows from the records read at their turn): the same printed bytes,
// and a CSV file whose rows, read back with a CSV reader, are the printed
// entries in their order with the values the columns show, the group
// headings they were printed under, and as many rows as the summary counts.
TEST(MovieListingData, RowsAreThePrintedEntriesAndThePrintIsUnchanged) {
  for (const auto& [c, network] : golden_case_stations()) {
    SCOPED_TRACE(std::string(c.name) + (network ? ", network station" : ""));
    ListingSession run;
    const fs::path export_dir = run.dir.path() / "export";
    MovieListOptions o;
    MovieListTotals totals;
    print_golden_case(c, run, o, totals, export_dir, network);
    if (::testing::Test::HasFatalFailure()) return;
    const auto files = test_support::files_ending(export_dir, ".csv");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("movie-listing-", 0), 0u) << files[0];
    EXPECT_TRUE(test_support::files_ending(export_dir, ".part").empty());
    const auto rows = test_support::read_csv_rows(files[0]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(static_cast<double>(rows.size() - 1), totals.movies_printed);

    const MovieListChoices choices = movie_list_choices(o);
    const bool grouped = choices.main_sort <= movie_sort::rent_price_code;
    const bool sub_grouped = grouped && choices.sub_sort != movie_sort::none;
    std::vector<int> order;
    if (o.movie_print_flags[2] == "Y") order.push_back(2);
    if (o.movie_print_flags[1] == "Y") order.push_back(1);
    for (int f = 3; f <= movie_print_field_count; ++f) {
      if (o.movie_print_flags[static_cast<std::size_t>(f)] == "Y") order.push_back(f);
    }
    std::vector<std::string> header;
    if (grouped) header.push_back("group");
    if (sub_grouped) header.push_back("sub_group");
    for (int f : order) header.emplace_back(movie_column_data_name(f));
    EXPECT_EQ(rows[0], header);

    // The rows against the printed lines, where the lines are as the columns
    // make them (not broken at the printer's line width).
    std::size_t width = 2;
    for (int f : order)
      width += static_cast<std::size_t>(movie_column_print_width(f, o.title_width));
    if (width >= 230) continue;
    const std::vector<DetailCell> cells = detail_cells(run.printed(), movie_page_layout(choices));
    ASSERT_EQ(cells.size(), rows.size() - 1);
    const std::size_t first_column = header.size() - order.size();
    for (std::size_t r = 1; r < rows.size(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r));
      ASSERT_EQ(rows[r].size(), header.size());
      const DetailCell& printed = cells[r - 1];
      std::size_t at = 2;
      for (std::size_t k = 0; k < order.size(); ++k) {
        const auto w = static_cast<std::size_t>(movie_column_print_width(order[k], o.title_width));
        std::string cell = printed.line.substr(0, at + w);
        cell.resize(at + w, ' ');
        expect_column_matches(order[k], o.title_width, rows[r][first_column + k],
                              std::string_view(cell).substr(at, w));
        at += w;
      }
      if (grouped) {
        EXPECT_EQ(utf8_to_cp437(rows[r][0]), printed.group);
      }
      if (sub_grouped) {
        EXPECT_EQ(utf8_to_cp437(rows[r][1]), printed.sub_group);
      }
    }
  }
}

}  // namespace
}  // namespace qvm
