/*
 * Drives edit_field, and show_key_help at the end, with scripted keys and checks the results, the
 * sounds, the waits and the cells and attributes left on the screen. Most tests are tables whose
 * loop builds a fresh Rig or session for each case, so no screen, keyboard or sound state passes
 * from one case to the next. An empty optional as the expected result means that the script ran
 * out while the field was still open. Two small terminals replace the headless console where a
 * test has to control when a key arrives or see how long each wait is.
 */
#include "common/forms/field_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/common/forms/edit_rig.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

using test_support::field;
using test_support::Rig;

// Attribute bytes of the colour display's pairs.
constexpr int message_attr = 14;   // pair 1
constexpr int normal_attr = 15;    // pair 2
constexpr int field_attr = 79;     // pair 3
constexpr int warning_attr = 143;  // pair 5
// The same byte as normal_attr, so a check against either value can't tell the two pairs apart.
constexpr int help_attr = 15;      // pair 8

const std::string block = "\xDB";
const std::string filler = "\x16";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Expands pairs of attribute and cell count: {{14, 20}, {15, 2}} gives 22 numbers, twenty times 14
// and then twice 15. A count must not be negative, since the cast would turn it into a huge size.
std::vector<int> attr_run(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (auto [attr, n] : runs) out.insert(out.end(), static_cast<std::size_t>(n), attr);
  return out;
}

using S = SoundEvent;

TEST(EditField, TypedCharactersByFieldType) {
  struct Case {
    const char* what;
    ProgramTraits kind;
    // Built by field(type, length, max, min); the types used here are 1 text, 2 yes/no, 3 date, 4
    // whole number, 5 decimal and 6 menu choice.
    FieldParams params;
    std::string script;
    std::optional<EditResult> result;  // nothing: the field was still editing
    std::vector<SoundEvent> sounds;
  };
  const auto ok = [](std::string v) { return std::optional<EditResult>(EditResult::accepted(v)); };
  const auto p = test_traits::frprint();
  // A refused key costs one beep and leaves the text as it was: with maximum 100, the keys 1 and 0
  // go in, the next 1 would make 101, and Enter accepts 10. The minimum stops an empty number and
  // a menu choice, but a typed 7 passes a minimum of 50. A menu choice needs no Enter, so the
  // script 24 with range 3 to 4 has its 2 refused and its 4 taken at once.
  const Case cases[] = {
      {"text keeps what is typed", p, field(1, 8), "Ab 9{Enter}", ok("Ab 9"), {}},
      {"Esc is a character without escape action",
       p,
       field(1, 4),
       "a{Esc}{Enter}",
       ok("a\x1b"),
       {}},
      {"Tab always beeps", p, field(1, 4), "a{Tab}{Enter}", ok("a"), {S::bell}},
      {"character 0 beeps", p, field(1, 4), "{Chr-0}{Enter}", ok(""), {S::bell}},
      {"full text field is TOO LARGE", p, field(1, 2), "abc{Enter}", ok("ab"), {S::bell}},
      {"MOVLIST converts comma and quote",
       test_traits::movlist(),
       field(1, 8),
       "a,b\"c{Enter}",
       ok("a-b'c"),
       {}},
      {"MERLIST keeps them", test_traits::merlist(), field(1, 8), "a,b\"{Enter}", ok("a,b\""), {}},
      {"yes/no maps y 1 n 2", p, field(2, 5), "y{Enter}", ok("Y"), {}},
      {"yes/no 2 is N", p, field(2, 1), "2{Enter}", ok("N"), {}},
      {"yes/no refuses x", p, field(2, 1), "x1{Enter}", ok("Y"), {S::bell}},
      {"yes/no second character TOO LARGE", p, field(2, 1), "yN{Enter}", ok("Y"), {S::bell}},
      {"date separators become -", p, field(3, 4), "03/15.1990{Enter}", ok("03-15-1990"), {}},
      {"date refuses letters", p, field(3, 4), "1a{Enter}", ok("1"), {S::bell}},
      {"date stops at 10", p, field(3, 30), "01-01-19999{Enter}", ok("01-01-1999"), {S::bell}},
      {"whole number minus first", p, field(4, 4, 100, -100), "-5{Enter}", ok("-5"), {}},
      {"whole number minus later beeps", p, field(4, 4, 100), "5-{Enter}", ok("5"), {S::bell}},
      {"whole number 101 over 100", p, field(4, 4, 100), "101{Enter}", ok("10"), {S::bell}},
      {"whole number refuses point", p, field(4, 4, 100), "1.{Enter}", ok("1"), {S::bell}},
      {"decimal second point beeps", p, field(5, 6, 1000), "1..5{Enter}", ok("1.5"), {S::bell}},
      {"decimal point again after backspace",
       p,
       field(5, 6, 1000),
       "1.{Bksp}.5{Enter}",
       ok("1.5"),
       {}},
      {"decimal value over max", p, field(5, 6, 9.5), "9.6{Enter}", ok("9."), {S::bell}},
      {"empty number below min", p, field(4, 3, 100, 1), "{Enter}", std::nullopt, {S::bell}},
      {"empty number at min 0", p, field(4, 3, 100, 0), "{Enter}", ok(""), {}},
      {"typed number is not held to min", p, field(4, 3, 100, 50), "7{Enter}", ok("7"), {}},
      {"menu 5 over max 4", p, field(6, 1, 4, 1), "5", std::nullopt, {S::bell}},
      {"menu 0 beeps", p, field(6, 1, 4, 1), "0", std::nullopt, {S::bell}},
      {"menu 3 taken at once", p, field(6, 1, 4, 1), "3", ok("3"), {}},
      {"menu choice below min", p, field(6, 1, 4, 3), "2", std::nullopt, {S::bell}},
      {"menu choice after TOO SMALL", p, field(6, 1, 4, 3), "24", ok("4"), {S::bell}},
      {"backspace at 1 is a short beep",
       p,
       field(1, 4),
       "{Bksp}a{Enter}",
       ok("a"),
       {S::short_beep}},
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, c.script);
    EXPECT_EQ(rig.edit(c.params), c.result) << c.what;
    EXPECT_EQ(rig.console.sounds(), c.sounds) << c.what;
  }
}

