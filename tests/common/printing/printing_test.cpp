#include "common/printing/printing.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "common/values/basic_error.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
using qvm::test_support::TempDir;

using qvm::test_support::read_file;

using qvm::test_support::files_in;

// The real calls, with a fixed clock and a write that can be made to fail.
class FaultyCalls : public PrintSystemCalls {
 public:
  int write_errno = 0;
  std::time_t clock = 1'800'000'000;

  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (write_errno != 0) {
      errno = write_errno;
      return -1;
    }
    return PrintSystemCalls::write(fd, data, size);
  }
  std::time_t now() override { return clock; }
};

int error_code_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const BasicError& e) {
    return e.code();
  }
  return 0;
}

TEST(PrinterPort, FolderSinkMakesOneNewFilePerJob) {
  TempDir dir;
  FaultyCalls calls;
  const fs::path folder = dir.path() / "PRINTS";  // made when missing
  PrinterPort port("dir:" + folder.string(), "MERLIST.EXE", calls);

  port.print_line("ONE");
  port.end_job();
  port.print_line("TWO");
  port.end_job();
  port.begin_job();  // a job started and ended with nothing printed
  port.end_job();

  // All three in the same second of the fixed clock.
  EXPECT_EQ(files_in(folder).size(), 3u);
  const auto job = [&](int n) { return folder / job_file_name("MERLIST.EXE", calls.clock, n); };
  EXPECT_EQ(read_file(job(1)), "ONE\r\n");
  EXPECT_EQ(read_file(job(2)), "TWO\r\n");
  EXPECT_TRUE(fs::exists(job(3)));
  EXPECT_EQ(fs::file_size(job(3)), 0u);
  EXPECT_EQ(port.last_destination(), job(3).string());
}

TEST(PrinterPort, FolderSinkNeverOverwritesAnEarlierReport) {
  TempDir dir;
  FaultyCalls calls;
  const fs::path taken = dir.path() / job_file_name("MOVLIST.EXE", calls.clock, 1);
  std::ofstream(taken) << "KEEP";
  PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE", calls);
  port.print_line("NEW");
  port.end_job();
  EXPECT_EQ(read_file(taken), "KEEP");
  EXPECT_EQ(read_file(dir.path() / job_file_name("MOVLIST.EXE", calls.clock, 2)), "NEW\r\n");
}

TEST(PrinterPort, JobFileNameCarriesProgramAndLocalTime) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 22;
  local.tm_hour = 15;
  local.tm_min = 30;
  local.tm_sec = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  EXPECT_EQ(job_file_name("MOVLIST.EXE", when, 1), "MOVLIST-20261222-153012.prn");
  EXPECT_EQ(job_file_name("WKSUMM", when, 3), "WKSUMM-20261222-153012-3.prn");
}

TEST(PrinterPort, NothingPrintedMeansNoJob) {
  TempDir dir;
  {
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
    port.set_width(132);
    port.end_job();
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(PrinterPort, FolderJobHasItsFinalNameOnlyWhenComplete) {
  TempDir dir;
  FaultyCalls calls;
  const fs::path final_name = dir.path() / job_file_name("MOVLIST.EXE", calls.clock, 1);
  {
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE", calls);
    port.print_line("LINE 1");
    // While it prints, only the temporary name is there.
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{final_name.string() + ".part"});
    port.end_job();
    EXPECT_EQ(port.last_destination(), final_name.string());
  }
  EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{final_name});
  EXPECT_EQ(read_file(final_name), "LINE 1\r\n");
}

