// The movie listing form driven by key scripts: what each key does on page 1,
// page 2 and the selection lists, read back from the screen cells and their
// colours; and the whole program's screens against the reviewed golden dumps.
#include "movlist/movie_form.h"
#include "movlist/movlist_program.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/dates.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

using O = MovieOption;

// The place of an option on page 1: how many Enters reach it from the first.
int place(MovieOption o) { return static_cast<int>(o); }

namespace fs = std::filesystem;

// Attribute bytes of the colour display's pairs.
constexpr int message_attr = 14;   // pair 1: labels
constexpr int normal_attr = 15;    // pair 2: values
constexpr int field_attr = 79;     // pair 3: the page tag, the field being edited
constexpr int warning_attr = 143;  // pair 5: the cursor block, warnings
constexpr std::uint8_t block = 219;

constexpr const char* today = "11-28-1992";

using test_support::TempDir;

using test_support::read_file;

// KEYS.FIL with the movie and title counts in field 2 of records 1 and 2,
// and MOVIES.FIL and TITLES.FIL holding that many deleted records (filled
// with "X"), so that the counts are ones the files can hold.
void write_keys_file(const fs::path& dir, long movies, long titles) {
  std::string bytes;
  for (long count : {movies, titles}) {
    std::string record(80, ' ');
    const std::string text = std::to_string(count);
    record.replace(10, text.size(), text);
    bytes += record;
  }
  std::ofstream(dir / "KEYS.FIL", std::ios::binary) << bytes;
  std::ofstream(dir / "MOVIES.FIL", std::ios::binary)
      << std::string(static_cast<std::size_t>(movies) * movie_record_length, 'X');
  std::ofstream(dir / "TITLES.FIL", std::ios::binary)
      << std::string(static_cast<std::size_t>(titles) * title_record_length, 'X');
}

// A console that keeps, besides what the headless console does, the screen
// as it was shown at every pause, so that a message that is paused over and
// then drawn over can be read.
class PauseWatchingConsole final : public Console {
 public:
  explicit PauseWatchingConsole(std::string_view script) : inner_(script) {}
  void present(const VideoMemory& video) override {
    inner_.present(video);
    last_ = video;
    const bool loading = screen_row(video, 23).starts_with("WAIT FOR LOADING");
    if (loading && !loading_shown_) ++selection_passes_;
    loading_shown_ = loading;
  }
  std::optional<Key> read_key(long wait_us) override { return inner_.read_key(wait_us); }
  void sound(SoundEvent event) override { inner_.sound(event); }
  void pause_turns(long turns) override {
    inner_.pause_turns(turns);
    paused_screens_.push_back(last_);
  }
  void suspend() override { inner_.suspend(); }
  void resume() override { inner_.resume(); }
  bool headless() const override { return true; }

  const HeadlessConsole& inner() const { return inner_; }
  const std::vector<VideoMemory>& paused_screens() const { return paused_screens_; }
  // How often the selection pass's "WAIT FOR LOADING" came up.
  int selection_passes() const { return selection_passes_; }

 private:
  HeadlessConsole inner_;
  VideoMemory last_;
  std::vector<VideoMemory> paused_screens_;
  bool loading_shown_ = false;
  int selection_passes_ = 0;
};

// How a run of the form ended.
struct RunEnd {
  bool script_ended = false;
  std::optional<std::string> started;  // the program a StartProgram named
  int restarts = 0;
};

// MOVLIST's form on a small store: KEYS.FIL with `movies` copies, code
// lists named CAT n, RAT n and MED n, a key script. run() goes through the
// start-up and the restart point as the run loop does.
struct Rig {
  explicit Rig(std::string_view script, long movies = 40)
      : console(script),
        session((prepare(movies), state), movlist_traits(), console,
                std::string(movlist_program_name)) {
    session.today_text = today;
    session.today_number = day_number_of(today);
  }

  // The same on the demo store (300 copies), printing into PRINTS.
  struct DemoStore {};
  Rig(std::string_view script, DemoStore) : Rig(script) {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const std::string command = "'" + tool.string() + "' --out '" + dir.path().string() +
                                "' --copies 300 --seed 7 --today " + today + " >/dev/null";
    store_made = fs::exists(tool) && std::system(command.c_str()) == 0;
    if (!store_made) return;
    std::string file;
    load_options_file(state, file);
    load_company_file(state, file);
    state.platform.printer_output = "dir:" + (dir.path() / "PRINTS").string();
  }