TEST(EditField, DrawsTheFieldBlockAndInitialText) {
  FieldParams f = field(1, 6);
  // The trailing blanks are trimmed before display, which is why four filler cells follow AB in a
  // field of six.
  f.initial = "AB   ";
  struct Case {
    std::string script;
    std::string cells;  // row 5 from column 10, 8 cells
    std::vector<int> attrs;
  };
  // The field takes seven cells here, its six characters and the block. Text still standing after
  // the block is shifted one column right, character i in column 10 + i: after XY and a backspace
  // the block is in column 11, and the tail from the second character, B and filler, starts in
  // column 12. The eighth cell keeps attribute 7, which shows that nothing was drawn past the
  // field.
  const Case cases[] = {
      // Block, then the trimmed initial text and filler.
      {"", block + "AB" + repeat(filler, 4) + " ",
       attr_run({{warning_attr, 1}, {field_attr, 6}, {7, 1}})},
      // The typed text, the block; the rest of the initial display stays.
      {"XY", "XY" + block + repeat(filler, 4) + " ",
       attr_run({{field_attr, 2}, {warning_attr, 1}, {field_attr, 4}, {7, 1}})},
      // Backspace redraws the tail of the display text after the block.
      {"XY{Bksp}", "X" + block + "B" + repeat(filler, 4) + " ",
       attr_run({{field_attr, 1}, {warning_attr, 1}, {field_attr, 5}, {7, 1}})},
      // Enter shows the value and one blank in normal colour.
      {"XY{Enter}", "XY " + repeat(filler, 4) + " ",
       attr_run({{normal_attr, 3}, {field_attr, 4}, {7, 1}})},
  };
  for (const auto& c : cases) {
    Rig rig(test_traits::frprint(), c.script);
    rig.edit(f);
    EXPECT_EQ(rig.cells(5, 10, 8), c.cells) << c.script;
    EXPECT_EQ(rig.attrs(5, 10, 8), c.attrs) << c.script;
    EXPECT_EQ(rig.session.screen.attribute(), normal_attr) << c.script;
  }
}

