// The PDF printer sinks: a folder of one PDF per report, one PDF file, a PDF
// piped to a command; their failures give the printer's error codes and
// never leave a half-written PDF under a final name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/printing/printing.h"
#include "common/screen/headless_console.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;

// Sorted because directory_iterator gives entries in no set order, and the tests compare the whole
// list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps only the command's output and drops its exit status, so a tool that fails shows up as
// expected text not being found.
std::string shell(const std::string& command) { return test_support::command_output(command).output; }

// The path goes between single quotes, so it must not hold one itself; the final "-" sends the
// text to standard output.
std::string pdf_text(const fs::path& pdf) {
  return shell("pdftotext -layout '" + pdf.string() + "' -");
}
std::string pdf_info(const fs::path& pdf) { return shell("pdfinfo '" + pdf.string() + "'"); }

// The real calls with a fixed clock, and a fault on the Nth call of a kind.
class FaultyCalls : public PrintSystemCalls {
 public:
  // Both jobs of the folder test fall in this same second, which is what makes their file names
  // collide.
  std::time_t clock = 1'800'000'000;  // 2027-01-15, a fixed second
  // Zero lets the call through to the real one. Any other value fails every call of that kind with
  // that errno, for as long as it stays set.
  int write_errno = 0;
  int link_errno = 0;
  int rename_errno = 0;

  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (write_errno != 0) return fail(write_errno);
    return PrintSystemCalls::write(fd, data, size);
  }
  int link_file(const char* from, const char* to) override {
    return link_errno != 0 ? fail(link_errno) : PrintSystemCalls::link_file(from, to);
  }
  int rename_file(const char* from, const char* to) override {
    return rename_errno != 0 ? fail(rename_errno) : PrintSystemCalls::rename_file(from, to);
  }
  std::time_t now() override { return clock; }

 private:
  // Fails the way the system calls do, with -1 and errno set. The real call is not made, so the
  // disk is left untouched.
  static int fail(int err) {
    errno = err;
    return -1;
  }
};

// Prints one whole job. end_job comes last because the tests look at the finished PDF, or expect
// the sink's error, as soon as this returns.
void print_report(PrinterPort& port, const std::string& text) {
  port.print_line(text);
  port.form_feed();
  port.end_job();
}

TEST(PdfSink, FolderGetsOnePdfPerJobNamedLikeTheFolderSink) {
  TempDir dir;
  FaultyCalls calls;
  const fs::path folder = dir / "PRINTS";  // made when missing
  PrinterPort port("pdf:" + folder.string(), "MOVLIST.EXE", calls);
  print_report(port, "FIRST REPORT");
  // Kept now, as the second job changes last_destination.
  const std::string first = port.last_destination();
  print_report(port, "SECOND REPORT");

  // The second job wants the same name in the same second, so it gets "-2" before the extension.
  // It sorts first in the list below because '-' comes before '.' in ASCII.
  const std::string stem = job_file_name("MOVLIST.EXE", calls.clock, 1, "");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{stem + "-2.pdf", stem + ".pdf"}));
  EXPECT_EQ(first, (folder / (stem + ".pdf")).string());
  EXPECT_EQ(port.last_destination(), (folder / (stem + "-2.pdf")).string());
  EXPECT_NE(pdf_text(folder / (stem + ".pdf")).find("FIRST REPORT"), std::string::npos);
  EXPECT_NE(pdf_text(folder / (stem + "-2.pdf")).find("SECOND REPORT"), std::string::npos);
  EXPECT_NE(pdf_info(folder / (stem + ".pdf")).find("Title:           " + stem), std::string::npos);
}

TEST(PdfSink, FileEndingInPdfIsReplacedByEachJob) {
  TempDir dir;
  // The upper-case extension must also count as a PDF file, not as a folder to fill.
  const fs::path file = dir / "report.PDF";
  PrinterPort port("pdf:" + file.string(), "MERLIST.EXE");
  print_report(port, "OLD");
  // The form feed inside the text starts page two, and the one print_report adds ends it without
  // starting a third, hence the 2 pages below.
  print_report(port, "NEW\fPAGE TWO");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.PDF"});
  const std::string text = pdf_text(file);
  // This would also hold for empty text, so the check for PAGE TWO is needed to show that the PDF
  // was really read.
  EXPECT_EQ(text.find("OLD"), std::string::npos);
  EXPECT_NE(text.find("PAGE TWO"), std::string::npos);
  EXPECT_NE(pdf_info(file).find("Pages:           2"), std::string::npos);
}

TEST(PdfSink, CommandReadsTheWholePdf) {
  TempDir dir;
  const fs::path out = dir / "queued.pdf";
  PrinterPort port("pdf-command:cat > '" + out.string() + "'", "MOVLIST.EXE");
  std::string report;
  // At 66 lines a page, 45 pages hold 2970 lines and the last 30 go on page 46. The extra line end
  // from print_line still fits there.
  for (int line = 0; line < 3000; ++line) report += "LINE " + std::to_string(line) + "\r\n";
  print_report(port, report);
  // rfind from position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(read_file(out).rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf_info(out).find("Pages:           46"), std::string::npos) << "3000 lines of 66";
  EXPECT_NE(pdf_text(out).find("LINE 2999"), std::string::npos);
}

