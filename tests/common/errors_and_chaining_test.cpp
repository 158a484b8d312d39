/*
 * Checks the error screen, the search for and start of another program, and the screen that runs
 * DOS commands. Screen cases share ScreenRun, which feeds scripted keys to a session, and
 * outcome_of, which names the exception that ended the call. For a real start the binary plays
 * both sides: a forked child starts a link to the binary itself, and the initialiser of
 * chained_start_echo in the new process copies the received block to a file before main runs. The
 * parent waits for that process, reads the copy and compares it with what was sent.
 */
#include "common/errors_and_chaining.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/cp437.h"
#include "common/headless_console.h"
#include "common/screen_dump.h"
#include "common/seq_file.h"
#include "common/shared_state.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// When this test binary is started as the next program of a chain, it plays
// that program: it reads the hand-over it was given, checks that it was named
// after its own process, writes the block back to the file QVM_ECHO_STATE
// names, and ends before any test runs.
const bool chained_start_echo = [] {
  const char* echo = std::getenv("QVM_ECHO_STATE");
  const char* state = std::getenv("QVM_STATE");
  // An ordinary test run has no QVM_ECHO_STATE and goes on to main from here.
  if (echo == nullptr) return false;
  try {
    // Replacing a program keeps its process id, so the name built from getpid here must equal the
    // one the starting program used. Status 8 marks a missing or wrongly named hand-over.
    if (state == nullptr || fs::path(state) != handover_file_for(static_cast<long>(::getpid())))
      _exit(8);
    write_handover(read_handover(state), echo);
  } catch (...) {
    // An exception that left a static initialiser would terminate the process; status 9 tells the
    // waiting parent that reading or writing the block failed.
    _exit(9);
  }
  _exit(0);
}();

using qvm::test_support::TempDir;

// Members are built in the order state, console, session, because the session is constructed from
// the other two. The shared state is filled in the constructor body, after the session exists, and
// cases go on changing run.state before they call the code under test.
struct ScreenRun {
  explicit ScreenRun(std::string_view script) : console(script) {
    init_shared_state(state, DisplayKind::colour80);
    session.today_text = "12-22-2026";
  }
  std::string row(int r) const { return screen_row(session.screen.video(), r); }
  int attr(int r, int c) const { return session.screen.video().attr_at(r, c); }
  long count(SoundEvent e) const {
    return std::count(console.sounds().begin(), console.sounds().end(), e);
  }

  SharedState state;
  HeadlessConsole console;
  Session session{state, ProgramKind::movlist, console};
};

// Makes a full 80-column row to compare with. A longer text is cut at 80 without a failure, and
// padded("") stands for a blank row.
std::string padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// What leaving the error screen did.
std::string outcome_of(const std::function<void()>& action) {
  // "waiting" means the script ran out while the code was still asking for a key, and "returned"
  // that no exception was thrown. An exception of another type passes through and fails the test.
  try {
    action();
  } catch (const RestartProgram&) {
    return "restart";
  } catch (const ExitToSystem&) {
    return "exit";
  } catch (const StartProgram& start) {
    return "start " + start.target;
  } catch (const KeyScriptEnded&) {
    return "waiting";
  } catch (const BasicError& e) {
    return "error " + std::to_string(e.code());
  }
  return "returned";
}

