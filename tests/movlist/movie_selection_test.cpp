/*
 * Tests the path from selecting movie copies to a sorted hold file and its printed listing. A
 * Selection stores titles and copies in a session, select_movies writes hold records (a sort key
 * plus a reference to the copy's record), and the tests read them back as Entry values. The sort
 * tests use vectors laid out like the file, with a filler at index 0, entries 1 to n and an end
 * mark at n + 1, and compare the in-memory sort with a plain record-by-record one. The last tests
 * run selection, sort and print together, including reuse of a valid hold file.
 */
#include "movlist/movie_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/screen/screen_dump.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "movlist/movie_report.h"
#include "tests/fixtures/movlist/listing_fixture.h"

namespace qvm {
namespace {

using namespace listing_fixture;

// One hold record as two texts at their full stored width. Trailing blanks count in the
// comparison, so expected values have to be padded to the same width.
struct Entry {
  std::string key;
  std::string ref;
  bool operator==(const Entry&) const = default;
};

// GoogleTest finds this operator through the namespace of Entry and uses it in failure messages.
// The quotes make trailing blanks visible.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{\"" << e.key << "\", \"" << e.ref << "\"}";
}

// Both ends are included and records count from 1, so 1 to 0 gives an empty vector. A test may ask
// for more records than the pass wrote, to see the end mark and what lies behind it.
std::vector<Entry> hold_entries(const MovieFiles& files, long first, long last) {
  std::vector<Entry> entries;
  for (long k = first; k <= last; ++k) {
    const SortHoldRecord r = files.read_sort_record(k);
    entries.push_back({std::string(r.sort_key()), std::string(r.movie_record_ref_text())});
  }
  return entries;
}

// Cuts a longer text and pads a shorter one with blanks, because a stored key has a fixed width.
// An empty text gives a key of blanks, which the sort tests use for the filler at index 0.
std::string key_of(std::string_view text) {
  std::string key(text.substr(0, sort_key_length));
  key.resize(sort_key_length, ' ');
  return key;
}

// Pads the text that hold_ref_text gives: 12 becomes "12   ", while 100006 becomes "~0Q10", which
// already fills the five places.
std::string ref_of(long r) {
  std::string ref = hold_ref_text(r);
  ref.resize(hold_ref_length, ' ');
  return ref;
}

// A session over `copies` of `titles`, with the start options for them.
struct Selection {
  // Movie number 1001 is record 1, so the last number is 1000 plus the count of copies: three
  // copies end at 1003.
  Selection(const std::vector<TitleRecord>& titles, const std::vector<MovieRecord>& copies,
            std::string_view script = "")
      : run(script), options(start_options(1000 + static_cast<long>(copies.size()))) {
    run.store(titles, copies);
  }
  // The choices are derived from the options again on each call, so a test can change an option
  // between two calls and the second pass follows it. The result counts entries, which can exceed
  // the number of copies when sub-categories give second ones.
  long select() {
    return select_movies(run.session, options, movie_list_choices(options), run.files);
  }
  std::vector<Entry> entries(long n) const { return hold_entries(run.files, 1, n); }

  ListingSession run;
  MovieListOptions options;
};

// At 33 characters the title is longer than a key, so each letter put in front pushes one
// character off its end.
constexpr std::string_view long_title = "THE ADVENTURES OF BUCKAROO BANZAI";

// The main order's letter comes first, the sub order's second, and the title fills the rest of 21
// characters. A numeric code counts from A for 0: category 3 is D, rating 2 is C, media type 2 is
// C. A price code is a letter already. Main orders 5 and 6 put no letter in front, whatever the
// sub order is, and sub order 5 adds none.
TEST(SelectMovies, KeyLettersFollowTheSortOptions) {
  struct Case {
    const char* main;
    const char* sub;
    CopySpec copy;
    std::string key;
  };
  // Title: category 3 (D), rating 2 (C), sub-category 7 (H).
  const Case cases[] = {
      {"1", "2", {1, "I", 1, "A"}, "DC" + std::string(long_title.substr(0, 19))},
      {"2", "1", {1, "I", 1, "A"}, "CD" + std::string(long_title.substr(0, 19))},
      {"1", "5", {1, "I", 1, "A"}, "D" + std::string(long_title.substr(0, 20))},
      {"3", "4", {1, "I", 2, "B"}, "CB" + std::string(long_title.substr(0, 19))},
      {"4", "3", {1, "I", 2, "B"}, "BC" + std::string(long_title.substr(0, 19))},
      // A blank price code has no letter: the title moves up.
      {"4", "2", {1, "I", 1, " "}, "C" + std::string(long_title.substr(0, 20))},
      {"2", "4", {1, "I", 1, " "}, "C" + std::string(long_title.substr(0, 20))},
      {"5", "2", {1, "I", 1, "A"}, std::string(long_title.substr(0, 21))},
      {"6", "2", {1, "I", 1, "A"}, std::string(long_title.substr(0, 21))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main) + "/" + c.sub);
    // The numbers stand for rating 2, category 3 and sub-category 7. Rating comes before category
    // here, the reverse of sort options 1 and 2.
    Selection s({make_title({long_title, 2, 3, 7})}, {make_copy(c.copy)});
    s.options.option(MovieOption::main_sort) = c.main;
    s.options.option(MovieOption::sub_sort) = c.sub;
    ASSERT_EQ(s.select(), 1);
    EXPECT_EQ(s.entries(1), (std::vector<Entry>{{key_of(c.key), ref_of(1)}}));
  }
}

