// The movie listing printed to PDF by the whole program: the pages reach the
// folder as one PDF, and a PDF sink that cannot write gives the error screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/runtime/program.h"
#include "common/screen/screen_dump.h"
#include "movlist/movlist_program.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

// Passed both to make_demo_store and to the program, so the store's data and the run agree on the
// current date.
constexpr const char* today = "06-15-1993";
// Page 2 (keep the title width), print the title and item number, save and
// print, printer ready.
constexpr const char* print_keys = "{Esc}{Enter}y{Enter}y{Enter}{Esc}{Enter}";

std::string shell(const std::string& command) { return test_support::command_output(command).output; }

// Gives each test its own scratch folder with a demo store, settings and work folder, so PRINTS
// can only come from that test's run.
class MovlistToPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tool = fs::path(QVM_BIN_DIR) / "make_demo_store";
    const std::string command = "'" + tool.string() + "' --out '" + (dir.path() / "data").string() +
                                "' --copies 300 --seed 7 --today " + today + " >/dev/null";
    // A fatal failure here keeps the test body from running without a store.
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "make_demo_store must be built in " << QVM_BIN_DIR;
    // The stream is a temporary, closed at the end of the statement, so the settings are on disk
    // before run() names them.
    std::ofstream(dir.path() / "settings.toml")
        << "data_path = \"data/\"\nprogram_path = \"prog/\"\nsort_path = \"work/\"\n"
           "printer_output = \"pdf:PRINTS\"\n";
    fs::create_directories(dir.path() / "work");
    // A regular file, not a folder: no directory can be created beneath it, which gives the
    // failing test a path that cannot be written.
    std::ofstream(dir.path() / "file") << "";
  }

  // Runs the program inside the test process with the scripted keys; the arguments in `more`
  // follow the standard ones.
  ProgramRun run(const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--config", (dir.path() / "settings.toml").string(),
                                     "--today",  today,
                                     "--keys",   print_keys};
    args.insert(args.end(), more.begin(), more.end());
    return run_program_in_process(movlist_program(), args);
  }

  TempDir dir;
};

TEST_F(MovlistToPdf, ListingLandsAsOnePdf) {
  const ProgramRun result = run();
  EXPECT_EQ(result.exit_status, 0) << result.messages;
  std::vector<fs::path> files;
  // Throws if PRINTS does not exist, which also fails the test.
  for (const auto& entry : fs::directory_iterator(dir.path() / "PRINTS"))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".pdf");
  EXPECT_EQ(files[0].filename().string().rfind("movie-listing-", 0), 0u);
  // The final "-" sends the extracted text to standard output, where shell() collects it.
  const std::string text = shell("pdftotext -layout '" + files[0].string() + "' -");
  EXPECT_NE(text.find("MOVIE LISTING"), std::string::npos) << text.substr(0, 2000);
  EXPECT_NE(text.find("Page Number: 1"), std::string::npos);
}

TEST_F(MovlistToPdf, FailingPdfSinkShowsTheErrorScreen) {
  const ProgramRun result = run({"--printer", "pdf:" + (dir.path() / "file" / "PRINTS").string()});
  // Offset 8 is column 9, and the 14 characters run to column 22.
  EXPECT_EQ(screen_row(result.video, 1).substr(8, 14), "ERROR DETECTED");
  // The folder named in the settings must stay absent: --printer replaces that sink, with no
  // falling back to it after the failure.
  EXPECT_FALSE(fs::exists(dir.path() / "PRINTS"));
}

}  // namespace
}  // namespace qvm