TEST(ErrorScreen, MissingFileShowsCodePlaceProgramAndCause) {
  ScreenRun run("{Enter}");
  // With this folder the full name becomes Q/COMPANY.DTA, and the same string must appear on row 3
  // and in the session.
  run.state.data_path = "Q/";  // a folder that is not there
  run.session.loop_counter_1 = 12;
  run.session.loop_counter_2 = 3;
  const std::string name = run.state.data_path + "COMPANY.DTA";
  std::string outcome = outcome_of([&] {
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
  // The prompt takes 25 columns and the block follows in column 26, where its warning colour is
  // checked further down.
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
  const Case cases[] = {
      {27, "LPT1:", "           ERROR NUMBER:  27/0/0    OUT OF PAPER ", 12},
      {5, "", "           ERROR NUMBER:  5/0/0 ", 10},
      {61, "", "           ERROR NUMBER:  61/0/0    DISK FULL - PRINTS/X.prn ", 10},
      {68, "LPT1:", "           ERROR NUMBER:  68/0/0    DEVICE UNAVAILABLE ", 12},
      {75, "", "           ERROR NUMBER:  75/0/0 ", 10},
  };
  for (const auto& c : cases) {
    ScreenRun run("{Esc}");
    // Set for each run, yet expected on row 3 just where the cause shows a file: DISK FULL does,
    // OUT OF PAPER and DEVICE UNAVAILABLE do not.
    run.session.current_file_name = "PRINTS/X.prn";
    EXPECT_EQ(outcome_of([&] { error_screen(run.session, BasicError(c.code, "", c.device)); }),
              "restart");
    EXPECT_EQ(run.row(3), padded(c.row3)) << c.code;
    // Without a device there is no line to compare on row 9, and the closing text starts on row 10
    // instead of 12.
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
    // The exit key must also wipe the screen, so the title row and the error number row are blank
    // by the time ExitToSystem arrives.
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
  const Case cases[] = {{"OFF", 0}, {"", 1}, {"ON", 1}, {"off", 1}};
  for (const auto& c : cases) {
    ScreenRun run("{Enter}");
    run.state.error_sound = c.error_sound;
    // The outcome is ignored, since the number of tunes is what counts here.
    outcome_of([&] { error_screen(run.session, BasicError(error_code::overflow)); });
    EXPECT_EQ(run.count(SoundEvent::error_tune), c.tunes) << '"' << c.error_sound << '"';
  }
}

TEST(ProgramStep, InnermostFailingStepIsKept) {
  ScreenRun run("");
  {
    ProgramStep outer(run.session, 200);
    { ProgramStep inner(run.session, 210); }
    EXPECT_EQ(run.session.failing_place, 200);
    // The exception is caught inside the outer step, so the inner step is unwound while the outer
    // one is still open. Its 230 must survive that.
    try {
      ProgramStep inner(run.session, 230);
      throw BasicError(error_code::disk_full);
    } catch (const BasicError&) {
    }
    EXPECT_EQ(run.session.failing_place, 230);
  }
}

// The temporary stream is destroyed at the end of its statement, so the script is written and
// closed before its mode changes. Without the execute bit find_program would pass it over, as it
// does with "look" below.
void make_executable(const fs::path& file) {
  std::ofstream(file) << "#!/bin/sh\nexit 0\n";
  fs::permissions(file, fs::perms::owner_all);
}

// The folder and the .EXE ending are dropped and the rest is put in lower case; a name without an
// ending, such as WKSUMM, works too. Two misses are told apart: "look" exists but cannot be
// executed, "frmenu" does not exist.
TEST(FindProgram, DosNamesMapToLowerCaseExecutables) {
  EXPECT_EQ(executable_name_for("MENU.EXE"), "menu");
  EXPECT_EQ(executable_name_for("/opt/qvm/FRMENU.EXE"), "frmenu");
  EXPECT_EQ(executable_name_for("WKSUMM"), "wksumm");

  TempDir dir;
  make_executable(dir.path() / "menu");
  std::ofstream(dir.path() / "look") << "not executable";
  const std::string prefix = dir.path().string() + "/";
  EXPECT_EQ(find_program(prefix + "MENU.EXE"), dir.path() / "menu");
  EXPECT_EQ(find_program(prefix + "LOOK.EXE"), std::nullopt);
  EXPECT_EQ(find_program(prefix + "FRMENU.EXE"), std::nullopt);

  // A bare name: the current directory first.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto found = find_program("MENU.EXE");
  // The current directory belongs to the whole process, so it is put back before an assertion can
  // leave the test.
  fs::current_path(before);
  ASSERT_TRUE(found.has_value());
  // The result may be relative to the directory searched, so it is joined to dir first. Joining an
  // absolute path would simply yield that path. canonical then removes differences caused by
  // links.
  EXPECT_EQ(fs::canonical(dir.path() / *found), fs::canonical(dir.path() / "menu"));
}

TEST(FindProgram, BareNameFallsBackToTheRunningProgramsFolder) {
  // On Linux this link names the running binary, whose folder is the place the search has to fall
  // back to.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  TempDir elsewhere;
  const fs::path before = fs::current_path();
  fs::current_path(elsewhere.path());
  // The added .EXE has to be stripped again by the search. The current directory is a fresh
  // temporary folder, so the match has to come from the second place searched.
  const auto found = find_program(self.filename().string() + ".EXE");
  fs::current_path(before);
  // The test binary is test_common_errors_and_chaining: a name all lower case.
  ASSERT_EQ(executable_name_for(self.filename().string()), self.filename().string());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, self);
}

// Without HeadlessStart::chain a headless session replaces no process. It writes the target to
// stderr and returns, and the terminal is not suspended.
TEST(StartProgram, HeadlessRunRecordsTheStart) {
  ScreenRun run("");
  testing::internal::CaptureStderr();
  start_program(run.session, "MENU.EXE");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "start: MENU.EXE\n");
  EXPECT_EQ(run.console.suspends(), 0);
}

TEST(StartProgram, MissingTargetIsFileNotFoundBeforeGivingUpTheTerminal) {
  ScreenRun run("{Enter}");
  run.state.program_path = "qvm-no-such-dir/";
  const std::string target = run.state.program_path + "MENU.EXE";
  try {
    // chain asks for a real start even though the console is headless, which makes the search for
    // the target matter.
    start_program(run.session, target, HeadlessStart::chain);
    FAIL() << "started";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), target);
    // start_program was left by an exception, so its step number stays behind, ready for the error
    // screen to show.
    EXPECT_EQ(run.session.failing_place, place::program_start);
    // Reported on the starting program's own screen.
    EXPECT_EQ(outcome_of([&] { error_screen(run.session, e); }), "restart");
    EXPECT_NE(run.row(3).find(" FILE NOT FOUND - " + target + " "), std::string::npos);
  }
  EXPECT_EQ(run.console.suspends(), 0);
  // The failure has to come before the block is written, or a hand-over file named after this
  // process would be left over.
  EXPECT_FALSE(fs::exists(handover_file_for(static_cast<long>(::getpid()))));
}

