/*
 * Drives PrinterPort through its folder, file, device and command sinks and checks the bytes, file
 * names and error codes that result. Printed text collects in a job that opens by itself with the
 * first line sent, or through begin_job, and is complete once end_job returns, so the tests read
 * results after that call or after the port is destroyed. FaultyCalls stands between the port and
 * the system to fix the clock and to force write errors. The port keeps using the object it was
 * given, so that object is declared before the port and outlives it.
 */
#include "common/printing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "common/basic_error.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "qvm-printing-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& file) {
  // Binary mode keeps CR LF as it was written. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  // Directory order is unspecified, so sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// The real calls, with a fixed clock and a write that can be made to fail.
class FaultyCalls : public PrintSystemCalls {
 public:
  int write_errno = 0;
  std::time_t clock = 1'800'000'000;

  // A nonzero write_errno fails each write the way the system does, with -1 and errno set; zero
  // passes the data on to the real call. Tests may change it while a port is in use.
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
  // Zero stands for "nothing was thrown"; exceptions other than BasicError pass through to the
  // test.
  return 0;
}

TEST(PrinterPort, LineDisciplineGivesExactBytes) {
  struct Case {
    const char* name;
    int width;
    std::function<void(PrinterPort&)> report;
    std::string bytes;
  };
  // At width 10, 12 letters split as 10 and 2. Exactly 10 letters fill the line, which the port
  // ends by itself, and print_line then adds its own end, so a blank line follows.
  const Case cases[] = {
      {"line end is CR LF", 80, [](PrinterPort& p) { p.print_line("HELLO"); }, "HELLO\r\n"},
      {"continued output stays on the line", 80,
       [](PrinterPort& p) {
         p.print("AB");
         p.print("CD");
         p.end_line();
       },
       "ABCD\r\n"},
      {"line longer than the width breaks", 10,
       [](PrinterPort& p) { p.print_line("ABCDEFGHIJKL"); }, "ABCDEFGHIJ\r\nKL\r\n"},
      {"line reaching the width gets its own line end", 10,
       [](PrinterPort& p) { p.print_line("ABCDEFGHIJ"); }, "ABCDEFGHIJ\r\n\r\n"},
      {"control codes take no column", 4,
       [](PrinterPort& p) {
         // The literal is split because a hex escape takes all hex digits that follow, and A, B
         // and C are hex digits. If the code counted as a column, the line would reach width 4 and
         // gain a second line end.
         p.print_line(
             "\x0f"
             "ABC");
       },
       "\x0f"
       "ABC\r\n"},
      {"width 255 never breaks", 255, [](PrinterPort& p) { p.print_line(std::string(300, 'x')); },
       std::string(300, 'x') + "\r\n"},
      {"tab forward", 80,
       [](PrinterPort& p) {
         p.print("AB");
         // The head is at column 3 after AB, so two blanks bring X to column 5.
         p.tab(5);
         p.print_line("X");
       },
       "AB  X\r\n"},
      {"tab to the column the head is at", 80,
       [](PrinterPort& p) {
         p.print("ABCD");
         p.tab(5);
         p.print_line("X");
       },
       "ABCDX\r\n"},
      {"tab behind the head goes to the next line", 80,
       [](PrinterPort& p) {
         p.print("ABCDEF");
         // The head is already at column 7, past 3, so the line ends first and two blanks lead to
         // column 3.
         p.tab(3);
         p.print_line("X");
       },
       "ABCDEF\r\n  X\r\n"},
      {"blanks of a tab count for the width", 6,
       [](PrinterPort& p) {
         p.print("AB");
         // Three blanks move the head from 3 to 6; X then fills column 6, the whole width, and so
         // the line gets two ends.
         p.tab(6);
         p.print_line("X");
       },
       "AB   X\r\n\r\n"},
      {"numbers carry a sign place and a trailing blank", 80,
       [](PrinterPort& p) {
         // A positive number has a blank where the minus would stand, and a value below one drops
         // its leading zero: " 5 ", "-2.5 " and " .5 " joined.
         p.print_number(5.0f);
         p.print_number(-2.5f);
         p.print_number(0.5f);
         p.end_line();
       },
       " 5 -2.5  .5 \r\n"},
      {"form feed", 80,
       [](PrinterPort& p) {
         p.print_line("A");
         p.form_feed();
       },
       "A\r\n\x0c"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    FaultyCalls calls;
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE", calls);
    port.set_width(c.width);
    c.report(port);
    port.end_job();
    const auto files = files_in(dir.path());
    // A fresh folder per case means one job gives one file; the assert stops the test before
    // files[0] is read from an empty list.
    ASSERT_EQ(files.size(), 1u) << c.name;
    EXPECT_EQ(read_file(files[0]), c.bytes) << c.name;
  }
}

TEST(PrinterPort, ColumnFollowsTheHead) {
  TempDir dir;
  PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
  // Columns count from 1, so three letters leave the head at 4.
  EXPECT_EQ(port.column(), 1);
  port.print("ABC");
  EXPECT_EQ(port.column(), 4);
  port.end_line();
  EXPECT_EQ(port.column(), 1);
  port.discard_job();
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
  // With the clock fixed the names differ by the job number alone, so this rebuilds the name the
  // port must have chosen for its nth job.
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
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // port looks for a free name.
  std::ofstream(taken) << "KEEP";
  PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE", calls);
  port.print_line("NEW");
  port.end_job();
  EXPECT_EQ(read_file(taken), "KEEP");
  EXPECT_EQ(read_file(dir.path() / job_file_name("MOVLIST.EXE", calls.clock, 2)), "NEW\r\n");
}

TEST(PrinterPort, JobFileNameCarriesProgramAndLocalTime) {
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 11 is December. A tm_isdst of -1 lets mktime
  // settle daylight saving, which keeps the expected name right in any time zone.
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 22;
  local.tm_hour = 15;
  local.tm_min = 30;
  local.tm_sec = 12;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  EXPECT_EQ(job_file_name("MOVLIST.EXE", when, 1), "MOVLIST-20261222-153012.prn");
  // Number 1 adds no suffix, 3 adds "-3", and a program name without an extension is used whole.
  EXPECT_EQ(job_file_name("WKSUMM", when, 3), "WKSUMM-20261222-153012-3.prn");
}

TEST(PrinterPort, NothingPrintedMeansNoJob) {
  TempDir dir;
  {
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
    // Setting the width does not open a job, so end_job has nothing to close and no file appears.
    port.set_width(132);
    port.end_job();
  }
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(PrinterPort, AbandonedJobStillClosesWithWhatWasPrinted) {
  TempDir dir;
  {
    // The inner scope destroys the port, which closes the open job without an end_job call.
    PrinterPort port("dir:" + dir.path().string(), "MOVLIST.EXE");
    port.print_line("LINE 1");
    port.print("HALF");  // an unfinished line is not sent
  }
  const auto files = files_in(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_file(files[0]), "LINE 1\r\n");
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
  // end_job has to wait for the command to finish, since the file is read straight afterwards.
  port.end_job();
  EXPECT_EQ(read_file(out), "PIPED\r\n\x0c");
}

TEST(PrinterPort, CommandSinkLargeReportArrivesWhole) {
  TempDir dir;
  const fs::path out = dir.path() / "piped.txt";
  PrinterPort port("command:cat > '" + out.string() + "'", "WKSUMM.EXE");
  port.set_width(200);
  // One character under the width of 200, so no break is added. With CR LF a line is 201 bytes,
  // 402,000 in all.
  const std::string line(199, 'L');
  std::string expected;
  for (int i = 0; i < 2000; ++i) {  // far more than a pipe holds
    port.print_line(line);
    expected += line + "\r\n";
  }
  port.end_job();
  const std::string got = read_file(out);
  ASSERT_EQ(got.size(), expected.size());
  // Comparing to a bool keeps a mismatch from printing both large strings.
  EXPECT_TRUE(got == expected);
}

TEST(PrinterPort, FailingCommandRaisesPrinterCodes) {
  struct Case {
    const char* command;
    int lines;
    int code;
  };
  // The shell ends with 127 when it cannot find a command, which is told apart from a command that
  // ran and failed. In the kill case cat has taken all the input before the shell kills itself.
  const Case cases[] = {
      {"exit 3", 1, error_code::device_fault},
      // Reads one byte and exits 0: the rest of a short report waits in the
      // pipe, the rest of a long one cannot be written.
      {"head -c 1 >/dev/null", 1, error_code::device_fault},
      {"head -c 1 >/dev/null", 3000, error_code::device_fault},
      {"cat >/dev/null; kill -9 $$", 1, error_code::device_fault},
      {"qvm_no_such_printer_command", 1, error_code::device_unavailable},
  };
  for (const auto& c : cases) {
    PrinterPort port(std::string("command:") + c.command, "MOVLIST.EXE");
    // The fault may show while lines are still being written or not until end_job collects the
    // exit status, so both are inside.
    const int code = error_code_of([&] {
      for (int i = 0; i < c.lines; ++i) port.print_line(std::string(100, 'x'));
      port.end_job();
    });
    EXPECT_EQ(code, c.code) << c.command << " with " << c.lines << " lines";
    EXPECT_FALSE(port.job_open()) << c.command;
  }
}

TEST(PrinterPort, MissingDeviceIsDeviceUnavailable) {
  PrinterPort port("device:/nonexistent/qvm/lp0", "MOVLIST.EXE");
  try {
    // The port is built outside the try: a missing device is reported when printing starts, not on
    // construction.
    port.print_line("X");
    FAIL() << "no error";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::device_unavailable);
    EXPECT_EQ(e.device(), "LPT1:");
  }
}

TEST(PrinterPort, WriteFaultsMapByKindOfSink) {
  struct Case {
    const char* sink;  // prefix; the test adds a path in its folder
    int write_errno;
    int code;
  };
  // The same ENOSPC means a full disk for a folder or file, but no paper for a device.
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
    // A device must already exist, unlike a file or folder, which the sink creates.
    if (std::string(c.sink) == "device:") std::ofstream(target) << "";
    FaultyCalls calls;
    calls.write_errno = c.write_errno;
    PrinterPort port(c.sink + target.string(), "MOVLIST.EXE", calls);
    try {
      port.print_line("X");
      ADD_FAILURE() << c.sink << " errno " << c.write_errno << ": no error";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), c.code) << c.sink << " errno " << c.write_errno;
      // A search rather than an equality, because the folder sink adds a job file name to the
      // target.
      EXPECT_NE(e.file_name().find(target.string()), std::string::npos) << c.sink;
    }
    EXPECT_FALSE(port.job_open());
    // The failure does not stick: the next report starts a new job.
    calls.write_errno = 0;
    port.print_line("Y");
    port.end_job();
  }
}

TEST(PrinterPort, UnknownSettingIsDeviceUnavailable) {
  // The first setting has no known prefix, the second a prefix without a target.
  EXPECT_EQ(error_code_of([] { parse_printer_output("lpt1"); }), error_code::device_unavailable);
  EXPECT_EQ(error_code_of([] { parse_printer_output("dir:"); }), error_code::device_unavailable);
  const SinkSpec none = parse_printer_output("");
  EXPECT_EQ(none.kind, SinkKind::folder);
  EXPECT_EQ(none.target, "PRINTS");
  const SinkSpec command = parse_printer_output("command:lp -o raw");
  EXPECT_EQ(command.kind, SinkKind::command);
  EXPECT_EQ(command.target, "lp -o raw");
}

}  // namespace
}  // namespace qvm