// The second entry has the sub-category's letter in place of the category's, D for 3 and then H
// for 7, with the rest of the key and the reference unchanged. Sub-category 0 gives no second
// entry. The entries are read before a sort, so they stand in the order of the copies' records.
TEST(SelectMovies, SubCategoryGivesASecondEntryRightAfterTheFirst) {
  const std::vector<TitleRecord> titles = {make_title({"CATEGORY AND SUB", 2, 3, 7}),
                                           make_title({"NO SUB-CATEGORY", 2, 3, 0})};
  const std::vector<MovieRecord> copies = {make_copy({1}), make_copy({2}), make_copy({1})};
  struct Case {
    const char* main;
    const char* sub;
    std::vector<Entry> entries;
  };
  const Case cases[] = {
      {"1",
       "2",
       {{key_of("DCCATEGORY AND SUB"), ref_of(1)},
        {key_of("HCCATEGORY AND SUB"), ref_of(1)},
        {key_of("DCNO SUB-CATEGORY"), ref_of(2)},
        {key_of("DCCATEGORY AND SUB"), ref_of(3)},
        {key_of("HCCATEGORY AND SUB"), ref_of(3)}}},
      // The sub-category order carries the swapped pair too.
      {"2",
       "1",
       {{key_of("CDCATEGORY AND SUB"), ref_of(1)},
        {key_of("CHCATEGORY AND SUB"), ref_of(1)},
        {key_of("CDNO SUB-CATEGORY"), ref_of(2)},
        {key_of("CDCATEGORY AND SUB"), ref_of(3)},
        {key_of("CHCATEGORY AND SUB"), ref_of(3)}}},
      // Movie number order with the sub-category order kept from before.
      {"6",
       "1",
       {{key_of("CATEGORY AND SUB"), ref_of(1)},
        {key_of("CATEGORY AND SUB"), ref_of(1)},
        {key_of("NO SUB-CATEGORY"), ref_of(2)},
        {key_of("CATEGORY AND SUB"), ref_of(3)},
        {key_of("CATEGORY AND SUB"), ref_of(3)}}},
      // Neither order is the category: one entry per copy.
      {"2",
       "3",
       {{key_of("CBCATEGORY AND SUB"), ref_of(1)},
        {key_of("CBNO SUB-CATEGORY"), ref_of(2)},
        {key_of("CBCATEGORY AND SUB"), ref_of(3)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main) + "/" + c.sub);
    Selection s(titles, copies);
    s.options.option(MovieOption::main_sort) = c.main;
    s.options.option(MovieOption::sub_sort) = c.sub;
    s.options.option(MovieOption::in_sub_category_also) = "Y";
    // The count needs no check of its own: entries(n) has n elements, so a wrong count fails the
    // vector comparison.
    const long n = s.select();
    EXPECT_EQ(s.entries(n), c.entries);
  }
}

// Each case has one title and one copy, so a pass gives 0 or 1 entries, or 2 when the sub-category
// counts as well. The change function runs on the start options just before the pass.
TEST(SelectMovies, FiltersOnStatusCodesAndDates) {
  struct Case {
    const char* name;
    TitleSpec title;
    CopySpec copy;
    std::function<void(MovieListOptions&)> change;
    long entries;
  };
  const TitleSpec plain{"PLAIN", 2, 3, 0};
  const TitleSpec with_sub{"WITH SUB", 2, 3, 7};
  auto none = [](MovieListOptions&) {};
  // The returned function keeps the pointer, not a copy of the text. That works because the values
  // given are string literals, which last as long as the program.
  auto option = [](MovieOption which, const char* value) {
    return [which, value](MovieListOptions& o) { o.option(which) = value; };
  };
  // The list index picks 1 category, 2 rating, 3 media type, 4 price code or 5 store; the code
  // index picks the flag in it. Price codes count from A as 1, so B is flag 2. A blank price code
  // is kept even with flag 0 off.
  auto flag_off = [](int list, int code) {
    return [list, code](MovieListOptions& o) {
      o.selection_flags[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)] = "N";
    };
  };
  // With these five off, a copy that still gets in is held to belong to none of them, as the blank
  // status and status 0 show.
  auto all_statuses_off = [](MovieListOptions& o) {
    for (MovieOption status :
         {MovieOption::include_in, MovieOption::include_out, MovieOption::include_sold,
          MovieOption::include_damaged, MovieOption::include_other_store}) {
      o.option(status) = "N";
    }
  };
  // Both date limits include their own day: 01-01-1980 and 09-13-1993 are in, the days just
  // outside are not. A blank date counts as earlier than the start limit, so it gets in once that
  // limit is 00-00-0000. Sold and damaged copies are left out by default.
  const Case cases[] = {
      {"in", plain, {1, "I"}, none, 1},
      {"in switched off", plain, {1, "I"}, option(MovieOption::include_in, "N"), 0},
      {"out switched off", plain, {1, "O"}, option(MovieOption::include_out, "N"), 0},
      {"sold by default", plain, {1, "S"}, none, 0},
      {"sold switched on", plain, {1, "S"}, option(MovieOption::include_sold, "Y"), 1},
      {"damaged by default", plain, {1, "D"}, none, 0},
      // Option 13 only sets the store flags when stored on the form.
      {"other store, flags on", plain, {1, "3"}, option(MovieOption::include_other_store, "N"), 1},
      {"other store, its flag off", plain, {1, "3"}, flag_off(5, 3), 0},
      {"other store, another flag off", plain, {1, "3"}, flag_off(5, 4), 1},
      {"blank status", plain, {1, " "}, all_statuses_off, 1},
      {"status 0", plain, {1, "0"}, all_statuses_off, 1},
      {"media type off", plain, {1, "I", 2}, flag_off(3, 2), 0},
      {"price code off", plain, {1, "I", 1, "B"}, flag_off(4, 2), 0},
      {"blank price code", plain, {1, "I", 1, " "}, flag_off(4, 0), 1},
      {"rating off", plain, {1}, flag_off(2, 2), 0},
      {"category off", plain, {1}, flag_off(1, 3), 0},
      {"own category off drops both entries",
       with_sub,
       {1},
       [](MovieListOptions& o) {
         // The filter looks at the title's own category 3, not at sub-category 7. Flag 3 off
         // therefore drops the sub-category's entry too, while flag 7 off in the next case drops
         // neither.
         o.option(MovieOption::in_sub_category_also) = "Y";
         o.selection_flags[1][3] = "N";
       },
       0},
      {"sub-category's flag off keeps both entries",
       with_sub,
       {1},
       [](MovieListOptions& o) {
         o.option(MovieOption::in_sub_category_also) = "Y";
         o.selection_flags[1][7] = "N";
       },
       2},
      {"added on the after-day", {"D", 2, 3, 0, "01-01-1980"}, {1}, none, 1},
      {"added the day before it", {"D", 2, 3, 0, "12-31-1979"}, {1}, none, 0},
      {"added on the before-day", {"D", 2, 3, 0, "09-13-1993"}, {1}, none, 1},
      {"added the day after it", {"D", 2, 3, 0, "09-14-1993"}, {1}, none, 0},
      {"no date added", {"D", 2, 3, 0, "          "}, {1}, none, 0},
      {"no date added, after-day of year 0",
       {"D", 2, 3, 0, "          "},
       {1},
       option(MovieOption::added_after, "00-00-0000"),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Selection s({make_title(c.title)}, {make_copy(c.copy)});
    c.change(s.options);
    EXPECT_EQ(s.select(), c.entries);
  }
}

// Record 1 is marked deleted by media type "XX" and record 3 is a copy of the removed title 2, so
// record 2 is left. Its reference stays 2 although it is the first entry, because references count
// file records.
TEST(SelectMovies, SkipsDeletedRecordsAndRemovedTitles) {
  MovieRecord deleted = make_copy({1});
  deleted.set(movie_field::media_type_code, "XX");
  Selection s({make_title({"KEPT"}), TitleRecord::removed()},
              {deleted, make_copy({1}), make_copy({2})});
  ASSERT_EQ(s.select(), 1);
  EXPECT_EQ(s.entries(1)[0].ref, ref_of(2));
}

TEST(SelectMovies, WalksTheChosenRangeOnly) {
  Selection s({make_title({"A"})},
              {make_copy({1}), make_copy({1}), make_copy({1}), make_copy({1})});
  s.options.option(MovieOption::first_movie) = "1002";
  s.options.option(MovieOption::last_movie) = "1003";
  ASSERT_EQ(s.select(), 2);
  EXPECT_EQ(s.entries(2)[0].ref, ref_of(2));
  EXPECT_EQ(s.entries(2)[1].ref, ref_of(3));

  // A start above the end reads nothing, not even a record that is missing.
  s.options.option(MovieOption::first_movie) = "1009";
  // Both numbers lie beyond the four stored records, and reading there would fail with
  // input_past_end. A result of 0 without an exception shows that the pass read nothing.
  s.options.option(MovieOption::last_movie) = "1008";
  EXPECT_EQ(s.select(), 0);
}

// The number shown is what was left of the range at the last multiple of 50. For 120 copies that
// is 70 at record 50 and 20 at record 100; the last 20 records reach no further multiple, so 20
// stays on the screen.
TEST(SelectMovies, ShowsProgressEveryFiftyRecordsAndStopsOnEsc) {
  const std::vector<MovieRecord> copies(120, make_copy({1}));
  {
    Selection s({make_title({"A"})}, copies);
    EXPECT_EQ(s.select(), 120);
    const std::string row = screen_row(s.run.session.screen.video(), 23);
    EXPECT_EQ(row.substr(0, 25), "WAIT FOR LOADING   20    ");
    const ColorTable& colors = s.run.state.color_table;
    EXPECT_EQ(s.run.session.screen.video().attr_at(23, 1), colors.attribute(pair::warning));
    EXPECT_EQ(s.run.session.screen.video().attr_at(23, 18), colors.attribute(pair::message));
  }
  {
    // The 61st look at the keyboard finds Esc: record 61, after the count
    // shown at record 50.
    Selection s({make_title({"A"})}, copies, "{Wait-60}{Busy}{Esc}");
    // Esc leaves the pass by an exception, so no count comes back and the row keeps what record 50
    // put there, 120 - 50 = 70.
    EXPECT_THROW(s.select(), RestartProgram);
    EXPECT_EQ(screen_row(s.run.session.screen.video(), 23).substr(0, 25),
              "WAIT FOR LOADING   70    ");
  }
  {
    // Other keys are read and ignored.
    Selection s({make_title({"A"})}, copies, "xH{Enter}");
    EXPECT_EQ(s.select(), 120);
  }
}

// A reference has five characters, so 99999 is the last one in decimal form and 100000 the first
// in the wide form. The range crosses that border.
TEST(SelectMovies, StoresAboveFiveDigitRecordNumbersKeepTheirReferences) {
  // Records 99998 to 100003 of a file whose first records are never read.
  ListingSession run("");
  write_store(run.data_dir(), {make_title({"FIRST TITLE"}), make_title({"SECOND TITLE"})}, {});
  {
    RecordFile movies((run.data_dir() / "MOVIES.FIL").string(), movie_record_length);
    // Writing starts at record 99998, which leaves a gap below it that holds no copies. The first
    // movie number set below has to keep the pass out of that gap.
    for (long r = 99'998; r <= 100'003; ++r) movies.write(r, make_copy({1 + r % 2}).bytes);
    movies.close();
  }
  MovieListOptions options = start_options(101'003);
  options.option(MovieOption::main_sort) = "6";
  options.option(MovieOption::first_movie) = "100998";
  const long n = select_movies(run.session, options, movie_list_choices(options), run.files);
  ASSERT_EQ(n, 6);
  for (long k = 1; k <= n; ++k) {
    const SortHoldRecord entry = run.files.read_sort_record(k);
    EXPECT_EQ(hold_ref_record(entry.movie_record_ref_text()), 99'997 + k);
  }
  // The listing prints each copy with its own title: records 99998, 100000
  // and 100002 are copies of the first title, the others of the second.
  run.console.set_script(enter_at_check_printer());
  options.option(MovieOption::duplicate_titles) = "Y";
  options.option(MovieOption::headings) = "N";
  select_fields(options, {1});
  MovieListTotals totals;
  // The print run takes the hold file as it stands. Without a sort in between, the lines follow
  // the order of the records.
  movie_print_run(run.session, run.printer, options, movie_list_choices(options), totals, run.files,
                  n);
  const std::string printed = run.printed();
  std::vector<std::string> titles;
  // Takes the title from each line that begins with four blanks: the text from the first character
  // that is not blank up to the next two blanks. The single blank inside "FIRST TITLE" therefore
  // does not end it.
  for (std::size_t at = printed.find("    "); at != std::string::npos && titles.size() < 6;
       at = printed.find("\r\n    ", at + 1)) {
    const std::size_t start = printed.find_first_not_of("\r\n ", at);
    titles.push_back(printed.substr(start, printed.find("  ", start) - start));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"FIRST TITLE", "SECOND TITLE", "FIRST TITLE",
                                              "SECOND TITLE", "FIRST TITLE", "SECOND TITLE"}));
}

TEST(SelectMovies, WideReferencesCountUpAcrossTheirDigits) {
  // Records 100004 to 100008 and 103786 to 103789: the wide form's last
  // digit runs past z (100005 is ~0Q0z, 100006 ~0Q10), and at 103788
  // (~0R00, after ~0Qzz) the carry runs through two digits.
  ListingSession run("");
  write_store(run.data_dir(), {make_title({"ONLY"})}, {});
  const std::vector<long> records = {100'004, 100'005, 100'006, 100'007, 100'008,
                                     103'786, 103'787, 103'788, 103'789};
  {
    RecordFile movies((run.data_dir() / "MOVIES.FIL").string(), movie_record_length);
    // The 3777 records between the two groups must exist, since the pass reads through them, but
    // they are sold and so give no entry. Entry 5 is record 100008 and entry 6 is record 103786,
    // so a reference cannot be derived from the entry number.
    for (long r = 100'004; r <= 103'789; ++r) {
      movies.write(
          r,
          make_copy({1, std::find(records.begin(), records.end(), r) != records.end() ? "I" : "S"})
              .bytes);
    }
    movies.close();
  }
  MovieListOptions options = start_options(104'789);
  options.option(MovieOption::main_sort) = "6";
  options.option(MovieOption::first_movie) = "101004";
  const long n = select_movies(run.session, options, movie_list_choices(options), run.files);
  ASSERT_EQ(n, static_cast<long>(records.size()));
  for (long k = 1; k <= n; ++k) {
    // The stored text is compared with the one hold_ref_text builds directly from the number, so a
    // wrong carry shows at the very entry where it happens.
    const std::string ref(run.files.read_sort_record(k).movie_record_ref_text());
    EXPECT_EQ(ref, hold_ref_text(records[static_cast<std::size_t>(k - 1)])) << k;
  }
  // After the tilde come four base-62 digits in the order 0-9, A-Z, a-z. Q is 26, so 26 * 3844 + 1
  // * 62 = 100006; R is 27, and 27 * 3844 = 103788.
  EXPECT_EQ(hold_ref_text(100'006), "~0Q10");
  EXPECT_EQ(hold_ref_text(103'788), "~0R00");
}

// Four base-62 digits end at 62^4 - 1 = 14776335, so the next number has no text and raises an
// error. As an example, 1000000 is 4 * 238328 + 12 * 3844 + 9 * 62 + 2, which gives 4, C, 9, 2.
TEST(HoldRefText, DecimalUpToFiveDigitsThenTheWideForm) {
  struct Case {
    long record;
    std::string text;
  };
  const Case cases[] = {{1, "1"},           {1234, "1234"},       {99'999, "99999"},
                        {100'000, "~0Q0u"}, {1'000'000, "~4C92"}, {14'776'335, "~zzzz"}};
  for (const Case& c : cases) {
    EXPECT_EQ(hold_ref_text(c.record), c.text);
    EXPECT_EQ(hold_ref_record(c.text), c.record);
    if (c.record > 99'999) {
      EXPECT_EQ(text_value(c.text), 0);  // never read as another copy
    }
  }
  EXPECT_EQ(hold_ref_record("12   "), 12);
  EXPECT_EQ(hold_ref_record("     "), 0);
  // Other decimal forms read as the number they show.
  EXPECT_EQ(hold_ref_record(" 12  "), 12);
  EXPECT_EQ(hold_ref_record("1 2  "), 12);
  EXPECT_EQ(hold_ref_record("12.6 "), 13);
  EXPECT_THROW(hold_ref_text(14'776'336), BasicError);
}

TEST(SelectMovies, AMovieFileShorterThanTheRangeFailsAtTheFirstMissingRecord) {
  Selection s({make_title({"A"})}, {make_copy({1}), make_copy({1})});
  // Record 2 cut short two bytes before its end: read with blanks for them.
  fs::resize_file(s.run.data_dir() / "MOVIES.FIL", 2 * movie_record_length - 2);
  s.options.option(MovieOption::last_movie) = "1002";
  EXPECT_EQ(s.select(), 2);
  // Number 1003 asks for record 3, of which the file holds no byte. A record that is partly there
  // is accepted; one that is wholly absent raises the error.
  s.options.option(MovieOption::last_movie) = "1003";
  try {
    s.select();
    // Without this line the test would pass silently if no exception came.
    ADD_FAILURE() << "no error";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::input_past_end);
    EXPECT_EQ(e.file_name(), (s.run.data_dir() / "MOVIES.FIL").string());
  }
}

// Outside network mode a title that was read before comes from memory, so a later change on disk
// is not seen. In network mode each read goes to the file again.
TEST(TitleReader, ReadsTitlesOnceOrEachTimeByNetworkMode) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network);
    ListingSession run("");
    // The mode has to be set before the reader is built, because the reader gets it as a
    // constructor argument.
    if (network) run.state.option_texts[option_entry::network] = "NETBIOS";
    run.store({make_title({"FIRST"}), make_title({"SECOND"})}, {});
    run.open_files();
    TitleReader titles(run.files, run.state.network_mode());
    EXPECT_EQ(field_text(titles.read(2), title_field::movie_title).substr(0, 6), "SECOND");
    // Another station renames title 2.
    {
      RecordFile other((run.data_dir() / "TITLES.FIL").string(), title_record_length);
      other.write(2, make_title({"RENAMED"}).bytes);
    }
    EXPECT_EQ(field_text(titles.read(2), title_field::movie_title).substr(0, 7),
              network ? "RENAMED" : "SECOND ");
    // The file has two titles, so 0 lies below the first and 3 past the last. Both modes must
    // report the same code and file name, even where titles come from memory.
    for (const auto& [number, code] : {std::pair{0L, error_code::bad_record_number},
                                       std::pair{3L, error_code::input_past_end}}) {
      try {
        titles.read(number);
        ADD_FAILURE() << number;
      } catch (const BasicError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.file_name(), (run.data_dir() / "TITLES.FIL").string());
      }
    }
  }
}

// A copy whose title number names no title stops the run on 63 (below 1) or
// 62 (past the end) naming TITLES.FIL and the number, and the MOVIES.FIL
// record that holds it, so that the store can mend that copy: in the
// selection pass in both modes, and in the print run when TITLES.FIL lost
// the title after the selection.
TEST(TitleReader, ABadTitleNumberNamesTheCopyThatHoldsIt) {
  struct Case {
    long title_number;
    int code;
  };
  for (bool network : {false, true}) {
    for (const Case c :
         {Case{0, error_code::bad_record_number}, Case{3, error_code::input_past_end}}) {
      SCOPED_TRACE(std::to_string(network) + " " + std::to_string(c.title_number));
      // The bad number sits in the second copy, so record 1 has been handled when the pass fails.
      // The 2 in the explanation cannot be mistaken for the title number, which is 0 or 3.
      Selection s({make_title({"ALPHA"}), make_title({"BRAVO"})},
                  {make_copy({1}), make_copy({c.title_number}), make_copy({2})});
      if (network) s.run.state.option_texts[option_entry::network] = "NETBIOS";
      try {
        s.select();
        ADD_FAILURE() << "no error";
      } catch (const BasicError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.file_name(), (s.run.data_dir() / "TITLES.FIL").string());
        EXPECT_EQ(e.record(), c.title_number);
        EXPECT_EQ(e.explanation(), "from MOVIES.FIL record 2");
      }
    }
  }

  // The print run: copy 1 of title 2 prints after copy 2 of title 1; title 2
  // is gone when the hold file of the last run is printed again.
  Selection s({make_title({"ALPHA"}), make_title({"BRAVO"})}, {make_copy({2}), make_copy({1})},
              enter_at_check_printer(2));
  s.options.option(MovieOption::main_sort) = "5";
  select_fields(s.options, {1, 2});
  MovieListTotals totals;
  // This run has to succeed, because it leaves the hold file valid. The second run then prints
  // without a selection pass, which would otherwise meet the lost title first.
  ASSERT_EQ(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
            MovieListingOutcome::printed);
  fs::resize_file(s.run.data_dir() / "TITLES.FIL", title_record_length);
  try {
    run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files);
    ADD_FAILURE() << "no error";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::input_past_end);
    EXPECT_EQ(e.record(), 2);
    EXPECT_EQ(e.explanation(), "from MOVIES.FIL record 1");
  }
}

// ---------------------------------------------------------------------------
// The sort

// The sort as the hold file does it, record by record on texts: the oracle
// the in-memory sort must agree with, entry for entry.
// With `placed`, the N - h it shows each time h rises.
void file_order_quicksort(std::vector<Entry>& rec, long n, std::vector<long>* placed = nullptr) {
  long highest = 0;
  struct Range {
    long left, right;
  };
  // Slots are used from index 1. The larger part is stacked and the smaller one sorted next, so
  // the depth stays within log2 of n: 3000 entries need no more than 12 slots.
  std::vector<Range> stack(101);
  long left = 1, right = n, p = 0;
  for (;;) {
    long i = left, j = right + 1;
    // The first entry is the pivot. Copying it out opens place `left` as the hole that the first
    // entry from the right is moved into.
    const std::string pivot_key = rec[static_cast<std::size_t>(left)].key;
    // Held as a number, so the reference is written anew when the pivot is put back: "007  "
    // returns as "7    ".
    const long pivot_ref = hold_ref_record(rec[static_cast<std::size_t>(left)].ref);
    for (;;) {
      Entry read;
      bool to_place = false;
      do {
        j = j - 1;
        if (j == 0) {
          to_place = true;
          break;
        }
        read = rec[static_cast<std::size_t>(j)];
      } while (read.key > pivot_key);
      if (to_place) break;
      // The scan also stops at keys equal to the pivot, so equal entries change sides and the sort
      // is not stable.
      if (i < j) {
        rec[static_cast<std::size_t>(i)] = read;
      } else {
        break;
      }
      do {
        i = i + 1;
        read = rec[static_cast<std::size_t>(i)];
      } while (read.key < pivot_key);
      if (i < j) {
        rec[static_cast<std::size_t>(j)] = read;
      } else {
        // Place j is the open one, and its old content can be lower than the pivot, so the upward
        // scan may run past it. The pivot belongs at j, so i goes back there.
        i = j;
        break;
      }
    }
    rec[static_cast<std::size_t>(i)] = {pivot_key, ref_of(pivot_ref)};
    p = p + 1;
    // The progress follows j, not the pivot's place i, and the two can differ. With keys B, C, A
    // the pivot goes to place 2 while the downward scan has passed it and stopped at 1, so 3 - 1 =
    // 2 is recorded.
    if (j > highest) {
      highest = j;
      if (placed != nullptr) placed->push_back(n - highest);
    }
    if (i - left < right - i) {
      stack[static_cast<std::size_t>(p)] = {i + 1, right};
      right = i - 1;
    } else {
      stack[static_cast<std::size_t>(p)] = {left, i - 1};
      left = i + 1;
    }
    // Ranges of one entry or none need no work, so they are taken off the stack until a longer one
    // turns up or the stack is empty. Empty ranges do get stacked, when a pivot lands at the edge
    // of its range.
    while (left >= right) {
      if (p == 0) return;
      left = stack[static_cast<std::size_t>(p)].left;
      right = stack[static_cast<std::size_t>(p)].right;
      p = p - 1;
    }
  }
}

// Joins both texts into the bytes of one record. The key must have its full width, or the
// reference would start at the wrong place. The filler and the end mark are converted as well.
std::vector<HoldEntry> hold_array(const std::vector<Entry>& entries) {
  std::vector<HoldEntry> out;
  for (const Entry& e : entries) out.push_back(HoldEntry::from_record(e.key + e.ref));
  return out;
}

std::vector<Entry> entry_array(const std::vector<HoldEntry>& entries) {
  std::vector<Entry> out;
  for (const HoldEntry& e : entries) {
    char record[sort_hold_record_length];
    e.to_record(record);
    out.push_back({std::string(record, sort_key_length),
                   std::string(record + sort_key_length, hold_ref_length)});
  }
  return out;
}

TEST(QuicksortHoldEntries, LeavesEqualKeysInTheInFileOrder) {
  struct Case {
    std::vector<std::string> keys;  // entries 1..n in selection order
    std::vector<long> refs;         // the record numbers after the sort, in order
  };
  // The order of equal keys follows from the exchanges. For A1 A2 A3, A3 moves to place 1, A2 to
  // place 3, and the pivot A1 goes into the hole at 2, giving 3, 1, 2.
  const Case cases[] = {
      {{"A"}, {1}},
      {{"B", "A", "B", "A"}, {2, 4, 1, 3}},
      {{"A", "A", "A"}, {3, 1, 2}},
      {{"C", "B", "A"}, {3, 2, 1}},
      {{"A", "B", "C"}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries = {{key_of(""), ref_of(0)}};
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      entries.push_back({key_of(c.keys[k]), ref_of(static_cast<long>(k + 1))});
    }
    entries.push_back({sort_end_mark_key, ref_of(0)});
    std::vector<HoldEntry> held = hold_array(entries);
    quicksort_hold_entries(held, static_cast<long>(c.keys.size()), nullptr);
    std::vector<long> refs;
    for (std::size_t k = 1; k <= c.keys.size(); ++k) {
      refs.push_back(hold_ref_record(entry_array(held)[k].ref));
    }
    EXPECT_EQ(refs, c.refs);
  }
}

TEST(QuicksortHoldEntries, AgreesWithTheRecordByRecordSort) {
  // Few distinct keys, so that runs of equal keys are long; keys that agree
  // in their first 8 or 16 characters, so every word of the key decides.
  const std::vector<std::string> pool = {
      "AB", "ABCDEFGH1", "ABCDEFGH2", "ABCDEFGHIJKLMNOP1", "ABCDEFGHIJKLMNOP2", "B",
      "B",  "ZZ",        "\x7e"};
  // A fixed seed with plain remainders gives the same data on each platform, which the standard
  // distributions do not promise, so a failure can be repeated.
  std::mt19937 random(7);
  for (long n : {2L, 3L, 10L, 57L, 400L, 3000L}) {
    // Shape 0 stays random, 1 rises, 2 falls and 3 has a single key. std::sort may reorder equal
    // keys, which does no harm because both sorts start from the same vector.
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<Entry> entries = {{key_of(""), ref_of(0)}};
      for (long k = 1; k <= n; ++k) {
        entries.push_back({key_of(pool[random() % pool.size()]), ref_of(k)});
      }
      auto body_begin = entries.begin() + 1;
      if (shape == 1)
        std::sort(body_begin, entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
      if (shape == 2)
        std::sort(body_begin, entries.end(), [](auto& a, auto& b) { return a.key > b.key; });
      if (shape == 3) {
        for (auto it = body_begin; it != entries.end(); ++it) it->key = key_of("SAME");
      }
      // Added after the shaping, so that the end mark is not sorted in with the entries. The whole
      // vector is compared later, which also checks that the sort leaves the filler and this mark
      // alone.
      entries.push_back({sort_end_mark_key, "77   "});
      std::vector<Entry> expected = entries;
      file_order_quicksort(expected, n);
      std::vector<HoldEntry> held = hold_array(entries);
      quicksort_hold_entries(held, n, nullptr);
      EXPECT_EQ(entry_array(held), expected) << "n " << n << ", shape " << shape;
    }
  }
}

TEST(QuicksortHoldEntries, ReferencesKeepTheirTextUnlessTheEntryWasAPivot) {
  // The selection writes every reference as the text of its value; a hold
  // file from elsewhere may not. A pivot's reference goes back as the text
  // of its value, every other entry's as it was.
  const std::vector<std::string> normal = {"1    ", "42   ", "99999", "0    ", "~0Q0u", "~zzzz"};
  // These differ from the text that hold_ref_text gives for their value. As a pivot, "12.6 " comes
  // back as "13   " and " 12  " as "12   ".
  const std::vector<std::string> other = {"007  ", " 12  ", "~0001", "12.6 ", "ABCDE", "00   "};
  struct Case {
    std::string name;
    std::vector<std::string> refs;
  };
  const Case cases[] = {{"normal", normal},
                        {"other", other},
                        {"mixed", {normal[0], normal[4], other[0], normal[2], other[1]}}};
  const std::vector<std::string> pool = {"AB", "B", "B", "ZZ", "C", "C", "C"};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    // With n = 1 the single entry still becomes a pivot, because the range is tested after the
    // first partition. Its reference is therefore normalised, unlike that of a range of one met
    // later.
    for (long n : {1L, 7L, 300L}) {
      std::vector<Entry> entries = {{key_of(""), ref_of(0)}};
      for (long k = 1; k <= n; ++k) {
        entries.push_back({key_of(pool[random() % pool.size()]), c.refs[random() % c.refs.size()]});
      }
      entries.push_back({sort_end_mark_key, "77   "});
      std::vector<Entry> expected = entries;
      file_order_quicksort(expected, n);
      std::vector<HoldEntry> held = hold_array(entries);
      quicksort_hold_entries(held, n, nullptr);
      EXPECT_EQ(entry_array(held), expected) << c.name << ", n " << n;
    }
  }
  // Some stay, some are normalised.
  std::vector<Entry> entries = {{key_of(""), ref_of(0)}};
  for (const char* key : {"B", "A", "C", "B"}) entries.push_back({key_of(key), "007  "});
  // Both B are pivots (the first placed third, then the second placed second
  // in 1..2); A and C end in ranges of one and are never pivots.
  entries.push_back({sort_end_mark_key, ref_of(0)});
  std::vector<HoldEntry> held = hold_array(entries);
  quicksort_hold_entries(held, 4, nullptr);
  EXPECT_EQ(entry_array(held), (std::vector<Entry>{{key_of(""), ref_of(0)},
                                                   {key_of("A"), "007  "},
                                                   {key_of("B"), ref_of(7)},
                                                   {key_of("B"), ref_of(7)},
                                                   {key_of("C"), "007  "},
                                                   {sort_end_mark_key, ref_of(0)}}));
}