TEST(StartProgram, ChainHandsTheBlockOverUnchanged) {
  TempDir dir;
  const fs::path echo = dir.path() / "echo.json";
  // The link is called "look", the name LOOK.EXE maps to, so the program that gets started is this
  // same binary.
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir.path() / "look");

  // Fields of several kinds get values of their own, so a field lost on the way shows up as a
  // difference. The bytes \x82, \xB0 and \xDB are not valid UTF-8 where they stand; a hand-over
  // that treated the text as UTF-8 would not bring them back.
  SharedState sent;
  init_shared_state(sent, DisplayKind::mono);
  set_printer_profile_b(sent);
  sent.program_path = dir.path().string() + "/";
  sent.data_path = "/srv/store/";
  sent.option_texts[8] = "MOVLIST";
  sent.option_texts[66] = "NETBIOS";
  sent.company_lines[1] = "CAF\x82 VIDEO \xB0\xDB";  // CP437 bytes
  sent.macro_texts[3] = "\xC9\x0d";
  sent.page_refs[4] = 17;
  sent.delay_count = 250;
  sent.error_sound = "OFF";
  sent.platform.printer_output = "command:lp -o raw";

  // A successful start replaces the calling process, so it happens in a child. The echo variable
  // is set there as well, which leaves the parent's environment alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QVM_ECHO_STATE", echo.c_str(), 1);
    SharedState state = sent;
    HeadlessConsole console("");
    Session session(state, ProgramKind::movlist, console);
    try {
      start_program(session, state.program_path + "LOOK.EXE", HeadlessStart::chain);
    } catch (...) {
    }
    // Reached when start_program came back or threw. Status 20 differs from the 0, 8 and 9 of the
    // echo code, and _exit keeps the child from running the remaining tests.
    _exit(20);  // not started
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::error_code ec;
  const fs::path handover = handover_file_for(static_cast<long>(child));
  // Looked at before the file is removed: the mode must be exactly read and write for the owner,
  // without a bit for group or others.
  const bool handover_private =
      fs::exists(handover) && (fs::status(handover).permissions() & fs::perms::all) ==
                                  (fs::perms::owner_read | fs::perms::owner_write);
  // Removed ahead of the assertions, so a failing one leaves no file behind; the error code
  // argument keeps a missing file from throwing.
  fs::remove(handover, ec);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(handover_private);
  // The block has been written and read twice by now, once as the hand-over and once as the echo,
  // so a loss in either trip makes the comparison fail.
  const SharedState received = read_handover(echo);
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(received.company_lines[1], sent.company_lines[1]);
  EXPECT_EQ(received.platform.printer_output, "command:lp -o raw");
}

