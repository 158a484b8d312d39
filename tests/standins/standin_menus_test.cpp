// The stand-in menus MENU, FRMENU and LOOK: what each choice starts and what
// the started program receives in the hand-over, the not-built message, and
// the screens that show the block.
#include "standins/standin_menus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/screen/screen_dump.h"
#include "common/state/settings.h"
#include "common/state/shared_state.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// Wraps `text` in single quotes so that the shell takes it as one word, whatever it contains. A
// single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '', which is still an
// argument.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Writes `bytes` to `file`, making the folders it lies in.
void make_file(const fs::path& file, const std::string& bytes) {
  // Folders that already exist are left as they are, so files can be added to the same folder one
  // after another.
  fs::create_directories(file.parent_path());
  test_support::write_file(file, bytes);
}

// A store of its own in a temporary folder: data/ with the three
// configuration files a bare start reads, bin/ as program_path for the
// programs the menus start, and settings.toml pointing at both.
class StandinStore : public testing::Test {
 protected:
  void SetUp() override {
    // The name is in double quotes because it contains a comma; the tests expect it in
    // company_lines[1] without the quotes.
    std::string company = "\"TEST VIDEO, INC.\"\r\n";
    for (int i = 2; i <= 145; ++i) company += "C" + std::to_string(i) + "\r\n";
    make_file(dir_ / "data/COMPANY.DTA", company);
    std::string daily;
    for (int i = 1; i <= 25; ++i) daily += "D" + std::to_string(i) + "\r\n";
    make_file(dir_ / "data/DAILY.DTA", daily);
    std::string options;
    for (int i = 1; i <= 208; ++i) options += "O" + std::to_string(i) + "\r\n";
    make_file(dir_ / "data/OPTIONS.DTA", options);
    fs::create_directories(dir_ / "bin");
    // Kept apart from bin/, so that a test can empty the hand-overs and keep its programs, or the
    // other way round.
    fs::create_directories(dir_ / "out");
    // Entries 8 and 65 set beforehand, to see which ones the menus change.
    make_file(settings(), R"(data_path = "data"
program_path = "bin"
printer_output = "dir:PRINTS"
error_sound = "OFF"

[option_texts]
8 = "MERLIST"
65 = "TITLES"
)");
  }
  fs::path settings() const { return dir_ / "settings.toml"; }
  // Ends in "/", the form program_path has in the block, so that a file name can be appended
  // directly.
  std::string bin() const { return (dir_ / "bin").string() + "/"; }

  // A program the menus can start: it keeps the hand-over it was given as
  // out/NAME.json, removes it as a started program does, and ends.
  void add_program(const std::string& name) const {
    // `name` is the lower-case file name the menus look for. It goes into the script unquoted, so
    // it has to be a plain word.
    const fs::path file = dir_ / "bin" / name;
    // The hand-over is removed only after the copy succeeded; when cp fails the script ends with a
    // non-zero status and leaves no NAME.json behind.
    make_file(file, "#!/bin/sh\ncp \"$QVM_STATE\" " + quoted((dir_ / "out").string()) + "/" + name +
                        ".json && rm -f \"$QVM_STATE\"\n");
    // The file has just been written as plain data; without the execute permission it could not be
    // started.
    fs::permissions(file, fs::perms::owner_all);
  }

  // Has to name the same path the script in add_program() copies to, as the tests find out through
  // it whether a program ran.
  std::string handed_file(const std::string& name) const {
    return (dir_ / "out" / (name + ".json")).string();
  }

