/*
 * Drives a four-choice menu program through run_program_in_process and checks the exit status, the
 * messages, the final screen and the dumps. TinyProgram hands the run loop callbacks that write
 * into its own fields, so a test reads there how often each callback ran and which settings
 * reached it. The fixture writes a settings block to a hand-over file, and its run helper passes
 * that file with a key script and a fixed date. Other tests call the runner directly to choose
 * where the block comes from: an option, QVM_STATE or a settings file. Environment, current folder
 * and counters are shared between runs, so they have to be reset or restored in the right order.
 */
#include "common/runtime/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/forms/field_editor.h"
#include "common/runtime/error_screen.h"
#include "common/runtime/program_start.h"
#include "common/screen/screen_dump.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

using qvm::test_support::TempDir;

using qvm::test_support::read_file;

std::string row_of(const ProgramRun& run, int row) { return screen_row(run.video, row); }

// Fills the text out to the 80 columns of a screen row, so an equality check also proves that the
// rest of the row is blank. Longer text would be cut to 80.
std::string padded(std::string_view text) {
  std::string row(text);
  row.resize(80, ' ');
  return row;
}

// A tiny program: a menu of four choices on its main screen.
//   1  fails opening a file in step 120     2  starts MENU.EXE
//   3  ends the program                     4  fails in step 130 with a
//                                              standard-library fault
struct TinyProgram {
  // The counts add up over successive runs until the object is replaced by a new TinyProgram.
  int start_ups = 0;
  int main_screens = 0;
  std::string printer_output;
  std::string today;
  bool fail_at_start_up = false;

  // The callbacks capture this, so the object must outlive the definition and the run that uses
  // it. Assigning a new TinyProgram to the same variable resets the fields without moving the
  // object.
  ProgramDefinition definition() {
    ProgramDefinition d;
    d.traits = test_traits::merlist();
    d.program_name = "TINY.EXE";
    d.description = "A tiny program for the run loop";
    d.start_up = [this](Session& session) {
      // Counted before the possible throw, so a start-up that fails still counts as one.
      ++start_ups;
      if (fail_at_start_up) {
        // The step is open when the error is thrown, which is how 110 gets onto the error screen
        // as the line number.
        ProgramStep step(session, 110);
        throw BasicError(error_code::file_not_found, session.state.data_path + "KEYS.FIL");
      }
    };
    d.main_screen = [this](Session& session) {
      ++main_screens;
      // Copied out of the session before the field is edited, so a test can still read the values
      // when the key script is empty.
      printer_output = session.state.platform.printer_output;
      today = session.today_text;
      session.screen_title = "TINY MENU";
      session.title_style = 1;
      draw_screen_frame(session);
      FieldParams choice;
      choice.field_type = field_kind::menu_choice;
      choice.max = 4;
      choice.min = 1;
      const EditResult result = edit_field(session, choice);
      if (result.kind != EditResult::Kind::accepted) return;
      // Choice 3 matches none of the tests below. The callback then simply returns, and the loop
      // ends the run with the normal status.
      if (result.field_value == "1") {
        ProgramStep step(session, 120);
        throw BasicError(error_code::file_not_found, "Q/NOFILE.DTA");
      }
      // Starting another program is a throw that unwinds to the run loop. In these headless runs
      // the loop records the name in started and reports it instead of giving control to MENU.EXE.
      if (result.field_value == "2") throw StartProgram{"MENU.EXE"};
      if (result.field_value == "4") {
        // The index 500 is past the end, so at() throws std::out_of_range, which is not a
        // BasicError. The run still has to show it on the error screen, with step 130.
        ProgramStep step(session, 130);
        (void)session.state.option_texts.at(500);
      }
    };
    return d;
  }
};

// Every run gets the settings block from a hand-over file of its own.
class ProgramLoop : public testing::Test {
 protected:
  // Clearing QVM_STATE first keeps a value set by an earlier test, or inherited by the test
  // binary, from supplying the block.
  void SetUp() override {
    ::unsetenv("QVM_STATE");
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = "Q/";
    state.platform.printer_output = "dir:PRINTS";
    // A run reads this file and not the state member, so a test that changes state must write the
    // hand-over again before the change counts.
    write_handover(state, handover());
  }
  fs::path handover() const { return dir.path() / "state.json"; }