  std::vector<fs::path> printed() const {
    std::vector<fs::path> files;
    if (fs::exists(dir.path() / "PRINTS"))
      for (const auto& entry : fs::directory_iterator(dir.path() / "PRINTS"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  void prepare(long movies) {
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = dir.path().string() + "/";
    state.sort_path = dir.path().string() + "/";
    state.program_path = "/opt/store/";
    state.delay_count = 25;
    for (int list = 1; list <= 3; ++list) {
      static constexpr const char* prefix[] = {"", "CAT ", "RAT ", "MED "};
      for (int code = 0; code <= 25; ++code)
        state.option_tables[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)] =
            prefix[list] + std::to_string(code);
    }
    // The master files are there, of deleted records only: the form opens
    // them.
    write_keys_file(dir.path(), movies, 10);
  }

  RunEnd run() {
    RunEnd end;
    movlist_start_up(session, listing);
    for (;;) {
      try {
        movie_list_restart(session, listing);
        return end;
      } catch (const KeyScriptEnded&) {
        end.script_ended = true;
        return end;
      } catch (const StartProgram& start) {
        end.started = start.target;
        return end;
      } catch (const RestartProgram&) {
        ++end.restarts;
      }
    }
  }

  // The form as a run that has printed once leaves it: started, and
  // SORT.HLD valid for the options.
  void start_with_valid_sort_file() {
    movlist_start_up(session, listing);
    listing.counts.movie_count = 40;
    set_movie_list_defaults(session, listing);
    listing.started = true;
    listing.options.sort_file_valid = true;
  }

  const VideoMemory& video() const { return session.screen.video(); }
  std::string cells(int row, int col, int n) const {
    return screen_row(video(), row)
        .substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
  }
  int attr(int row, int col) const { return video().attr_at(row, col); }
  // True when the editor's cursor block stands at (row, col).
  bool editing_at(int row, int col) const {
    return video().char_at(row, col) == block && attr(row, col) == warning_attr;
  }
  long bells() const {
    const auto& sounds = console.inner().sounds();
    return std::count(sounds.begin(), sounds.end(), SoundEvent::bell);
  }
  const std::string& option(MovieOption o) const { return listing.options.option(o); }

  TempDir dir;
  SharedState state;
  PauseWatchingConsole console;
  Session session;
  MovieListing listing;
  bool store_made = false;
};

// Keys that walk page 1 from option 1 to option n with Enter, keeping the
// values (the skip of option 2 left aside: option 1 stays below 5).
std::string enters(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += "{Enter}";
  return keys;
}

// ---------------------------------------------------------------------------
// Start values and page 1

TEST(MovieFormStart, DefaultsFollowTheCountsAndToday) {
  Rig rig("", 40);
  rig.run();
  const std::vector<std::string> expected = {
      "",  "1", "2", "1001", "1040", "02-26-1993", "01-01-1980", "N", "N", "Y",
      "Y", "N", "N", "N",    "Y",    "N",          "N",          "6", "1"};
  for (int n = 1; n <= movie_option_count; ++n)
    EXPECT_EQ(rig.option(static_cast<MovieOption>(n)), expected[static_cast<std::size_t>(n)]) << n;
  EXPECT_EQ(rig.listing.options.title_width, 35);
  EXPECT_EQ(rig.listing.options.movie_column_widths[1], 35);
  EXPECT_EQ(rig.listing.options.movie_print_flags[45], "N");
  EXPECT_EQ(rig.listing.options.selection_flags[5][9], "Y");
  EXPECT_FALSE(rig.listing.options.sort_file_valid);
  // Page 1 is up with option 1 being edited; the rows 5 and 6 prompts end at
  // column 43 with the highest movie number.
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_EQ(rig.attr(3, 1), field_attr);
  EXPECT_EQ(rig.cells(5, 1, 48), "       START AT MOVIE NUMBER (1001- 1040):  1001");
  EXPECT_EQ(rig.cells(6, 1, 48), "         END AT MOVIE NUMBER (1001- 1040):  1040");
  EXPECT_TRUE(rig.editing_at(3, 43));
}

TEST(MovieFormStart, KeysFileIsOpenedAtStartUpAndTheMovieFilesWithTheForm) {
  Rig rig("");
  rig.run();
  EXPECT_TRUE(rig.listing.keys.is_open());
  EXPECT_TRUE(rig.listing.files.movie_file().is_open());
  EXPECT_TRUE(rig.listing.files.title_file().is_open());
}

// A data folder without the master files stops with 53 naming MOVIES.FIL,
// and no master file is created there.
TEST(MovieFormStart, MissingMovieFileIsFileNotFoundAndNotCreated) {
  Rig rig("");
  fs::remove(rig.dir.path() / "MOVIES.FIL");
  fs::remove(rig.dir.path() / "TITLES.FIL");
  try {
    rig.run();
    ADD_FAILURE() << "the form started without MOVIES.FIL";
  } catch (const BasicError& error) {
    EXPECT_EQ(error.code(), 53);
    EXPECT_EQ(error.file_name(), (rig.dir.path() / "MOVIES.FIL").string());
  }
  EXPECT_FALSE(fs::exists(rig.dir.path() / "MOVIES.FIL"));
  EXPECT_FALSE(fs::exists(rig.dir.path() / "TITLES.FIL"));
}

// With no movies the range is 1001 to 1000: every typed number is too
// large or too small, and Enter on the empty field keeps the defaults.
TEST(MovieFormPageOne, NoMoviesRefusesEveryNumberAndEnterKeepsTheDefaults) {
  {
    Rig rig("", 0);
    rig.run();
    EXPECT_EQ(rig.cells(5, 1, 48), "       START AT MOVIE NUMBER (1001- 1000):  1001");
    EXPECT_EQ(rig.cells(6, 1, 48), "         END AT MOVIE NUMBER (1001- 1000):  1000");
    EXPECT_EQ(rig.option(O::last_movie), "1000");
  }
  {
    // The fourth digit of 1001 is over 1000.
    Rig rig("{Enter}{Enter}1001", 0);
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), "TOO LARGE!");
    EXPECT_EQ(rig.attr(21, 68), warning_attr);
    // The typed digits and the block; the rest of the old value stays.
    EXPECT_EQ(rig.cells(5, 43, 5),
              "100\xDB"
              "1");
    EXPECT_EQ(rig.attr(5, 43), field_attr);
  }
  {
    // 999 is under 1001: refused at Enter, the option is edited again.
    Rig rig("{Enter}{Enter}999{Enter}", 0);
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), "TOO SMALL!");
    EXPECT_EQ(rig.attr(21, 68), warning_attr);
    EXPECT_EQ(rig.option(O::first_movie), "1001");
  }
  {
    // The key that ends the warning is handled at once: this Enter, on the
    // field opened again, keeps 1001 and moves on to option 4.
    Rig rig("{Enter}{Enter}999{Enter}{Enter}{Enter}", 0);
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), std::string(10, ' '));
    EXPECT_EQ(rig.option(O::first_movie), "1001");
    EXPECT_EQ(rig.option(O::last_movie), "1000");
    EXPECT_EQ(rig.cells(5, 43, 6), "  1001");
    EXPECT_EQ(rig.cells(6, 43, 6), "  1000");
    EXPECT_TRUE(rig.editing_at(7, 43));
  }
}