TEST(EditField, DisplayTextFollowsTheForcedLengthAndNeedsNoFillerWhenFull) {
  struct Case {
    const char* what;
    int type;
    int length;
    std::string initial;
    std::string script;
    std::string cells;  // row 5 from column 10
  };
  const Case cases[] = {
      {"an initial text that fills the field", 1, 4, "ABCD", "", block + "ABCD "},
      {"backspace shows the tail of that text", 1, 4, "ABCD", "XY{Bksp}", "X" + block + "BCD "},
      {"yes/no is one cell whatever the length", 2, 5, "", "", block + filler + "    "},
      {"a date is ten cells whatever the length", 3, 4, "", "", block + repeat(filler, 10) + " "},
      {"a full date has no filler", 3, 4, "03-15-1990", "", block + "03-15-1990 "},
  };
  for (const auto& c : cases) {
    Rig rig(test_traits::frprint(), c.script);
    FieldParams f = field(c.type, c.length);
    f.initial = c.initial;
    rig.edit(f);
    // The width compared is that of the expected text, so its trailing blanks check that nothing
    // was drawn beyond the forced length.
    EXPECT_EQ(rig.cells(5, 10, static_cast<int>(c.cells.size())), c.cells) << c.what;
  }
}

TEST(EditField, InitialTextIsTrimmedByTheProgramsRun) {
  FieldParams f = field(1, 14);
  // Eight blanks in the middle, twelve characters in all. For MOVLIST such a run ends the text,
  // leaving AB; FRPRINT keeps all twelve, and one of the two remaining cells is compared as
  // filler.
  f.initial = "AB" + std::string(8, ' ') + "CD";
  // MOVLIST only beeps on the Right arrow, so the block stays in column 10 and the text still
  // begins in column 11.
  Rig movlist(test_traits::movlist(), "{Right}");
  movlist.edit(f);
  EXPECT_EQ(movlist.cells(5, 11, 3), "AB" + filler);
  Rig frprint(test_traits::frprint(), "");
  frprint.edit(f);
  EXPECT_EQ(frprint.cells(5, 11, 13), "AB        CD" + filler);
}

TEST(EditField, MenuChoiceSitsOnRowTwentyFour) {
  Rig rig(test_traits::frprint(), "3");
  FieldParams f = field(6, 1, 4, 1);
  // The prompt up to its "(" is 20 characters long and expected in this pair; the 3 lands in
  // column 21 and the blank after it in column 22, where the ")" stood.
  rig.session.screen.color_pair(pair::message);
  EXPECT_EQ(rig.edit(f), EditResult::accepted("3"));
  EXPECT_EQ(rig.cells(24, 1, 23), "Enter Selection -> (3  ");
  EXPECT_EQ(rig.attrs(24, 1, 22),
            attr_run({{message_attr, 20}, {normal_attr, 2}}));  // the ")" was overwritten
  EXPECT_EQ(rig.cells(5, 10, 2), "  ");                         // row and col are not used
}

TEST(EditField, RangeWarningPlaceColourAndTimeOut) {
  struct Case {
    ProgramTraits kind;
    std::string script;
    int row;
    bool shown;  // still shown when the script ran out
  };
  const Case cases[] = {
      {test_traits::movlist(), "101", 21, true},
      {test_traits::merlist(), "101", 21, true},
      {test_traits::frprint(), "101", 23, true},
      {test_traits::wksumm(), "101", 23, true},
      {test_traits::frprint(), "101{Wait-699}", 23, true},
      {test_traits::frprint(), "101{Wait-700}", 23, false},  // erased after 700 empty polls
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, c.script);
    EXPECT_EQ(rig.edit(field(4, 4, 100)), std::nullopt);
    const std::string expected = c.shown ? "TOO LARGE!" : std::string(10, ' ');
    EXPECT_EQ(rig.cells(c.row, 68, 10), expected) << c.script;
    EXPECT_EQ(rig.attrs(c.row, 68, 10), attr_run({{c.shown ? warning_attr : normal_attr, 10}}))
        << c.script;
    // The presented picture is compared as well as the video memory, so both the warning and its
    // erasure must have reached the console. Offset 67 is column 68.
    EXPECT_EQ(screen_row(rig.console.shown(), c.row).substr(67, 10), expected) << "presented";
    EXPECT_EQ(rig.cells(5, 10, 3), "10" + block);
  }
}