  // Extra arguments go after the standard ones. The definition is built anew for each call but
  // points at the same program object, so its counters carry on from the run before.
  ProgramRun run(const std::string& keys, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--state", handover().string(), "--keys",
                                  keys,      "--today",           "12-22-2026"};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(program.definition(), args);
  }

  TempDir dir;
  SharedState state;
  TinyProgram program;
};

TEST_F(ProgramLoop, ErrorScreenThenEnterRestartsAtTheMainScreen) {
  const ProgramRun on_error = run("1");
  // The script ran out there: the run failed, and says so in one line.
  EXPECT_EQ(on_error.exit_status, exit_status::ended_on_error);
  EXPECT_EQ(on_error.messages, "TINY: error 53 FILE NOT FOUND at 120 in Q/NOFILE.DTA\n");
  EXPECT_EQ(row_of(on_error, 3),
            padded("           ERROR NUMBER:  53/0/0    FILE NOT FOUND - Q/NOFILE.DTA "));
  EXPECT_EQ(row_of(on_error, 5), padded("         ON LINE NUMBER:  120 "));
  EXPECT_EQ(row_of(on_error, 7), padded("             IN PROGRAM:  TINY.EXE "));

  // Enter restarts at the main screen; the run still failed, and says so.
  program = TinyProgram{};
  // The object was replaced just above, so the counts belong to this run alone: the main screen is
  // drawn once before the error and once after Enter, while start-up is not repeated.
  const ProgramRun reset = run("1{Enter}");
  EXPECT_EQ(reset.exit_status, exit_status::ended_on_error);
  EXPECT_EQ(reset.messages, on_error.messages);
  EXPECT_EQ(program.start_ups, 1);
  EXPECT_EQ(program.main_screens, 2);
  EXPECT_EQ(row_of(reset, 1).substr(6, 13), "  TINY MENU  ");
}

TEST_F(ProgramLoop, KeysDecideHowTheRunEnds) {
  // After Ctrl-C, A or Enter brings the main screen back, so the script that does both draws it 1
  // + 2 = 3 times. X leaves with a cleared screen. With Caps Lock switched off again the x stays
  // lower case, does not count as X, and the main screen is drawn a second time. Once an error has
  // been shown its status stays, even when D then starts LOOK.EXE.
  struct Case {
    const char* keys;
    int status;
    int main_screens;
    std::string started;
    bool screen_cleared;
    std::string messages;  // standard error (its start, when not empty)
  };
  // The frame switches Caps Lock on, so a typed "x" arrives as "X", and a
  // typed "X" stays "X".
  const Case cases[] = {
      {"3", exit_status::normal, 1, "", false, ""},
      {"{Ctrl-C}A", exit_status::normal, 2, "", false, ""},
      {"{Ctrl-C}A{Ctrl-C}{Enter}3", exit_status::normal, 3, "", false, ""},
      {"{Ctrl-C}x", exit_status::normal, 1, "", true, ""},
      {"{Ctrl-C}X", exit_status::normal, 1, "", true, ""},
      {"{Ctrl-C}{CapsLock}x", exit_status::normal, 2, "", false, ""},
      {"1X", exit_status::ended_on_error, 1, "", true, "TINY: error 53 FILE NOT FOUND at 120"},
      {"1x", exit_status::ended_on_error, 1, "", true, "TINY: error 53 FILE NOT FOUND at 120"},
      // An error shown and dismissed: the run goes on, and still ends with
      // the error's status and line.
      {"1{Esc}3", exit_status::ended_on_error, 2, "", false,
       "TINY: error 53 FILE NOT FOUND at 120 in Q/NOFILE.DTA\n"},
      {"2", exit_status::program_started, 1, "MENU.EXE", false, "start: MENU.EXE\n"},
      {"1D", exit_status::ended_on_error, 1, "LOOK.EXE", false,
       "TINY: error 53 FILE NOT FOUND at 120 in Q/NOFILE.DTA\nstart: LOOK.EXE\n"},
      {"4{Enter}3", exit_status::ended_on_error, 2, "", false, "internal error: "},
  };
  for (const auto& c : cases) {
    // Without a fresh object the counts of the case before would be added to this one.
    program = TinyProgram{};
    const ProgramRun r = run(c.keys);
    EXPECT_EQ(r.exit_status, c.status) << c.keys;
    EXPECT_EQ(program.main_screens, c.main_screens) << c.keys;
    EXPECT_EQ(program.start_ups, 1) << c.keys;
    EXPECT_EQ(r.started, c.started) << c.keys;
    // An empty expectation is compared in full, because as a prefix it would match whatever the
    // run had written.
    if (c.messages.empty()) {
      EXPECT_EQ(r.messages, "") << c.keys;
    } else {
      EXPECT_EQ(r.messages.substr(0, c.messages.size()), c.messages) << c.keys;
    }
    // The dump of an untouched VideoMemory is the text of a blank screen. Text alone is compared,
    // so colours left behind do not matter.
    const bool cleared = r.screen == screen_text_dump(VideoMemory{});
    EXPECT_EQ(cleared, c.screen_cleared) << c.keys;
  }
}