TEST(MovieFormPageOne, NumbersWithinTheirBoundsAreStored) {
  Rig rig("{Enter}{Enter}1010{Enter}1030{Enter}", 40);
  rig.run();
  EXPECT_EQ(rig.option(O::first_movie), "1010");
  EXPECT_EQ(rig.option(O::last_movie), "1030");
  EXPECT_EQ(rig.cells(5, 43, 6), "  1010");
  EXPECT_EQ(rig.attr(5, 44), normal_attr);
}

// The editor holds a minimum only against an empty field; the form holds it
// against a typed number too, so that no option goes below its range (a sort
// choice 0, no columns across). The option stays in editing with its value.
TEST(MovieFormPageOne, TypedNumbersBelowTheMinimumAreRefused) {
  struct Case {
    std::string keys;
    MovieOption option;
    std::string kept;
    int row;
    int col;
  };
  const Case cases[] = {
      {"0{Enter}", O::main_sort, "1", 3, 43},
      {"{Enter}0{Enter}", O::sub_sort, "2", 4, 43},
      {"{Enter}{Enter}-5{Enter}", O::first_movie, "1001", 5, 43},
      {enters(16) + "5{Enter}", O::lines_per_inch, "6", 21, 43},
      {enters(17) + "0{Enter}", O::columns_across, "1", 18, 70},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), "TOO SMALL!") << c.keys;
    EXPECT_EQ(rig.option(c.option), c.kept) << c.keys;
    // The next key (a Tab, which beeps) ends the warning and the field is
    // edited again.
    Rig next(c.keys + "{Tab}");
    next.run();
    EXPECT_EQ(next.cells(21, 68, 10), std::string(10, ' ')) << c.keys;
    EXPECT_TRUE(next.editing_at(c.row, c.col)) << c.keys;
    EXPECT_EQ(next.option(c.option), c.kept) << c.keys;
  }
}

TEST(MovieFormPageOne, NoSubCategoryForNoneAndItemNumberInBothDirections) {
  // Enter on option 1 = 5 goes to option 3 ...
  Rig forward("5{Enter}");
  forward.run();
  EXPECT_EQ(forward.cells(3, 43, 28), " 5-NONE (Just Alphabetize)  ");
  EXPECT_EQ(forward.cells(4, 43, 29), " NA                          ");
  EXPECT_EQ(forward.attr(4, 44), message_attr);
  EXPECT_TRUE(forward.editing_at(5, 43));
  // ... and the category window is cleared there.
  EXPECT_EQ(forward.cells(6, 56, 16), std::string(16, ' '));
  EXPECT_EQ(forward.attr(6, 56), 7);

  // F1 on option 3 goes back to option 1.
  Rig backward("6{Enter}{F1}");
  backward.run();
  EXPECT_EQ(backward.cells(4, 43, 3), " NA");
  EXPECT_TRUE(backward.editing_at(3, 43));
  EXPECT_EQ(backward.cells(6, 56, 21), "CATEGORY OPTIONS     ");

  // Back under 5 the sub-category shows and is edited again.
  Rig again("5{Enter}{F1}4{Enter}");
  again.run();
  EXPECT_EQ(again.cells(4, 44, 9), "2-RATING ");
  EXPECT_TRUE(again.editing_at(4, 43));
  EXPECT_EQ(again.cells(6, 56, 21), "SUB-CATEGORY OPTIONS ");
  EXPECT_EQ(again.cells(7, 56, 21), "-------------------  ");
  EXPECT_EQ(again.cells(12, 56, 25), "5-NONE (Just Alphabetize)");
  EXPECT_EQ(again.cells(13, 55, 26), std::string(26, ' '));
}

TEST(MovieFormPageOne, CategoryWindowListsTheSortChoices) {
  Rig rig("");
  rig.run();
  const std::vector<std::string> rows = {"CATEGORY OPTIONS     ",     "----------------     ",
                                         "1-MOVIE CATEGORY         ", "2-RATING                 ",
                                         "3-MEDIA TYPE             ", "4-RENT PRICE CODE        ",
                                         "5-NONE (Just Alphabetize)", "6-ITEM NUMBER            "};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = 6 + static_cast<int>(i);
    EXPECT_EQ(rig.cells(row, 56, static_cast<int>(rows[i].size())), rows[i]) << "row " << row;
    EXPECT_EQ(rig.attr(row, 56), message_attr);
  }
}

TEST(MovieFormPageOne, DatesAreCheckedAndNormalised) {
  // A date the check refuses leaves the option in editing with its old value.
  Rig refused(enters(4) + "13-45-1992{Enter}");
  refused.run();
  EXPECT_EQ(refused.option(O::added_before), "02-26-1993");
  EXPECT_TRUE(refused.editing_at(7, 43));

  // A short date is stored in full, two-digit years in this century's rule.
  Rig short_date(enters(4) + "2-3-93{Enter}" + "1.5.91{Enter}");
  short_date.run();
  EXPECT_EQ(short_date.option(O::added_before), "02-03-1993");
  EXPECT_EQ(short_date.option(O::added_after), "01-05-1991");
  EXPECT_EQ(short_date.cells(7, 43, 11), " 02-03-1993");
  EXPECT_EQ(short_date.cells(8, 43, 11), " 01-05-1991");
  EXPECT_TRUE(short_date.editing_at(9, 43));
}