// A field that keeps "," and '"' out (a text other programs read as
// comma-separated values): the character is refused with its warning at the
// end of the warning row, the field stays open, and the next key goes on.
TEST(EditField, RefusedCharactersWarnAndKeepTheFieldOpen) {
  const std::string warning = "COMMAS AND DOUBLE QUOTES NOT ALLOWED!";
  {
    Rig rig(test_traits::frprint(), "A,B\"");
    FieldParams f = field(1, 10);
    f.refused_characters = ",\"";
    EXPECT_EQ(rig.edit(f), std::nullopt);
    // Unlike the range warnings, which start in column 68, this one is set flush right: 81 - 37 =
    // 44, so it fills columns 44 to 80.
    EXPECT_EQ(
        rig.cells(23, 81 - static_cast<int>(warning.size()), static_cast<int>(warning.size())),
        warning);
    EXPECT_EQ(rig.cells(5, 10, 2), "AB") << "the comma never reached the field";
  }
  Rig rig(test_traits::frprint(), "A,{Wait-3}B{Enter}");
  FieldParams f = field(1, 10);
  f.refused_characters = ",\"";
  EXPECT_EQ(rig.edit(f), EditResult::accepted("AB"));
  EXPECT_EQ(rig.cells(23, 44, 37), std::string(37, ' ')) << "erased by the next key";
  Rig plain(test_traits::frprint(), "A,B{Enter}");
  EXPECT_EQ(plain.edit(field(1, 10)), EditResult::accepted("A,B")) << "other fields take them";
}

TEST(EditField, KeyDuringWarningErasesItAndIsProcessed) {
  // Five polls are far from the 700 of the time-out, so the backspace finds the warning still up.
  // It erases the warning and also does its own work, turning 10 into 1.
  Rig rig(test_traits::movlist(), "101{Wait-5}{Bksp}{Enter}");
  EXPECT_EQ(rig.edit(field(4, 4, 100)), EditResult::accepted("1"));
  EXPECT_EQ(rig.cells(21, 68, 10), std::string(10, ' '));
  EXPECT_EQ(rig.attrs(21, 68, 10), attr_run({{normal_attr, 10}}));
  EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::bell});
}

// A terminal where each key is typed once a number of waiting polls have
// passed, so a key can arrive while a warning is shown or just after it.
class TimedTerminal final : public Console {
 public:
  struct Typed {
    long after_waits;
    Key key;
  };
  explicit TimedTerminal(std::vector<Typed> keys) : keys_(std::move(keys)) {}

  void present(const VideoMemory&) override {}
  std::optional<Key> read_key(long wait_us) override {
    // Taken before the increment, so a key due after 699 waits can be answered by the 700th
    // waiting poll. Reads with a wait of 0 do not move the count, but they do receive a key that
    // is due.
    const long done = waits_;
    if (wait_us != 0) ++waits_;
    if (next_ < keys_.size() && keys_[next_].after_waits <= done) return keys_[next_++].key;
    // Only a waiting read ends the script; a look without a wait just finds nothing, so emptying
    // the keyboard can't throw.
    if (next_ >= keys_.size() && wait_us != 0) throw KeyScriptEnded{};
    return std::nullopt;
  }
  void sound(SoundEvent event) override { sounds.push_back(event); }
  void pause_turns(long) override {}
  void suspend() override {}
  void resume() override {}
  bool headless() const override { return false; }

  std::vector<SoundEvent> sounds;

 private:
  std::vector<Typed> keys_;
  std::size_t next_ = 0;
  long waits_ = 0;
};

TEST(EditField, WarningTimeOutFlushesKeysTypedMeanwhile) {
  const Key one = Key::character('1'), zero = Key::character('0');
  const Key bksp = Key::character(key::backspace), enter = Key::character(key::enter);
  struct Case {
    long bksp_after;  // waiting polls before the backspace is typed
    std::string value;
  };
  // The warning lasts 700 waiting polls. Due after 699, the backspace comes while it is up and
  // cuts 10 to 1. Due after 700, it is found by the reads that empty the keyboard when the warning
  // goes, and 10 stands. Enter is due only after 701, past that flush, so it ends the field in
  // both cases.
  const Case cases[] = {
      {699, "1"},   // typed during the warning: processed
      {700, "10"},  // typed as the warning times out: flushed
  };
  for (const auto& c : cases) {
    TimedTerminal terminal({{0, one}, {0, zero}, {0, one}, {c.bksp_after, bksp}, {701, enter}});
    SharedState state;
    init_shared_state(state, DisplayKind::colour80);
    Session session(state, test_traits::merlist(), terminal);
    EXPECT_EQ(edit_field(session, field(4, 4, 100)), EditResult::accepted(c.value)) << c.bksp_after;
  }
}

