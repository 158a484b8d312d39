// A scheduled (headless) movie listing that fails is not a success: it ends
// with its own exit status and one line on standard error naming the
// program, the error, the failing place, the file or device and the
// system's reason. And a wrong data folder is reported, never filled with
// empty master files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/runtime/program.h"
#include "common/screen/screen_dump.h"
#include "movlist/movlist_program.h"
#include "tests/support/data_files.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

constexpr const char* today = "02-26-1993";
// Page 2, keep the title width, print title and item number, save and
// print, printer ready: the listing prints.
constexpr const char* print_keys = "{Esc}{Enter}y{Enter}y{Enter}{Esc}{Enter}";

class HeadlessFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const std::string command = "'" + tool.string() + "' --out '" + (dir.path() / "data").string() +
                                "' --copies 200 --seed 7 --today " + today + " >/dev/null";
    ASSERT_TRUE(fs::exists(tool) && std::system(command.c_str()) == 0) << command;
    std::ofstream(settings())
        << "data_path = \"data/\"\nsort_path = \"work/\"\nprinter_output = \"dir:PRINTS\"\n";
    fs::create_directories(dir.path() / "work");
  }
  fs::path settings() const { return dir.path() / "settings.toml"; }

  ProgramRun run(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--config", settings().string(), "--today", today,
                                     "--keys",   print_keys};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(movlist_program(), args);
  }

  TempDir dir;
};

// Row `n` of the final screen, without the blanks at its end.
std::string row(const ProgramRun& run, int n) {
  std::string text = screen_row(run.video, n);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `messages` is one line: `head`, a failing place (a number), `tail`.
void expect_line(const std::string& messages, const std::string& head, const std::string& tail) {
  ASSERT_GT(messages.size(), head.size() + tail.size()) << messages;
  EXPECT_EQ(messages.substr(0, head.size()), head) << messages;
  EXPECT_EQ(messages.substr(messages.size() - tail.size()), tail) << messages;
  const std::string place =
      messages.substr(head.size(), messages.size() - head.size() - tail.size());
  EXPECT_FALSE(place.empty());
  EXPECT_EQ(place.find_first_not_of("0123456789"), std::string::npos) << messages;
}

TEST_F(HeadlessFailures, PrinterThatFailsEndsWithItsOwnStatusAndOneLine) {
  const ProgramRun r = run({"--printer", "command:exit 3"});
  EXPECT_EQ(r.exit_status, exit_status::ended_on_error) << r.messages;
  expect_line(r.messages, "MOVLIST: error 25 DEVICE FAULT at ", " printing to exit 3\n");
  // The error screen names the printer's real target, not LPT1:.
  EXPECT_EQ(row(r, 9), "           ERROR DEVICE:  exit 3");
}

// --export on the command line: the same printed bytes as a run without it,
// and one data file beside them with a row per copy the listing counts; a
// printer that fails leaves none.
TEST_F(HeadlessFailures, ExportOptionAddsTheDataFileAndChangesNoPrintedByte) {
  const fs::path out = dir.path() / "out";
  const ProgramRun plain = run({"--printer", "file:" + (dir.path() / "plain.prn").string()});
  ASSERT_EQ(plain.exit_status, exit_status::normal) << plain.messages;
  const ProgramRun exported = run({"--printer", "file:" + (dir.path() / "exported.prn").string(),
                                   "--export", "dir:" + out.string()});
  ASSERT_EQ(exported.exit_status, exit_status::normal) << exported.messages;
  const std::string printed = test_support::read_file(dir.path() / "exported.prn");
  EXPECT_EQ(printed, test_support::read_file(dir.path() / "plain.prn"));
  const auto files = test_support::files_ending(out, ".csv");
  ASSERT_EQ(files.size(), 1u);
  const auto rows = test_support::read_csv_rows(files[0]);
  ASSERT_GT(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"group", "sub_group", "item_number", "title"}));
  // "TOTAL NUMBER OF MOVIES PRINTED:" and the count.
  const std::size_t at = printed.find("TOTAL NUMBER OF MOVIES PRINTED:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(std::stod(printed.substr(at + 31, 12)), static_cast<double>(rows.size() - 1));

  const ProgramRun failed = run({"--printer", "command:exit 3", "--export", "dir:" + out.string()});
  EXPECT_EQ(failed.exit_status, exit_status::ended_on_error) << failed.messages;
  EXPECT_EQ(test_support::files_ending(out, ".csv").size(), 1u);
  EXPECT_TRUE(test_support::files_ending(out, ".part").empty());
}