TEST(MovieFormPageOne, SevenLinesPerInchIsRefusedWithTheBell) {
  Rig rig(enters(16) + "7{Enter}");
  rig.run();
  EXPECT_EQ(rig.option(O::lines_per_inch), "6");
  EXPECT_TRUE(rig.editing_at(21, 43));
  EXPECT_EQ(rig.bells(), 1);

  Rig eight(enters(16) + "8{Enter}");
  eight.run();
  EXPECT_EQ(eight.option(O::lines_per_inch), "8");
  EXPECT_EQ(eight.cells(21, 43, 2), " 8");
  EXPECT_TRUE(eight.editing_at(18, 70));  // on to option 18
}

TEST(MovieFormPageOne, YesNoFieldsTakeLowerCaseAndDigits) {
  struct Case {
    const char* typed;
    MovieOption option;
    const char* stored;
  };
  // Options 7 (start "N") and 9 (start "Y"); Caps Lock is switched off so
  // that the lower-case letters reach the editor as typed.
  const Case cases[] = {{"y", O::duplicate_titles, "Y"},
                        {"1", O::duplicate_titles, "Y"},
                        {"n", O::include_in, "N"},
                        {"2", O::include_in, "N"}};
  for (const Case& c : cases) {
    Rig rig("{CapsLock}" + enters(place(c.option) - 1) + c.typed + "{Enter}");
    rig.run();
    EXPECT_EQ(rig.option(c.option), c.stored) << c.typed;
    const int row = c.option == O::duplicate_titles ? 9 : 12;
    EXPECT_EQ(rig.cells(row, 43, 2), std::string(" ") + c.stored) << c.typed;
  }
}

TEST(MovieFormPageOne, OnlySelectionOptionsInvalidateTheSortFile) {
  struct Case {
    MovieOption option;
    const char* typed;
    bool invalidates;
  };
  const Case cases[] = {{O::main_sort, "3", true},
                        {O::duplicate_titles, "Y", false},
                        {O::in_sub_category_also, "Y", true},
                        {O::include_other_store, "Y", true},
                        {O::headings, "N", false},
                        {O::lines_per_inch, "8", false},
                        {O::columns_across, "2", false}};
  for (const Case& c : cases) {
    Rig rig(enters(place(c.option) - 1) + c.typed + "{Enter}");
    rig.start_with_valid_sort_file();
    rig.run();
    EXPECT_EQ(rig.option(c.option), c.typed);
    EXPECT_EQ(rig.listing.options.sort_file_valid, !c.invalidates) << "option " << place(c.option);
  }
  // An empty entry stores nothing.
  Rig empty(enters(3));
  empty.start_with_valid_sort_file();
  empty.run();
  EXPECT_TRUE(empty.listing.options.sort_file_valid);
}

TEST(MovieFormPageOne, OtherStoreItemsSwitchEveryStoreNumber) {
  // Store 3 off in the F9 list, back to page 1, option 13 "Y": all nine on.
  Rig on("{F9}{Enter}{Enter}N{Enter}{F3}" + enters(12) + "Y{Enter}{F9}");
  on.run();
  for (int code = 1; code <= 9; ++code) {
    EXPECT_EQ(on.listing.options.selection_flags[5][static_cast<std::size_t>(code)], "Y") << code;
    EXPECT_EQ(on.cells(code + 2, 4, 2), code == 1 ? "\xDBY" : " Y") << code;
  }
  Rig off(enters(12) + "N{Enter}{F9}");
  off.run();
  for (int code = 1; code <= 9; ++code) {
    EXPECT_EQ(off.listing.options.selection_flags[5][static_cast<std::size_t>(code)], "N") << code;
  }
  EXPECT_EQ(off.cells(9, 1, 22), " 7: N STORE NUMBER 7  ");
  // Store numbers only: the entries of the other codes stay.
  EXPECT_EQ(off.listing.options.selection_flags[5][10], "Y");
}

// ---------------------------------------------------------------------------
// Moving between the pages

TEST(MovieFormPages, EscOnPageOneAlwaysGoesToPageTwo) {
  for (const std::string keys : {"{Esc}", "{Enter}{Enter}{Enter}{Esc}", "{F3}", "{F4}",
                                 // with a field chosen on page 2 first
                                 "{Esc}{Enter}Y{Enter}{F3}{Esc}"}) {
    Rig rig(keys);
    rig.run();
    EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 2 ") << keys;
    EXPECT_TRUE(rig.editing_at(3, 31)) << keys;  // the title width, page 2's first field
  }
}