TEST(PrinterPort, InterruptedJobsLeaveNothingThatPassesForAReport) {
  // A job left without end_job (an abandon, a failure elsewhere, the port
  // going away): a folder keeps nothing, a file is cut back to what it held,
  // a device keeps what it was sent.
  for (const char* kind : {"dir", "file", "device"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const fs::path file = dir.path() / "lpt1.txt";
    std::ofstream(file, std::ios::binary) << (std::string(kind) == "device" ? "" : "OLD\r\n");
    const std::string output = std::string(kind) + ":" +
                               (std::string(kind) == "dir" ? dir.path() / "PRINTS" : file).string();
    {
      PrinterPort port(output, "MOVLIST.EXE");
      port.print_line("LINE 1");
      port.print("HALF");
      port.discard_job();
      // A new job, dropped with the port (a device is opened again at its
      // start, so only the other two can show it).
      if (std::string(kind) != "device") port.print_line("AGAIN");
    }
    if (std::string(kind) == "dir") {
      EXPECT_TRUE(files_in(dir.path() / "PRINTS").empty());
    } else if (std::string(kind) == "file") {
      EXPECT_EQ(read_file(file), "OLD\r\n");
    } else {
      EXPECT_EQ(read_file(file), "LINE 1\r\nHALF");
    }
  }
}

TEST(PrinterPort, DeliveredJobIsKeptWhenInterrupted) {
  // Lines a report delivered before changing a file are the record of the
  // change: an interruption keeps the job, under a name that says it is
  // incomplete.
  TempDir dir;
  PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
  port.print_line("REMOVED 12");
  port.deliver();
  port.print_line("NEXT LINE");
  port.discard_job();
  const auto files = files_in(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".prn");
  EXPECT_TRUE(files[0].stem().string().ends_with(".incomplete")) << files[0];
  EXPECT_TRUE(port.kept_incomplete());
  EXPECT_EQ(port.last_destination(), files[0].string());
  EXPECT_EQ(read_file(files[0]), "REMOVED 12\r\nNEXT LINE\r\n");
}

TEST(PrinterPort, FileSinkAppends) {
  TempDir dir;
  const fs::path file = dir.path() / "lpt1.txt";
  std::ofstream(file, std::ios::binary) << "OLD\r\n";
  PrinterPort port("file:" + file.string(), "FRPRINT.EXE");
  port.print_line("FIRST");
  port.end_job();
  port.print_line("SECOND");
  port.end_job();
  EXPECT_EQ(read_file(file), "OLD\r\nFIRST\r\nSECOND\r\n");
}

TEST(PrinterPort, CommandSinkFeedsTheCommand) {
  TempDir dir;
  const fs::path out = dir.path() / "piped.txt";
  PrinterPort port("command:cat > '" + out.string() + "'", "WKSUMM.EXE");
  port.print_line("PIPED");
  port.form_feed();
  port.end_job();
  EXPECT_EQ(read_file(out), "PIPED\r\n\x0c");
}

// The command's report is gathered in a file without a name; where the file
// system of the temporary folder makes none, in a named one removed at once.
// Either way the command gets the report whole and nothing stays behind.
TEST(PrinterPort, CommandSinkGathersTheReportInAFileNobodySees) {
  class WithoutUnnamedFiles : public PrintSystemCalls {
   public:
    int open(const char* path, int flags, mode_t mode) override {
      if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
      }
      return PrintSystemCalls::open(path, flags, mode);
    }
  };
  WithoutUnnamedFiles without_unnamed_files;
  TempDir dir;
  const fs::path temporary = dir.path() / "tmp";
  const test_support::TemporaryFolderSetting temporary_folder(temporary);
  for (PrintSystemCalls* calls :
       {&system_print_calls(), static_cast<PrintSystemCalls*>(&without_unnamed_files)}) {
    const fs::path out = dir.path() / "piped.txt";
    // The command looks for the report among the temporary files too.
    PrinterPort port("command:ls -A '" + temporary.string() + "' > '" + out.string() +
                         "'; cat >> '" + out.string() + "'",
                     "WKSUMM.EXE", *calls);
    port.print_line("PIPED");
    port.end_job();
    EXPECT_EQ(read_file(out), "PIPED\r\n");
    EXPECT_TRUE(fs::is_empty(temporary));
  }
}

// A command job that is the record of a change (lines of removed titles)
// and does not end complete never reaches the command cut short, and is not
// lost either: it stays in the temporary folder under a name saying it is
// incomplete, which the port names. One that prints whole leaves nothing.
TEST(PrinterPort, DeliveredCommandJobIsKeptWhenItCannotEndComplete) {
  struct Case {
    const char* what;
    const char* kind;            // command or pdf-command
    const char* command;         // after "> OUT; "
    bool abandoned;              // discard_job instead of end_job
    const char* kept_extension;  // "" when nothing is kept
    bool command_ran;
  };
  const Case cases[] = {
      {"abandoned", "command", "", true, ".incomplete.prn", false},
      {"abandoned PDF", "pdf-command", "", true, ".incomplete.pdf", false},
      {"command fails", "command", "exit 3", false, ".incomplete.prn", true},
      {"command fails on a PDF", "pdf-command", "exit 3", false, ".incomplete.pdf", true},
      {"printed whole", "command", "", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path temporary = dir.path() / "tmp";
    const test_support::TemporaryFolderSetting temporary_folder(temporary);
    const fs::path out = dir.path() / "out";
    PrinterPort port(std::string(c.kind) + ":cat > '" + out.string() + "'; " + c.command,
                     "MOVLIST.EXE");
    port.print_line("REMOVED 12");
    port.deliver();
    port.print_line("NEXT LINE");
    bool failed = false;
    if (c.abandoned) {
      port.discard_job();
    } else {
      try {
        port.end_job();
      } catch (const BasicError& e) {
        failed = true;
        EXPECT_EQ(e.code(), error_code::device_fault);
      }
    }
    EXPECT_EQ(fs::exists(out), c.command_ran);
    const auto kept = files_in(temporary);
    if (std::string(c.kept_extension).empty()) {
      EXPECT_FALSE(failed);
      EXPECT_TRUE(kept.empty());
      EXPECT_FALSE(port.kept_incomplete());
      EXPECT_EQ(read_file(out), "REMOVED 12\r\nNEXT LINE\r\n");
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].filename().string().ends_with(c.kept_extension)) << kept[0];
    EXPECT_TRUE(port.kept_incomplete());
    EXPECT_EQ(port.last_destination(), kept[0].string());
    const std::string bytes = read_file(kept[0]);
    if (std::string(c.kind) == "command") {
      EXPECT_EQ(bytes, "REMOVED 12\r\nNEXT LINE\r\n");
    } else {
      EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
      EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
    }
    // What the command got, when it ran, is the same report.
    if (c.command_ran) {
      EXPECT_EQ(read_file(out), bytes);
    }
  }
}