TEST_F(ProgramLoop, LibraryFaultEndsOnTheErrorScreenWithItsStep) {
  const ProgramRun r = run("4");
  // The out_of_range from at(500) appears as error 9. Just the first 34 columns are compared, up
  // to the blanks after the number, which leaves the wording of the message open.
  EXPECT_EQ(row_of(r, 3).substr(0, 34), "           ERROR NUMBER:  9/0/0   ");
  EXPECT_EQ(row_of(r, 5), padded("         ON LINE NUMBER:  130 "));
}

TEST_F(ProgramLoop, StartUpFailureGoesToTheErrorScreenAndThenTheMainScreen) {
  program.fail_at_start_up = true;
  // With no keys the run stops at the error screen. The folder Q/ in the expected name is the
  // data_path from the hand-over, joined with KEYS.FIL in the start-up callback.
  const ProgramRun on_error = run("");
  EXPECT_EQ(row_of(on_error, 3),
            padded("           ERROR NUMBER:  53/0/0    FILE NOT FOUND - Q/KEYS.FIL "));
  EXPECT_EQ(row_of(on_error, 5), padded("         ON LINE NUMBER:  110 "));

  program = TinyProgram{};
  program.fail_at_start_up = true;
  run("{Enter}3");
  // Enter goes on to the main screen without trying start-up again. A second attempt would fail in
  // the same way and make this count 2.
  EXPECT_EQ(program.start_ups, 1);
  EXPECT_EQ(program.main_screens, 1);
}

TEST_F(ProgramLoop, OptionsReachTheProgram) {
  TempDir out;
  const fs::path dump = out.path() / "screen.txt";
  const fs::path attrs = out.path() / "attrs.txt";
  // The hand-over says dir:PRINTS, so finding the file: value in the program shows that --printer
  // wins over the block. The empty script leaves the main screen standing, and its title row can
  // still be read for the date.
  const ProgramRun r = run("", {"--printer", "file:/tmp/lpt1.txt", "--screen-dump", dump.string(),
                                "--attr-dump", attrs.string()});
  EXPECT_EQ(r.exit_status, exit_status::normal);
  EXPECT_EQ(program.printer_output, "file:/tmp/lpt1.txt");
  EXPECT_EQ(program.today, "12-22-2026");
  EXPECT_EQ(row_of(r, 1).substr(60, 14), "  12-22-2026  ");
  EXPECT_EQ(read_file(dump), r.screen);
  EXPECT_EQ(read_file(attrs), screen_attribute_dump(r.video));
  EXPECT_TRUE(fs::exists(handover()));  // a --state file is the user's: it stays
}