// A terminal that answers each wait at once and records it: the polls asked
// for in one wait (-1 without limit), or "block" for a read without end.
class WaitRecordingTerminal final : public Console {
 public:
  explicit WaitRecordingTerminal(std::vector<Key> keys) : keys_(std::move(keys)) {}
  void present(const VideoMemory&) override {}
  std::optional<Key> read_key(long wait_us) override {
    if (wait_us == 0) return std::nullopt;  // the look for keys typed ahead
    waits.push_back("block");
    return next();
  }
  // polls_made tells the caller how much of the wait was used: the whole limit on a time-out, one
  // poll when a key came.
  std::optional<Key> read_key_within(long polls, long, long& polls_made) override {
    waits.push_back(std::to_string(polls));
    polls_made = polls;
    // Every other wait times out, so the idle count goes on from where it was.
    if (waits.size() % 2 == 1 && polls > 0) return std::nullopt;
    polls_made = 1;
    return next();
  }
  void sound(SoundEvent) override {}
  void pause_turns(long) override {}
  void suspend() override {}
  void resume() override {}
  bool headless() const override { return false; }

  std::vector<std::string> waits;

 private:
  std::optional<Key> next() {
    if (keys_.empty()) throw KeyScriptEnded{};
    Key key = keys_.front();
    keys_.erase(keys_.begin());
    return key;
  }
  std::vector<Key> keys_;
};

TEST(EditField, WaitsOnATerminalAreOneWaitForWhatThePollsWouldTake) {
  const Key a = Key::character('1'), zero = Key::character('0');
  const Key bksp = Key::character(key::backspace), enter = Key::character(key::enter);
  struct Case {
    ProgramTraits traits;
    double idle_limit;
    std::vector<Key> keys;
    std::vector<std::string> waits;
  };
  // The wait asked for is the smallest whole number of polls above the limit, and at least one: 5
  // gives 6, 2.5 gives 3, -4 gives 1. A limit of 0 turns counting off, and FRPRINT does not count
  // even at 100.
  const Case cases[] = {
      // No idle counting: a wait without end for every key.
      {test_traits::frprint(), 100, {a, enter}, {"-1", "-1"}},
      {test_traits::movlist(), 0, {a, enter}, {"-1", "-1"}},
      // Counting: the polls up to the limit (5 empty ones pass, the 6th blocks),
      // then a blocking read; a key resets the count.
      {test_traits::movlist(), 5, {a, enter}, {"6", "block", "6", "block"}},
      {test_traits::merlist(), 2.5, {a, enter}, {"3", "block", "3", "block"}},
      {test_traits::merlist(), -4, {a, enter}, {"1", "block", "1", "block"}},
      // 101 is above the maximum: the range warning's 700 polls are one wait,
      // which the backspace ends (the third digit was refused).
      {test_traits::movlist(), 0, {a, zero, a, bksp, enter}, {"-1", "-1", "-1", "700", "-1"}},
  };
  for (const auto& c : cases) {
    WaitRecordingTerminal terminal(c.keys);
    SharedState state;
    init_shared_state(state, DisplayKind::colour80);
    state.idle_limit = c.idle_limit;
    Session session(state, c.traits, terminal);
    EXPECT_EQ(edit_field(session, field(4, 4, 100)), EditResult::accepted("1")) << c.idle_limit;
    EXPECT_EQ(terminal.waits, c.waits) << c.idle_limit;
  }
}

TEST(EditField, TooSmallOnEnter) {
  Rig rig(test_traits::wksumm(), "{Enter}");
  EXPECT_EQ(rig.edit(field(4, 3, 100, 1)), std::nullopt);
  EXPECT_EQ(rig.cells(23, 68, 10), "TOO SMALL!");
  EXPECT_EQ(rig.attrs(23, 68, 10), attr_run({{warning_attr, 10}}));
}