TEST(PrinterPort, CommandSinkLargeReportArrivesWhole) {
  TempDir dir;
  const fs::path out = dir.path() / "piped.txt";
  PrinterPort port("command:cat > '" + out.string() + "'", "WKSUMM.EXE");
  port.set_width(200);
  const std::string line(199, 'L');
  std::string expected;
  for (int i = 0; i < 2000; ++i) {  // far more than a pipe holds
    port.print_line(line);
    expected += line + "\r\n";
  }
  port.end_job();
  const std::string got = read_file(out);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A command that fails is a printer error; what it last said on its
// standard error (lp's own words) goes with the error, for the error log and
// a headless run's last line.
TEST(PrinterPort, FailingCommandRaisesPrinterCodesWithItsWords) {
  struct Case {
    const char* command;
    int lines;
    int code;
    const char* words;  // the error's explanation
  };
  const Case cases[] = {
      {"exit 3", 1, error_code::device_fault, ""},
      // Reads one byte and exits 0: the rest of the report is left unread.
      {"head -c 1 >/dev/null", 1, error_code::device_fault, ""},
      {"head -c 1 >/dev/null", 3000, error_code::device_fault, ""},
      {"cat >/dev/null; kill -9 $$", 1, error_code::device_fault, ""},
      {"qvm_no_such_printer_command", 1, error_code::device_unavailable,
       "qvm_no_such_printer_command: not found"},
      // The last line it wrote, its control characters left out.
      {"cat >/dev/null; echo 'lp: looking' >&2; "
       "printf 'lp: Destination \"X\" is \\033not accepting jobs.\\n\\n' >&2; exit 1",
       1, error_code::device_fault, "lp: Destination \"X\" is not accepting jobs."},
  };
  for (const auto& c : cases) {
    PrinterPort port(std::string("command:") + c.command, "MOVLIST.EXE");
    try {
      for (int i = 0; i < c.lines; ++i) port.print_line(std::string(100, 'x'));
      port.end_job();
      ADD_FAILURE() << c.command << ": no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code) << c.command << " with " << c.lines << " lines";
      const std::string words = c.words;
      EXPECT_TRUE(words.empty() ? e.explanation().empty() : e.explanation().ends_with(words))
          << c.command << ": " << e.explanation();
    }
    EXPECT_FALSE(port.job_open()) << c.command;
  }
}

TEST(PrinterPort, MissingDeviceIsDeviceUnavailable) {
  PrinterPort port("device:/nonexistent/qvm/lp0", "MOVLIST.EXE");
  try {
    port.print_line("X");
    FAIL() << "no error";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::device_unavailable);
    // The printer's real target, not the classic LPT1:.
    EXPECT_EQ(e.device(), "/nonexistent/qvm/lp0");
  }
}

TEST(PrinterPort, WriteFaultsMapByKindOfSink) {
  struct Case {
    const char* sink;  // prefix; the test adds a path in its folder
    int write_errno;
    int code;
  };
  const Case cases[] = {
      {"dir:", ENOSPC, error_code::disk_full},
      {"file:", ENOSPC, error_code::disk_full},
      {"file:", EDQUOT, error_code::disk_full},
      {"device:", ENOSPC, error_code::out_of_paper},
      {"device:", EIO, error_code::device_fault},
      {"device:", ETIMEDOUT, error_code::device_timeout},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "out";
    if (std::string(c.sink) == "device:") std::ofstream(target) << "";
    FaultyCalls calls;
    calls.write_errno = c.write_errno;
    PrinterPort port(c.sink + target.string(), "MOVLIST.EXE", calls);
    try {
      port.print_line("X");
      ADD_FAILURE() << c.sink << " errno " << c.write_errno << ": no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code) << c.sink << " errno " << c.write_errno;
      EXPECT_NE(e.file_name().find(target.string()), std::string::npos) << c.sink;
    }
    EXPECT_FALSE(port.job_open());
    // The failure does not stick: the next report starts a new job.
    calls.write_errno = 0;
    port.print_line("Y");
    port.end_job();
  }
}

// The real calls, counting the writes of a job.
TEST(PrinterPort, UnknownSettingIsDeviceUnavailable) {
  EXPECT_EQ(error_code_of([] { parse_printer_output("lpt1"); }), error_code::device_unavailable);
  EXPECT_EQ(error_code_of([] { parse_printer_output("dir:"); }), error_code::device_unavailable);
  const PrinterOutput none = parse_printer_output("");
  EXPECT_EQ(none.kind, SinkKind::folder);
  EXPECT_EQ(none.target, "PRINTS");
  const PrinterOutput command = parse_printer_output("command:lp -o raw");
  EXPECT_EQ(command.kind, SinkKind::command);
  EXPECT_EQ(command.target, "lp -o raw");
}

}  // namespace
}  // namespace qvm
