/*
 * Checks what the user sees and can do after a run-time error, and the line that goes to the error
 * log. Each screen test builds a ScreenRun with scripted keys, passes a BasicError to error_screen
 * and reads back rows, colours and sounds; outcome_of turns the way the screen was left into text
 * such as "restart" or "exit". The screen joins the error's own code, file, device, record and
 * notes with session state: the loop counters, the current file name and the place set by
 * ProgramStep. Rows and columns count from 1.
 */
#include "common/runtime/error_screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "common/files/seq_file.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/screen_run.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

using test_support::outcome_of;
using test_support::padded;
using test_support::ScreenRun;

TEST(ErrorScreen, MissingFileShowsCodePlaceProgramAndCause) {
  ScreenRun run("{Enter}");
  run.state.data_path = "Q/";  // a folder that is not there
  run.session.loop_counter_1 = 12;
  run.session.loop_counter_2 = 3;
  const std::string name = run.state.data_path + "COMPANY.DTA";
  std::string outcome = outcome_of([&] {
    // The step is declared outside the try so that it still exists while the screen is drawn; its
    // number appears as the line number on row 5.
    ProgramStep step(run.session, 120);
    try {
      SeqReader reader(name);
    } catch (const BasicError& e) {
      error_screen(run.session, e);
    }
  });
  EXPECT_EQ(outcome, "restart");

  // substr counts from 0, so this reads columns 7 to 24.
  EXPECT_EQ(run.row(1).substr(6, 18), "  ERROR DETECTED  ");
  // Cause at column 34 + len("12") + len("3") = 37.
  EXPECT_EQ(run.row(3),
            padded("           ERROR NUMBER:  53/12/3    FILE NOT FOUND - " + name + " "));
  EXPECT_EQ(run.row(4), padded(""));
  EXPECT_EQ(run.row(5), padded("         ON LINE NUMBER:  120 "));
  EXPECT_EQ(run.row(7), padded("             IN PROGRAM:  MOVLIST.EXE "));
  EXPECT_EQ(run.row(9), padded(""));
  EXPECT_EQ(run.row(10),
            padded("Record the above information and refer to your user's manual (Appendix F)."));
  EXPECT_EQ(run.row(12), padded("Press [ENTER] to reset...\xDB"));
  EXPECT_EQ(run.row(23),
            padded("Note:  If you can't reset from this error by pressing [ENTER], press [X] to"));
  EXPECT_EQ(run.row(24), padded("re-start the program."));

  const ColorTable& colors = run.state.color_table;
  EXPECT_EQ(run.attr(3, 1), colors.attribute(pair::message));
  EXPECT_EQ(run.attr(3, 27), colors.attribute(pair::field));  // the code
  EXPECT_EQ(run.attr(3, 37), colors.attribute(pair::field));  // the cause
  EXPECT_EQ(run.attr(5, 27), colors.attribute(pair::field));
  EXPECT_EQ(run.attr(7, 27), colors.attribute(pair::field));  // the program name
  EXPECT_EQ(run.attr(10, 1), colors.attribute(pair::message));
  EXPECT_EQ(run.attr(23, 1), colors.attribute(pair::message));
  // The 25 characters of the prompt put the block in column 26.
  EXPECT_EQ(run.attr(12, 26), colors.attribute(pair::warning));  // the block
  // The screen stores the error's file name in the session, which did not hold it before.
  EXPECT_EQ(run.session.current_file_name, name);
  EXPECT_EQ(run.count(SoundEvent::error_tune), 1);
}

TEST(ErrorScreen, CauseTextAndDeviceByCode) {
  struct Case {
    int code;
    const char* device;
    std::string row3;
    int record_row;  // where "Record the above..." lands
  };
  // The cause field starts at 34 plus the lengths of both counters, here 36, whatever the code's
  // length, so the one-digit 9 is followed by five blanks and the two-digit codes by four. Code 5
  // has no cause text here. A device line takes row 9 and moves the instructions from row 10 to
  // 12.
  const Case cases[] = {
      {27, "LPT1:", "           ERROR NUMBER:  27/0/0    OUT OF PAPER ", 12},
      {5, "", "           ERROR NUMBER:  5/0/0 ", 10},
      {61, "", "           ERROR NUMBER:  61/0/0    DISK FULL - PRINTS/X.prn ", 10},
      {68, "LPT1:", "           ERROR NUMBER:  68/0/0    DEVICE UNAVAILABLE ", 12},
      {75, "", "           ERROR NUMBER:  75/0/0    PATH/FILE ACCESS ERROR - PRINTS/X.prn ", 10},
      {9, "", "           ERROR NUMBER:  9/0/0     SUBSCRIPT OUT OF RANGE ", 10},
  };
  for (const auto& c : cases) {
    ScreenRun run("{Esc}");
    // The name shown for codes 61 and 75 can come only from here; code 9 does not take it up.
    run.session.current_file_name = "PRINTS/X.prn";
    EXPECT_EQ(outcome_of([&] { error_screen(run.session, BasicError(c.code, "", c.device)); }),
              "restart");
    EXPECT_EQ(run.row(3), padded(c.row3)) << c.code;
    if (*c.device != '\0') {
      EXPECT_EQ(run.row(9), padded(std::string("           ERROR DEVICE:  ") + c.device + " "));
    }
    EXPECT_EQ(run.row(c.record_row).substr(0, 17), "Record the above ") << c.code;
  }
}

