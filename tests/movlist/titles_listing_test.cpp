// The titles' listing: its lines, the whole program in titles mode over a
// small title file (printed bytes and form screens against the reviewed
// golden files, the title file after removal runs and abandoned runs), and
// removal against a printer that fails part-way.
#include "movlist/titles_listing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/printing/printing.h"
#include "common/runtime/program.h"
#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "movlist/movie_form.h"
#include "movlist/movlist_program.h"
#include "tests/support/data_files.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;

constexpr const char* today = "11-28-1992";

// A live title: every field filled, so that a test sees any byte that
// changes. `slots` is the copy list as stored (45 characters at most).
TitleRecord live_title(std::string_view name, std::string_view copy_count, std::string_view slots,
                       std::string_view date_added = "03-10-1991") {
  TitleRecord t;
  t.set(title_field::movie_title, name);
  t.set(title_field::rating_code, "2");
  t.set(title_field::category_code, "5");
  t.set(title_field::subcategory_code, "1");
  t.set(title_field::run_time, "103");
  t.set(title_field::year_made, "1984");
  t.set(title_field::starring, "PETER WELLER");
  t.set(title_field::title_comments, "CULT FAVOURITE");
  t.set(title_field::date_added, date_added);
  t.set(title_field::requested_but_out_a, "3");
  t.set(title_field::rating_score_a, "14");
  t.set(title_field::rating_responses_a, "4");
  t.set(title_field::copy_count, copy_count);
  t.set(title_field::copy_list, slots);
  return t;
}

// The fixture title file, nine records:
//   1 three copies in slots 12, 7, 31 (the six slots after them hold
//     numbers that must not print)
//   2, 5, 7 no copy (7 with a blank copy count, 5 with a number left in its
//     first slot)
//   3 deleted ("XX" rating) with no copy: never listed, never rewritten
//   4 a title longer than 32 characters, one copy
//   6 nine copies: the widest line, 131 characters
//   8 two copies
//   9 removed by an earlier run (all "X")
std::vector<TitleRecord> fixture_titles() {
  std::vector<TitleRecord> t;
  t.push_back(live_title("CASABLANCA", "3", "12   7    31   99999888887777766666555554444"));
  t.push_back(live_title("THE LOST WEEKEND", "0", "", "01-02-1990"));
  TitleRecord deleted = live_title("AN OLD DELETED TITLE", "0", "");
  deleted.set(title_field::rating_code, "XX");
  t.push_back(deleted);
  t.push_back(live_title("THE ADVENTURES OF BUCKAROO BANZAI ACROSS THE 8TH DIMENSION", "1", "4",
                         "12-01-1992"));
  t.push_back(live_title("NIGHT OF THE HUNTER", "0", "45", "07-04-1988"));
  t.push_back(live_title("A FULL SHELF", "9", "100  101  102  103  104  105  106  107  98999"));
  t.push_back(live_title("ZERO HOUR", " ", "", "1-2-90"));
  t.push_back(live_title("THE BIG SLEEP", "2", "8    9"));
  t.push_back(TitleRecord::removed());
  return t;
}

// The titles without a copy that are not deleted: what a removal run
// removes from the fixture.
const std::set<long> fixture_without_copies{2, 5, 7};

// A store of only a title file (and KEYS.FIL counting it), and MOVLIST
// started in titles mode over it, as MENU's choice 2 starts it: the
// hand-over block with option_texts[65] "TITLES".
struct TitlesStore {
  explicit TitlesStore(const std::vector<TitleRecord>& titles) {
    fs::create_directories(data());
    std::string bytes;
    for (const TitleRecord& t : titles) bytes += t.bytes;
    std::ofstream(data() / "TITLES.FIL", std::ios::binary) << bytes;
    std::string keys(160, ' ');
    const std::string count = std::to_string(titles.size());
    keys.replace(80 + 10, count.size(), count);
    std::ofstream(data() / "KEYS.FIL", std::ios::binary) << keys;

    SharedState state;
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = data().string() + "/";
    state.sort_path = data().string() + "/";
    state.program_path = "/opt/store/";
    state.company_lines[1] = "QUALITY VIDEO OF MAPLE STREET";
    state.form_feed_text = "\x0c";
    set_printer_profile_a(state);
    state.option_texts[65] = "TITLES";
    write_handover(state, handover());
  }