// Long ranges are partitioned a block of entries at a time: the same
// places and the same progress (the number of looks at the keyboard follows
// it) as the scans, over keys with few and many distinct values, in random,
// ordered, reversed and nearly ordered runs.
TEST(QuicksortHoldEntries, LongRangesGiveTheScansPlacesAndProgress) {
  // Keeps the reported numbers in order, so the comparison covers how often progress is reported
  // as well as the values.
  struct Recorder final : SortProgress {
    std::vector<long> remaining;
    void placed(long r) override { remaining.push_back(r); }
  };
  std::mt19937 random(5);
  for (int distinct : {3, 60, 5000}) {
    for (int shape = 0; shape < 4; ++shape) {
      const long n = shape == 0 ? 6000 : 1500;  // the scans of ordered runs take n^2
      std::vector<Entry> entries = {{key_of(""), ref_of(0)}};
      for (long k = 1; k <= n; ++k) {
        entries.push_back({key_of("K" + std::to_string(random() % distinct)), ref_of(k)});
      }
      auto body = entries.begin() + 1;
      if (shape == 1)
        std::sort(body, entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
      if (shape == 2)
        std::sort(body, entries.end(), [](auto& a, auto& b) { return a.key > b.key; });
      if (shape == 3) {
        std::sort(body, entries.end(), [](auto& a, auto& b) { return a.key < b.key; });
        for (int swaps = 0; swaps < 40; ++swaps) {
          // The indices run from 1 to n, which leaves the filler in place. The order in which the
          // two random calls are evaluated does not matter, since a swap is symmetric.
          std::swap(entries[1 + random() % n], entries[1 + random() % n]);
        }
      }
      entries.push_back({sort_end_mark_key, ref_of(0)});
      std::vector<Entry> expected = entries;
      std::vector<long> expected_progress;
      file_order_quicksort(expected, n, &expected_progress);
      std::vector<HoldEntry> held = hold_array(entries);
      Recorder progress;
      quicksort_hold_entries(held, n, &progress);
      EXPECT_EQ(entry_array(held), expected) << distinct << " keys, shape " << shape;
      EXPECT_EQ(progress.remaining, expected_progress) << distinct << " keys, shape " << shape;
    }
  }
}

TEST(QuicksortHoldEntries, StopsAtTheEndMarkForKeysAboveIt) {
  // A title beginning with a character above 127 sorts above the end mark.
  // As the first pivot, with lower keys after it, its upward scan passes
  // the whole range and must stop at the end mark rather than read on past
  // the entries of this pass (the vector ends there; the address sanitizer
  // build sees any read beyond it).
  std::vector<Entry> entries = {{key_of(""), ref_of(0)},
                                {key_of("\x90TOILE"), ref_of(1)},
                                {key_of("ALPHA"), ref_of(2)},
                                {key_of("BRAVO"), ref_of(3)},
                                {sort_end_mark_key, ref_of(0)}};
  std::vector<HoldEntry> held = hold_array(entries);
  held.shrink_to_fit();
  // BRAVO moves to place 1, the upward scan passes places 2 and 3 and meets the mark at 4, and the
  // pivot goes to place 3. The expected order is written out by hand because the record-by-record
  // sort compares keys alone and would not stop at the mark.
  quicksort_hold_entries(held, 3, nullptr);
  const std::vector<Entry> sorted = entry_array(held);
  EXPECT_EQ(sorted[1], (Entry{key_of("ALPHA"), ref_of(2)}));
  EXPECT_EQ(sorted[2], (Entry{key_of("BRAVO"), ref_of(3)}));
  EXPECT_EQ(sorted[3], (Entry{key_of("\x90TOILE"), ref_of(1)}));
  EXPECT_EQ(sorted[4].key, sort_end_mark_key);
}

TEST(SortHoldFile, SortsInPlaceAndWritesTheEndMark) {
  Selection s({make_title({"BRAVO"}), make_title({"ALPHA"})},
              {make_copy({1}), make_copy({2}), make_copy({1}), make_copy({2})});
  s.options.option(MovieOption::main_sort) = "5";
  // Records a longer earlier pass left behind.
  s.run.open_files();
  // The old references run from 71 to 76. The pass overwrites records 1 to 4, so 5 and 6 show what
  // the sort does behind its entries.
  for (long k = 1; k <= 6; ++k) {
    SortHoldRecord old;
    old.set_sort_key("OLD");
    old.set_movie_record_ref(70 + k);
    s.run.files.write_sort_record(k, old);
  }
  const long n = s.select();
  ASSERT_EQ(n, 4);
  sort_hold_file(s.run.session, s.run.files, n);
  // The mark replaces the key of record 5 and keeps its old reference 75; record 6 is not touched.
  // Equal titles come as 2, 4 and 1, 3, the same result as keys B, A, B, A in the in-memory test.
  EXPECT_EQ(s.entries(6), (std::vector<Entry>{{key_of("ALPHA"), ref_of(2)},
                                              {key_of("ALPHA"), ref_of(4)},
                                              {key_of("BRAVO"), ref_of(1)},
                                              {key_of("BRAVO"), ref_of(3)},
                                              {sort_end_mark_key, ref_of(75)},
                                              {key_of("OLD"), ref_of(76)}}));
  // The highest placed position was 3: one place left.
  EXPECT_EQ(screen_row(s.run.session.screen.video(), 23).substr(0, 21), "WAIT FOR SORTING    1");
}

TEST(SortHoldFile, OneEntryIsPlacedAsItIs) {
  Selection s({make_title({"ONLY"})}, {make_copy({1})});
  ASSERT_EQ(s.select(), 1);
  sort_hold_file(s.run.session, s.run.files, 1);
  // There was no record 2 before, so the end mark has a blank reference here instead of an old
  // one.
  EXPECT_EQ(s.entries(2),
            (std::vector<Entry>{{key_of("BBONLY"), ref_of(1)}, {sort_end_mark_key, "     "}}));
}

TEST(SortHoldFile, EscLeavesTheEntriesUnsorted) {
  Selection s({make_title({"BRAVO"}), make_title({"ALPHA"})}, {make_copy({1}), make_copy({2})});
  s.options.option(MovieOption::main_sort) = "5";
  ASSERT_EQ(s.select(), 2);
  // Set after the selection, whose own looks at the keyboard would otherwise take the Esc.
  s.run.console.set_script("{Busy}{Esc}");
  EXPECT_THROW(sort_hold_file(s.run.session, s.run.files, 2), RestartProgram);
  // The mark is already in the file while the entries keep their selection order. So it is written
  // before Esc can stop the sort, and no partly sorted entries reach the file.
  EXPECT_EQ(s.entries(3), (std::vector<Entry>{{key_of("BRAVO"), ref_of(1)},
                                              {key_of("ALPHA"), ref_of(2)},
                                              {sort_end_mark_key, "     "}}));
}

// ---------------------------------------------------------------------------
// The whole run as the form starts it

TEST(RunMovieListing, ReusesTheHoldFileWhileItIsValid) {
  Selection s({make_title({"BRAVO"}), make_title({"ALPHA"})},
              {make_copy({1, "I"}), make_copy({2, "O"}), make_copy({1, "O"})},
              enter_at_check_printer(3));
  s.options.option(MovieOption::main_sort) = "5";
  select_fields(s.options, {1, 2});
  MovieListTotals totals;
  ASSERT_EQ(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
            MovieListingOutcome::printed);
  EXPECT_TRUE(s.options.sort_file_valid);
  // The count is kept along with the flag, because the file itself can hold old records behind the
  // entries and so does not tell how many are valid.
  EXPECT_EQ(s.options.sort_entry_count, 3);
  const std::string first = s.run.printed();

  // A selection option changed without the form storing it: the hold file
  // of the last run is printed again.
  s.options.option(MovieOption::include_out) = "N";
  ASSERT_EQ(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
            MovieListingOutcome::printed);
  // The printed text accumulates over the runs, so an unchanged second listing doubles it.
  EXPECT_EQ(s.run.printed(), first + first);

  // With the flag cleared the next run selects again and now follows include_out, which leaves out
  // copies 2 and 3.
  s.options.sort_file_valid = false;
  ASSERT_EQ(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
            MovieListingOutcome::printed);
  EXPECT_EQ(s.options.sort_entry_count, 1);
  // The totals start afresh with each run: the two earlier listings had three movies each, and
  // this one counts 1, not 7.
  EXPECT_EQ(totals.movies_printed, 1);
}

TEST(RunMovieListing, NothingSelectedShowsTheMessageAndPrintsNothing) {
  Selection s({make_title({"A"})}, {make_copy({1, "S"})});
  select_fields(s.options, {1});
  // The message stays up for a pause taken from this count, which the check of paused_turns below
  // confirms.
  s.run.state.delay_count = 300;
  MovieListTotals totals;
  EXPECT_EQ(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
            MovieListingOutcome::no_movies_found);
  EXPECT_FALSE(s.options.sort_file_valid);
  EXPECT_EQ(screen_row(s.run.session.screen.video(), 1).substr(0, 40),
            "NO MOVIES FOUND FOR SPECIFIED CRITERIA! ");
  EXPECT_EQ(s.run.session.screen.video().attr_at(1, 1),
            s.run.state.color_table.attribute(pair::warning));
  EXPECT_EQ(s.run.console.paused_turns(), 300);
  EXPECT_EQ(
      std::count(s.run.console.sounds().begin(), s.run.console.sounds().end(), SoundEvent::bell),
      1);
  EXPECT_FALSE(fs::exists(s.run.printer_file()));
}

TEST(RunMovieListing, EscDuringThePassOrTheSortKeepsTheHoldFileInvalid) {
  for (const char* script : {"{Busy}{Esc}", "{Wait-2}{Busy}{Esc}"}) {
    SCOPED_TRACE(script);
    // Two looks during the pass (one per copy), then the sort's first look.
    Selection s({make_title({"B"}), make_title({"A"})}, {make_copy({1}), make_copy({2})}, script);
    s.options.option(MovieOption::main_sort) = "5";
    select_fields(s.options, {1});
    MovieListTotals totals;
    EXPECT_THROW(run_movie_listing(s.run.session, s.run.printer, s.options, totals, s.run.files),
                 RestartProgram);
    // A flag set by a stopped run would make the next one print a hold file that is incomplete or
    // unsorted, so it must stay false wherever Esc comes.
    EXPECT_FALSE(s.options.sort_file_valid);
    EXPECT_FALSE(fs::exists(s.run.printer_file()));
  }
}

}  // namespace
}  // namespace qvm