TEST_F(ProgramLoop, BadOptionsAreStatusTwo) {
  // The dates fail for different reasons. 02-30-2025 has the right form but no such day, 2-28-2025
  // is a real day written without the leading zero, and 02-29-2100 is refused for its year before
  // the missing leap day is mentioned.
  struct Case {
    std::vector<std::string> args;
    const char* message;  // part of what standard error says
  };
  const Case cases[] = {
      {{"--bogus"}, "bogus"},
      {{"--keys", "{Nope}"}, "tiny: key script: unknown key name {Nope}\n"},
      {{"--keys", "3", "--today", "13-45-2026"},
       "tiny: --today 13-45-2026: the date does not exist: there is no month 13\n"},
      {{"--keys", "3", "--today", "02-30-2025"},
       "tiny: --today 02-30-2025: the date does not exist: February 2025 has 28 days\n"},
      {{"--keys", "3", "--today", "02-29-2100"}, "the year must lie between 1850 and 2099"},
      {{"--keys", "3", "--today", "2-28-2025"}, "--today 2-28-2025: not a date of the form"},
      {{"--keys", "3", "--printer", "lpt1"}, "--printer"},
      {{"--keys", "3", "--export", "file:x.csv"}, "--export file:x.csv: not dir:PATH"},
      {{"--keys", "3", "--export", "dir:"}, "--export dir:: not dir:PATH"},
      {{"--keys", "3", "--keys-file", "x"}, "excludes"},
      {{"--keys-file", "/nonexistent/keys.txt"}, "--keys-file /nonexistent/keys.txt: No such file"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program_in_process(program.definition(), c.args);
    EXPECT_EQ(r.exit_status, exit_status::bad_options) << c.args[0] << " " << r.messages;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
  // One check after the loop is enough, since the count is not reset between cases: a single case
  // that got as far as the main screen would leave it above 0.
  EXPECT_EQ(program.main_screens, 0);
}

TEST_F(ProgramLoop, HelpAndVersion) {
  // No settings block is named here, and the status is still normal: help and version are answered
  // without one.
  const ProgramRun help = run_program_in_process(program.definition(), {"--help"});
  EXPECT_EQ(help.exit_status, exit_status::normal);
  for (const char* text :
       {"--keys", "--keys-file", "--screen-dump", "--printer", "--today", "--chain", "--state",
        "--config", "Exit status:", "3  a headless run ended by starting another program",
        "6  the error screen was left with X, or a headless run ended on it", "docs/errors.md",
        "docs/keys.md", "docs/scheduling.md"}) {
    EXPECT_NE(help.output.find(text), std::string::npos) << text;
  }
  const ProgramRun version = run_program_in_process(program.definition(), {"--version"});
  EXPECT_EQ(version.exit_status, exit_status::normal);
  EXPECT_NE(version.output.find("tiny "), std::string::npos) << version.output;
  // The usage line names the executable as it is called, not the DOS name.
  EXPECT_NE(help.output.find("Usage: tiny [OPTIONS]"), std::string::npos) << help.output;
  EXPECT_EQ(help.output.find(".EXE"), std::string::npos) << help.output;
  EXPECT_EQ(program.main_screens, 0);
}

TEST_F(ProgramLoop, HandoverForThisProcessIsReadOnceAndRemoved) {
  // The file name is made from this process's id, which marks the hand-over as meant for this run.
  // That is why it is removed after reading, while a file given with --state stays.
  const fs::path own = handover_file_for(static_cast<long>(::getpid()));
  state.option_texts[8] = "MOVLIST";
  state.platform.printer_output = "dir:FROM-HANDOVER";
  write_handover(state, own);
  ::setenv("QVM_STATE", own.c_str(), 1);
  // Neither --state nor --config is passed, so QVM_STATE is the source of the block.
  const ProgramRun r =
      run_program_in_process(program.definition(), {"--keys", "3", "--today", "12-22-2026"});
  EXPECT_EQ(r.exit_status, exit_status::normal);
  EXPECT_EQ(program.printer_output, "dir:FROM-HANDOVER");
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(std::getenv("QVM_STATE"), nullptr);
}

// The three configuration files a start from a settings file reads, with
// every value "V".
void write_configuration_files(const fs::path& data) {
  for (const auto& [name, values] :
       {std::pair{"COMPANY.DTA", 145}, std::pair{"DAILY.DTA", 25}, std::pair{"OPTIONS.DTA", 208}}) {
    std::ofstream out(data / name, std::ios::binary);
    // Binary mode keeps the CR LF as written. Each value takes 5 bytes, so DAILY.DTA with its 25
    // values is 125 bytes long.
    for (int i = 0; i < values; ++i) out << "\"V\"\r\n";
  }
}

TEST_F(ProgramLoop, DirectoriesAndFifosWhereAFileIsExpectedAreRefusedAtOnce) {
  TempDir where;
  const fs::path folder = where.path() / "folder";
  const fs::path fifo = where.path() / "fifo";
  fs::create_directory(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO nobody writes would hold an open or a read for ever; the alarm
  // ends the test binary instead of letting it hang.
  ::alarm(30);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string keys_args = "3";
  // A bad key file counts as a bad option, a bad settings source as a start-up failure. The two
  // dump cases come with a good hand-over and a script that ends the program, so the dump is what
  // fails and its status is the one reported.
  const Case cases[] = {
      {{"--keys-file", folder.string()}, exit_status::bad_options, "is a directory, not a file"},
      {{"--keys-file", fifo.string()}, exit_status::bad_options, "is a FIFO, not a file"},
      {{"--config", folder.string(), "--keys", keys_args},
       exit_status::start_up_failure,
       "is a directory, not a file"},
      {{"--config", fifo.string(), "--keys", keys_args},
       exit_status::start_up_failure,
       "is a FIFO, not a file"},
      {{"--state", folder.string(), "--keys", keys_args},
       exit_status::start_up_failure,
       "is not a regular file"},
      {{"--state", fifo.string(), "--keys", keys_args},
       exit_status::start_up_failure,
       "is not a regular file"},
      {{"--state", handover().string(), "--keys", keys_args, "--screen-dump", fifo.string()},
       exit_status::dump_failure,
       "is a FIFO, not a file"},
      {{"--state", handover().string(), "--keys", keys_args, "--attr-dump", folder.string()},
       exit_status::dump_failure,
       "is a directory, not a file"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program_in_process(program.definition(), c.args);
    EXPECT_EQ(r.exit_status, c.status) << c.args[0] << " " << c.args[1] << ": " << r.messages;
    EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
  }
  // The same through the environment.
  ::setenv("QVM_STATE", fifo.c_str(), 1);
  const ProgramRun from_environment =
      run_program_in_process(program.definition(), {"--keys", keys_args});
  EXPECT_EQ(from_environment.exit_status, exit_status::start_up_failure);
  EXPECT_NE(from_environment.messages.find("is not a regular file"), std::string::npos);
  ::alarm(0);
  // Refusing must not replace or delete what was found, not even where a dump was to be written.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ProgramLoop, AnExplicitOptionWinsOverTheEnvironment) {
  TempDir store;
  write_configuration_files(store.path());
  const fs::path settings = store.path() / "qvm.toml";
  // The data_path of "." means the folder of the settings file, not the current folder; the three
  // configuration files were written there.
  std::ofstream(settings) << "data_path = \".\"\nprinter_output = \"dir:FROM-SETTINGS\"\n";
  state.platform.printer_output = "dir:FROM-STATE";
  // Overwrites the block from SetUp, so FROM-STATE can come from nowhere but this file.
  write_handover(state, handover());
  const struct {
    const char* inherited;  // QVM_STATE
    std::vector<std::string> args;
    const char* printer_output;  // the block the program got
  } cases[] = {
      // A stale hand-over of a parent, and one that is there: --config wins.
      {"/nonexistent/handover-1.json", {"--config", settings.string()}, "FROM-SETTINGS"},
      {"STATE", {"--config", settings.string()}, "FROM-SETTINGS"},
      {"/nonexistent/handover-1.json", {"--state", handover().string()}, "FROM-STATE"},
      // With no option the inherited hand-over is the block.
      {"STATE", {}, "FROM-STATE"},
  };
  // The word STATE in the table stands for the fixture's hand-over. Its path is a temporary that
  // lives until the end of the setenv call, by which time setenv has copied it.
  for (const auto& c : cases) {
    ::setenv("QVM_STATE", std::string(c.inherited) == "STATE" ? handover().c_str() : c.inherited,
             1);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--keys", "3", "--today", "12-22-2026"});
    // Otherwise a run that never reached the main screen could pass with the value of the case
    // before.
    program.printer_output.clear();
    const ProgramRun r = run_program_in_process(program.definition(), args);
    EXPECT_EQ(r.exit_status, exit_status::normal) << c.inherited << ": " << r.messages;
    const std::string& got = program.printer_output;
    // Keeps what follows the last colon or slash, so dir:FROM-STATE gives FROM-STATE, and a folder
    // made absolute gives the same last part. With neither character, npos + 1 wraps to 0 and the
    // whole text is compared.
    EXPECT_EQ(got.substr(got.find_last_of(":/") + 1), c.printer_output) << c.inherited;
    // Gone from the environment, so that nothing the program starts sees it.
    EXPECT_EQ(std::getenv("QVM_STATE"), nullptr) << c.inherited;
  }
  EXPECT_TRUE(fs::exists(handover()));  // someone else's hand-over is left alone
}

TEST_F(ProgramLoop, NoSettingsBlockIsAStartUpFailure) {
  TempDir empty;
  const fs::path settings = empty.path() / "qvm.toml";
  // The settings file itself is valid, but the folder it names holds no configuration files, so
  // the message has to name COMPANY.DTA.
  std::ofstream(settings) << "data_path = \"" << empty.path().string() << "\"\n";
  const ProgramRun r =
      run_program_in_process(program.definition(), {"--config", settings.string(), "--keys", "3"});
  EXPECT_EQ(r.exit_status, exit_status::start_up_failure);
  EXPECT_NE(r.messages.find("COMPANY.DTA"), std::string::npos) << r.messages;
  EXPECT_EQ(program.main_screens, 0);

  // A --state file that does not exist ends with the same status as missing configuration files.
  const ProgramRun damaged = run_program_in_process(
      program.definition(), {"--state", (empty.path() / "none.json").string(), "--keys", "3"});
  EXPECT_EQ(damaged.exit_status, exit_status::start_up_failure);
}

// Started bare in a folder without the store's files: the message says where
// it looked and how to point the program at a store; a settings file in the
// user's usual place is used.
TEST_F(ProgramLoop, StartWithoutSettingsSaysWhereItLookedAndWhatToDo) {
  TempDir config_home;
  TempDir bare;
  const char* old_config_home = std::getenv("XDG_CONFIG_HOME");
  // Copied because the setenv call below may invalidate the pointer getenv returned. Afterwards
  // the old pointer serves just to tell unset from empty.
  const std::string saved_config_home = old_config_home != nullptr ? old_config_home : "";
  ::setenv("XDG_CONFIG_HOME", config_home.path().c_str(), 1);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(bare.path());

  // SetUp has cleared QVM_STATE and no option names a block, so the usual settings place and the
  // current folder are what is left to search.
  const ProgramRun r = run_program_in_process(program.definition(), {"--keys", "3"});
  EXPECT_EQ(r.exit_status, exit_status::start_up_failure);
  const std::string usual = (config_home.path() / "qvm/settings.toml").string();
  for (const std::string& part :
       {std::string("tiny: cannot build the settings block: error 53 (FILE NOT FOUND) in "
                    "COMPANY.DTA\n"),
        "looked for a settings file at " + usual, "current folder " + bare.path().string(),
        std::string("--config FILE"), std::string("demo")}) {
    EXPECT_NE(r.messages.find(part), std::string::npos) << part << "\n" << r.messages;
  }

  // The usual place is used: its data folder is where COMPANY.DTA is sought.
  fs::create_directories(config_home.path() / "qvm");
  // A relative data_path is taken from the folder of the settings file. "store" therefore leads to
  // qvm/store below the configuration home, not to a folder below the current one.
  std::ofstream(usual) << "data_path = \"store\"\n";
  const ProgramRun from_usual = run_program_in_process(program.definition(), {"--keys", "3"});
  EXPECT_EQ(from_usual.exit_status, exit_status::start_up_failure);
  EXPECT_NE(from_usual.messages.find((config_home.path() / "qvm/store/COMPANY.DTA").string()),
            std::string::npos)
      << from_usual.messages;
  EXPECT_NE(from_usual.messages.find("check its data_path"), std::string::npos)
      << from_usual.messages;
  fs::create_directories(config_home.path() / "qvm/store");
  write_configuration_files(config_home.path() / "qvm/store");
  const ProgramRun started = run_program_in_process(program.definition(), {"--keys", "3"});
  EXPECT_EQ(started.exit_status, exit_status::normal) << started.messages;
  // The two runs before failed ahead of the main screen, so the total over three runs is 1.
  EXPECT_EQ(program.main_screens, 1);

  // The checks above are EXPECT, which carry on after a failure, so these lines are still reached.
  // An ASSERT would return early and leave later tests in a folder that is about to be removed.
  fs::current_path(old_cwd);
  if (old_config_home != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved_config_home.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace qvm
