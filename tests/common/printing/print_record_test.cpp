// What the printer tells about each job: its file name from the report's
// name, the words for the output, and the pages, bytes, destination and
// outcome it reports when the job ends.
#include "common/printing/print_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/values/basic_error.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

TEST(PrintRecord, ReportNamesBecomeFileNames) {
  const struct {
    const char* report;
    const char* name;
  } cases[] = {
      {"Movie Listing", "movie-listing"},
      {"TITLES' LISTING", "titles-listing"},
      {"Sales Merchandise Listing", "sales-merchandise-listing"},
      {"MONTHLY SUMMARY", "monthly-summary"},
      {"Weekly Sales & Cash Summary Report", "weekly-sales-cash-summary-report"},
      {"  --  ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(job_name_of(c.report), c.name) << c.report;
  EXPECT_EQ(job_file_name(job_name_of("TITLES' LISTING"), 0, 2).substr(0, 15), "titles-listing-");
}

TEST(PrintRecord, OutputsAreNamedInWords) {
  const std::string here = fs::current_path().lexically_normal().string();
  const struct {
    std::string setting;
    std::string words;
  } cases[] = {
      {"pdf:/home/store/PRINTS", "PDF file in /home/store/PRINTS"},
      {"pdf:/home/store/month.PDF", "PDF file /home/store/month.PDF"},
      {"pdf:PRINTS", "PDF file in " + here + "/PRINTS"},
      {"dir:/srv/prints/", "printer file in /srv/prints/"},
      {"", "printer file in " + here + "/PRINTS"},
      {"file:/srv/listing.prn", "file /srv/listing.prn"},
      {"command:lp -o raw", "command lp -o raw"},
      {"pdf-command:lp -d office", "PDF to command lp -d office"},
      {"device:/dev/usb/lp0", "device /dev/usb/lp0"},
      {"lpt1", "unknown printer output lpt1"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_description(c.setting), c.words) << c.setting;
  const std::string long_folder = "dir:/" + std::string(100, 'p');
  EXPECT_EQ(output_row_text(long_folder).size(), 80u);
  EXPECT_EQ(output_row_text(long_folder).substr(0, 11), "Output: ...");
}

// Each job reports once how it ended: its pages (form feeds, and a last page
// of text without one; the codes after the last form feed begin none), its
// bytes and where they went.
TEST(PrintRecord, JobsReportPagesBytesAndOutcome) {
  test_support::TempDir dir;
  const std::string file = (dir.path() / "out.prn").string();
  const struct {
    std::string bytes;
    bool abandon;
    long pages;
    long long sent;  // bytes the sink took
    JobOutcome outcome;
  } cases[] = {
      {"PAGE 1\r\n\x0cPAGE 2\r\n\x0c\r\n\x12\x1b"
       "2\r\n",
       false, 2, 25, JobOutcome::delivered},
      {"ONLY LINES\r\nNO FEED\r\n", false, 1, 21, JobOutcome::delivered},
      {"PAGE 1\r\n\x0cHALF", false, 2, 13, JobOutcome::delivered},
      // Abandoned before its first block went out: a file keeps none of it.
      {"PAGE 1\r\n", true, 0, 0, JobOutcome::abandoned},
  };
  for (const auto& c : cases) {
    std::vector<PrintedJob> ended;
    {
      PrinterPort printer("file:" + file, "MOVLIST.EXE");
      printer.set_report("Movie Listing");
      printer.set_job_end_hook([&](const PrintedJob& job) { ended.push_back(job); });
      printer.set_width(255);
      printer.begin_job();
      printer.print(c.bytes);
      if (c.abandon) {
        printer.discard_job();
      } else {
        printer.end_job();
      }
    }
    ASSERT_EQ(ended.size(), 1u) << c.bytes;
    EXPECT_EQ(ended[0].report, "Movie Listing");
    EXPECT_EQ(ended[0].pages, c.pages) << c.bytes;
    EXPECT_EQ(ended[0].bytes, c.sent) << c.bytes;
    EXPECT_EQ(ended[0].destination, file);
    EXPECT_EQ(ended[0].outcome, c.outcome) << c.bytes;
  }

  // A job whose sink cannot be opened ends as failed, naming the setting.
  std::vector<PrintedJob> ended;
  PrinterPort printer("file:" + (dir.path() / "missing" / "out.prn").string(), "MOVLIST.EXE");
  printer.set_job_end_hook([&](const PrintedJob& job) { ended.push_back(job); });
  EXPECT_THROW(printer.begin_job(), BasicError);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].outcome, JobOutcome::failed);
  EXPECT_EQ(ended[0].destination, "file:" + (dir.path() / "missing" / "out.prn").string());
}

TEST(PrintRecord, LogLineAndMessage) {
  PrintedJob job;
  job.report = "Movie Listing";
  job.pages = 1;
  job.bytes = 2048;
  job.destination = "PRINTS/movie-listing-20261225-101500.pdf";
  EXPECT_EQ(print_log_line("MOVLIST.EXE", job),
            "MOVLIST\tMovie Listing\t1 page\t2048 bytes\tPRINTS/movie-listing-20261225-101500.pdf"
            "\tdelivered");
  job.pages = 3;
  job.outcome = JobOutcome::abandoned;
  EXPECT_EQ(print_log_line("MOVLIST", job).substr(22),
            "3 pages\t2048 bytes\t" + job.destination + "\tabandoned");
  EXPECT_EQ(printed_message(job), "Printed 3 pages to " + job.destination);
}

}  // namespace
}  // namespace qvm