// ---------------------------------------------------------------------------
// DOS-function screen

// Records each command and what the screen and terminal looked like while
// it ran.
class RecordingRunner : public CommandRunner {
 public:
  explicit RecordingRunner(ScreenRun& run) : run_(run) {}
  void run(const std::string& command) override {
    commands.push_back(command);
    // Still suspended means more suspends than resumes at this moment, for example 1 against 0
    // during the first command.
    suspended_while_running.push_back(run_.console.suspends() > run_.console.resumes());
    cursor_while_running.push_back(run_.session.screen.video().cursor());
    blank_while_running.push_back(run_.row(1) == padded("") && run_.row(5) == padded(""));
  }
  std::vector<std::string> commands;
  std::vector<bool> suspended_while_running;
  std::vector<TextCursor> cursor_while_running;
  std::vector<bool> blank_while_running;

 private:
  // A reference, so the ScreenRun has to outlive the runner; the tests declare it first.
  ScreenRun& run_;
};

TEST(PerformDosFunction, ScreenAsksForTheCommand) {
  ScreenRun run("");
  RecordingRunner runner(run);
  // The empty script makes the first key request end the call, which leaves the freshly drawn
  // screen to be examined.
  EXPECT_EQ(outcome_of([&] { perform_dos_function(run.session, runner); }), "waiting");
  EXPECT_EQ(run.row(1).substr(6, 24), "  PERFORM DOS FUNCTION  ");
  EXPECT_EQ(run.row(1)[0], '\xCD');  // frame style 2
  // Screen cells hold CP437 bytes, so the path is converted before it is compared.
  EXPECT_EQ(run.row(3),
            padded("Current drive and directory: " + utf8_to_cp437(fs::current_path().string())));
  // The field at column 31 covers the prompt's last blank.
  EXPECT_EQ(run.row(5).substr(0, 31), "Enter DOS function to perform:\xDB");
  EXPECT_EQ(run.row(9),
            padded("Pressing [ENTER] without a command will cause you to exit to DOS.  To return"));
  EXPECT_EQ(run.row(10), padded("to the program, enter \"EXIT\" at the DOS prompt."));
  EXPECT_EQ(run.row(24), padded("[Esc] = Exit."));
  EXPECT_EQ(run.attr(24, 1), run.state.color_table.attribute(pair::message));
}

TEST(PerformDosFunction, CommandRunsThenWaitsForEnter) {
  ScreenRun run("ls -l 'a b'{Enter}");
  RecordingRunner runner(run);
  // The script stops after the command, so "waiting" here means the prompt on row 25 is asking for
  // Enter. By then the terminal must have been resumed once.
  EXPECT_EQ(outcome_of([&] { perform_dos_function(run.session, runner); }), "waiting");
  ASSERT_EQ(runner.commands, std::vector<std::string>{"ls -l 'a b'"});  // as typed
  EXPECT_TRUE(runner.suspended_while_running[0]);
  EXPECT_TRUE(runner.blank_while_running[0]);
  EXPECT_EQ(run.console.resumes(), 1);
  EXPECT_EQ(run.row(25), padded("Press [ENTER] to return to QVM Plus...\xDB"));
  // The 38 characters of the prompt put the block in column 39.
  EXPECT_EQ(run.attr(25, 39), attribute_of(31, run.state.color_table.background(pair::message)));
  EXPECT_FALSE(run.session.screen.video().cursor().visible);
}

