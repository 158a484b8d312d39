/*
 * Runs error_screen with the keys of a script and checks what it shows, sounds and does next. The
 * way out comes back from outcome_of as text: restart, exit, the start of another program, or
 * waiting when the keys run out. The screen draws on both the BasicError and the session, so the
 * tests fill in the session before the call. ProgramStep supplies the place number, and its own
 * rule is tested last.
 */
#include "common/error_screen.h"

#include <gtest/gtest.h>

#include "common/basic_error.h"
#include "common/seq_file.h"
#include "common/shared_state.h"
#include "tests/support/screen_run.h"

namespace qvm {
namespace {

using test_support::outcome_of;
using test_support::padded;
using test_support::ScreenRun;

TEST(ErrorScreen, MissingFileShowsCodePlaceProgramAndCause) {
  ScreenRun run("{Enter}");
  run.state.data_path = "Q/";  // a folder that is not there
  // The two counters appear behind the error code, so code 53 reads 53/12/3 on row 3.
  run.session.loop_counter_1 = 12;
  run.session.loop_counter_2 = 3;
  const std::string name = run.state.data_path + "COMPANY.DTA";
  std::string outcome = outcome_of([&] {
    // Declared outside the try block so that it is still alive when the handler calls
    // error_screen; its 120 is what the screen shows as the line number.
    ProgramStep step(run.session, 120);
    try {
      SeqReader reader(name);
    } catch (const BasicError& e) {
      error_screen(run.session, e);
    }
  });
  EXPECT_EQ(outcome, "restart");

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
  EXPECT_EQ(run.attr(12, 26), colors.attribute(pair::warning));  // the block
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
  // A device adds its own line on row 9 and moves the closing text from row 10 to row 12. Codes 5
  // and 75 have no cause text, so their row ends after the counters.
  const Case cases[] = {
      {27, "LPT1:", "           ERROR NUMBER:  27/0/0    OUT OF PAPER ", 12},
      {5, "", "           ERROR NUMBER:  5/0/0 ", 10},
      {61, "", "           ERROR NUMBER:  61/0/0    DISK FULL - PRINTS/X.prn ", 10},
      {68, "LPT1:", "           ERROR NUMBER:  68/0/0    DEVICE UNAVAILABLE ", 12},
      {75, "", "           ERROR NUMBER:  75/0/0 ", 10},
  };
  for (const auto& c : cases) {
    ScreenRun run("{Esc}");
    // The error carries no file name here, so the name shown for code 61 can only be this one.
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

TEST(ErrorScreen, KeysChooseWhereToGo) {
  struct Case {
    const char* script;
    std::string outcome;
    long extra_bells;
  };
  // Letters work in either case. The keys q, 7 and F1 mean nothing here: each rings the bell once
  // and the screen waits on, so Enter still restarts after three bells.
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
    run.state.program_path = "/opt/qvm/";
    const std::string outcome = outcome_of(
        [&] { error_screen(run.session, BasicError(error_code::device_fault, "", "LPT1:")); });
    EXPECT_EQ(outcome, c.outcome) << c.script;
    EXPECT_EQ(run.count(SoundEvent::bell), c.extra_bells) << c.script;
    // Leaving the program clears the screen; rows 1 and 3 held the heading and the error number.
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
  // Only OFF in capitals silences the tune; empty or lower-case text leaves it on.
  const Case cases[] = {{"OFF", 0}, {"", 1}, {"ON", 1}, {"off", 1}};
  for (const auto& c : cases) {
    ScreenRun run("{Enter}");
    run.state.error_sound = c.error_sound;
    outcome_of([&] { error_screen(run.session, BasicError(error_code::overflow)); });
    EXPECT_EQ(run.count(SoundEvent::error_tune), c.tunes) << '"' << c.error_sound << '"';
  }
}

TEST(ProgramStep, InnermostFailingStepIsKept) {
  ScreenRun run("");
  {
    ProgramStep outer(run.session, 200);
    { ProgramStep inner(run.session, 210); }
    // The inner step ended normally, so the place is the outer one's again.
    EXPECT_EQ(run.session.failing_place, 200);
    try {
      ProgramStep inner(run.session, 230);
      throw BasicError(error_code::disk_full);
    } catch (const BasicError&) {
    }
    // The inner step was already destroyed when the handler ran, yet its 230 stays: a step left by
    // an exception must not put the outer place back, or the error screen would show 200.
    EXPECT_EQ(run.session.failing_place, 230);
  }
}

}  // namespace
}  // namespace qvm