TEST(MovieFormPages, SwitchingPagesKeepsTheBannerAndTheValues) {
  Rig rig("{Enter}{Enter}{Enter}1020{Enter}{Esc}{Enter}Y{Enter}{F4}");
  rig.run();
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_EQ(rig.cells(6, 43, 6), "  1020");
  EXPECT_EQ(rig.cells(1, 9, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_EQ(rig.cells(23, 1, 20), "[Esc] = SAVE & PRINT");
  EXPECT_EQ(rig.cells(25, 1, 32), "CURSOR\x18 CURSOR\x19  PAGE\x1b   PAGE\x1a  ");
  EXPECT_EQ(rig.listing.options.movie_print_flags[1], "Y");
  EXPECT_TRUE(rig.editing_at(3, 43));
}

TEST(MovieFormPages, PreviousFieldWrapsOnBothPages) {
  Rig one("{F1}");
  one.run();
  EXPECT_TRUE(one.editing_at(18, 70));  // option 18, and the window is cleared
  EXPECT_EQ(one.cells(6, 56, 16), std::string(16, ' '));

  Rig two("{Esc}{F1}");
  two.run();
  EXPECT_TRUE(two.editing_at(20, 77));  // field 45

  Rig typed("{Esc}{Enter}Y{F1}");  // F1 discards the typing and shows the flag again
  typed.run();
  EXPECT_EQ(typed.listing.options.movie_print_flags[1], "N");
  EXPECT_EQ(typed.cells(5, 31, 2), " N");
  EXPECT_TRUE(typed.editing_at(3, 31));
}

// F2 does what Enter does: the typed value is kept and the next field is
// edited, on both pages and in a list.
TEST(MovieFormPages, F2AcceptsTheTypedValueAndMovesOn) {
  struct Case {
    std::string keys;
    int value_row;
    int value_col;
    std::string shown;
    int next_row;
    int next_col;
  };
  const Case cases[] = {
      {"3{F2}", 3, 43, " 3-MEDIA TYPE", 4, 43},   // option 1, then option 2
      {"{Esc}{Enter}Y{F2}", 5, 31, " Y", 6, 31},  // field 1, then field 2
      {"{F8}N{F2}", 3, 4, " N", 4, 4},            // price code A, then B
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    rig.run();
    EXPECT_EQ(rig.cells(c.value_row, c.value_col, static_cast<int>(c.shown.size())), c.shown)
        << c.keys;
    EXPECT_TRUE(rig.editing_at(c.next_row, c.next_col)) << c.keys;
  }
  Rig stored("3{F2}{Esc}{Enter}Y{F2}{F8}N{F2}");
  stored.run();
  EXPECT_EQ(stored.option(O::main_sort), "3");
  EXPECT_EQ(stored.listing.options.movie_print_flags[1], "Y");
  EXPECT_EQ(stored.listing.options.selection_flags[4][1], "N");
}

// ---------------------------------------------------------------------------
// Page 2: the total column width

struct WidthCase {
  std::string name;
  std::string page_one;  // keys on page 1 before Esc
  std::string page_two;  // keys on page 2 from the title width on
  int total;
  int limit;
  bool over;
};

TEST(MovieFormPageTwo, TotalColumnWidthAgainstTheLimit) {
  const std::string four = "{Enter}Y{Enter}Y{Enter}Y{Enter}Y{Enter}";  // fields 1..4
  const std::string and_twelve = four + enters(7) + "Y{Enter}";
  const WidthCase cases[] = {
      {"title, item, rating, category", "", four, 68, 75, false},
      {"and comments", "", and_twelve, 105, 75, true},
      {"condensed", enters(14) + "Y{Enter}", and_twelve, 105, 127, false},
      {"two columns", enters(17) + "2{Enter}", four, 68, 33, true},
      {"two columns condensed", enters(14) + "Y{Enter}{Enter}{Enter}2{Enter}", four, 68, 60, true},
      {"three columns condensed", enters(14) + "Y{Enter}{Enter}{Enter}3{Enter}",
       "{Enter}{Enter}Y{Enter}Y{Enter}", 15, 37, false},
  };
  for (const WidthCase& c : cases) {
    Rig rig(c.page_one + "{Esc}" + c.page_two);
    rig.run();
    EXPECT_EQ(total_column_width(rig.listing.options), c.total) << c.name;
    EXPECT_EQ(column_width_limit(rig.listing.options), c.limit) << c.name;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%4d", c.total);
    EXPECT_EQ(rig.cells(21, 58, 4), shown) << c.name;
    std::snprintf(shown, sizeof shown, "%3d", c.limit);
    EXPECT_EQ(rig.cells(21, 69, 3), shown) << c.name;
    const int colours = c.over ? warning_attr : message_attr;
    EXPECT_EQ(rig.attr(21, 61), colours) << c.name;
    EXPECT_EQ(rig.attr(21, 71), colours) << c.name;
  }
}

TEST(MovieFormPageTwo, PriceFieldOverTheLimitIsEditedAgain) {
  // Three columns in normal print: limit 21. Fields 2 and 3 give 15.
  const std::string page_one = enters(17) + "3{Enter}";
  Rig rig(page_one + "{Esc}{Enter}{Enter}Y{Enter}Y{Enter}" + enters(14) + "Y{Enter}");
  rig.run();
  EXPECT_EQ(rig.listing.options.movie_print_flags[18], "Y");  // kept as entered
  EXPECT_EQ(rig.cells(21, 58, 4), "  24");
  EXPECT_EQ(rig.attr(21, 58), warning_attr);
  EXPECT_EQ(rig.bells(), 1);
  EXPECT_TRUE(rig.editing_at(3, 72));  // field 18 again, showing its new flag
  EXPECT_EQ(rig.cells(3, 73, 1), "Y");

  // An empty entry moves on with the total still over the limit.
  Rig moves(page_one + "{Esc}{Enter}{Enter}Y{Enter}Y{Enter}" + enters(14) + "Y{Enter}{Enter}");
  moves.run();
  EXPECT_TRUE(moves.editing_at(4, 72));
  EXPECT_EQ(moves.cells(3, 72, 2), " Y");
  EXPECT_EQ(moves.cells(21, 58, 4), "  24");

  // Only fields 18 to 27 are edited again: field 12 over the limit moves on.
  Rig wide(page_one + "{Esc}" + enters(12) + "Y{Enter}");
  wide.run();
  EXPECT_EQ(total_column_width(wide.listing.options), 37);
  EXPECT_TRUE(wide.editing_at(17, 31));
  EXPECT_EQ(wide.bells(), 0);
}

TEST(MovieFormPageTwo, TitleWidthRewritesTheLabelAndTheTotal) {
  Rig rig("{Esc}{Enter}Y{Enter}{F1}{F1}12{Enter}");
  rig.run();
  EXPECT_EQ(rig.listing.options.title_width, 12);
  EXPECT_EQ(rig.listing.options.movie_column_widths[1], 12);
  EXPECT_EQ(rig.cells(3, 31, 3), " 12");
  EXPECT_EQ(rig.cells(5, 1, 30), "MOVIE TITLE..............(12):");
  EXPECT_EQ(rig.cells(5, 32, 1), "Y");
  EXPECT_EQ(rig.attr(5, 27), message_attr);
  EXPECT_EQ(rig.cells(21, 58, 4), "  12");  // 35 before: 23 less
  EXPECT_TRUE(rig.editing_at(5, 31));

  Rig before("{Esc}{Enter}Y{Enter}");
  before.run();
  EXPECT_EQ(before.cells(21, 58, 4), "  35");
}

TEST(MovieFormPageTwo, TitleWidthBounds) {
  Rig small("{Esc}9{Enter}");
  small.run();
  EXPECT_EQ(small.cells(21, 68, 10), "TOO SMALL!");
  EXPECT_EQ(small.listing.options.title_width, 35);

  Rig large("{Esc}36");
  large.run();
  EXPECT_EQ(large.cells(21, 68, 10), "TOO LARGE!");

  Rig empty("{Esc}{Enter}");
  empty.run();
  EXPECT_EQ(empty.listing.options.title_width, 35);
  EXPECT_EQ(empty.cells(3, 31, 3), " 35");
}

TEST(MovieFormPageTwo, PeriodFlagsShowTheirWholeGroup) {
  // Field 31 (rating score, period A) at row 16, column 67.
  Rig rig("{Esc}" + enters(31) + "Y{Enter}");
  rig.run();
  EXPECT_EQ(rig.listing.options.movie_print_flags[31], "Y");
  EXPECT_EQ(rig.cells(16, 67, 2), " Y");
  EXPECT_EQ(rig.cells(16, 73, 6), "N    N");
  EXPECT_TRUE(rig.editing_at(16, 72));  // on to field 32
  EXPECT_EQ(total_column_width(rig.listing.options), 9);
}

// ---------------------------------------------------------------------------
// Selection lists

TEST(MovieFormLists, EachListShowsItsCodes) {
  struct Case {
    const char* key;
    std::string title;
    int last_code;
    int row;
    int col;
    std::string entry;
  };
  const Case cases[] = {
      {"{F5}", "SELECT CATEGORY OPTIONS TO PRINT", 25, 14, 40, "25: Y CAT 25               "},
      {"{F6}", "SELECT RATING OPTIONS TO PRINT", 25, 3, 40, "14: Y RAT 14               "},
      {"{F7}", "SELECT MEDIA TYPE OPTIONS TO PRINT", 25, 15, 1, "13: Y MED 13               "},
      {"{F8}", "SELECT PRICE CODE OPTIONS TO PRINT", 4, 6, 1, " 4: Y PRICE CODE D         "},
      {"{F9}", "SELECT STORE NUMBER OPTIONS TO PRINT", 9, 11, 1, " 9: Y STORE NUMBER 9           "},
  };
  for (const Case& c : cases) {
    Rig rig(c.key);
    rig.run();
    EXPECT_EQ(rig.cells(1, 9, static_cast<int>(c.title.size())), c.title) << c.key;
    EXPECT_EQ(rig.cells(c.row, c.col, static_cast<int>(c.entry.size())), c.entry) << c.key;
    EXPECT_EQ(rig.attr(c.row, c.col), message_attr) << c.key;
    EXPECT_EQ(rig.attr(c.row, c.col + 4), normal_attr) << c.key;
    EXPECT_EQ(rig.cells(25, 17, 16), "PAGE 1  PAGE 2  ") << c.key;
    EXPECT_TRUE(rig.editing_at(3, 4)) << c.key;
    // Nothing beyond the last code.
    const int after = c.last_code + 1;
    if (after < 14) {
      EXPECT_EQ(rig.cells(after + 2, 1, 30), std::string(30, ' ')) << c.key;
    }
  }
}

TEST(MovieFormLists, FlagsAreStoredAndInvalidateTheSortFile) {
  Rig rig("{F6}{Enter}N{Enter}{F1}{F1}{F1}");
  rig.start_with_valid_sort_file();
  rig.run();
  EXPECT_EQ(rig.listing.options.selection_flags[2][2], "N");
  EXPECT_EQ(rig.listing.options.selection_flags[2][0], "Y");
  EXPECT_FALSE(rig.listing.options.sort_file_valid);
  EXPECT_EQ(rig.cells(4, 4, 2), " N");
  EXPECT_TRUE(rig.editing_at(14, 43));  // F1 from code 1 wraps to code 25
}

TEST(MovieFormLists, KeysOfAListLeadToPagesAndOtherLists) {
  struct Case {
    std::string keys;
    std::string title;
    std::string tag;  // the page tag; empty for a list
  };
  const std::string form = "PRINT MOVIE LISTINGS ROUTINE";
  const Case cases[] = {
      {"{F5}{Esc}", form, " PAGE 1 "},           // Esc: back to page 1 ...
      {"{Esc}{F8}{Esc}", form, " PAGE 2 "},      // ... or to the page last shown
      {"{Esc}{F8}{F6}{Esc}", form, " PAGE 2 "},  // also through another list
      {"{F5}{F4}", form, " PAGE 2 "},
      {"{Esc}{F5}{F3}", form, " PAGE 1 "},
      {"{F5}{F7}", "SELECT MEDIA TYPE OPTIONS TO PRINT", ""},
      {"{F9}{F9}", "SELECT STORE NUMBER OPTIONS TO PRINT", ""},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    rig.run();
    EXPECT_EQ(rig.cells(1, 9, static_cast<int>(c.title.size())), c.title) << c.keys;
    if (c.tag.empty()) {
      EXPECT_TRUE(rig.editing_at(3, 4)) << c.keys;
    } else {
      EXPECT_EQ(rig.cells(3, 1, 8), c.tag) << c.keys;
      // A page reached from a list is drawn in full: its key labels are back.
      EXPECT_EQ(rig.cells(25, 17, 16), " PAGE\x1b   PAGE\x1a  ") << c.keys;
    }
  }
}

// ---------------------------------------------------------------------------
// Leaving, saving, restarting

TEST(MovieFormLeave, F10HandsOverToTheReportsMenu) {
  for (const std::string keys : {"{F10}", "{Esc}{Enter}{F10}", "{F8}{F10}"}) {
    Rig rig(keys);
    rig.state.option_texts[option_entry::listing_mode] = "MOVIES";
    rig.state.option_texts[option_entry::returned_from] = "MENU";
    const RunEnd end = rig.run();
    ASSERT_TRUE(end.started.has_value()) << keys;
    EXPECT_EQ(*end.started, "/opt/store/MENU.EXE") << keys;
    EXPECT_EQ(rig.state.option_texts[option_entry::listing_mode], "") << keys;
    EXPECT_EQ(rig.state.option_texts[option_entry::returned_from], "MOVLIST") << keys;
    EXPECT_EQ(rig.cells(1, 1, 6), "\xAF\xAF\xAF\xAF\xAF\xAF") << keys;  // line style 4
    EXPECT_EQ(rig.cells(1, 7, 30), "  PROCEEDING TO REPORTS MENU  ") << keys;
  }
}

TEST(MovieFormSave, NoPrintFieldsShowsTheMessageAndPageTwoAgain) {
  Rig rig("{Esc}{Enter}{Enter}{Esc}");
  rig.run();
  ASSERT_EQ(rig.console.paused_screens().size(), 1u);
  const VideoMemory& message = rig.console.paused_screens()[0];
  EXPECT_EQ(screen_row(message, 1).substr(0, 37), "NO PRINT FIELDS HAVE BEEN SPECIFIED! ");
  EXPECT_EQ(message.attr_at(1, 1), warning_attr);
  EXPECT_EQ(screen_row(message, 2), std::string(80, ' '));
  EXPECT_EQ(screen_row(message, 3).substr(0, 47),
            "Enter a [Y] by those fields you wish to print. ");
  EXPECT_EQ(message.attr_at(3, 1), message_attr);
  EXPECT_EQ(rig.console.inner().paused_turns(), 50);  // twice delay_count
  EXPECT_EQ(rig.bells(), 1);
  // Then page 2 with a full draw, at its first field.
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 2 ");
  EXPECT_EQ(rig.cells(1, 9, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_TRUE(rig.editing_at(3, 31));
}

TEST(MovieFormSave, NothingSelectedComesBackToPageOne) {
  // No movies: the range 1001..1000 selects nothing.
  Rig rig("{Esc}{Enter}{Enter}Y{Enter}{Esc}", 0);
  rig.run();
  ASSERT_EQ(rig.console.paused_screens().size(), 1u);
  EXPECT_EQ(screen_row(rig.console.paused_screens()[0], 1).substr(0, 39),
            "NO MOVIES FOUND FOR SPECIFIED CRITERIA!");
  EXPECT_EQ(rig.console.inner().paused_turns(), 25);
  EXPECT_FALSE(rig.listing.options.sort_file_valid);
  EXPECT_EQ(rig.cells(1, 9, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_TRUE(rig.editing_at(3, 43));
  EXPECT_EQ(rig.listing.options.movie_print_flags[2], "Y");  // values kept
}

// A listing printed, then printed again after a change of option 7 only
// (no new selection pass), then after a change of option 1 (a new pass).
TEST(MovieFormSave, OnlySelectionChangesRunTheSelectionAgain) {
  // Save & print: the selection, the sort and the print run look at the
  // keyboard as they go; the waits let those looks find nothing, and the
  // check-printer screen takes the Enter.
  const std::string print = "{Esc}{Wait-20000}{Enter}{Wait-20000}";
  Rig rig("{Esc}{Enter}{Enter}Y{Enter}Y{Enter}" + print +  // items and ratings
              enters(6) + "Y{Enter}{Esc}" + print +        // option 7: duplicates
              "5{Enter}{Esc}" + print,                     // option 1: alphabetical
          Rig::DemoStore{});
  ASSERT_TRUE(rig.store_made) << "make_demo_store must be built in " << QVM_BIN_DIR;
  const RunEnd end = rig.run();
  EXPECT_TRUE(end.script_ended);
  EXPECT_EQ(end.restarts, 0);
  EXPECT_EQ(rig.console.selection_passes(), 2);
  EXPECT_EQ(rig.printed().size(), 3u);
  EXPECT_TRUE(rig.listing.options.sort_file_valid);
  EXPECT_GT(rig.listing.options.sort_entry_count, 0);
  // Back at page 1 in full, values kept, totals cleared.
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_EQ(rig.cells(9, 43, 2), " Y");
  EXPECT_EQ(rig.cells(3, 44, 1), "5");
  EXPECT_EQ(rig.listing.totals.movies_printed, 0);
}

TEST(MovieFormRestart, CtrlCComesBackToPageOneWithTheValuesKept) {
  Rig rig("{Enter}{Enter}{Enter}1033{Enter}{Esc}{Enter}Y{Enter}{F5}{Enter}N{Enter}{Ctrl-C}A");
  const RunEnd end = rig.run();
  EXPECT_EQ(end.restarts, 1);
  EXPECT_EQ(rig.cells(1, 9, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_EQ(rig.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_EQ(rig.cells(6, 43, 6), "  1033");
  EXPECT_TRUE(rig.editing_at(3, 43));
  EXPECT_EQ(rig.listing.options.movie_print_flags[1], "Y");
  EXPECT_EQ(rig.listing.options.selection_flags[1][2], "N");
}

TEST(MovieFormDosFunction, EscThereBringsTheScreenBackAtTheSameField) {
  Rig page("{Enter}{Enter}{Ctrl-D}{Esc}");
  page.run();
  EXPECT_EQ(page.cells(1, 9, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_EQ(page.cells(3, 1, 8), " PAGE 1 ");
  EXPECT_TRUE(page.editing_at(5, 43));
  EXPECT_EQ(page.cells(25, 1, 7), "CURSOR\x18");

  Rig list("{F7}{Enter}{Ctrl-D}{Esc}");
  list.run();
  EXPECT_EQ(list.cells(1, 9, 34), "SELECT MEDIA TYPE OPTIONS TO PRINT");
  EXPECT_TRUE(list.editing_at(4, 4));
}

TEST(MovieFormTitles, TitlesModeHandsOverToTheTitlesListing) {
  Rig hooked("");
  hooked.state.option_texts[option_entry::listing_mode] = "TITLES";
  int runs = 0;
  hooked.listing.titles_listing = [&](Session&, MovieListing&) { ++runs; };
  hooked.run();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(hooked.listing.started);  // the movie form was not set up
}

// ---------------------------------------------------------------------------
// The whole program on the demo store against the golden dumps

class MovlistOnDemoStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new TempDir();
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const std::string command = "'" + tool.string() + "' --out '" +
                                (store_->path() / "data").string() +
                                "' --copies 300 --seed 7 --today " + today + " >/dev/null";
    tool_ok_ = fs::exists(tool) && std::system(command.c_str()) == 0;
    std::ofstream(store_->path() / "settings.toml")
        << "data_path = \"data/\"\nprogram_path = \"prog/\"\nsort_path = \"work/\"\n"
           "printer_output = \"dir:PRINTS\"\n";
    fs::create_directories(store_->path() / "work");
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }

  ProgramRun run(const std::string& keys, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {
        "--config", (store_->path() / "settings.toml").string(), "--today", today, "--keys", keys};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(movlist_program(), args);
  }

  static TempDir* store_;
  static bool tool_ok_;
};

TempDir* MovlistOnDemoStore::store_ = nullptr;
bool MovlistOnDemoStore::tool_ok_ = false;

TEST_F(MovlistOnDemoStore, ScreensMatchTheReviewedDumps) {
  ASSERT_TRUE(tool_ok_) << "make_demo_store must be built in " << QVM_BIN_DIR;
  const fs::path golden = fs::path(QVM_TEST_DIR) / "golden" / "movlist_form";
  struct Screen {
    const char* name;
    const char* keys;
  };
  const Screen screens[] = {{"page_1", ""},     {"page_2", "{Esc}"}, {"list_1", "{F5}"},
                            {"list_2", "{F6}"}, {"list_3", "{F7}"},  {"list_4", "{F8}"},
                            {"list_5", "{F9}"}};
  for (const Screen& s : screens) {
    const ProgramRun result = run(s.keys);
    EXPECT_EQ(result.exit_status, 0) << s.name << ": " << result.messages;
    constexpr std::string_view regenerate = "scripts/regen_movlist_form_golden.sh";
    EXPECT_TRUE(test_support::matches_golden(golden / (std::string(s.name) + ".txt"), result.screen,
                                             regenerate));
    EXPECT_TRUE(test_support::matches_golden(golden / (std::string(s.name) + ".colour.attr"),
                                             screen_attribute_dump(result.video), regenerate));
  }
}

TEST_F(MovlistOnDemoStore, F10StartsTheMenuProgram) {
  ASSERT_TRUE(tool_ok_);
  const ProgramRun result = run("{Esc}{F10}");
  EXPECT_EQ(result.exit_status, exit_status::program_started);
  EXPECT_EQ(result.started, (store_->path() / "prog" / "MENU.EXE").string());
}

// A printer that cannot be reached: the error screen, and Enter there
// brings page 1 back with the values the user left.
TEST_F(MovlistOnDemoStore, AfterAnErrorPageOneComesBackWithTheValuesKept) {
  ASSERT_TRUE(tool_ok_);
  const std::string printer = "file:" + (store_->path() / "no-such-folder" / "out.prn").string();
  const std::string to_print = enters(6) + "Y{Enter}{Esc}{Enter}Y{Enter}{Esc}{Wait-20000}{Enter}";
  const ProgramRun failed = run(to_print, {"--printer", printer});
  EXPECT_EQ(screen_row(failed.video, 1).substr(8, 14), "ERROR DETECTED");

  const ProgramRun reset = run(to_print + "{Wait-20000}{Enter}", {"--printer", printer});
  // The run went on, and still failed: a headless run never hides an error.
  EXPECT_EQ(reset.exit_status, exit_status::ended_on_error) << reset.messages;
  EXPECT_NE(reset.messages.find("error 76 PATH NOT FOUND"), std::string::npos) << reset.messages;
  EXPECT_EQ(screen_row(reset.video, 1).substr(8, 28), "PRINT MOVIE LISTINGS ROUTINE");
  EXPECT_EQ(screen_row(reset.video, 3).substr(0, 8), " PAGE 1 ");
  EXPECT_EQ(screen_row(reset.video, 9).substr(42, 2), " Y");  // option 7 as left
}

}  // namespace
}  // namespace qvm