TEST(EditField, EndingsAndFunctionKeys) {
  struct Case {
    const char* what;
    ProgramTraits kind;
    int fkey;  // fkey_actions[fkey] := action
    // 0 leaves the key inactive, so that it beeps; 1 makes it act as Enter and return the typed
    // text; the other numbers used here end the field with key and action as the result.
    int action;
    int escape_action;
    std::string script;
    std::optional<EditResult> result;
    std::vector<SoundEvent> sounds;
  };
  const auto p = test_traits::frprint();
  const Case cases[] = {
      {"inactive F5 beeps", p, 5, 0, 0, "{F5}", std::nullopt, {S::bell}},
      {"F5 with action 3", p, 5, 3, 0, "ab{F5}", EditResult::function_key(5, 3), {}},
      {"F10 with action 9", p, 10, 9, 0, "{F10}", EditResult::function_key(10, 9), {}},
      {"F2 with action 1 is Enter", p, 2, 1, 0, "ab{F2}", EditResult::accepted("ab"), {}},
      {"F2 with action 4 ends", p, 2, 4, 0, "{F2}", EditResult::function_key(2, 4), {}},
      {"Esc with escape action", p, 1, 0, 2, "a{Esc}", EditResult::escape(2), {}},
      {"Ctrl-D", p, 1, 0, 0, "a{Ctrl-D}", EditResult::dos_function(), {}},
      {"unknown extended key beeps",
       p,
       1,
       0,
       0,
       "{Up}{Home}{Enter}",
       EditResult::accepted(""),
       {S::bell, S::bell}},
      {"Alt-D in MOVLIST beeps",
       test_traits::movlist(),
       1,
       0,
       0,
       "{Alt-D}{Enter}",
       EditResult::accepted(""),
       {S::bell}},
      {"Alt-D in MERLIST beeps",
       test_traits::merlist(),
       1,
       0,
       0,
       "{Alt-D}{Enter}",
       EditResult::accepted(""),
       {S::bell}},
      {"Alt-D drawer off: short beep",
       p,
       1,
       0,
       0,
       "{Alt-D}{Enter}",
       EditResult::accepted(""),
       {S::short_beep}},
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, c.script);
    rig.state.fkey_actions[static_cast<std::size_t>(c.fkey)] = c.action;
    FieldParams f = field(1, 10);
    f.escape_action = c.escape_action;
    EXPECT_EQ(rig.edit(f), c.result) << c.what;
    EXPECT_EQ(rig.console.sounds(), c.sounds) << c.what;
  }
}

TEST(EditField, ArrowsOutsideMovlist) {
  struct Case {
    ProgramTraits kind;
    std::string script;
    std::optional<EditResult> result;
    std::vector<SoundEvent> sounds;
  };
  // Right types the character of the initial text at the block's position: x and then Right gives
  // xE, from the second letter of HELLO. Past the end of that text it types blanks, hence the two
  // after HELLO. Left works as a backspace, with the same short beep at the first position.
  // MOVLIST beeps at both.
  const Case cases[] = {
      {test_traits::frprint(), "{Right}{Right}{Enter}", EditResult::accepted("HE"), {}},
      {test_traits::merlist(), "x{Right}{Enter}", EditResult::accepted("xE"), {}},
      {test_traits::wksumm(), "HELLO{Right}{Right}{Enter}", EditResult::accepted("HELLO  "), {}},
      {test_traits::frprint(), "ab{Left}{Enter}", EditResult::accepted("a"), {}},
      {test_traits::frprint(), "{Left}{Enter}", EditResult::accepted(""), {S::short_beep}},
      {test_traits::movlist(),
       "ab{Left}{Right}{Enter}",
       EditResult::accepted("ab"),
       {S::bell, S::bell}},
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, c.script);
    FieldParams f = field(1, 10);
    f.initial = "HELLO";
    EXPECT_EQ(rig.edit(f), c.result) << c.script;
    EXPECT_EQ(rig.console.sounds(), c.sounds) << c.script;
  }
}