// The file errors name the file, and the record where one is known; a
// written explanation stands in for the name where the thrower gave one.
TEST(ErrorScreen, FileErrorsNameTheFileAndTheRecord) {
  struct Case {
    BasicError error;
    std::string row3;
  };
  const std::string movies = "/store/MOVIES.FIL";
  // Record 0 is shown like any other number, so it must not be used to mean "no record". An
  // explanation replaces the file name and does not follow it.
  const Case cases[] = {
      {BasicError(9, movies), "9/0/0     SUBSCRIPT OUT OF RANGE - /store/MOVIES.FIL "},
      {BasicError(52, movies), "52/0/0    BAD FILE NUMBER - /store/MOVIES.FIL "},
      {BasicError(57, "file:/tmp"), "57/0/0    DEVICE I/O ERROR - file:/tmp "},
      {BasicError(63, movies).set_record(12),
       "63/0/0    BAD RECORD NUMBER - /store/MOVIES.FIL RECORD 12 "},
      {BasicError(63, "/store/TITLES.FIL").set_record(0),
       "63/0/0    BAD RECORD NUMBER - /store/TITLES.FIL RECORD 0 "},
      {BasicError(62, movies).set_record(41),
       "62/0/0    INPUT PAST END - /store/MOVIES.FIL RECORD 41 "},
      {BasicError(75, movies), "75/0/0    PATH/FILE ACCESS ERROR - /store/MOVIES.FIL "},
      {BasicError(76, "/store/X/SORT.HLD"), "76/0/0    PATH NOT FOUND - /store/X/SORT.HLD "},
      {BasicError(75, "/run/q").set_explanation("refusing /run/q: mode 0777"),
       "75/0/0    PATH/FILE ACCESS ERROR - refusing /run/q: mode 0777 "},
  };
  for (const auto& c : cases) {
    ScreenRun run("{Esc}");
    // A different name from those in the cases, so a row built from the session in place of the
    // error would not match.
    run.session.current_file_name = "/store/KEYS.FIL";  // an earlier open
    EXPECT_EQ(outcome_of([&] { error_screen(run.session, c.error); }), "restart");
    EXPECT_EQ(run.row(3), padded("           ERROR NUMBER:  " + c.row3)) << c.error.code();
  }
}

BasicError system_error(int err, IoContext context, const std::string& file) {
  try {
    // Going through throw_errno tests the mapping from errno to code as well, such as ENOSPC to
    // 61. The error is returned by value, since the caught object ends with the handler.
    throw_errno(err, context, file);
  } catch (const BasicError& e) {
    return e;
  }
  // Reached only if nothing was thrown; code 0 then fails the comparison in the caller.
  return BasicError(0);
}

