// The reports printed through a real print queue, as a store prints them:
// a private CUPS scheduler (tests/support/cups_scheduler.h) with a raw queue
// for the dot-matrix printer and a queue for PDF, the programs run headless
// on a demo store with command:lp and pdf-command:lp, and what the queue
// printed compared with what the same report gives at a file: or pdf: sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cups_scheduler.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::CupsScheduler;
using test_support::read_file;
using test_support::TempDir;

const fs::path bin_dir = QVM_BIN_DIR;
constexpr const char* today = "03-28-2026";

std::string word(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A report as a clerk's keys make it: the program, its key script and the
// exit status of the headless run (WKSUMM ends by starting FRPRINT: 3).
struct Report {
  const char* name;
  const char* program;
  const char* keys;
  int status = 0;
};

const Report movie_listing{"movie listing", "movlist", "{Esc}{Enter}y{Enter}y{Enter}{Esc}{Enter}"};
const Report reports[] = {
    movie_listing,
    {"merchandise listing", "merlist",
     "{Esc}y{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}1{Enter}{Esc}{Enter}"},
    {"monthly report", "frprint", "13{Enter}26{Enter}{Esc}{Esc}{Esc}{Enter}"},
    {"weekly summary", "wksumm", "03-10-26{Enter}{Enter}", 3},
};

// A demo store, a CUPS scheduler with a raw queue RAWQ and a PDF queue PDFQ.
class PrintQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    QVM_START_CUPS_OR_SKIP(cups);
    raw_paper = cups.add_queue("RAWQ");
    pdf_paper = cups.add_queue("PDFQ");
    const std::string make = word((bin_dir / "make_demo_store").string()) + " --out " +
                             word((dir / "store").string()) + " --copies 300 --seed 7 --today " +
                             today + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0) << "make_demo_store must be built in " << bin_dir;
    fs::create_directories(dir / "work");
    std::ofstream(dir / "settings.toml")
        << "data_path = \"data/\"\nsort_path = \"work/\"\ndelay_count = 0\n";
  }

  // The raw queue as a store's settings name it.
  std::string lp(const std::string& queue, const std::string& options = "") const {
    return "lp -h " + cups.server() + " -d " + queue + options;
  }

  // Runs the report headless to `printer` on the demo store as it was made
  // (the monthly report saves the month's totals, which the next report of
  // the month would show); its standard error.
  std::string print(const Report& report, const std::string& printer,
                    const std::string& settings = "settings.toml") const {
    fs::remove_all(dir / "data");
    fs::copy(dir / "store", dir / "data");
    const std::string command =
        "cd " + word(dir.path().string()) + " && XDG_STATE_HOME=" + word((dir / "state").string()) +
        " LC_ALL=C timeout 120 " + word((bin_dir / report.program).string()) + " --config " +
        settings + " --today " + today + " --keys " + word(report.keys) + " --printer " +
        word(printer) + " 2>&1 >/dev/null";
    const test_support::CommandResult r = test_support::command_output(command);
    EXPECT_EQ(r.status, report.status) << report.name << " to " << printer << ": " << r.output;
    return r.output;
  }

  CupsScheduler cups;
  TempDir dir{"print-queue"};
  fs::path raw_paper;
  fs::path pdf_paper;
};

// Each report through "command:lp -d RAWQ -o raw" comes off the queue byte
// for byte as the same report printed to a file, one completed job each.
TEST_F(PrintQueue, RawQueuePrintsEachReportAsTheFileSinkWrites) {
  std::size_t jobs = 0;
  for (const Report& report : reports) {
    SCOPED_TRACE(report.name);
    const fs::path file = dir / (std::string(report.program) + ".prn");
    print(report, "file:" + file.string());
    const std::string expected = read_file(file);
    ASSERT_GT(expected.size(), 1000u);
    print(report, "command:" + lp("RAWQ", " -o raw"));
    ASSERT_TRUE(cups.wait_for_completed("RAWQ", ++jobs)) << cups.log_tail();
    EXPECT_EQ(cups.jobs("completed", "RAWQ").size(), jobs);
    EXPECT_TRUE(read_file(raw_paper) == expected)
        << "the queue printed " << read_file(raw_paper).size() << " bytes of " << expected.size();
  }
}