TEST(EditField, RightArrowTypesThroughTheFieldType) {
  // The first Right brings in the 1; the second offers the X, which a whole number field refuses
  // with a bell just as if it were typed.
  Rig rig(test_traits::frprint(), "{Right}{Right}{Enter}");
  FieldParams f = field(4, 5, 1000);
  f.initial = "1X";
  EXPECT_EQ(rig.edit(f), EditResult::accepted("1"));
  EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::bell});
}

TEST(EditField, Macros) {
  struct Case {
    const char* what;
    ProgramTraits kind;
    std::string script;
    std::optional<EditResult> result;
    std::vector<SoundEvent> sounds;
  };
  const auto p = test_traits::frprint();
  // A macro's characters act on the field as typed keys do. In x{Alt-2} the \b removes the x, OK
  // goes in and the \r ends the field. Alt-3 types Q, then code 205 ends the field as F5, and that
  // result does not carry the Q. Alt-9 has no text set below, so it beeps.
  const Case cases[] = {
      {"Alt-1 types its macro", p, "{Alt-1}{Enter}", EditResult::accepted("HI"), {}},
      {"a macro may end with Enter", p, "x{Alt-2}", EditResult::accepted("OK"), {}},
      {"Ctrl-Home is macro 0", p, "{Ctrl-Home}{Enter}", EditResult::accepted("ZERO"), {}},
      {"Alt-- is macro 11", p, "{Alt--}{Enter}", EditResult::accepted("ELEVEN"), {}},
      {"a macro calls F5", p, "{Alt-3}", EditResult::function_key(5, 7), {}},
      {"a macro calls another macro", p, "{Alt-4}{Enter}", EditResult::accepted("AHI"), {}},
      {"at most 15 keys", p, "{Alt-5}{Enter}", EditResult::accepted("ABCDEFGHIJKLMNO"), {}},
      {"an empty macro beeps", p, "{Alt-9}{Enter}", EditResult::accepted(""), {S::bell}},
      {"no macros in MOVLIST",
       test_traits::movlist(),
       "{Alt-1}{Ctrl-Home}{Enter}",
       EditResult::accepted(""),
       {S::bell, S::bell}},
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, c.script);
    rig.state.macro_texts[0] = "ZERO";
    rig.state.macro_texts[1] = "HI";
    rig.state.macro_texts[2] = "\bOK\r";  // backspace over what was typed
    rig.state.macro_texts[3] = "Q\xCD";   // 205: F5
    rig.state.macro_texts[4] = "A\xD3";   // 211: Alt-1
    // Twenty letters, of which the last five, P to T, are dropped without a beep. The field is 30
    // long, so the cut comes from the macro's limit and not from the field.
    rig.state.macro_texts[5] = "ABCDEFGHIJKLMNOPQRST";
    rig.state.macro_texts[11] = "ELEVEN";
    rig.state.fkey_actions[5] = 7;
    EXPECT_EQ(rig.edit(field(1, 30)), c.result) << c.what;
    EXPECT_EQ(rig.console.sounds(), c.sounds) << c.what;
  }
}

TEST(EditField, CtrlCScreen) {
  struct Case {
    std::string script;
    bool caps_lock;
    bool exits;
  };
  const Case cases[] = {
      {"ab{Ctrl-C}X", false, true},      {"{Ctrl-C}x", false, false},  // only "X" leaves
      {"{Ctrl-C}x", true, true},  // with Caps Lock on, the x arrives as X
      {"{Ctrl-C}{Enter}", false, false}, {"{Ctrl-C}{F1}", false, false},
  };
  for (const auto& c : cases) {
    Rig rig(test_traits::merlist(), c.script);
    rig.session.keyboard.set_caps_lock(c.caps_lock);
    bool exited = false;
    bool restarted = false;
    try {
      // There is no way back from the Ctrl-C screen to the field: the edit ends in one of the two
      // exceptions caught below. KeyScriptEnded is not caught here, so a script that ran out would
      // fail the test.
      edit_field(rig.session, field(1, 10));
    } catch (const ExitToSystem&) {
      exited = true;
    } catch (const RestartProgram&) {
      restarted = true;
    }
    EXPECT_EQ(exited, c.exits) << c.script;
    EXPECT_EQ(restarted, !c.exits) << c.script;
    const std::string press = "PRESS [X] TO EXIT TO SYSTEM - OR - ANY OTHER KEY TO RESUME PROGRAM";
    EXPECT_EQ(rig.cells(1, 1, 16), "CTRL-C PRESSED  ");
    EXPECT_EQ(rig.attrs(1, 1, 14), attr_run({{message_attr, 14}}));
    EXPECT_EQ(rig.cells(2, 1, 80), std::string(80, ' '));
    EXPECT_EQ(rig.cells(3, 1, static_cast<int>(press.size())), press);
    EXPECT_EQ(rig.cells(5, 10, 3), "   ");  // the field was cleared away
    EXPECT_EQ(rig.console.sounds(), std::vector<SoundEvent>{S::bell});
  }
}

