// The merchandise listing form driven by key scripts: what each key does on
// page 1 and page 2, read back from the screen cells and their colours; and
// the whole program's screens on the demo store against the reviewed dumps.
#include "merlist/merch_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime/program.h"
#include "common/screen/screen_dump.h"
#include "common/values/basic_error.h"
#include "common/values/dates.h"
#include "merlist/merlist_program.h"
#include "tests/fixtures/merlist/merch_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/pause_watching_console.h"

namespace qvm {
namespace {

using namespace merch_fixture;
using test_support::PauseWatchingConsole;

// Attribute bytes of the colour display's pairs.
constexpr int message_attr = 14;   // pair 1: labels
// The page 1 test reads this colour from the values of options 3 to 6, which are not being edited
// when the script ends.
constexpr int normal_attr = 15;    // pair 2: values
constexpr int field_attr = 79;     // pair 3: the page tag, the field being edited
constexpr int warning_attr = 143;  // pair 5: the cursor block, warnings
// The same character as the \xDB the page 1 test expects before option 1's value. It fills the
// cell just left of a value while that value is being edited.
constexpr unsigned char block = 219;

// How a run of the form ended.
struct RunEnd {
  // Set when the form asks for a key after the script's last one. The screen then stays as it
  // stood, which is what the tests read.
  bool script_ended = false;
  std::optional<std::string> started;
  // Counts RestartProgram only; a plain return from merch_list_restart() also goes round the loop
  // again but is not counted.
  int restarts = 0;
};

// MERLIST's form over a store of `items` plain items (KEYS.FIL counting
// them), printing into one file. run() goes through the restart point as
// the run loop does.
struct Rig {
  // The comma expression runs prepare() before session is built, so session starts from a
  // filled-in state with the store already written. This relies on dir, state and console being
  // declared above session, because members are built in the order of their declarations.
  explicit Rig(std::string_view script, long items = 30)
      : console(script),
        session((prepare(items), state), merlist_traits(), console,
                std::string(merlist_program_name)) {
    session.today_text = std::string(fixture_today);
    session.today_number = day_number_of(fixture_today);
  }

  void prepare(long items) {
    init_shared_state(state, DisplayKind::colour80);
    // Both paths end in a slash because file names are joined straight onto them: the F10 test
    // expects "/opt/store/" followed by MENU.EXE.
    state.data_path = dir.path().string() + "/";
    state.program_path = "/opt/store/";
    state.delay_count = 25;
    state.platform.printer_output = "file:" + (dir.path() / "printer.prn").string();
    std::vector<Item> store(static_cast<std::size_t>(items));
    // Records count from 0 and item numbers from 18001, so "ITEM 0" describes item 18001 and 30
    // items reach 18030. With no items the loop does nothing and an empty store is written, which
    // gives the range 18001 to 18000.
    for (std::size_t k = 0; k < store.size(); ++k) store[k].description = "ITEM " + std::to_string(k);
    write_merch_store(dir.path(), store);
  }