TEST(PerformDosFunction, LoopsUntilEscOnTheCommandField) {
  struct Case {
    const char* script;
    std::vector<std::string> commands;
    long bells;
  };
  // In the second script q beeps at the prompt after the command, Enter closes the prompt and Esc
  // leaves. In the third the first Esc just closes the prompt, since pwd can still be typed
  // afterwards.
  const Case cases[] = {
      {"{Esc}", {}, 0},
      {"date{Enter}q{Enter}{Esc}", {"date"}, 1},
      {"date{Enter}{Esc}pwd{Enter}{Enter}{Esc}", {"date", "pwd"}, 0},
      // F3 active from the last form, and Ctrl-D, have no destination here:
      // the field starts over. F4 is not active: it beeps.
      {"{F3}{Ctrl-D}{F4}{Esc}", {}, 1},
  };
  for (const auto& c : cases) {
    ScreenRun run(c.script);
    for (int& action : run.state.fkey_actions) action = 0;
    // Makes F3 the one active function key, after all actions were set to 0.
    run.state.fkey_actions[3] = 2;
    RecordingRunner runner(run);
    int action = 0;
    EXPECT_EQ(outcome_of([&] { action = perform_dos_function(run.session, runner); }), "returned")
        << c.script;
    EXPECT_EQ(action, 3) << c.script;
    EXPECT_EQ(runner.commands, c.commands) << c.script;
    EXPECT_EQ(run.count(SoundEvent::bell), c.bells) << c.script;
  }
}

TEST(PerformDosFunction, EmptyCommandOpensTheShellWithTheCursorShown) {
  ScreenRun run("{Enter}{Esc}");
  RecordingRunner runner(run);
  // Esc must reach the command field for the outcome to be "returned". If a prompt followed the
  // shell, Esc would close that prompt and the outcome would be "waiting".
  EXPECT_EQ(outcome_of([&] { perform_dos_function(run.session, runner); }), "returned");
  ASSERT_EQ(runner.commands, std::vector<std::string>{""});
  EXPECT_EQ(runner.cursor_while_running[0], (TextCursor{1, 1, true}));
  // No "Press [ENTER]" wait after the shell: straight back to the screen.
  EXPECT_EQ(run.row(1).substr(6, 24), "  PERFORM DOS FUNCTION  ");
  EXPECT_FALSE(run.session.screen.video().cursor().visible);
}

TEST(CommandRunner, CommandIsOneShellArgumentAndEmptyMeansTheUsersShell) {
  TempDir dir;
  const fs::path out = dir.path() / "out.txt";
  // printf writes a bar after each argument. The two blanks in 'a  b' survive and the sum becomes
  // 5 when the text reaches one shell unchanged, giving "a  b|5|". The exit status 4 must not make
  // run throw.
  system_command_runner().run("printf '%s|' 'a  b' \"$((2+3))\" > '" + out.string() + "'; exit 4");
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "a  b|5|");

  // Stands in for the user's shell: if it is started, it leaves the marker file. SHELL is put back
  // before the check.
  const fs::path shell = dir.path() / "shell";
  const fs::path marker = dir.path() / "marker";
  std::ofstream(shell) << "#!/bin/sh\necho interactive > '" << marker.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);
  const char* saved = std::getenv("SHELL");
  const std::string saved_shell = saved ? saved : "";
  ::setenv("SHELL", shell.c_str(), 1);
  system_command_runner().run("");
  if (saved) {
    ::setenv("SHELL", saved_shell.c_str(), 1);
  } else {
    ::unsetenv("SHELL");
  }
  EXPECT_TRUE(fs::exists(marker));
}

}  // namespace
}  // namespace qvm