TEST(EditField, IdleCountingBlocksAfterTheLimit) {
  struct Case {
    ProgramTraits kind;
    double idle_limit;
    std::size_t empty_polls;
  };
  // With a limit of 3 the fourth empty poll goes past it, and the editor changes to a blocking
  // read that passes over the rest of the script's ten waits, so 4 empty reads are counted.
  // Without idle counting all ten are.
  const Case cases[] = {
      {test_traits::movlist(), 3, 4},  // blocks after the fourth empty poll
      {test_traits::merlist(), 3, 4},
      {test_traits::movlist(), 0, 10},  // 0: never
      {test_traits::frprint(), 3, 10},  // FRPRINT never counts
  };
  for (const auto& c : cases) {
    Rig rig(c.kind, "{Wait-10}a{Enter}");
    rig.state.idle_limit = c.idle_limit;
    EXPECT_EQ(rig.edit(field(1, 5)), EditResult::accepted("a"));
    EXPECT_EQ(rig.console.empty_reads(), c.empty_polls)
        << "case " << (&c - cases) << " limit " << c.idle_limit;
  }
}

TEST(KeyHelp, DrawsHelpCaptionsAndLabelsThenClearsTheLabels) {
  Rig rig;
  rig.state.fkey_labels[1] = " SAVE  ";
  rig.state.fkey_labels[10] = " EXIT";
  rig.session.screen.locate(23, 1);
  // Row 23 is filled first to show how far the help line writes: its 21 characters replace 21
  // cells, and the xx after them stays.
  rig.session.screen.print(std::string(80, 'x'));
  show_key_help(rig.session, "Enter the store name.");
  EXPECT_EQ(rig.cells(23, 1, 23), "Enter the store name.xx");
  EXPECT_EQ(rig.attrs(23, 1, 21), attr_run({{help_attr, 21}}));
  const std::string captions =
      " [F1]    [F2]    [F3]    [F4]    [F5]    [F6]    [F7]    [F8]    [F9]    [F10]";
  const int n = static_cast<int>(captions.size());
  EXPECT_EQ(rig.cells(24, 1, n + 1), captions + " ");
  EXPECT_EQ(rig.attrs(24, 1, n + 1), attr_run({{help_attr, n}, {7, 1}}));
  EXPECT_EQ(rig.cells(25, 1, 8), " SAVE   ");
  EXPECT_EQ(rig.cells(25, 73, 8), " EXIT   ");
  // Label k starts in column 8k - 7, so label 1 is in columns 1 to 7 and label 9 in columns 65 to
  // 71. Labels 2 to 9 are given no text here and are coloured all the same.
  for (int k = 1; k <= 9; ++k)  // seven cells per label, the eighth left alone
    EXPECT_EQ(rig.attrs(25, 8 * k - 7, 8), attr_run({{field_attr, 7}, {7, 1}})) << "label " << k;
  EXPECT_EQ(rig.attrs(25, 73, 8), attr_run({{field_attr, 5}, {7, 3}}));  // a label as it is
  EXPECT_EQ(rig.session.screen.attribute(), message_attr);
  // Drawing uses the labels up, so they have to be set again before each call that should show
  // them. The second call below proves it: the start of row 25 comes out blank.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(rig.state.fkey_labels[static_cast<std::size_t>(k)], "");

  show_key_help(rig.session, "");  // an empty help line leaves row 23 alone
  EXPECT_EQ(rig.cells(23, 1, 23), "Enter the store name.xx");
  EXPECT_EQ(rig.cells(25, 1, 8), std::string(8, ' '));
}

}  // namespace
}  // namespace qvm
