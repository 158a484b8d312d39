/*
 * Tests how a key travels from a script or a terminal to the program. parse_key_script turns text
 * into ScriptItems, HeadlessConsole hands them out read by read, and Keyboard sits on top,
 * applying Caps Lock, holding macro and typed-ahead keys in a buffer of 15 and presenting the
 * screen when it has changed. Two fake terminals, one fed from a queue and one from a list of
 * answers, cover what a headless console does not show. The last tests compare looks made in bulk,
 * or paced by LookPacer, with looks made one at a time on the same script.
 */
#include "common/screen/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/screen/headless_console.h"
#include "common/screen/screen.h"
#include "common/values/basic_error.h"

namespace qvm {
namespace {

// Plain characters and extended keys are separate code spaces: ch(59) is a semicolon, ext(59) is
// F1. The cast keeps the low eight bits, so 0 to 255 pass unchanged.
Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key ext(int c) { return Key::extended_key(static_cast<std::uint8_t>(c)); }

// A pause is an item with an empty key and a count: {Wait-3} becomes {Key{}, 3}, while {Wait-0}
// leaves no item. Names match in either case, {{ gives one brace, a lone } is itself, and line
// ends are dropped.
TEST(KeyScript, ParsesNamesCharactersAndWaits) {
  struct Case {
    std::string script;
    std::vector<ScriptItem> items;
  };
  // Characters beyond ASCII are mapped from Unicode to code page 437, so é becomes 130 and █
  // becomes 219.
  const Case cases[] = {
      {"aZ9 ", {{ch('a')}, {ch('Z')}, {ch('9')}, {ch(' ')}}},
      {"{Enter}{Esc}{Tab}{Bksp}", {{ch(13)}, {ch(27)}, {ch(9)}, {ch(8)}}},
      {"{F1}{F10}", {{ext(59)}, {ext(68)}}},
      {"{Left}{Right}{Up}{Down}{Home}", {{ext(75)}, {ext(77)}, {ext(72)}, {ext(80)}, {ext(71)}}},
      {"{Alt-D}{Alt-1}{Alt-9}{Alt-0}{Alt--}{Ctrl-Home}",
       {{ext(32)}, {ext(120)}, {ext(128)}, {ext(129)}, {ext(130)}, {ext(119)}}},
      {"{Ctrl-C}{Ctrl-D}", {{ch(3)}, {ch(4)}}},
      {"{{x}", {{ch('{')}, {ch('x')}, {ch('}')}}},
      {"{Chr-0}{Chr-200}{Chr-255}", {{ch(0)}, {ch(200)}, {ch(255)}}},
      {"{Wait-3}a{Wait-0}", {{Key{}, 3}, {ch('a')}}},
      {"{enter}{ALT-d}{f2}", {{ch(13)}, {ext(32)}, {ext(60)}}},
      {"a\r\nb\n", {{ch('a')}, {ch('b')}}},
      {"é▬█", {{ch(130)}, {ch(22)}, {ch(219)}}},
      {"{CapsLock}", {{ext(caps_lock_toggle_code)}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_key_script(c.script), c.items) << c.script;
}

TEST(KeyScript, ErrorsNameWhatIsWrong) {
  struct Case {
    std::string script;
    std::string in_message;
  };
  // Positions count from 1: in "x{Enter" the unclosed brace is the second character. {Busy} marks
  // the key after it, so it is refused when a wait or the end of the script follows. The euro sign
  // has no code in code page 437.
  const Case cases[] = {
      {"ab{Foo}", "{Foo}"},          {"{F11}", "{F11}"},     {"{Alt-X}", "{Alt-X}"},
      {"{Chr-256}", "{Chr-256}"},    {"{Chr-}", "{Chr-}"},   {"{Wait-x}", "{Wait-x}"},
      {"x{Enter", "position 2"},     {"{}", "empty"},        {"€", "€"},
      {"{Busy}{Wait-3}x", "{Busy}"}, {"ab{Busy}", "{Busy}"},
  };
  for (const auto& c : cases) {
    try {
      parse_key_script(c.script);
      // Without this line an accepted script would pass unnoticed, because the other check sits in
      // the catch block.
      ADD_FAILURE() << c.script << " accepted";
    } catch (const KeyScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos)
          << c.script << ": " << e.what();
    }
  }
}

// A wait of 0 is a look and a negative one blocks. Looks and timed reads alike use up one count of
// a pause, so {Wait-2} answers two reads with nothing before "b" arrives. Past the end a look
// still finds nothing, but a read that waits throws, so a waiting program cannot hang.
TEST(HeadlessConsoleKeys, WaitsEndsAndBlockingReads) {
  HeadlessConsole console("a{Wait-2}b");
  EXPECT_EQ(console.read_key(100), ch('a'));
  EXPECT_EQ(console.read_key(100), std::nullopt);
  EXPECT_EQ(console.read_key(0), std::nullopt);
  EXPECT_EQ(console.read_key(100), ch('b'));
  EXPECT_TRUE(console.script_finished());
  EXPECT_EQ(console.read_key(0), std::nullopt);  // a look at the end finds nothing
  EXPECT_THROW(console.read_key(100), KeyScriptEnded);
  EXPECT_THROW(console.read_key(-1), KeyScriptEnded);

  console.set_script("{Wait-5}c");
  EXPECT_EQ(console.read_key(-1), ch('c'));  // a blocking read waits the pause out
  // The 3 are the two reads spent on {Wait-2} and the look at the end; the blocking read across
  // {Wait-5} adds none.
  EXPECT_EQ(console.empty_reads(), 3u);
}

TEST(HeadlessConsoleKeys, LooksWhileBusyTakeOnlyKeysMarkedBusy) {
  HeadlessConsole console("{Busy}{Esc}x{Busy}{F2}");
  EXPECT_EQ(console.read_key(0), Key::character(key::esc));  // marked: a look finds it
  EXPECT_EQ(console.read_key(0), std::nullopt);              // "x" waits for a read that waits
  EXPECT_EQ(console.read_key(0), std::nullopt);
  EXPECT_EQ(console.read_key(100), ch('x'));
  EXPECT_EQ(console.read_key(0), Key::extended_key(key::function_key(2)));
  EXPECT_TRUE(console.script_finished());

  // The marked "y" stands behind an unmarked Esc, so looks stay empty until a waiting read has
  // taken the Esc.
  console.set_script("{Esc}{Busy}y");
  EXPECT_EQ(console.read_key(0), std::nullopt);  // the order of the script is kept
  EXPECT_EQ(console.read_key(-1), Key::character(key::esc));
  EXPECT_EQ(console.read_key(0), ch('y'));
}

// A program start in a chained headless run hands on the rest of its script
// as text: every key a script can hold must read back as itself.
TEST(KeyScript, TextOfItemsReadsBackAsTheSameItems) {
  const char* scripts[] = {
      "aZ9 ~{{}",
      "{Enter}{Esc}{Tab}{Bksp}{Ctrl-C}{Ctrl-D}{CapsLock}",
      "{F1}{F2}{F10}{Left}{Right}{Up}{Down}{Home}{Ctrl-Home}",
      "{Alt-D}{Alt-1}{Alt-9}{Alt-0}{Alt--}",
      "{Chr-0}{Chr-7}{Chr-127}{Chr-130}{Chr-255}\u00e9",
      "{Wait-3}{Busy}{Esc}{Busy}H{Wait-100000000}x",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const std::vector<ScriptItem> items = parse_key_script(script);
    // Items are compared rather than text, because a key may be written back in another spelling
    // than the one it was read from.
    EXPECT_EQ(parse_key_script(key_script_text(items)), items) << key_script_text(items);
  }
  // Key names come back in lower case, however they were typed.
  EXPECT_EQ(key_script_text(parse_key_script("2{esc}{ENTER}")), "2{esc}{enter}");
  // An extended code without a script name cannot be written as text, so the conversion throws
  // instead of dropping the key.
  EXPECT_THROW(key_script_text({ScriptItem{ext(200)}}), KeyScriptError);
}

// A program start part-way through a pause must hand on the unspent part: two of the five counts
// are used here, so {Wait-3} remains, and the {Busy} mark stays with its key.
TEST(HeadlessConsoleKeys, RemainingScriptKeepsWhatAWaitStillOwes) {
  HeadlessConsole console("a{Wait-5}{Busy}b");
  EXPECT_EQ(console.read_key(100), ch('a'));
  EXPECT_EQ(key_script_text(console.remaining_script()), "{Wait-5}{Busy}b");
  EXPECT_EQ(console.read_key(100), std::nullopt);
  EXPECT_EQ(console.read_key(100), std::nullopt);
  EXPECT_EQ(key_script_text(console.remaining_script()), "{Wait-3}{Busy}b");
  EXPECT_EQ(console.read_key(-1), ch('b'));
  EXPECT_TRUE(console.remaining_script().empty());
}

// Headless keyboard with its console and screen. The members are built in the order declared, so
// console and video must stay above keyboard, whose constructor uses them.
struct Rig {
  explicit Rig(std::string_view script) : console(script), keyboard(console, video, 1000) {}
  HeadlessConsole console;
  VideoMemory video;
  Keyboard keyboard;
};

TEST(KeyboardLocks, CapsLockRaisesLettersAndOffLeavesThemAsTyped) {
  // With Caps Lock on a letter arrives in upper case whatever its case as
  // typed; switched off, letters arrive as typed; digits never change.
  Rig rig("aZ1{CapsLock}aZ{CapsLock}a");
  rig.keyboard.set_keyboard_locks();
  EXPECT_TRUE(rig.keyboard.num_lock());
  std::vector<Key> got;
  // The end of the script is tested before each poll, because a poll beyond it would throw
  // KeyScriptEnded.
  while (!rig.console.script_finished()) {
    if (auto key = rig.keyboard.poll()) got.push_back(*key);
  }
  // The locks start on, giving A, Z, 1; the first toggle turns Caps Lock off, giving a, Z; the
  // second turns it on again, giving A.
  EXPECT_EQ(got, (std::vector<Key>{ch('A'), ch('Z'), ch('1'), ch('a'), ch('Z'), ch('A')}));
  EXPECT_TRUE(rig.keyboard.caps_lock());
}

// The first poll presents even an untouched screen; after that a poll presents only when a cell
// has changed, so the count goes 1, 2, 2.
TEST(KeyboardPolling, PresentsOnlyAChangedScreenAndEndsWithTheScript) {
  Rig rig("x{Wait-2}");
  EXPECT_EQ(rig.keyboard.poll(), ch('x'));
  EXPECT_EQ(rig.console.presents(), 1u);
  rig.video.set_cell(3, 4, 'Q', 0x1E);
  EXPECT_EQ(rig.keyboard.poll(), std::nullopt);
  EXPECT_EQ(rig.console.presents(), 2u);
  EXPECT_EQ(rig.console.shown().char_at(3, 4), 'Q');
  EXPECT_EQ(rig.console.shown().attr_at(3, 4), 0x1E);
  EXPECT_EQ(rig.keyboard.poll(), std::nullopt);
  EXPECT_EQ(rig.console.presents(), 2u);
  // check_key is a look and returns nothing at the end of the script, whereas poll waits and
  // therefore throws there.
  EXPECT_EQ(rig.keyboard.check_key(), std::nullopt);  // working loops go on
  EXPECT_THROW(rig.keyboard.poll(), KeyScriptEnded);  // a waiting loop ends
}

TEST(KeyboardPolling, WaitKeyPassesOverWaits) {
  Rig rig("{Wait-9}{F3}");
  // One call uses up all nine counts of the pause. F3 is 61 because the function keys run on from
  // F1 at 59.
  EXPECT_EQ(rig.keyboard.wait_key(), ext(61));
}

TEST(Macros, CodesBecomeKeys) {
  // The explicit length of 9 is needed because the text holds a zero byte, at which a plain C
  // string would end.
  const std::string text("A\xC9\xD2\xD3\xDC\xDD\xC8\x00z", 9);
  // Bytes C9 to D2 map to F1 to F10 (59 to 68) and D3 to DC to Alt-1 to Alt-0 (120 to 129). The
  // neighbours C8 and DD lie just outside these ranges and stay characters, as does the zero byte.
  EXPECT_EQ(macro_keys(text), (std::vector<Key>{ch('A'), ext(59), ext(68), ext(120), ext(129),
                                                ch(221), ch(200), ch(0), ch('z')}));
}

// A second macro replaces what the first left pending. Of its 20 letters the first 15, A to O, are
// kept and the rest are dropped without a sound. The sixteenth poll finds the buffer empty and
// goes on to the script's "s".
TEST(Macros, ReplacePendingKeysAndStopAtFifteenBeforeTheScript) {
  Rig rig("s");
  rig.keyboard.play_macro("old");
  rig.keyboard.play_macro("ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(rig.keyboard.pending(), 15u);
  std::string typed;
  for (int i = 0; i < 16; ++i) {
    auto key = rig.keyboard.poll();
    ASSERT_TRUE(key);
    typed += static_cast<char>(key->code);
  }
  EXPECT_EQ(typed, "ABCDEFGHIJKLMNOs");
  EXPECT_TRUE(rig.console.sounds().empty());
}

// Caps Lock is on, yet the "a" stays lower case: the raising applies to typed keys, not to macro
// text.
TEST(Macros, MacroKeysAreNotCaseInverted) {
  Rig rig("");
  rig.keyboard.set_keyboard_locks();
  rig.keyboard.play_macro("ab");
  EXPECT_EQ(rig.keyboard.poll(), ch('a'));
}

TEST(Macros, FlushDiscardsThem) {
  Rig rig("n");
  rig.keyboard.play_macro("xyz");
  rig.keyboard.flush_keyboard();
  EXPECT_EQ(rig.keyboard.pending(), 0u);
  EXPECT_EQ(rig.keyboard.poll(), ch('n'));  // the script is not flushed away
}

// A terminal-like console: keys are typed ahead of the program.
class TypedAheadConsole final : public Console {
 public:
  void present(const VideoMemory&) override {}
  // Notes the requested wait before answering and returns at once in either case, so tests can
  // check how long the keyboard meant to wait without spending that time.
  std::optional<Key> read_key(long wait_us) override {
    waits.push_back(wait_us);
    if (typed.empty()) return std::nullopt;
    Key key = typed.front();
    typed.pop_front();
    return key;
  }
  void sound(SoundEvent event) override { sounds.push_back(event); }
  void pause_turns(long) override {}
  void suspend() override {}
  void resume() override {}
  bool headless() const override { return false; }

  std::deque<Key> typed;
  std::vector<long> waits;
  std::vector<SoundEvent> sounds;
};

TEST(TypeAhead, KeysTypedAheadArriveRaisedAndAreHandedOnAsTyped) {
  // Typed ahead at a terminal with Caps Lock on: the letters arrive in upper
  // case, but a program start hands them on as typed, for the next program's
  // own Caps Lock.
  TypedAheadConsole console;
  VideoMemory video;
  Keyboard keyboard(console, video, 2000);
  keyboard.set_caps_lock(true);
  for (const Key key : {ch('u'), ch('P'), ch('p'), ext(59)}) console.typed.push_back(key);
  EXPECT_EQ(keyboard.poll(), ch('U'));
  // The buffer keeps the case as typed: "p" is still lower case here, although the poll further
  // down delivers it as "P".
  EXPECT_EQ(keyboard.pending_as_typed(), (std::vector<Key>{ch('P'), ch('p'), ext(59)}));
  // unread puts a key back at the front in the form given, so the list now starts with "U" and not
  // with the "u" first typed.
  keyboard.unread(ch('U'));
  EXPECT_EQ(keyboard.pending_as_typed(), (std::vector<Key>{ch('U'), ch('P'), ch('p'), ext(59)}));
  EXPECT_EQ(keyboard.poll(), ch('U'));
  EXPECT_EQ(keyboard.poll(), ch('P'));
  EXPECT_EQ(keyboard.poll(), ch('P'));
  EXPECT_EQ(keyboard.poll(), ext(59));
}

TEST(TypeAhead, KeysBeyondFifteenWaitInTheTerminalAndAreNotLost) {
  TypedAheadConsole console;
  VideoMemory video;
  Keyboard keyboard(console, video, 2000);
  for (int i = 0; i < 20; ++i) console.typed.push_back(ch('a' + i));  // a pasted text
  EXPECT_EQ(keyboard.poll(), ch('a'));
  EXPECT_EQ(keyboard.pending(), 14u);   // the buffer held 15 keys
  EXPECT_EQ(console.typed.size(), 5u);  // the rest still waits in the terminal
  EXPECT_TRUE(console.sounds.empty());
  // As the buffer drains, polls must refill it from the terminal in order, so the remaining 19
  // keys arrive without a gap.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(keyboard.poll(), ch('a' + i));
  // Earlier reads are forgotten here, so the last entry checked below belongs to the poll that
  // found nothing.
  console.waits.clear();
  EXPECT_EQ(keyboard.poll(), std::nullopt);
  ASSERT_FALSE(console.waits.empty());
  EXPECT_GT(console.waits.back(), 0);  // an empty poll waits instead of spinning
}

// After the first poll 14 keys sit in the buffer and 5 in the terminal; the flush must empty both.
TEST(TypeAhead, FlushAlsoDropsKeysWaitingBeyondTheBuffer) {
  TypedAheadConsole console;
  VideoMemory video;
  Keyboard keyboard(console, video, 2000);
  for (int i = 0; i < 20; ++i) console.typed.push_back(ch('a' + i));
  EXPECT_EQ(keyboard.poll(), ch('a'));
  keyboard.flush_keyboard();
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_TRUE(console.typed.empty());
  EXPECT_EQ(keyboard.check_key(), std::nullopt);
}

// No poll comes first, so both keys are still in the terminal and the flush has to read them out
// itself.
TEST(TypeAhead, FlushDiscardsWhatTheTerminalHolds) {
  TypedAheadConsole console;
  VideoMemory video;
  Keyboard keyboard(console, video, 2000);
  console.typed = {ch('1'), ch('2')};
  keyboard.flush_keyboard();
  EXPECT_EQ(keyboard.check_key(), std::nullopt);
}

// A terminal whose waits are answered from a list: the key (or none) and
// how many polls of the wait it took.
class ScriptedWaitTerminal final : public Console {
 public:
  struct Answer {
    std::optional<Key> key;
    long polls_made;
  };
  void present(const VideoMemory&) override {}
  std::optional<Key> read_key(long) override { return std::nullopt; }
  // Records the request, then gives the next listed answer. at() throws when the keyboard asks
  // more often than the list provides, so a surplus wait fails the test instead of being answered
  // with a made-up key.
  std::optional<Key> read_key_within(long polls, long poll_us, long& polls_made) override {
    asked.push_back(polls);
    step = poll_us;
    const Answer answer = answers.at(asked.size() - 1);
    polls_made = answer.polls_made;
    return answer.key;
  }
  void sound(SoundEvent) override {}
  void pause_turns(long) override {}
  void suspend() override {}
  void resume() override {}
  bool headless() const override { return false; }

  std::vector<Answer> answers;
  std::vector<long> asked;
  long step = 0;
};

TEST(KeyboardPolling, PollForWaitsOnceAndACapsLockKeepsTheRestOfTheWait) {
  const std::optional<Key> caps = ext(caps_lock_toggle_code);
  struct Case {
    long polls;
    std::vector<ScriptedWaitTerminal::Answer> answers;
    std::optional<Key> got;
    std::vector<long> asked;
  };
  // A limit of -1 means no limit, so after a Caps Lock the second request is -1 again rather than
  // a reduced count.
  const Case cases[] = {
      {700, {{ch('q'), 12}}, ch('q'), {700}},
      {700, {{std::nullopt, 700}}, std::nullopt, {700}},
      // Caps Lock after 3 polls: the other 697 are waited for; the letter
      // that follows comes with its case inverted.
      {700, {{caps, 3}, {ch('q'), 5}}, ch('Q'), {700, 697}},
      {700, {{caps, 3}, {std::nullopt, 697}}, std::nullopt, {700, 697}},
      {2, {{caps, 2}}, std::nullopt, {2}},  // the last poll took the Caps Lock
      {-1, {{caps, 1}, {ch('x'), 1}}, ch('X'), {-1, -1}},
  };
  for (const auto& c : cases) {
    ScriptedWaitTerminal terminal;
    terminal.answers = c.answers;
    VideoMemory video;
    Keyboard keyboard(terminal, video, 2000);
    EXPECT_EQ(keyboard.poll_for(c.polls), c.got) << c.polls;
    EXPECT_EQ(terminal.asked, c.asked) << c.polls;
    EXPECT_EQ(terminal.step, 2000);
  }
}

// Empty polls add up as 3, then 4 more to make 7, while poll_for(0) reads nothing. One count of
// {Wait-5} is then left, and the unlimited poll runs through it into the end.
TEST(KeyboardPolling, PollForHeadlessCountsEachPollOfTheScript) {
  Rig rig("{Wait-3}x{Wait-5}");
  EXPECT_EQ(rig.keyboard.poll_for(4), ch('x'));  // three empty polls, then the key
  EXPECT_EQ(rig.console.empty_reads(), 3u);
  EXPECT_EQ(rig.keyboard.poll_for(4), std::nullopt);
  EXPECT_EQ(rig.console.empty_reads(), 7u);
  EXPECT_EQ(rig.keyboard.poll_for(0), std::nullopt);
  EXPECT_EQ(rig.console.empty_reads(), 7u);
  EXPECT_THROW(rig.keyboard.poll_for(-1), KeyScriptEnded);  // one wait left, then the end
}

// A loop's looks made in bulk where the keyboard says they are quiet find
// the same keys at the same looks as looks made one by one, and leave the
// script where they would.
const char* const busy_look_scripts[] = {
    "",
    "x{Wait-3}",
    "{Busy}x",
    "{Wait-5}",
    "{Wait-5}{Busy}{Esc}",
    "{Wait-3}{Wait-4}{Busy}a{Wait-2}{Busy}b{Wait-600}{Busy}c",
    "{Busy}{CapsLock}{Wait-2}{Busy}q{Busy}r",
    "{Wait-700}{Enter}{Busy}z"};

// In the sixth script looks 0 to 6 are empty, "a" comes at look 7, "b" at 10 and "c" at 611. These
// numbers must not depend on the stretch length.
TEST(KeyboardBusyLooks, QuietLooksInBulkFindWhatLooksOneByOneFind) {
  constexpr long looks = 1000;
  for (const char* script : busy_look_scripts) {
    // Each look's key, by the look's number.
    std::vector<std::pair<long, Key>> one_by_one;
    Rig single(script);
    for (long n = 0; n < looks; ++n) {
      if (auto key = single.keyboard.check_key()) one_by_one.emplace_back(n, *key);
    }
    for (long stretch : {1L, 3L, 256L, looks}) {
      SCOPED_TRACE(std::string(script) + " in stretches of " + std::to_string(stretch));
      std::vector<std::pair<long, Key>> in_bulk;
      Rig bulk(script);
      for (long n = 0; n < looks; ++n) {
        // Asking for no more than looks - n keeps the bulk step from running past the last look.
        const long quiet = bulk.keyboard.quiet_looks(std::min(stretch, looks - n));
        bulk.keyboard.pass_quiet_looks(quiet);
        n += quiet;
        // The quiet looks may use up the whole loop; another check_key here would be one look too
        // many.
        if (n == looks) break;
        if (auto key = bulk.keyboard.check_key()) in_bulk.emplace_back(n, *key);
      }
      EXPECT_EQ(in_bulk, one_by_one);
      // Each look passed in bulk must still count as an empty read and use up its share of a
      // pause.
      EXPECT_EQ(bulk.console.empty_reads(), single.console.empty_reads());
      EXPECT_EQ(key_script_text(bulk.console.remaining_script()),
                key_script_text(single.console.remaining_script()));
      EXPECT_EQ(bulk.keyboard.caps_lock(), single.keyboard.caps_lock());
    }
  }
}

// A loop paced by LookPacer finds the same keys at the same items as a look
// per item, and leaves the script where that would, also when the loop ends
// part-way (an error at item `stop`) with quiet looks not yet made.
TEST(KeyboardBusyLooks, PacedLoopReadsTheScriptAsALookPerItem) {
  constexpr long items = 1000;
  for (const char* script : busy_look_scripts) {
    // The stops fall at different places in the scripts: in the sixth, 7 ends just before "a" is
    // due, 300 inside {Wait-600} and 650 after "c".
    for (long stop : {items, 1L, 7L, 300L, 650L}) {
      std::vector<std::pair<long, Key>> one_by_one;
      Rig single(script);
      for (long n = 0; n < stop; ++n) {
        if (auto key = single.keyboard.check_key()) one_by_one.emplace_back(n, *key);
      }
      for (long stretch : {1L, 3L, 256L}) {
        SCOPED_TRACE(std::string(script) + " stopped at " + std::to_string(stop) +
                     " in stretches of " + std::to_string(stretch));
        std::vector<std::pair<long, Key>> paced;
        Rig rig(script);
        // The pacer is declared inside the try block, so it is destroyed before the comparisons
        // below; the rig stays outside to be compared.
        try {
          LookPacer pacer(rig.keyboard, stretch);
          for (long n = 0; n < items; ++n) {
            if (n == stop) throw std::runtime_error("the item's error");
            if (!pacer.look_due()) continue;
            if (auto key = rig.keyboard.check_key()) paced.emplace_back(n, *key);
            // The pacer is told how many items follow this one, so that it does not count on looks
            // beyond the loop's end.
            pacer.looked(items - 1 - n);
          }
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(paced, one_by_one);
        EXPECT_EQ(rig.console.empty_reads(), single.console.empty_reads());
        EXPECT_EQ(key_script_text(rig.console.remaining_script()),
                  key_script_text(single.console.remaining_script()));
      }
    }
  }
}

TEST(KeyboardBusyLooks, NoLookIsQuietBeforeTheFirstNorWithAKeyTypedAhead) {
  TypedAheadConsole console;
  VideoMemory video;
  Keyboard keyboard(console, video, 2000);
  console.typed = {ch('1'), ch('2')};
  EXPECT_EQ(keyboard.quiet_looks(100), 0) << "the first look shows the screen";
  EXPECT_EQ(keyboard.check_key(), ch('1'));
  EXPECT_EQ(keyboard.quiet_looks(100), 0) << "a key waits in the type-ahead";
  EXPECT_EQ(keyboard.check_key(), ch('2'));
  // Cleared so that the check below sees only reads made while passing the quiet looks.
  console.waits.clear();
  EXPECT_EQ(keyboard.quiet_looks(100), 100);
  EXPECT_EQ(keyboard.quiet_looks(0), 0);
  keyboard.pass_quiet_looks(100);
  EXPECT_TRUE(console.waits.empty()) << "a terminal is not read between the looks that show";
  EXPECT_EQ(keyboard.poll(), std::nullopt);
  EXPECT_EQ(keyboard.quiet_looks(100), 0) << "after a poll the next look shows the screen again";
}

}  // namespace
}  // namespace qvm