// Every failure is the printer's error for its kind of sink, raised before
// the job counts as printed, and no PDF (nor a temporary file) is left.
TEST(PdfSink, FailuresGivePrinterErrorsAndLeaveNoPdf) {
  struct Case {
    const char* name;
    std::string output;  // "@" stands for the test's folder
    // Which errno field of FaultyCalls to set; null for the cases where the path or the command
    // itself causes the failure.
    int FaultyCalls::*fault;
    int err;
    int code;
  };
  const Case cases[] = {
      {"disk full in a folder", "pdf:@/PRINTS", &FaultyCalls::write_errno, ENOSPC,
       error_code::disk_full},
      {"disk full for a file", "pdf:@/one.pdf", &FaultyCalls::write_errno, ENOSPC,
       error_code::disk_full},
      {"naming the job fails", "pdf:@/PRINTS", &FaultyCalls::link_errno, EACCES,
       error_code::permission_denied},
      {"replacing the file fails", "pdf:@/one.pdf", &FaultyCalls::rename_errno, EROFS,
       error_code::disk_write_protect},
      {"folder cannot be made", "pdf:@/file/PRINTS", nullptr, 0, error_code::path_not_found},
      {"file in a missing folder", "pdf:@/none/one.pdf", nullptr, 0, error_code::path_not_found},
      {"command fails", "pdf-command:cat >/dev/null; exit 3", nullptr, 0, error_code::device_fault},
      {"command not found", "pdf-command:no-such-print-queue-command", nullptr, 0,
       error_code::device_unavailable},
      {"command stops reading", "pdf-command:head -c 10 >/dev/null", nullptr, 0,
       error_code::device_fault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      // An ordinary file named "file", so that no folder can be made beneath it in the
      // "@/file/PRINTS" case. The search for leftovers skips it by name.
      std::FILE* f = std::fopen((dir / "file").c_str(), "w");
      std::fclose(f);
    }
    std::string output = c.output;
    if (const auto at = output.find('@'); at != std::string::npos)
      output.replace(at, 1, dir.path().string());
    // Declared before the port, so it is destroyed after it.
    FaultyCalls calls;
    if (c.fault != nullptr) calls.*c.fault = c.err;
    PrinterPort port(output, "MOVLIST.EXE", calls);
    // Stays 0 if nothing is thrown, so a missing error fails the comparison with the expected
    // code.
    int code = 0;
    try {
      std::string report;
      for (int line = 0; line < 200; ++line) report += "A LINE OF THE REPORT\r\n";
      print_report(port, report);
    } catch (const BasicError& e) {
      code = e.code();
      EXPECT_EQ(e.device(), e.file_name());  // the real target, not LPT1:
      // The error must name the target the user set, not a temporary ".part" name.
      EXPECT_EQ(e.device().find(".part"), std::string::npos) << e.device();
    }
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(port.job_open());
    std::vector<std::string> left;
    // Searches subfolders too, but counts regular files only: an empty PRINTS folder may stay
    // behind.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file() && entry.path().filename() != "file")
        left.push_back(entry.path().filename());
    }
    // left.front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// A program's printer takes the paper and its margins from the settings
// block and reads the codes of the block's printer profile.
TEST(PdfSink, SessionGivesPaperMarginsAndProfile) {
  TempDir dir;
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  set_printer_profile_b(state);
  state.platform.printer_paper = "a4";
  // Margins are in inches; the checks at the end turn them into PDF points, 72 to the inch.
  state.platform.printer_margin_top = 1.5;
  state.platform.printer_margin_left = 1.25;
  state.platform.printer_output = "pdf:" + (dir / "out.pdf").string();
  HeadlessConsole console("");
  Session session{state, test_traits::movlist(), console, "MOVLIST.EXE"};
  PrinterPort port(session);
  port.print(state.printer_codes.printer_reset + state.printer_codes.special_on);
  port.print(state.printer_codes.special_on);
  port.print_line("SPECIAL");
  port.print(state.printer_codes.special_off);
  port.print_line("PLAIN");
  port.end_job();
  const fs::path pdf = dir / "out.pdf";
  EXPECT_NE(pdf_info(pdf).find("(A4)"), std::string::npos);
  const std::string fonts = shell("pdffonts '" + pdf.string() + "'");
  // The bold face shows that special_on was taken as a code and changed the style of the text.
  EXPECT_NE(fonts.find("DejaVuSansMono-Bold"), std::string::npos) << fonts;
  const std::string text = pdf_text(pdf);
  EXPECT_NE(text.find("SPECIAL"), std::string::npos);
  EXPECT_NE(text.find("PLAIN"), std::string::npos);
  // The first line's text lies inside the margins: an inch and a half down,
  // an inch and a quarter in.
  const std::string words = shell("pdftotext -bbox '" + pdf.string() + "' -");
  // Reads the number after the first match of the attribute, which belongs to the first word on
  // the page; stod stops at the closing quote. Gives -1 when there is no match, which fails the
  // lower bounds below.
  const auto number = [&](const char* attribute) {
    const std::size_t at = words.find(attribute);
    return at == std::string::npos ? -1.0 : std::stod(words.substr(at + std::strlen(attribute)));
  };
  // 1.5 inches is 108 points, measured from the top of the page.
  EXPECT_GE(number("yMin=\""), 1.5 * 72);
  EXPECT_GE(number("xMin=\""), 1.25 * 72);
  // The text must start between 90 and 91 points, so a left margin that is too wide fails as well.
  EXPECT_LT(number("xMin=\""), 1.25 * 72 + 1);
}

}  // namespace
}  // namespace qvm