// "pdf-command:lp -d PDFQ" hands the queue the report's PDF: the pages of
// the same report printed with pdf:, and their text.
TEST_F(PrintQueue, PdfQueueGetsTheReportsPdf) {
  const auto pages = [](const fs::path& pdf) {
    const std::string info = test_support::command_output("pdfinfo " + word(pdf.string())).output;
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  };
  const auto text = [](const fs::path& pdf) {
    return test_support::command_output("pdftotext -layout " + word(pdf.string()) + " -").output;
  };
  std::size_t jobs = 0;
  for (const Report& report : {reports[0], reports[2]}) {
    SCOPED_TRACE(report.name);
    const fs::path file = dir / (std::string(report.program) + ".pdf");
    print(report, "pdf:" + file.string());
    print(report, "pdf-command:" + lp("PDFQ"));
    ASSERT_TRUE(cups.wait_for_completed("PDFQ", ++jobs)) << cups.log_tail();
    EXPECT_EQ(read_file(pdf_paper).rfind("%PDF-", 0), 0u);
    EXPECT_GE(pages(file), 1);
    EXPECT_EQ(pages(pdf_paper), pages(file));
    EXPECT_EQ(text(pdf_paper), text(file));
  }
  EXPECT_GE(pages(pdf_paper), 1);
}

// A queue that is stopped (cupsdisable) still takes the report: it waits in
// the queue, prints nothing, and prints as it is when the queue starts
// again. A queue that refuses jobs (cupsreject) and a queue that does not
// exist are printer errors: the run ends on the error screen (exit status
// 6), and its last line and the error log name the command and carry lp's
// own words; nothing is queued.
TEST_F(PrintQueue, StoppedRefusingAndUnknownQueues) {
  const fs::path file = dir / "listing.prn";
  print(movie_listing, "file:" + file.string());

  cups.admin("cupsdisable RAWQ");
  print(movie_listing, "command:" + lp("RAWQ", " -o raw"));
  EXPECT_TRUE(CupsScheduler::wait_until(
      [&] { return cups.jobs("not-completed", "RAWQ").size() == 1; }, 10));
  EXPECT_FALSE(fs::exists(raw_paper));
  cups.admin("cupsenable RAWQ");
  ASSERT_TRUE(cups.wait_for_completed("RAWQ", 1)) << cups.log_tail();
  EXPECT_TRUE(read_file(raw_paper) == read_file(file));

  Report refused = movie_listing;
  refused.status = 6;
  cups.admin("cupsreject RAWQ");
  const struct {
    const char* queue;
    const char* words;
  } refusing[] = {{"RAWQ", "lp: Destination \"RAWQ\" is not accepting jobs."},
                  {"NOSUCHQ", "lp: Error - The printer or class does not exist."}};
  for (const auto& c : refusing) {
    SCOPED_TRACE(c.queue);
    const std::string line = "MOVLIST: error 25 DEVICE FAULT at 240 printing to " +
                             lp(c.queue, " -o raw") + ": " + c.words;
    const std::string message = print(refused, "command:" + lp(c.queue, " -o raw"));
    EXPECT_NE(message.find(line), std::string::npos) << message;
    const std::string log = read_file(dir / "state/qvm/errors.log");
    EXPECT_NE(log.find(line), std::string::npos) << log;
  }
  EXPECT_EQ(cups.jobs("all", "RAWQ").size(), 1u);
}

// The printer time-out: a print server that takes nothing (the scheduler,
// stopped) ends the report with error 24 after printer_timeout seconds and
// lp with it; when the server goes on, the report is no job of the queue,
// waiting or completed, and nothing is printed. (Esc, SIGTERM and an error
// in the middle of a report are in print_queue_tmux_test.)
TEST_F(PrintQueue, ReportEndedByThePrinterTimeOutLeavesNoJob) {
  std::ofstream(dir / "quick.toml")
      << "data_path = \"data/\"\nsort_path = \"work/\"\ndelay_count = 0\nprinter_timeout = 1\n";
  Report timed_out = movie_listing;
  timed_out.status = 6;
  cups.pause();
  const std::string message = print(timed_out, "command:" + lp("RAWQ", " -o raw"), "quick.toml");
  cups.resume();
  EXPECT_NE(message.find("MOVLIST: error 24 DEVICE TIMEOUT at 240 printing to lp"),
            std::string::npos)
      << message;
  // The scheduler has had the time to take up whatever reached it.
  ASSERT_TRUE(
      CupsScheduler::wait_until([&] { return cups.client("lpstat", "-r").status == 0; }, 10));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(cups.jobs("all", "RAWQ").empty()) << cups.jobs("all", "RAWQ").front();
  EXPECT_FALSE(fs::exists(raw_paper));
}

}  // namespace
}  // namespace qvm
