#include "common/runtime/program_start.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/runtime/error_screen.h"
#include "common/state/shared_state.h"
#include "tests/support/screen_run.h"
#include "tests/support/temp_dir.h"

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
  if (echo == nullptr) return false;
  try {
    if (state == nullptr || fs::path(state) != handover_file_for(static_cast<long>(::getpid())))
      _exit(8);
    write_handover(read_handover(state), echo);
  } catch (...) {
    _exit(9);
  }
  _exit(0);
}();

using test_support::outcome_of;
using test_support::ScreenRun;
using test_support::TempDir;

void make_executable(const fs::path& file) {
  std::ofstream(file) << "#!/bin/sh\nrm -f \"$QVM_STATE\"\n";
  fs::permissions(file, fs::perms::owner_all);
}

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
}

TEST(FindProgram, APlantedProgramIsNeverStarted) {
  // "planted" in the folder the user is in, and in folders or files another
  // user may write. (No program of that name is beside this test binary.)
  TempDir here;
  make_executable(here.path() / "planted");
  const fs::path before = fs::current_path();
  fs::current_path(here.path());
  EXPECT_EQ(find_program("PLANTED.EXE"), std::nullopt);
  // With program_path set, a bare name is found there.
  TempDir installed;
  make_executable(installed.path() / "planted");
  EXPECT_EQ(find_program("PLANTED.EXE", installed.path().string() + "/"),
            installed.path() / "planted");
  fs::current_path(before);

  TempDir open_folder;
  fs::permissions(open_folder.path(), fs::perms::all);  // 0777, no sticky bit
  make_executable(open_folder.path() / "planted");
  TempDir open_file;
  make_executable(open_file.path() / "planted");
  fs::permissions(open_file.path() / "planted", fs::perms::all);
  for (const TempDir* dir : {&open_folder, &open_file}) {
    std::string refused;
    EXPECT_EQ(find_program(dir->path().string() + "/PLANTED.EXE", {}, &refused), std::nullopt);
    EXPECT_EQ(refused, (dir->path() / "planted").string());
    EXPECT_EQ(find_program("PLANTED.EXE", dir->path().string() + "/"), std::nullopt);
  }
  // A folder anyone may write but with the sticky bit (like /tmp) keeps a
  // file of ours ours.
  TempDir sticky;
  fs::permissions(sticky.path(), fs::perms::all | fs::perms::sticky_bit);
  make_executable(sticky.path() / "planted");
  EXPECT_EQ(find_program(sticky.path().string() + "/PLANTED.EXE"), sticky.path() / "planted");
  if (::geteuid() == 0) {
    // Root can give the file to another user: then it is theirs to change.
    TempDir theirs;
    make_executable(theirs.path() / "planted");
    ASSERT_EQ(::chown((theirs.path() / "planted").c_str(), 65534, 65534), 0);
    EXPECT_EQ(find_program(theirs.path().string() + "/PLANTED.EXE"), std::nullopt);
  }
}

TEST(StartProgram, PlantedProgramIsRefusedOnTheStartingProgramsScreen) {
  TempDir open_folder;
  fs::permissions(open_folder.path(), fs::perms::all);
  const fs::path marker = open_folder.path() / "ran";
  {
    std::ofstream(open_folder.path() / "menu")
        << "#!/bin/sh\nrm -f \"$QVM_STATE\"\ntouch '" << marker.string() << "'\n";
    fs::permissions(open_folder.path() / "menu", fs::perms::owner_all);
  }
  ScreenRun run("");
  run.state.program_path = open_folder.path().string() + "/";
  std::string named;
  try {
    start_program(run.session, run.state.program_path + "MENU.EXE", HeadlessStart::chain);
    ADD_FAILURE() << "the planted program was started";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::permission_denied);
    named = e.file_name();
  }
  EXPECT_EQ(named, (open_folder.path() / "menu").string());
  EXPECT_FALSE(fs::exists(marker));
}

TEST(FindProgram, BareNameFallsBackToTheRunningProgramsFolder) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  TempDir elsewhere;
  const fs::path before = fs::current_path();
  fs::current_path(elsewhere.path());
  const auto found = find_program(self.filename().string() + ".EXE");
  fs::current_path(before);
  // The test binary is test_common_errors_and_chaining: a name all lower case.
  ASSERT_EQ(executable_name_for(self.filename().string()), self.filename().string());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, self);
}

TEST(StartProgram, HeadlessRunRecordsTheStart) {
  ScreenRun run("");
  testing::internal::CaptureStderr();
  start_program(run.session, "MENU.EXE");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "start: MENU.EXE\n");
  EXPECT_EQ(run.console.suspends(), 0);
}

TEST(StartProgram, MissingTargetIsFileNotFoundBeforeGivingUpTheTerminal) {
  // A hand-over left by an earlier process that had this process id is not
  // this start's.
  fs::remove(handover_file_for(static_cast<long>(::getpid())));
  ScreenRun run("{Enter}");
  run.state.program_path = "qvm-no-such-dir/";
  const std::string target = run.state.program_path + "MENU.EXE";
  try {
    start_program(run.session, target, HeadlessStart::chain);
    FAIL() << "started";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), target);
    EXPECT_EQ(run.session.failing_place, place::program_start);
    // Reported on the starting program's own screen.
    EXPECT_EQ(outcome_of([&] { error_screen(run.session, e); }), "restart");
    EXPECT_NE(run.row(3).find(" FILE NOT FOUND - " + target + " "), std::string::npos);
  }
  EXPECT_EQ(run.console.suspends(), 0);
  EXPECT_FALSE(fs::exists(handover_file_for(static_cast<long>(::getpid()))));
}

TEST(StartProgram, ChainHandsTheBlockOverUnchanged) {
  TempDir dir;
  const fs::path echo = dir.path() / "echo.json";
  fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir.path() / "look");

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

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QVM_ECHO_STATE", echo.c_str(), 1);
    SharedState state = sent;
    HeadlessConsole console("");
    Session session(state, test_traits::movlist(), console, "MOVLIST.EXE");
    try {
      start_program(session, state.program_path + "LOOK.EXE", HeadlessStart::chain);
    } catch (...) {
    }
    _exit(20);  // not started
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::error_code ec;
  const fs::path handover = handover_file_for(static_cast<long>(child));
  const bool handover_private =
      fs::exists(handover) && (fs::status(handover).permissions() & fs::perms::all) ==
                                  (fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(handover, ec);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(handover_private);
  const SharedState received = read_handover(echo);
  EXPECT_TRUE(received == sent);
  EXPECT_EQ(received.company_lines[1], sent.company_lines[1]);
  EXPECT_EQ(received.platform.printer_output, "command:lp -o raw");
}

}  // namespace
}  // namespace qvm