TEST_F(HeadlessFailures, FullDiskEndsWithItsOwnStatusAndTheSystemsReason) {
  // A file size limit stands in for a full disk: the report file cannot
  // grow past it (EFBIG, which the disk layer reports as DISK FULL).
  const fs::path prints = dir.path() / "PRINTS";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 6000;  // SORT.HLD (about 5,000 bytes) fits, the listing does not
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ProgramRun r = run({"--printer", "file:" + (dir.path() / "listing.prn").string()});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(r.exit_status, exit_status::ended_on_error) << r.messages;
  const std::string file = (dir.path() / "listing.prn").string();
  expect_line(r.messages, "MOVLIST: error 61 DISK FULL at ",
              " printing to " + file + ": File too large\n");
  EXPECT_NE(row(r, 3).find("61/"), std::string::npos) << row(r, 3);
  EXPECT_NE(row(r, 3).find("DISK FULL - " + file.substr(0, 20)), std::string::npos) << row(r, 3);
}

TEST_F(HeadlessFailures, MissingMasterFileIsReportedAndNotCreated) {
  const fs::path movies = dir.path() / "data/MOVIES.FIL";
  fs::remove(movies);
  const ProgramRun r = run({});
  EXPECT_EQ(r.exit_status, exit_status::ended_on_error) << r.messages;
  // The keys dismiss the screen and the start fails again: one line each
  // time the screen comes.
  const std::string first = r.messages.substr(0, r.messages.find('\n') + 1);
  expect_line(first, "MOVLIST: error 53 FILE NOT FOUND at ",
              " opening " + movies.string() + ": No such file or directory\n");
  for (std::size_t at = 0; at < r.messages.size(); at += first.size()) {
    EXPECT_EQ(r.messages.substr(at, first.size()), first);
  }
  EXPECT_FALSE(fs::exists(movies));
}

// The README's listing script with a missing or read-only sort folder: the
// error screen comes, the script's last Enter dismisses it and the run goes
// on to its end, and the run still fails with the error's line.
TEST_F(HeadlessFailures, AnErrorTheKeysDismissStillFailsTheRun) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only sort folder" : "missing sort folder");
    const fs::path work = dir.path() / "work";
    fs::remove_all(work);
    if (read_only) {
      fs::create_directories(work);
      fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const ProgramRun r = run({"--printer", "file:" + (dir.path() / "listing.prn").string()});
    if (read_only) fs::permissions(work, fs::perms::owner_all);
    if (read_only && ::geteuid() == 0) continue;  // the superuser writes there all the same
    EXPECT_EQ(r.exit_status, exit_status::ended_on_error) << r.messages;
    EXPECT_NE(r.messages.find("MOVLIST: error "), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find("SORT.HLD"), std::string::npos) << r.messages;
    EXPECT_FALSE(fs::exists(dir.path() / "listing.prn") &&
                 test_support::read_file(dir.path() / "listing.prn").find("End of Report") !=
                     std::string::npos);
  }
}

// A settings file pointing at the wrong folder: the start stops at the
// store's first file and leaves that folder as it was.
TEST_F(HeadlessFailures, WrongDataPathCreatesNothing) {
  const fs::path wrong = dir.path() / "wrong";
  fs::create_directories(wrong);
  std::ofstream(settings()) << "data_path = \"wrong/\"\nsort_path = \"wrong/\"\n";
  const ProgramRun r = run({});
  EXPECT_EQ(r.exit_status, exit_status::start_up_failure) << r.messages;
  EXPECT_NE(r.messages.find("COMPANY.DTA"), std::string::npos) << r.messages;
  EXPECT_TRUE(fs::is_empty(wrong));
}

}  // namespace
}  // namespace qvm