TEST(ErrorReportLine, TellsProgramCodePlaceFileDeviceAndReason) {
  struct Case {
    BasicError error;
    int place;
    std::string line;
  };
  // The program name loses its extension, and the word before the file comes from the failed
  // action, or is "in" where none is known. The record follows the file, then a colon and the
  // reason, then the notes, each after a semicolon. A system error of 0 keeps the action but gives
  // no reason, as in the code 25 case, where the equal file and device names are also printed just
  // once.
  const Case cases[] = {
      {system_error(ENOSPC, IoContext::write, "PRINTS/MOVLIST-1.prn"), 240,
       "MOVLIST: error 61 DISK FULL at 240 writing PRINTS/MOVLIST-1.prn: No space left on "
       "device"},
      {system_error(ENOENT, IoContext::open_random, "/s/MOVIES.FIL"), 210,
       "MOVLIST: error 53 FILE NOT FOUND at 210 opening /s/MOVIES.FIL: No such file or "
       "directory"},
      {BasicError(63, "/s/MOVIES.FIL").set_record(7), 310,
       "MOVLIST: error 63 BAD RECORD NUMBER at 310 in /s/MOVIES.FIL record 7"},
      {BasicError(62, "/s/TITLES.FIL").set_record(31).set_explanation("from MOVIES.FIL record 7"),
       310,
       "MOVLIST: error 62 INPUT PAST END at 310 in /s/TITLES.FIL record 31: from MOVIES.FIL "
       "record 7"},
      {BasicError(25, "lp -o raw", "lp -o raw").set_system_error(0, "printing to"), 420,
       "MOVLIST: error 25 DEVICE FAULT at 420 printing to lp -o raw"},
      {BasicError(75, "/run/q").set_explanation("group or others have access to it"), 60,
       "MOVLIST: error 75 PATH/FILE ACCESS ERROR at 60 in /run/q: group or others have access "
       "to it"},
      {BasicError(5), 0, "MOVLIST: error 5 ILLEGAL FUNCTION CALL at 0"},
      {BasicError(61, "P/M.prn")
           .set_system_error(ENOSPC, "printing to")
           .add_note("incomplete report kept: P/M.incomplete.prn")
           .add_note("removed titles are listed in D/REMOVED.LOG"),
       530,
       "MOVLIST: error 61 DISK FULL at 530 printing to P/M.prn: No space left on device; "
       "incomplete report kept: P/M.incomplete.prn; removed titles are listed in D/REMOVED.LOG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_report_line(c.error, "MOVLIST.EXE", c.place), c.line);
  }
}

// Where a failed run left what it changed is on the screen, below the
// instructions, one note a row.
TEST(ErrorScreen, NotesOfTheErrorAreShownBelowTheInstructions) {
  ScreenRun run("{Enter}");
  // The third argument is a device, so the instructions sit two rows lower: the prompt is on row
  // 14, not 12, and the notes start at 16 after a blank row. The note on row 23 stays where it is.
  BasicError error(61, "P/M.prn", "P/M.prn");
  error.add_note("incomplete report kept: P/M.incomplete.prn");
  error.add_note("removed titles are listed in D/REMOVED.LOG");
  EXPECT_EQ(outcome_of([&] { error_screen(run.session, error); }), "restart");
  EXPECT_EQ(run.row(14), padded("Press [ENTER] to reset...\xDB"));
  EXPECT_EQ(run.row(15), padded(""));
  EXPECT_EQ(run.row(16), padded("incomplete report kept: P/M.incomplete.prn"));
  EXPECT_EQ(run.row(17), padded("removed titles are listed in D/REMOVED.LOG"));
  EXPECT_EQ(run.attr(16, 1), run.state.color_table.attribute(pair::warning));
  EXPECT_EQ(run.row(23),
            padded("Note:  If you can't reset from this error by pressing [ENTER], press [X] to"));
}

// Every error shown is appended to the log in the user's state folder, with
// the date and time in front.
TEST(ErrorScreen, EveryErrorShownIsAppendedToTheErrorLog) {
  test_support::TempDir state_home;
  const char* saved = std::getenv("XDG_STATE_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. After this the
  // pointer serves only to tell whether the variable was set.
  const std::string saved_text = saved != nullptr ? saved : "";
  ::setenv("XDG_STATE_HOME", state_home.path().c_str(), 1);
  EXPECT_EQ(error_log_path(), state_home.path() / "qvm/errors.log");
  // The second run uses a new screen and session, so two lines in the log show that the file is
  // appended to and not rewritten.
  for (int i = 0; i < 2; ++i) {
    ScreenRun run("{Enter}");
    outcome_of([&] {
      ProgramStep step(run.session, 240);
      error_screen(run.session, system_error(ENOSPC, IoContext::write, "PRINTS/X.prn"));
    });
  }
  const std::string log = test_support::read_file(state_home.path() / "qvm/errors.log");
  // Two runs, two lines, each "YYYY-MM-DD HH:MM:SS " and the error line.
  const std::string expected =
      "error 61 DISK FULL at 240 writing PRINTS/X.prn: No space left on device";
  // "d" stands for a digit; the other characters must match as they are.
  const std::string pattern = "dddd-dd-dd dd:dd:dd ";
  std::size_t lines = 0;
  for (std::size_t start = 0; start < log.size(); ++lines) {
    const std::size_t end = log.find('\n', start);
    // A last line without a newline fails here, since each entry has to be complete.
    ASSERT_NE(end, std::string::npos) << log;
    const std::string line = log.substr(start, end - start);
    // Checked first because the loop below indexes the line by the pattern's length.
    ASSERT_GT(line.size(), pattern.size()) << line;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      // Fails both for a missing digit and for a digit where a separator belongs.
      EXPECT_EQ(digit, pattern[i] == 'd') << line;
      if (pattern[i] != 'd') {
        EXPECT_EQ(line[i], pattern[i]) << line;
      }
    }
    // The end alone is compared, which leaves the program name between the time and this text
    // unchecked.
    EXPECT_EQ(line.substr(line.size() - expected.size()), expected) << line;
    start = end + 1;
  }
  EXPECT_EQ(lines, 2u) << log;
  struct stat info {};
  ASSERT_EQ(::stat((state_home.path() / "qvm/errors.log").c_str(), &info), 0);
  // The mask drops the file type bits; what remains must give read and write to the owner and
  // nothing to group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A variable that was not set is removed again, since setting it to an empty text would leave a
  // different environment for later tests.
  if (saved != nullptr) {
    ::setenv("XDG_STATE_HOME", saved_text.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

// The row that names the error log fits the screen's 80 columns: a long
// path keeps its end, where the file's name is.
TEST(ErrorScreen, LogRowNamesTheLogWithinTheRow) {
  // This folder has 96 characters and "/qvm/errors.log" 15, so the path has 111. The label takes
  // 11 columns and the dots 3, which leaves 66 of 80: the expected row keeps the path from offset
  // 45 on.
  const std::string long_folder = "/home/" + std::string(90, 'a');
  const struct {
    std::filesystem::path log;
    std::string row;
  } cases[] = {
      {"/home/store/.local/state/qvm/errors.log",
       "Error log: /home/store/.local/state/qvm/errors.log"},
      {long_folder + "/qvm/errors.log",
       "Error log: ..." + (long_folder + "/qvm/errors.log").substr(long_folder.size() + 15 - 66)},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_log_row(c.log), c.row) << c.log;
    EXPECT_LE(error_log_row(c.log).size(), 80u);
  }
  ScreenRun run("");
  outcome_of([&] { error_screen(run.session, BasicError(53, "FRANCH.DTA")); });
  // Only the label is compared, as the path depends on the environment the test runs in.
  EXPECT_EQ(run.row(error_log_screen_row).substr(0, 11), "Error log: ") << run.row(20);
}

TEST(ErrorScreen, KeysChooseWhereToGo) {
  struct Case {
    const char* script;
    std::string outcome;
    long extra_bells;
  };
  // Letters work in both cases. Each of the keys q, 7 and F1 is refused with one bell and the
  // screen stays, so Enter after them still restarts.
  const Case cases[] = {
      {"{Enter}", "restart", 0},
      {"{Esc}", "restart", 0},
      {"X", "exit", 0},
      {"x", "exit", 0},
      {"D", "start /opt/qvm/LOOK.EXE", 0},
      {"d", "start /opt/qvm/LOOK.EXE", 0},
      {"q7{F1}{Enter}", "restart", 3},
      {"", "waiting", 0},
  };
  for (const auto& c : cases) {
    ScreenRun run(c.script);
    // The program that D starts is looked up in this folder, so the path shows up in the outcome.
    run.state.program_path = "/opt/qvm/";
    const std::string outcome = outcome_of(
        [&] { error_screen(run.session, BasicError(error_code::device_fault, "", "LPT1:")); });
    EXPECT_EQ(outcome, c.outcome) << c.script;
    EXPECT_EQ(run.count(SoundEvent::bell), c.extra_bells) << c.script;
    // Leaving for good clears the screen, so the heading and error rows must be blank.
    if (c.outcome == "exit") {
      EXPECT_EQ(run.row(1), padded("")) << c.script;
      EXPECT_EQ(run.row(3), padded("")) << c.script;
    }
  }
}

TEST(ErrorScreen, TuneUnlessSoundIsOff) {
  struct Case {
    const char* error_sound;
    long tunes;
  };
  // The setting is compared exactly: "OFF" in capitals silences the tune, while "off" still plays
  // it.
  const Case cases[] = {{"OFF", 0}, {"", 1}, {"ON", 1}, {"off", 1}};
  for (const auto& c : cases) {
    ScreenRun run("{Enter}");
    run.state.error_sound = c.error_sound;
    outcome_of([&] { error_screen(run.session, BasicError(error_code::overflow)); });
    EXPECT_EQ(run.count(SoundEvent::error_tune), c.tunes) << '"' << c.error_sound << '"';
  }
}

// A step that ends normally gives the place back to the step around it, here 200. One left by an
// exception keeps its own number, 230, though its destructor runs as well, so the handler can
// still report where the failure began.
TEST(ProgramStep, InnermostFailingStepIsKept) {
  ScreenRun run("");
  {
    ProgramStep outer(run.session, 200);
    { ProgramStep inner(run.session, 210); }
    EXPECT_EQ(run.session.failing_place, 200);
    try {
      ProgramStep inner(run.session, 230);
      throw BasicError(error_code::disk_full);
    } catch (const BasicError&) {
    }
    EXPECT_EQ(run.session.failing_place, 230);
  }
}

}  // namespace
}  // namespace qvm