  fs::path data() const { return dir.path() / "data"; }
  fs::path handover() const { return dir.path() / "handover.json"; }
  fs::path printer_file() const { return dir.path() / "printer.prn"; }
  std::string title_file() const { return read_file(data() / "TITLES.FIL"); }
  std::string printed() const { return read_file(printer_file()); }

  ProgramRun run(const std::string& keys, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{"--state",   handover().string(),
                                  "--keys",    keys,
                                  "--printer", "file:" + printer_file().string(),
                                  "--today",   today};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(movlist_program(), args);
  }

  TempDir dir;
};

// The fixture's bytes with records `removed` in their removed form.
std::string with_removed(const std::vector<TitleRecord>& titles, const std::set<long>& removed) {
  std::string bytes;
  for (std::size_t k = 0; k < titles.size(); ++k) {
    bytes += removed.count(static_cast<long>(k + 1)) != 0 ? TitleRecord::removed().bytes
                                                          : titles[k].bytes;
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Lines

TEST(TitlesListingLine, NumberTitleDateCountAndCopies) {
  const auto titles = fixture_titles();
  struct Case {
    long n;
    std::string line;
  };
  const Case cases[] = {
      {1, "    1  CASABLANCA                        03-10-1991       3    1012    1007    1031"},
      {2, "    2  THE LOST WEEKEND                  01-02-1990       0"},
      {4, "    4  THE ADVENTURES OF BUCKAROO BANZA  12-01-1992       1    1004"},
      {5, "    5  NIGHT OF THE HUNTER               07-04-1988       0"},
      {6,
       "    6  A FULL SHELF                      03-10-1991       9    1100    1101    1102"
       "    1103    1104    1105    1106    1107   99999"},
      {7, "    7  ZERO HOUR                         1-2-90           0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(titles_listing_line(c.n, titles[static_cast<std::size_t>(c.n - 1)]), c.line);
  }
  EXPECT_EQ(titles_listing_line(6, titles[5]).size(), 131u);
  // Title numbers use all five digit positions.
  EXPECT_EQ(titles_listing_line(99999, titles[1]).substr(0, 7), "99999  ");
}

// Copy slots of any text print as the single-precision template prints their
// general value plus 1000, the plain digits read the quick way included.
TEST(TitlesListingLine, CopySlotsOfAnyTextPrintAsTheFormattedPrintDoes) {
  const char* slots[] = {"   12", "12   ", "00012", "  1.5", " 12.5", "   -7", "-2000", "1E3  ",
                         "ABCDE", "     ", "99999", "9E9  ", "1 2  ", " .5  ", "4D2  "};
  for (const char* slot : slots) {
    const TitleRecord title = live_title("T", "1", slot);
    const float value = static_cast<float>(text_value(slot)) + 1000.0f;
    // The copy's column follows the 59 characters of number, title, date and count.
    EXPECT_EQ(titles_listing_line(1, title).substr(59),
              print_using("  ######", {UsingValue::single(value)}))
        << "[" << slot << "]";
  }
  EXPECT_EQ(titles_listing_line(1, live_title("T", "1", "   12")).substr(59), "    1012");
}

TEST(TitlesListingLine, WhichTitlesAreListed) {
  const auto titles = fixture_titles();
  std::set<long> all;
  std::set<long> without_copies;
  for (std::size_t k = 0; k < titles.size(); ++k) {
    if (titles_line_wanted(titles[k], false)) all.insert(static_cast<long>(k + 1));
    if (titles_line_wanted(titles[k], true)) without_copies.insert(static_cast<long>(k + 1));
  }
  EXPECT_EQ(all, (std::set<long>{1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(without_copies, fixture_without_copies);
}

// ---------------------------------------------------------------------------
// Printed listings and the title file, through the whole program

// Fifty live titles, every fifth without a copy: with option 3 "N" the
// listing runs over two pages (42 lines on the first).
std::vector<TitleRecord> fifty_titles() {
  std::vector<TitleRecord> t;
  for (int k = 1; k <= 50; ++k) {
    const bool none = k % 5 == 0;
    const std::string slot = std::to_string(k + 200);
    t.push_back(
        live_title("TITLE NUMBER " + std::to_string(k), none ? "0" : "1", none ? "" : slot));
  }
  return t;
}

struct GoldenListing {
  const char* name;
  std::vector<TitleRecord> (*titles)();
  const char* keys;        // typed on the form (each run ends with Esc, Enter)
  std::set<long> removed;  // the records the runs remove
};

// The number fields refuse an empty Enter, so the scripts reach options 3
// and 4 with F1 from field 1 (to 4, then 3) or type the numbers.
const GoldenListing golden_listings[] = {
    {"defaults", fixture_titles, "{Esc}{Enter}", {}},
    {"all_titles", fixture_titles, "{F1}{F1}N{Enter}{Esc}{Enter}", {}},
    // The removal run, then a second run with the same options.
    {"remove_then_again", fixture_titles,
     "1{Enter}9{Enter}N{Enter}Y{Enter}{Esc}{Enter}{Esc}{Enter}", fixture_without_copies},
    {"start_above_end", fixture_titles, "5{Enter}3{Enter}{Esc}{Enter}", {}},
    {"two_pages", fifty_titles, "{F1}{F1}N{Enter}{Esc}{Enter}", {}},
};

std::string golden_path(const std::string& name) {
  return std::string(QVM_TEST_DIR) + "/golden/titles/" + name;
}

bool regenerating() { return test_support::golden_regenerate_mode(); }

void expect_golden(const std::string& name, const std::string& actual) {
  if (regenerating()) {
    fs::create_directories(fs::path(golden_path(name)).parent_path());
    std::ofstream(golden_path(name), std::ios::binary) << actual;
    return;
  }
  EXPECT_TRUE(
      test_support::matches_golden(golden_path(name), actual, "scripts/regen_titles_golden.sh"));
}

TEST(TitlesListingGolden, PrintedBytesAndTitleFile) {
  for (const GoldenListing& c : golden_listings) {
    SCOPED_TRACE(c.name);
    const auto titles = c.titles();
    TitlesStore store(titles);
    const ProgramRun run = store.run(c.keys);
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
    // Every run ends on the form, with the options kept.
    EXPECT_EQ(screen_row(run.video, 1).substr(8, 29), "PRINT TITLES LISTINGS ROUTINE");
    expect_golden(std::string(c.name) + ".prn", store.printed());
    EXPECT_TRUE(store.title_file() == with_removed(titles, c.removed));
  }
}

// The golden listings with the data files on: the same printed bytes, and a
// CSV file per run whose rows, read back with a CSV reader, make the printed
// listing lines again, with the removed titles marked.
TEST(TitlesListingData, RowsAreThePrintedTitles) {
  for (const GoldenListing& c : golden_listings) {
    SCOPED_TRACE(c.name);
    const auto titles = c.titles();
    TitlesStore store(titles);
    const fs::path out = store.dir.path() / "out";
    const ProgramRun run = store.run(c.keys, {"--export", "dir:" + out.string()});
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
    const std::string printed = store.printed();
    EXPECT_EQ(printed, read_file(golden_path(std::string(c.name) + ".prn")));
    // In the order of the runs (a second one in the same second is "-2").
    auto files = test_support::files_ending(out, ".csv");
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      return fs::last_write_time(a) < fs::last_write_time(b);
    });
    const std::size_t runs =
        std::string(c.keys).find("{Esc}{Enter}{Esc}{Enter}") != std::string::npos ? 2 : 1;
    ASSERT_EQ(files.size(), runs);
    std::set<long> removed;
    std::size_t from = 0;
    for (const fs::path& file : files) {
      const auto rows = test_support::read_csv_rows(file);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows[0].size(), 14u);
      EXPECT_EQ(rows[0][0], "title_number");
      for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        ASSERT_EQ(row.size(), 14u);
        std::string date = row[2];
        if (date.size() == 10 && date[4] == '-') {
          date = date.substr(5, 2) + "-" + date.substr(8, 2) + "-" + date.substr(0, 4);
        }
        std::string line = print_using(
            "#####  \\                              \\  \\        \\  ######",
            {UsingValue::dbl(std::stod(row[0])), UsingValue::text(utf8_to_cp437(row[1])),
             UsingValue::text(date), UsingValue::dbl(std::stod(row[3]))});
        for (std::size_t k = 4; k < 13 && !row[k].empty(); ++k) {
          line += print_using("  ######", {UsingValue::dbl(std::stod(row[k]))});
        }
        from = printed.find(line + "\r\n", from);
        ASSERT_NE(from, std::string::npos) << line;
        if (row[13] == "Y") removed.insert(std::stol(row[0]));
      }
    }
    EXPECT_EQ(removed, c.removed);
  }
}

// A titles' listing abandoned part-way, after it removed a title, keeps its
// printed lines as the record of the removal but leaves no data file.
TEST(TitlesListingData, AnAbandonedListingLeavesNoDataFile) {
  TitlesStore store(fixture_titles());
  const fs::path out = store.dir.path() / "out";
  store.run("{F1}{F1}N{Enter}Y{Enter}{Esc}{Enter}{Wait-4}{Busy}{Esc}",
            {"--export", "dir:" + out.string()});
  EXPECT_NE(store.printed().find("THE LOST WEEKEND"), std::string::npos);
  EXPECT_TRUE(test_support::files_ending(out, ".csv").empty());
  EXPECT_TRUE(test_support::files_ending(out, ".part").empty());
}

TEST(TitlesListingRemoval, SecondRunNoLongerShowsRemovedTitles) {
  const auto titles = fixture_titles();
  TitlesStore store(titles);
  store.run("{F1}{F1}N{Enter}Y{Enter}{Esc}{Enter}");
  const std::string first = store.printed();
  store.run("{F1}{F1}N{Enter}{Esc}{Enter}");
  const std::string second = store.printed().substr(first.size());
  for (long n : {2L, 5L, 7L}) {
    const std::string line = titles_listing_line(n, titles[static_cast<std::size_t>(n - 1)]);
    EXPECT_NE(first.find(line + "\r\n"), std::string::npos) << n;
    EXPECT_EQ(second.find(line), std::string::npos) << n;
  }
  EXPECT_NE(second.find(titles_listing_line(1, titles[0]) + "\r\n"), std::string::npos);
  // The removed records read "XX" as their rating: deleted from now on.
  EXPECT_TRUE(store.title_file() == with_removed(titles, fixture_without_copies));
}

TEST(TitlesListingRemoval, AbandonedRunsKeepOnlyTheRemovalsOfDeliveredLines) {
  const auto titles = fixture_titles();
  const std::string set_up = "{F1}{F1}N{Enter}Y{Enter}";
  struct Case {
    const char* what;
    std::string keys;
    std::set<long> removed;
  };
  const Case cases[] = {
      // Nothing is printed before the Enter of the check-printer screen.
      {"Esc at the check-printer screen", set_up + "{Esc}{Esc}", {}},
      // Titles 1 to 4 printed (2 removed); Esc at the look before title 5.
      {"Esc part-way", set_up + "{Esc}{Enter}{Wait-4}{Busy}{Esc}", {2}},
      {"Esc at the first look", set_up + "{Esc}{Enter}{Busy}{Esc}", {}},
      // Hold after title 5, then Esc while held (no page ejected). Caps
      // Lock is on, so "h" is typed for the "H" of hold.
      {"Esc while held", set_up + "{Esc}{Enter}{Wait-5}{Busy}h{Esc}", {2, 5}},
      // Ctrl-C and a key on the form: nothing happens to the file.
      {"Ctrl-C on the form", set_up + "{Ctrl-C}{Enter}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TitlesStore store(titles);
    const ProgramRun run = store.run(c.keys);
    EXPECT_TRUE(store.title_file() == with_removed(titles, c.removed));
    const std::string printed = store.printed();
    if (c.keys.ends_with("{Esc}{Esc}")) {
      EXPECT_TRUE(printed.empty());  // not even the set-up codes
    }
    for (long n = 1; n <= 9; ++n) {
      const bool listed =
          printed.find(titles_listing_line(n, titles[static_cast<std::size_t>(n - 1)]) + "\r\n") !=
          std::string::npos;
      // A removed title's line was delivered; a title without a copy that
      // was kept was not listed yet.
      if (fixture_without_copies.count(n) != 0) {
        EXPECT_EQ(listed, c.removed.count(n) != 0) << n;
      }
    }
    // The form comes back in full with its options kept: 3 "N", 4 "Y" and
    // the notice.
    EXPECT_EQ(screen_row(run.video, 5).substr(42, 3), " N ");
    EXPECT_EQ(screen_row(run.video, 6).substr(42, 3), " Y ");
    EXPECT_EQ(screen_row(run.video, 10).substr(0, 14), "Any titles tha");
  }
}

// ---------------------------------------------------------------------------
// The form's screens

TEST(TitlesFormGolden, ScreensAndAttributes) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"defaults", ""},
      {"notice_shown", "{F1}Y{Enter}"},
      {"notice_blanked", "{F1}Y{Enter}{F1}N{Enter}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitlesStore store(fixture_titles());
    const ProgramRun run = store.run(c.keys);
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
    expect_golden(std::string("form_") + c.name + ".txt", run.screen);
    expect_golden(std::string("form_") + c.name + ".colour.attr", screen_attribute_dump(run.video));
  }
}

TEST(TitlesForm, NumberFieldsRefuseWhatIsOutOfRange) {
  TitlesStore store(fifty_titles());
  // 51 is above title_count: "5" is taken, "1" refused with TOO LARGE!.
  ProgramRun run = store.run("51{Wait-1}");
  EXPECT_EQ(screen_row(run.video, 21).substr(67, 10), "TOO LARGE!");
  // Enter on the emptied field: TOO SMALL!.
  run = store.run("{Enter}{Wait-1}");
  EXPECT_EQ(screen_row(run.video, 21).substr(67, 10), "TOO SMALL!");
  // There is no title 0: a typed 0 is refused the same way, and the field
  // is edited again, so the option stays 1 and the run prints from title 1.
  run = store.run("0{Enter}{Wait-1}");
  EXPECT_EQ(screen_row(run.video, 21).substr(67, 10), "TOO SMALL!");
  run = store.run("0{Enter}{Esc}{Enter}");
  EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
  EXPECT_EQ(screen_row(run.video, 3).substr(42, 3),
            "\xDB"
            "1\x16");  // field 1 again, its value 1
  EXPECT_NE(store.printed().find("\r\n    5  TITLE NUMBER 5 "), std::string::npos);
}

TEST(TitlesForm, F10LeavesToTheMenuWithEntry65Emptied) {
  TitlesStore store(fixture_titles());
  const ProgramRun run = store.run("{F10}");
  EXPECT_EQ(run.exit_status, exit_status::program_started);
  EXPECT_EQ(run.started, "/opt/store/MENU.EXE");
  EXPECT_EQ(screen_row(run.video, 1).substr(8, 26), "PROCEEDING TO REPORTS MENU");
}

// ---------------------------------------------------------------------------
// Removal against a printer that fails part-way

// The printer's system calls over a job that lives in memory: the bytes of
// each write are kept until write number `fail_at` (1-based), which fails
// with ENOSPC, as a full disk or a printer out of paper does; `on_write`
// sees the bytes accepted so far after every write.
class FailingPrinter : public PrintSystemCalls {
 public:
  explicit FailingPrinter(long fail_at) : fail_at_(fail_at) {}
  int open(const char*, int, mode_t) override { return 100; }
  ssize_t write(int, const void* data, std::size_t size) override {
    if (++writes_ == fail_at_) {
      errno = ENOSPC;
      return -1;
    }
    accepted_.append(static_cast<const char*>(data), size);
    if (on_write) on_write(accepted_);
    return static_cast<ssize_t>(size);
  }
  int close(int) override { return 0; }

  const std::string& accepted() const { return accepted_; }
  long writes() const { return writes_; }
  std::function<void(const std::string&)> on_write;

 private:
  long fail_at_;
  long writes_ = 0;
  std::string accepted_;
};

// One print run of the titles' listing on the fixture, options 3 "N" and
// 4 "Y", outside the program, on a printer of our own.
struct DirectRun {
  explicit DirectRun(PrintSystemCalls& calls)
      : store(fixture_titles()),
        console("{Enter}"),
        printer("file:" + store.printer_file().string(), "MOVLIST.EXE", calls) {
    state = read_handover(store.handover());
    session.emplace(state, movlist_traits(), console, std::string(movlist_program_name));
    session->today_text = today;
    session->today_number = day_number_of(today);
    files.open_title_file(state, session->current_file_name);
    listing.title_count = 9;
    listing.titles_options = default_titles_options(9);
    listing.option(TitlesOption::only_without_copies) = "N";
    listing.option(TitlesOption::remove_without_copies) = "Y";
  }
  void print() { titles_print_run(*session, printer, listing, files); }

  TitlesStore store;
  SharedState state;
  HeadlessConsole console;
  std::optional<Session> session;
  PrinterPort printer;
  MovieFiles files;
  TitlesListing listing;
};

TEST(TitlesListingRemoval, PrinterFailingPartWayNeverGetsAheadOfTheDeliveredLines) {
  const auto titles = fixture_titles();
  // The writes a whole run makes.
  long all_writes = 0;
  {
    FailingPrinter calls(0);
    DirectRun run(calls);
    run.print();
    all_writes = calls.writes();
    EXPECT_TRUE(run.store.title_file() == with_removed(titles, fixture_without_copies));
  }
  // Lines go to the sink in blocks; every removal hands its line over first,
  // so there is at least one write per removal.
  ASSERT_GT(all_writes, static_cast<long>(fixture_without_copies.size()));
  for (long fail_at = 1; fail_at <= all_writes; ++fail_at) {
    SCOPED_TRACE(fail_at);
    FailingPrinter calls(fail_at);
    DirectRun run(calls);
    try {
      run.print();
      ADD_FAILURE() << "the failing write was not reported";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::disk_full);
    }
    // Removed are exactly the titles without a copy whose line reached the
    // sink whole.
    std::set<long> delivered;
    for (long n : fixture_without_copies) {
      const std::string line = titles_listing_line(n, titles[static_cast<std::size_t>(n - 1)]);
      if (calls.accepted().find(line + "\r\n") != std::string::npos) delivered.insert(n);
    }
    EXPECT_TRUE(run.store.title_file() == with_removed(titles, delivered));
  }
}

TEST(TitlesListingRemoval, TitleGivenACopyWhileListedIsKept) {
  const auto titles = fixture_titles();
  FailingPrinter calls(0);
  DirectRun run(calls);
  // Another station gives title 5 a copy just as its line goes out.
  TitleRecord changed = titles[4];
  changed.set(title_field::copy_count, "1");
  changed.set(title_field::copy_list, "77");
  const std::string line_5 = titles_listing_line(5, titles[4]) + "\r\n";
  bool done = false;
  calls.on_write = [&](const std::string& accepted) {
    if (done || accepted.find(line_5) == std::string::npos) return;
    done = true;
    RecordFile other((run.store.data() / "TITLES.FIL").string(), title_record_length);
    other.write(5, changed.bytes);
    other.close();
  };
  run.print();
  ASSERT_TRUE(done);
  std::string expected = with_removed(titles, {2, 7});
  expected.replace(4 * title_record_length, title_record_length, changed.bytes);
  EXPECT_TRUE(run.store.title_file() == expected);
}

}  // namespace
}  // namespace qvm