  // Runs the built executable `name` headless in the store's folder with no
  // hand-over, really starting the program it chooses; its exit status.
  // Runs `name` from the build's programs (or the program file `name` names
  // with a "/") in the store folder.
  int run_chained(const std::string& name, const std::vector<std::string>& args) const {
    const std::string program =
        name.find('/') != std::string::npos ? name : std::string(QVM_BIN_DIR) + "/" + name;
    // QVM_STATE is taken out of the environment, since one inherited from the caller would turn
    // the bare start into a return with a hand-over. The fixed date keeps the run independent of
    // the day it is made on.
    std::string command = "cd " + quoted(dir_.string()) + " && env -u QVM_STATE " +
                          quoted(program) +
                          " --chain --today 12-22-2026";
    // Quoted one by one, so that a path with blanks stays a single argument and an empty one is
    // not lost.
    for (const auto& a : args) command += " " + quoted(a);
    // Each run overwrites the log, so run_log() gives the output of the latest run only.
    command += " >" + quoted((dir_ / "run.log").string()) + " 2>&1";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit status itself. When the shell did not exit
    // normally, or could not be started, the result is -1, which no exit status equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string run_log() const { return test_support::read_file(dir_ / "run.log"); }

  // The block a bare start builds from settings.toml, as a hand-over file
  // after `change` has been applied to it.
  std::string handover_with(const std::function<void(SharedState&)>& change) const {
    std::string current;
    // Entries 8 and 65 of settings.toml come along as MERLIST and TITLES, so a test that wants one
    // of them empty has to clear it in `change`.
    SharedState state = build_state_from_settings(load_settings(settings()), current);
    change(state);
    // The same file for every call: a run has to be made with it before the next call writes over
    // it.
    const std::string file = (dir_ / "state.json").string();
    write_handover(state, file);
    return file;
  }

  // Declared before dir_, which is initialised from it; members are initialised in the order of
  // their declaration.
  test_support::TempDir temp_dir_{"qvm-standins"};
  const fs::path dir_ = temp_dir_.path();
};

std::string row_of(const ProgramRun& run, int row) { return screen_row(run.video, row); }

// Takes off the blanks at the end only; those in front stay, as the tests check the indentation
// too. A row of nothing but blanks becomes empty.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The hand-over kept by the script is the proof that it ran, so an old one has to be removed
// before the next run.
bool ran(const std::string& file) { return fs::exists(file); }

// A macro and not a function, because a failed ASSERT_TRUE returns from the function it stands in:
// here that has to be the test itself.
#define REQUIRE_BUILT(name)                                            \
  ASSERT_TRUE(fs::exists(std::string(QVM_BIN_DIR) + "/" + (name)))     \
      << (name) << " is not built in " << QVM_BIN_DIR << "; build it " \
      << "with the test"

// Runs the built menu once for each choice and reads back what the started script kept, so the
// settings, the choice and the hand-over are checked as one chain.
TEST_F(StandinStore, BareMenuHandsTheBlockFromTheSettingsToTheChosenProgram) {
  REQUIRE_BUILT("menu");
  // All of them are present in every case, so a wrong choice starts a program whose file is not
  // the expected one, and the check for the hand-over fails.
  for (const char* p : {"movlist", "merlist", "frmenu", "look"}) add_program(p);
  struct Case {
    const char* keys;
    const char* started;
    const char* entry_65;
  };
  const Case cases[] = {
      {"1", "movlist", ""},        // movie listing: entry 65 emptied
      {"2", "movlist", "TITLES"},  // titles' listing
      {"3", "merlist", "TITLES"},  // the others leave it as it was
      {"4", "frmenu", "TITLES"},  {"6", "look", "TITLES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("choice ") + c.keys);
    // Choices 1 and 2 both start movlist: without this the file left by the first would pass for
    // that of the second. The folder has to be made again, since cp does not make it.
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(run_chained("menu", {"--config", settings().string(), "--keys", c.keys}), 0)
        << run_log();
    ASSERT_TRUE(ran(handed_file(c.started))) << run_log();
    const SharedState handed = read_handover(handed_file(c.started));
    EXPECT_EQ(handed.option_texts[65], c.entry_65);
    EXPECT_EQ(handed.option_texts[8], "");  // the next one to hand back names itself
    EXPECT_EQ(handed.data_path, (dir_ / "data").string() + "/");
    EXPECT_EQ(handed.program_path, bin());
    // The relative folder of the setting comes out as a full path under the settings file's
    // folder, with the "dir:" in front kept.
    EXPECT_EQ(handed.platform.printer_output, "dir:" + (dir_ / "PRINTS").string());
    EXPECT_EQ(handed.error_sound, "OFF");
    EXPECT_EQ(handed.display_type, "GRAPHICS/COLOR");
    EXPECT_EQ(handed.company_lines[1], "TEST VIDEO, INC.");
    EXPECT_EQ(handed.option_tables[1][0], "NONE ASSIGNED");  // OPTIONS.DTA was loaded
    EXPECT_EQ(handed.daily_lines[25], "D25");
  }
}

// settings.toml lies in the current folder here as well, and the empty paths show that it is not
// read unless --config names it.
TEST_F(StandinStore, MenuWithoutSettingsFileUsesTheCurrentDirectory) {
  REQUIRE_BUILT("menu");
  // The configuration files in the current folder, and the menu installed
  // there with the program it starts: programs are looked for beside the
  // running one, and the current folder is only that when it is its own.
  for (const char* file : {"COMPANY.DTA", "DAILY.DTA", "OPTIONS.DTA"})
    fs::copy_file(dir_ / "data" / file, dir_ / file);
  fs::copy_file(fs::path(QVM_BIN_DIR) / "menu", dir_ / "menu");
  const fs::path started = dir_ / "movlist";
  // A single mv does both jobs of the script in add_program(): it keeps the hand-over and takes it
  // away from where it was.
  make_file(started, "#!/bin/sh\nmv \"$QVM_STATE\" " + quoted(handed_file("movlist")) + "\n");
  fs::permissions(started, fs::perms::owner_all);

  ASSERT_EQ(run_chained((dir_ / "menu").string(), {"--keys", "1"}), 0) << run_log();
  ASSERT_TRUE(ran(handed_file("movlist"))) << run_log();
  const SharedState handed = read_handover(handed_file("movlist"));
  EXPECT_EQ(handed.data_path, "");
  EXPECT_EQ(handed.program_path, "");
  EXPECT_EQ(handed.platform.printer_output, "dir:PRINTS");
  EXPECT_EQ(handed.company_lines[1], "TEST VIDEO, INC.");
}

// Entry 8 starts as MERLIST. Going back to MENU has to replace it with the program's own name,
// while going on to FRPRINT has to leave it alone.
TEST_F(StandinStore, FrmenuAndLookStartTheirProgramsAndNameThemselvesToMenu) {
  for (const char* p : {"menu", "frprint"}) add_program(p);
  struct Case {
    const char* program;
    const char* keys;
    const char* started;
    const char* entry_8;
  };
  const Case cases[] = {
      {"frmenu", "1", "frprint", "MERLIST"},  // FRPRINT gets the block as it was
      {"frmenu", "2", "menu", "FRMENU"},
      {"look", "x", "menu", "LOOK"},  // any key
      {"look", "{F5}", "menu", "LOOK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.keys);
    REQUIRE_BUILT(c.program);
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(run_chained(c.program, {"--config", settings().string(), "--keys", c.keys}), 0)
        << run_log();
    ASSERT_TRUE(ran(handed_file(c.started))) << run_log();
    const SharedState handed = read_handover(handed_file(c.started));
    EXPECT_EQ(handed.option_texts[8], c.entry_8);
    EXPECT_EQ(handed.option_texts[65], "TITLES");
    EXPECT_EQ(handed.data_path, (dir_ / "data").string() + "/");
  }
}

// Runs the programs inside the test process, where the screen can be examined afterwards; a
// successful choice is only reported in run.started.
TEST_F(StandinStore, AProgramNotBuiltYetIsSaidOnTheScreenAndTheMenuStays) {
  struct Case {
    const char* name;
    ProgramDefinition (*program)();
    const char* keys;
    std::vector<const char*> present;
    const char* message;     // row 20, empty for none
    const char* looked_for;  // row 21
    const char* started;     // empty: nothing started
  };
  // The fixed beginning of row 21; a case adds the rest, as in "merlist)", to give "    (looked
  // for BIN/merlist)" with BIN as the folder.
  const std::string looked = "    (looked for " + bin();
  // In "31" the 3 fails first and the 1 then has to put its own message in place of MERLIST's. In
  // "34" the 3 fails and the 4 still starts FRMENU, so a failed choice does not end the menu.
  const Case cases[] = {
      {"merlist missing", menu_program, "3", {}, "    MERLIST IS NOT BUILT YET", "merlist)", ""},
      {"next choice replaces the message",
       menu_program,
       "31",
       {},
       "    MOVLIST IS NOT BUILT YET",
       "movlist)",
       ""},
      {"entry 65 choice missing",
       menu_program,
       "2",
       {"merlist"},
       "    MOVLIST IS NOT BUILT YET",
       "movlist)",
       ""},
      {"menu goes on after the message", menu_program, "34", {"frmenu"}, "", "", "FRMENU.EXE"},
      {"frprint missing",
       frmenu_program,
       "1",
       {"menu"},
       "    FRPRINT IS NOT BUILT YET",
       "frprint)",
       ""},
      {"menu missing after look", look_program, "x", {}, "    MENU IS NOT BUILT YET", "menu)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store, so the programs of the case before have to go first.
    for (const auto& entry : fs::directory_iterator(dir_ / "bin")) fs::remove(entry.path());
    for (const char* p : c.present) add_program(p);
    const ProgramRun run = run_program_in_process(
        c.program(), {"--config", settings().string(), "--keys", c.keys, "--today", "12-22-2026"});
    if (*c.started != '\0') {
      EXPECT_EQ(run.exit_status, exit_status::program_started) << run.messages;
      EXPECT_EQ(run.started, bin() + c.started);
      // The checks below are for the message, which a program that was started has no use for.
      continue;
    }
    EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
    EXPECT_EQ(run.started, "");
    EXPECT_EQ(trimmed(row_of(run, standin_row::not_built)), c.message) << run.screen;
    EXPECT_EQ(trimmed(row_of(run, standin_row::looked_for)), looked + c.looked_for);
    SharedState colours;
    init_shared_state(colours, DisplayKind::colour80);
    // Column 5 is the first letter of the message, after its four blanks.
    EXPECT_EQ(run.video.attr_at(standin_row::not_built, 5), colours.color_table.attribute(5));
    // Still on the menu or the settings screen, not the error screen.
    EXPECT_EQ(row_of(run, 1).find("ERROR"), std::string::npos) << run.screen;
  }
}

TEST_F(StandinStore, MenuOffersItsChoicesAndShowsWhoReturned) {
  // With no keys the run ends on the screen as it was first drawn.
  const ProgramRun bare = run_program_in_process(
      menu_program(), {"--config", settings().string(), "--keys", "", "--today", "12-22-2026"});
  ASSERT_EQ(bare.exit_status, exit_status::normal) << bare.messages;
  EXPECT_NE(row_of(bare, 1).find("  REPORTS MENU  "), std::string::npos);
  const char* choices[] = {"    1 - Print Movie Listing",
                           "    2 - Print Titles' Listing",
                           "    3 - Print Merchandise Listing",
                           "    4 - Franchise Reports Menu",
                           "    5 - Exit to System",
                           "    6 - Look at the Settings Block"};
  SharedState colours;
  init_shared_state(colours, DisplayKind::colour80);
  for (int i = 0; i < 6; ++i) {
    // The choices stand on every other row: i = 0 is row 3 and i = 5 is row 13.
    EXPECT_EQ(trimmed(row_of(bare, 3 + 2 * i)), choices[i]);
    EXPECT_EQ(bare.video.attr_at(3 + 2 * i, 5), colours.color_table.attribute(pair::message));
  }
  // \xDB is the CP437 full block, shown where the typed choice goes.
  EXPECT_EQ(trimmed(row_of(bare, 24)), "Enter Selection -> (\xDB)");

  const std::string state = handover_with([](SharedState& s) { s.option_texts[8] = "MOVLIST"; });
  const ProgramRun back = run_program_in_process(
      menu_program(), {"--state", state, "--keys", "", "--today", "12-22-2026"});
  ASSERT_EQ(back.exit_status, exit_status::normal) << back.messages;
  EXPECT_EQ(trimmed(row_of(back, standin_row::returned_from)), "    Returned from: MOVLIST");

  // Cleared explicitly, as the settings file would otherwise bring MERLIST.
  const std::string nobody = handover_with([](SharedState& s) { s.option_texts[8] = ""; });
  const ProgramRun first = run_program_in_process(
      menu_program(), {"--state", nobody, "--keys", "", "--today", "12-22-2026"});
  EXPECT_EQ(trimmed(row_of(first, standin_row::returned_from)), "");
}

TEST_F(StandinStore, MenuComesBackAfterTheDosFunctionScreen) {
  add_program("merlist");
  const ProgramRun dos = run_program_in_process(
      menu_program(),
      {"--config", settings().string(), "--keys", "{Ctrl-D}", "--today", "12-22-2026"});
  EXPECT_NE(row_of(dos, 1).find("PERFORM DOS FUNCTION"), std::string::npos) << dos.screen;

  // The 3 counts as a choice only if Esc has led back to the menu, so the start of MERLIST proves
  // the return.
  const ProgramRun back = run_program_in_process(
      menu_program(),
      {"--config", settings().string(), "--keys", "{Ctrl-D}{Esc}3", "--today", "12-22-2026"});
  EXPECT_EQ(back.exit_status, exit_status::program_started) << back.screen;
  EXPECT_EQ(back.started, bin() + "MERLIST.EXE");
}

TEST_F(StandinStore, MenuExitLeavesToTheShellWithAClearScreen) {
  // A program is there to be started, so an empty run.started comes from the choice and not from a
  // missing file.
  add_program("movlist");
  const ProgramRun run = run_program_in_process(
      menu_program(), {"--config", settings().string(), "--keys", "5", "--today", "12-22-2026"});
  EXPECT_EQ(run.exit_status, exit_status::normal) << run.messages;
  EXPECT_EQ(run.started, "");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmed(row_of(run, row)), "") << "row " << row;
}

TEST_F(StandinStore, LookShowsTheMainMembersOfTheBlock) {
  const std::string state = handover_with([](SharedState& s) {
    // Comes first, so that the values set after it stay. program_path is not set again: row 5
    // below expects it still to be the one from the settings file.
    init_shared_state(s, DisplayKind::mono);
    s.data_path = "/srv/store/data/";
    s.sort_path = "";
    s.option_texts[66] = "NETBIOS";
    s.option_texts[8] = "MERLIST";
    s.platform.printer_output = "file:/srv/prints/all.prn";
    s.error_sound = "OFF";
    s.cash_drawer = "ON";
    s.platform.cash_drawer_device = "/dev/ttyUSB0";
    s.company_lines[1] = "SPRINGFIELD VIDEO";
  });
  const ProgramRun run = run_program_in_process(
      look_program(), {"--state", state, "--keys", "", "--today", "12-22-2026"});
  ASSERT_EQ(run.exit_status, exit_status::normal) << run.messages;
  struct Line {
    int row;
    std::string text;
  };
  // An empty sort path is shown in words, and the filled entry 66 brings the remark about shared
  // files. The rows missing from this table are not checked.
  const Line lines[] = {
      {4, "       DATA PATH: /srv/store/data/"},
      {5, "    PROGRAM PATH: " + bin()},
      {6, "       SORT PATH: (the current directory)"},
      {8, "    DISPLAY TYPE: MONOCHROME"},
      {9, "    NETWORK TYPE: NETBIOS  (files opened shared)"},
      {10, "  PRINTER OUTPUT: file:/srv/prints/all.prn"},
      {11, "     ERROR SOUND: OFF"},
      {12, "     CASH DRAWER: ON  (/dev/ttyUSB0)"},
      {14, "   RETURNED FROM: MERLIST"},
      {15, "    COMPANY NAME: SPRINGFIELD VIDEO"},
      {24, "Press any key to return to the menu...\xDB"},
  };
  for (const Line& line : lines) EXPECT_EQ(trimmed(row_of(run, line.row)), line.text);
  // Labels in the message colour, values in the normal colour.
  SharedState mono;
  init_shared_state(mono, DisplayKind::mono);
  EXPECT_EQ(run.video.attr_at(4, 8), mono.color_table.attribute(pair::message));
  // The label "       DATA PATH: " takes 18 columns, so column 8 is its first letter and column 19
  // the first character of the value.
  EXPECT_EQ(run.video.attr_at(4, 19), mono.color_table.attribute(pair::normal));
}

TEST_F(StandinStore, LookCutsLongValuesAtTheEdgeOfTheScreen) {
  const std::string long_path = "/" + std::string(100, 'p') + "/";
  const std::string state = handover_with([&](SharedState& s) { s.data_path = long_path; });
  const ProgramRun run = run_program_in_process(
      look_program(), {"--state", state, "--keys", "", "--today", "12-22-2026"});
  // The path has 102 characters; after the 18 of the label 62 fit into the 80 columns. The row is
  // compared untrimmed, so its full width counts.
  EXPECT_EQ(row_of(run, 4), "       DATA PATH: " + long_path.substr(0, 62));
  // The rest of the long path must not run on into the next row. Only the label is compared, as
  // the folder after it differs from run to run.
  EXPECT_EQ(trimmed(row_of(run, 5)).substr(0, 18), "    PROGRAM PATH: ");
}

}  // namespace
}  // namespace qvm
