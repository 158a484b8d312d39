/*
 * Runs perform_dos_function over key scripts on a headless console and checks the screen it draws,
 * the commands it passes on and the action it returns. RecordingRunner takes the place of the
 * shell and samples console and screen while a command is running, because both have changed again
 * by the time a test can look. A script without a closing Esc leaves the function waiting for a
 * key, which lets a test inspect the screen in mid-dialogue. The last test uses the real
 * system_command_runner, with child processes that leave files in a temporary directory.
 */
#include "common/forms/dos_function.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/state/shared_state.h"
#include "common/values/cp437.h"
#include "tests/support/screen_run.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using test_support::outcome_of;
using test_support::padded;
using test_support::ScreenRun;
using test_support::TempDir;

// Records each command and what the screen and terminal looked like while
// it ran.
class RecordingRunner : public CommandRunner {
 public:
  explicit RecordingRunner(ScreenRun& run) : run_(run) {}
  void run(const std::string& command) override {
    commands.push_back(command);
    // More suspends than resumes means the console is suspended right now; it is resumed after the
    // command, so this can't be sampled later.
    suspended_while_running.push_back(run_.console.suspends() > run_.console.resumes());
    cursor_while_running.push_back(run_.session.screen.video().cursor());
    blank_while_running.push_back(run_.row(1) == padded("") && run_.row(5) == padded(""));
  }
  std::vector<std::string> commands;
  std::vector<bool> suspended_while_running;
  std::vector<TextCursor> cursor_while_running;
  std::vector<bool> blank_while_running;

 private:
  // Not owned: the ScreenRun must outlive the runner, so the tests declare it first.
  ScreenRun& run_;
};

TEST(PerformDosFunction, ScreenAsksForTheCommand) {
  ScreenRun run("");
  RecordingRunner runner(run);
  EXPECT_EQ(outcome_of([&] { perform_dos_function(run.session, runner); }), "waiting");
  EXPECT_EQ(run.row(1).substr(6, 24), "  PERFORM DOS FUNCTION  ");
  EXPECT_EQ(run.row(1)[0], '\xCD');  // frame style 2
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
  EXPECT_EQ(outcome_of([&] { perform_dos_function(run.session, runner); }), "waiting");
  ASSERT_EQ(runner.commands, std::vector<std::string>{"ls -l 'a b'"});  // as typed
  EXPECT_TRUE(runner.suspended_while_running[0]);
  EXPECT_TRUE(runner.blank_while_running[0]);
  EXPECT_EQ(run.console.resumes(), 1);
  EXPECT_EQ(run.row(25), padded("Press [ENTER] to return to QVM Plus...\xDB"));
  EXPECT_EQ(run.attr(25, 39), attribute_of(31, run.state.color_table.background(pair::message)));
  EXPECT_FALSE(run.session.screen.video().cursor().visible);
}

TEST(PerformDosFunction, LoopsUntilEscOnTheCommandField) {
  struct Case {
    const char* script;
    std::vector<std::string> commands;
    long bells;
  };
  // In the second case q is not Enter, so the wait after date beeps once and goes on. In the
  // third, Esc ends that wait without leaving the form, and pwd still runs.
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
    // Only F3 has an action, 2, yet the function returns 3 in each case, and only after Esc on the
    // command field.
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
  // If the form waited for a key after the shell, this Esc would end that wait and the outcome
  // would be "waiting".
  ScreenRun run("{Enter}{Esc}");
  RecordingRunner runner(run);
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
  // The two blanks in 'a  b' survive only if the command reaches the shell unsplit, and the 5
  // shows that the shell did the arithmetic. Exit status 4 must not stop the test.
  system_command_runner().run("printf '%s|' 'a  b' \"$((2+3))\" > '" + out.string() + "'; exit 4");
  std::ifstream in(out);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "a  b|5|");

  const fs::path shell = dir.path() / "shell";
  const fs::path marker = dir.path() / "marker";
  // The temporary stream closes the script at the end of this statement, before it is run; a file
  // still open for writing may be refused execution.
  std::ofstream(shell) << "#!/bin/sh\necho interactive > '" << marker.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);
  const char* saved = std::getenv("SHELL");
  // Copied because setenv may invalidate the pointer from getenv. The pointer is later tested only
  // for null, which tells an unset SHELL from an empty one.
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