  // Loops until the script runs out or another program is started. Any other exception, such as a
  // BasicError for a missing file, passes through to the test. Session and listing are not rebuilt
  // between rounds, so a test can check which entered values survive a restart.
  RunEnd run() {
    RunEnd end;
    for (;;) {
      try {
        merch_list_restart(session, listing);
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

  const VideoMemory& video() const { return session.screen.video(); }
  // Rows and columns count from 1 as on the screen, while the row's string counts from 0: cells(5,
  // 43, 2) takes the characters at indexes 42 and 43.
  std::string cells(int row, int col, int n) const {
    return screen_row(video(), row)
        .substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(n));
  }
  int attr(int row, int col) const { return video().attr_at(row, col); }
  // Needs both the block and its colour, since warnings such as TOO LARGE! are shown in the same
  // attribute.
  bool editing_at(int row, int col) const {
    return video().char_at(row, col) == block && attr(row, col) == warning_attr;
  }
  // Counts over the console's whole life, restarts included, so a script that beeps twice gives 2
  // wherever the beeps came.
  long bells() const {
    const auto& sounds = console.inner().sounds();
    return std::count(sounds.begin(), sounds.end(), SoundEvent::bell);
  }
  const std::string& option(int n) const { return listing.options.option(n); }
  // Field numbers run from 1 and index the flags directly, with no shift by one.
  const std::string& flag(int field) const {
    return listing.options.print_field_flags[static_cast<std::size_t>(field)];
  }
  std::string printed() const { return read_file(dir.path() / "printer.prn"); }

  TempDir dir;
  SharedState state;
  PauseWatchingConsole console;
  Session session;
  MerchListing listing;
};

// The keys that walk page 2 from field 1 and set the flags of `fields` to
// "Y" (the others kept), ending back on field 1.
std::string set_flags(std::initializer_list<int> fields) {
  // One {Enter} for each of the 41 fields brings the editor round to field 1. For {3} this gives
  // two {Enter}, then Y{Enter}, then 38 more {Enter}. The order of the list does not matter, and a
  // number outside 1 to 41 has no effect.
  std::string keys;
  for (int field = 1; field <= merch_print_field_count; ++field) {
    keys += std::find(fields.begin(), fields.end(), field) != fields.end() ? "Y{Enter}" : "{Enter}";
  }
  return keys;
}

// ---------------------------------------------------------------------------
// Start

TEST(MerchFormStart, OpensTheFilesAndShowsPageOneWithTheStartValues) {
  Rig rig("");
  rig.run();
  EXPECT_TRUE(rig.listing.keys.is_open());
  EXPECT_TRUE(rig.listing.merch.is_open());
  EXPECT_EQ(rig.listing.merchandise_count, 30);
  EXPECT_EQ(rig.cells(1, 7, 44), "  PRINT SALES MERCHANDISE LISTINGS ROUTINE  ");
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 1 OF 2 ");
  EXPECT_EQ(rig.attr(3, 1), field_attr);
  // Option 1 is being edited: the cursor block, then the value.
  EXPECT_EQ(rig.cells(5, 1, 48), "       START AT ITEM NUMBER (18001-18030):\xDB" "18001");
  // The label fills cells 1 to 42 and the value cells 44 to 48. Cell 43 between them is blank here
  // and holds the block on the line being edited.
  EXPECT_EQ(rig.cells(6, 1, 48), "         END AT ITEM NUMBER (18001-18030): 18030");
  for (int row = 8; row <= 11; ++row) EXPECT_EQ(rig.attr(row, 44), normal_attr) << row;
  // Options 3 to 6 in one comparison, each as the blank cell 43 and the value in cell 44.
  EXPECT_EQ(rig.cells(8, 43, 2) + rig.cells(9, 43, 2) + rig.cells(10, 43, 2) + rig.cells(11, 43, 2),
            " Y N N 6");
  EXPECT_EQ(rig.cells(23, 1, 20), "[Esc] = SAVE & PRINT");
  EXPECT_EQ(rig.cells(25, 1, 32), "CURSOR\x18 CURSOR\x19  PAGE\x1b   PAGE\x1a  ");
  EXPECT_EQ(rig.cells(25, 73, 7), " ABORT ");
  EXPECT_TRUE(rig.editing_at(5, 43));
  // Page 1's key actions: 1 for F1 to F4 and F10.
  for (int k : {1, 2, 3, 4, 10}) EXPECT_EQ(rig.state.fkey_actions[static_cast<std::size_t>(k)], 1);
}

TEST(MerchFormStart, AMissingMerchandiseFileIsFileNotFound) {
  Rig rig("");
  // Removed after the Rig has written the store and before run() opens it, so nothing else about
  // the set-up differs from a normal start.
  std::filesystem::remove(rig.dir.path() / "MERCH.FIL");
  try {
    rig.run();
    // Without this the test would pass if nothing were thrown, because the checks in the handler
    // would not run.
    ADD_FAILURE() << "the form started without MERCH.FIL";
  } catch (const BasicError& error) {
    EXPECT_EQ(error.code(), error_code::file_not_found);
    EXPECT_EQ(error.file_name(), (rig.dir.path() / "MERCH.FIL").string());
  }
  EXPECT_FALSE(rig.listing.started);
}

// ---------------------------------------------------------------------------
// Page 1

// With no items the range is 18001 to 18000: every typed number is too
// large or too small, and Enter on the empty field keeps the defaults.
TEST(MerchFormPageOne, NoItemsRefusesEveryNumberAndEnterKeepsTheDefaults) {
  {
    // Two {Enter} leave both range options at their defaults, so the editor stands on option 3 in
    // row 8.
    Rig rig("{Enter}{Enter}", 0);
    rig.run();
    EXPECT_EQ(rig.cells(5, 1, 48), "       START AT ITEM NUMBER (18001-18000): 18001");  // not edited
    EXPECT_EQ(rig.cells(6, 1, 48), "         END AT ITEM NUMBER (18001-18000): 18000");
    EXPECT_EQ(rig.option(1), "18001");
    EXPECT_EQ(rig.option(2), "18000");
    EXPECT_TRUE(rig.editing_at(8, 43));
  }
  {
    Rig rig("18001", 0);  // the fifth digit makes it 18001, over 18000
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), "TOO LARGE!");
    EXPECT_EQ(rig.attr(21, 68), warning_attr);
  }
  {
    // The first {Enter} keeps option 1. The typed 18000 is not above the upper limit of 18000, so
    // it is accepted digit by digit and only {Enter} checks it against 18001.
    Rig rig("{Enter}18000{Enter}", 0);  // under 18001: refused at Enter
    rig.run();
    EXPECT_EQ(rig.cells(21, 68, 10), "TOO SMALL!");
    EXPECT_EQ(rig.attr(21, 68), warning_attr);
    // The refused number equals the default, so this check alone could not tell a refusal from a
    // store; the message above does that.
    EXPECT_EQ(rig.option(2), "18000");
  }
}

TEST(MerchFormPageOne, KeysMoveAndStoreAsTheFormSays) {
  struct Case {
    const char* name;
    const char* keys;
    int row, col;  // where the editor stands afterwards
    // Not necessarily the option the editor stands on: "F1 discards the typing" ends on option 1
    // in row 5 but checks that option 2 still holds 18030.
    int option;
    const char* value;  // the option's value afterwards
    long bells;
  };
  // Options 1 and 2 stand in rows 5 and 6, options 3 to 6 in rows 8 to 11. In the last case 18020
  // is stored as the start and 18005 as the end, and the editor simply goes on to option 3 in row
  // 8.
  const Case cases[] = {
      {"F1 on option 1 goes to option 6", "{F1}", 11, 43, 6, "6", 0},
      {"Enter on option 6 goes to option 1", "{F1}{Enter}", 5, 43, 1, "18001", 0},
      {"F2 is Enter", "18010{F2}", 6, 43, 1, "18010", 0},
      {"F1 discards the typing", "{Enter}1802{F1}", 5, 43, 2, "18030", 0},
      {"7 lines per inch: the bell, option 6 again", "{F1}7{Enter}", 11, 43, 6, "6", 1},
      {"8 lines per inch", "{F1}8{Enter}", 5, 43, 6, "8", 0},
      {"5 lines per inch is too small", "{F1}5{Enter}{Wait-800}", 11, 43, 6, "6", 1},
      {"y stores Y", "{Enter}{Enter}{Enter}y{Enter}", 10, 43, 4, "Y", 0},
      {"1 stores Y", "{Enter}{Enter}{Enter}{Enter}1{Enter}", 11, 43, 5, "Y", 0},
      {"n stores N", "{Enter}{Enter}n{Enter}", 9, 43, 3, "N", 0},
      {"2 stores N", "{Enter}{Enter}2{Enter}", 9, 43, 3, "N", 0},
      {"a start above the end is taken", "18020{Enter}18005{Enter}", 8, 43, 1, "18020", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.keys);
    rig.run();
    EXPECT_TRUE(rig.editing_at(c.row, c.col));
    EXPECT_EQ(rig.option(c.option), c.value);
    EXPECT_EQ(rig.bells(), c.bells);
  }
}

// F5 to F9 keep the actions handed over: 0 beeps and the entry goes on, any
// other starts the entry of the option again.
TEST(MerchFormPageOne, FunctionKeysWithoutAMeaningFollowTheHandedOverActions) {
  {
    // The 1 typed before F5 survives the beep, so the 8010 after it completes 18010.
    Rig rig("1{F5}8010{Enter}");
    rig.state.fkey_actions[5] = 0;
    rig.run();
    EXPECT_EQ(rig.bells(), 1);
    EXPECT_EQ(rig.option(1), "18010");
  }
  {
    // The typed 1 is thrown away, so {Enter} meets an empty entry, keeps 18001 and moves on to
    // option 2 in row 6.
    Rig rig("1{F5}{Enter}");
    rig.state.fkey_actions[5] = 3;
    rig.run();
    EXPECT_EQ(rig.option(1), "18001");  // the typing was discarded
    EXPECT_TRUE(rig.editing_at(6, 43));
    // The form sets only the actions of its own keys and must leave the one handed over for F5 as
    // it was.
    EXPECT_EQ(rig.state.fkey_actions[5], 3);
  }
}

// ---------------------------------------------------------------------------
// Page 2

TEST(MerchFormPageTwo, EscOnPageOneWithoutAColumnGoesToPageTwoSilently) {
  Rig rig("{Esc}");
  rig.run();
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 2 OF 2 ");
  EXPECT_TRUE(rig.editing_at(5, 31));
  EXPECT_TRUE(rig.console.paused_screens().empty());
  EXPECT_EQ(rig.bells(), 0);
  // Page 2's key actions: 2 for F1, F3, F4; 1 for F2 and F10.
  const std::array<int, 11> expected{0, 2, 1, 2, 2, 0, 0, 0, 0, 0, 1};
  // Only these five keys are compared. The zeros for F5 to F9 in the table just fill their places.
  for (int k : {1, 2, 3, 4, 10})
    EXPECT_EQ(rig.state.fkey_actions[static_cast<std::size_t>(k)],
              expected[static_cast<std::size_t>(k)])
        << k;
}

TEST(MerchFormPageTwo, FlagsAreEditedWhereTheTableSays) {
  struct Case {
    int field;
    int row, col;
  };
  // The first and last field of each block pin its layout. Fields 1 to 17 run down one column; 21
  // to 32 and 33 to 41 run across in rows of three. Field 32 is 11 places after 21, so it falls
  // three rows down in the third column: row 13, column 77.
  const Case cases[] = {{1, 5, 31},   {17, 21, 31}, {18, 3, 72},  {20, 5, 72},  {21, 10, 67},
                        {23, 10, 77}, {24, 11, 67}, {32, 13, 77}, {33, 18, 67}, {41, 20, 77}};
  for (const Case& c : cases) {
    std::string keys = "{Esc}";
    // Each {Enter} moves on one field, so field 17 takes 16 of them and field 1 none.
    for (int k = 1; k < c.field; ++k) keys += "{Enter}";
    Rig rig(keys);
    rig.run();
    EXPECT_TRUE(rig.editing_at(c.row, c.col)) << c.field;
  }
  // F1 on field 1 goes to field 41; Enter on field 41 back to field 1.
  Rig back("{Esc}{F1}");
  back.run();
  EXPECT_TRUE(back.editing_at(20, 77));
  Rig round("{Esc}{F1}{Enter}");
  round.run();
  EXPECT_TRUE(round.editing_at(5, 31));
}

TEST(MerchFormPageTwo, AFlagIsShownBesideItsLabelAndItsRowOfThree) {
  // The flags end back on field 1, so the closing n{Enter} replaces its Y and moves to field 2.
  // The block has then left field 1 and its value can be read beside a blank.
  Rig rig("{Esc}" + set_flags({1, 19, 22, 41}) + "n{Enter}");
  rig.run();
  EXPECT_EQ(rig.flag(1), "N");  // typed over afterwards
  EXPECT_EQ(rig.flag(19), "Y");
  EXPECT_EQ(rig.cells(5, 31, 2), " N");
  EXPECT_EQ(rig.cells(4, 72, 2), " Y");
  // Fields 21, 22 and 23, with the values in cells 68, 73 and 78, each one cell right of where its
  // editor would stand.
  EXPECT_EQ(rig.cells(10, 67, 13), " N    Y    N ");
  EXPECT_EQ(rig.cells(20, 67, 13), " N    N    Y ");
  EXPECT_EQ(rig.attr(10, 73), normal_attr);
}

TEST(MerchFormPageTwo, TotalColumnWidthTurnsToTheWarningColoursOverTheLimit) {
  struct Case {
    const char* name;
    std::string keys;
    const char* total;
    int attr;
  };
  // Adding fields 2 and 7 to the first three brings 66 to 110, over the normal limit. To turn on
  // condensed print, {F3} goes back to page 1, three {Enter} reach option 4 and {F4} returns to
  // page 2. With it 110 is within the limit but 442 is not.
  const Case cases[] = {
      {"none", "{Esc}", "   0", message_attr},
      {"fields 1, 6 and 15", "{Esc}" + set_flags({1, 6, 15}), "  66", message_attr},
      {"and 2 and 7", "{Esc}" + set_flags({1, 2, 6, 7, 15}), " 110", warning_attr},
      {"110 with condensed print",
       "{Esc}" + set_flags({1, 2, 6, 7, 15}) + "{F3}{Enter}{Enter}{Enter}Y{Enter}{F4}", " 110",
       message_attr},
      {"all 41 condensed", "{F4}" + std::string("{F3}{Enter}{Enter}{Enter}Y{Enter}{F4}") +
                               set_flags({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                          29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}),
       " 442", warning_attr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.keys);
    rig.run();
    EXPECT_EQ(rig.cells(21, 40, 24), std::string("TOTAL COLUMN WIDTH =") + c.total);
    // The label takes 20 cells from column 40 and the total four more, so column 63 holds the
    // total's last digit.
    EXPECT_EQ(rig.attr(21, 63), c.attr);
  }
}

TEST(MerchFormPageTwo, EscWithoutAColumnSaysSoAndShowsPageTwoAgain) {
  // The {Enter} moves to field 2 before the second {Esc}, so the editor standing on field 1 at the
  // end shows that page 2 was started again.
  Rig rig("{Esc}{Enter}{Esc}");
  rig.run();
  ASSERT_EQ(rig.console.paused_screens().size(), 1u);
  // The message has left the live screen by the time the script ends, so it is read from the
  // screen kept at the pause.
  const VideoMemory& message = rig.console.paused_screens()[0];
  EXPECT_EQ(screen_row(message, 1).substr(0, 36), "NO PRINT FIELDS HAVE BEEN SPECIFIED!");
  EXPECT_EQ(message.attr_at(1, 1), warning_attr);
  EXPECT_EQ(screen_row(message, 2), std::string(80, ' '));
  EXPECT_EQ(screen_row(message, 3).substr(0, 46), "Enter a [Y] by those fields you wish to print.");
  EXPECT_EQ(message.attr_at(3, 1), message_attr);
  EXPECT_EQ(rig.bells(), 1);
  // Twice the delay_count of 25 that prepare() sets.
  EXPECT_EQ(rig.console.inner().paused_turns(), 50);
  // Page 2 again, in full, from field 1.
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 2 OF 2 ");
  EXPECT_EQ(rig.cells(23, 1, 20), "[Esc] = SAVE & PRINT");
  EXPECT_TRUE(rig.editing_at(5, 31));
}

// ---------------------------------------------------------------------------
// Printing and leaving

TEST(MerchFormPrinting, PrintsAndComesBackToPageOneWithTheValuesOfTheRun) {
  // Page 1 gets the end 18005 and headings N, {Esc} opens page 2, and flag 3 is set. The two
  // {Enter} after that only move the editor; {Esc} then starts the printing and the last {Enter}
  // answers the check-printer screen.
  Rig rig("{Enter}18005{Enter}N{Enter}{Esc}" + set_flags({3}) + "{Enter}{Enter}{Esc}{Enter}");
  rig.run();
  const std::string printed = rig.printed();
  EXPECT_EQ(printed.find("SALES MERCHANDISE LISTING"), std::string::npos);  // headings N
  EXPECT_NE(printed.find("18005  EA  \r\n"), std::string::npos);
  // The store goes on to 18030, so a missing 18006 shows that the typed end stopped the listing.
  EXPECT_EQ(printed.find("18006"), std::string::npos);
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 1 OF 2 ");
  EXPECT_EQ(rig.cells(6, 43, 6), " 18005");
  EXPECT_EQ(rig.cells(8, 43, 2), " N");
  EXPECT_TRUE(rig.editing_at(5, 43));
  EXPECT_EQ(rig.flag(3), "Y");
}

TEST(MerchFormPrinting, EscAtTheCheckPrinterComesBackToPageOne) {
  // The three {Esc} do different things: open page 2, ask for the printing with field 1 marked,
  // and turn back at the check-printer screen.
  Rig rig("{Esc}Y{Enter}{Esc}{Esc}");
  const RunEnd end = rig.run();
  EXPECT_EQ(end.restarts, 1);
  EXPECT_EQ(rig.printed(), "");
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 1 OF 2 ");
  EXPECT_EQ(rig.flag(1), "Y");
}

// Ctrl-C and a key other than X: page 1 again, every value kept.
TEST(MerchFormPrinting, CtrlCAndAKeyComeBackToPageOneWithTheValuesKept) {
  // The Ctrl-C takes the place of an answer after field 1 is marked; the A is the key that chooses
  // to come back. Option 3 was set to N on page 1 and field 1 to Y on page 2, so both pages'
  // values are checked.
  Rig rig("{Enter}{Enter}N{Enter}{Esc}Y{Enter}{Ctrl-C}A");
  const RunEnd end = rig.run();
  EXPECT_EQ(end.restarts, 1);
  EXPECT_EQ(rig.cells(3, 1, 13), " PAGE 1 OF 2 ");
  EXPECT_EQ(rig.cells(8, 43, 2), " N");
  EXPECT_EQ(rig.flag(1), "Y");
  EXPECT_TRUE(rig.editing_at(5, 43));
}

TEST(MerchFormLeaving, F10OnEitherPageStartsTheMenuProgram) {
  for (const char* keys : {"{F10}", "{Esc}{Enter}{F10}"}) {
    SCOPED_TRACE(keys);
    Rig rig(keys);
    rig.state.fkey_actions[6] = 4;  // handed over, passed on as it was
    const RunEnd end = rig.run();
    // Stops here if no program was started, since the next line reads the optional's value.
    ASSERT_TRUE(end.started.has_value());
    EXPECT_EQ(*end.started, "/opt/store/MENU.EXE");
    EXPECT_EQ(rig.state.option_texts[option_entry::returned_from], "MOVLIST");
    EXPECT_EQ(rig.state.fkey_actions[6], 4);
    EXPECT_EQ(rig.cells(1, 7, 30), "  PROCEEDING TO REPORTS MENU  ");
    EXPECT_EQ(rig.cells(21, 22, 33), "DO NOT INTERFERE WITH DISK DRIVES");
    EXPECT_EQ(rig.attr(21, 22), warning_attr);
  }
}

// ---------------------------------------------------------------------------
// The whole program on the demo store against the golden dumps

class MerlistOnDemoStore : public ::testing::Test {
 protected:
  // Given both to the store generator and to the program, so the data and the run agree on the
  // date.
  static constexpr const char* today = "11-28-1992";
  static void SetUpTestSuite() {
    // Built once and shared by the suite's tests, which read its data but must not change it.
    // TearDownTestSuite() deletes it.
    store_ = new TempDir();
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const std::string command = "'" + tool.string() + "' --out '" +
                                (store_->path() / "data").string() +
                                "' --copies 300 --seed 7 --today " + today + " >/dev/null";
    // The tool is run only if it exists. The result is kept rather than asserted here, and each
    // test asserts it before using the store.
    tool_ok_ = fs::exists(tool) && std::system(command.c_str()) == 0;
    std::ofstream(store_->path() / "settings.toml")
        << "data_path = \"data/\"\nprogram_path = \"prog/\"\nsort_path = \"work/\"\n"
           "printer_output = \"dir:PRINTS\"\n";
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }

  ProgramRun run(const std::string& keys, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {
        "--config", (store_->path() / "settings.toml").string(), "--today", today, "--keys", keys};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(merlist_program(), args);
  }

  static TempDir* store_;
  static bool tool_ok_;
};

TempDir* MerlistOnDemoStore::store_ = nullptr;
bool MerlistOnDemoStore::tool_ok_ = false;

TEST_F(MerlistOnDemoStore, ScreensMatchTheReviewedDumps) {
  ASSERT_TRUE(tool_ok_) << "make_demo_store must be built in " << QVM_BIN_DIR;
  const fs::path golden = fs::path(QVM_TEST_DIR) / "golden" / "merlist_form";
  struct Screen {
    const char* name;
    const char* keys;
  };
  const Screen screens[] = {{"page_1", ""}, {"page_2", "{Esc}"}};
  for (const Screen& s : screens) {
    const ProgramRun result = run(s.keys);
    // A script that runs out ends the program with status 0, unlike the F10 run below, which ends
    // with program_started.
    EXPECT_EQ(result.exit_status, 0) << s.name << ": " << result.messages;
    // Text and colours are held in separate dumps, so a change of colour alone is caught by the
    // second comparison.
    EXPECT_TRUE(test_support::matches_golden(golden / (std::string(s.name) + ".txt"),
                                             result.screen, "scripts/regen_merlist_form_golden.sh"));
    EXPECT_TRUE(test_support::matches_golden(golden / (std::string(s.name) + ".colour.attr"),
                                             screen_attribute_dump(result.video),
                                             "scripts/regen_merlist_form_golden.sh"));
  }
}

TEST_F(MerlistOnDemoStore, PrintsTheWholeStoreAndLeavesWithF10) {
  ASSERT_TRUE(tool_ok_);
  const fs::path printer = store_->path() / "all.prn";
  // Marks field 1 on page 2, prints the default full range, answers the check-printer screen and
  // leaves from page 1 with F10.
  const ProgramRun result =
      run("{Esc}Y{Enter}{Esc}{Enter}{F10}", {"--printer", "file:" + printer.string()});
  EXPECT_EQ(result.exit_status, exit_status::program_started) << result.messages;
  EXPECT_EQ(result.started, (store_->path() / "prog" / "MENU.EXE").string());
  const std::string printed = read_file(printer);
  // One line for every live record of the store's 30.
  const std::string merch = read_file(store_->path() / "data" / "MERCH.FIL");
  // Whole records are needed by the loop below, which steps by record length and reads two
  // characters at offset 50, where XX marks a deleted item.
  ASSERT_EQ(merch.size(), 30u * merchandise_record_length);
  std::size_t live = 0;
  for (std::size_t at = 0; at < merch.size(); at += merchandise_record_length) {
    if (merch.substr(at + 50, 2) != "XX") ++live;
  }
  // With no deleted record the comparison of lines and live records could not show that deleted
  // ones are left out.
  EXPECT_LT(live, 30u);  // the generator deletes a few
  std::size_t lines = 0;
  // The numbers 18001 to 18030 all begin with 180, so each item line is a line break followed by
  // these digits. Searching on from at + 1 keeps the same match from being counted twice.
  for (std::size_t at = printed.find("\r\n180"); at != std::string::npos;
       at = printed.find("\r\n180", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, live);
  EXPECT_NE(printed.find("SALES MERCHANDISE - TOTALS SUMMARY"), std::string::npos);
}

}  // namespace
}  // namespace qvm
