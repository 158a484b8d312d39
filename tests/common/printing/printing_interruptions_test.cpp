// A printer that takes nothing, a print run ended by a signal, a disk that
// fills up: the program never hangs, and no half report passes for a whole
// one at any sink.
#include "common/printing/printing.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include "common/screen/headless_console.h"
#include "common/screen/screen_dump.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::read_process_file;
using test_support::TempDir;
using test_support::write_file;

// A report of about 300 KB: far more than a pipe holds.
std::string long_report() {
  std::string report;
  for (int line = 1; line <= 300; ++line) report += std::string(998, 'A' + line % 26) + "\r\n";
  return report;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// No live process is left (zombies waiting for init do not count) whose
// command line names `dir` (the commands of these tests all do), nor one in
// the process group whose id the command wrote to `dir`/pid.
bool command_gone(const fs::path& dir) {
  const std::string text = read_file(dir / "pid");
  const long group = text.empty() ? -1 : std::stol(text);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_process_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    long process_group = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &process_group) !=
            3 ||
        state == 'Z') {
      continue;
    }
    if (process_group == group) return false;
    if (read_process_file(entry.path() / "cmdline").find(dir.string()) != std::string::npos)
      return false;
  }
  return true;
}

// command_gone within a second: what the shell started has been sent SIGKILL
// with the whole group when the shell itself was collected, and may take a
// moment to end.
bool command_ends(const fs::path& dir) {
  for (int turn = 0; turn < 100; ++turn) {
    if (command_gone(dir)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A command that writes its process id and then never reads its input.
std::string never_reading_command(const fs::path& dir) {
  return "command:echo $$ > '" + (dir / "pid").string() + "'; sleep 60; : '" + dir.string() + "'";
}

// A headless session printing to `output` with a time-out of one second.
struct WaitingRun {
  WaitingRun(std::string_view script, const std::string& output) : console(script) {
    init_shared_state(state, DisplayKind::colour80);
    printer.set_output(output);
    printer.set_timeout(1);
  }
  std::string row(int r) const { return screen_row(session.screen.video(), r); }

  SharedState state;
  HeadlessConsole console;
  Session session{state, test_traits::movlist(), console, "MOVLIST.EXE"};
  PrinterPort printer{session};
};

TEST(PrinterWaiting, ACommandThatNeverReadsIsEndedByItsKeysOrTheTimeOut) {
  enum class End { restart, timeout };
  struct Case {
    const char* keys;  // after the check-printer screen's Enter
    std::string report;
    End end;
    const char* row24;  // the keys line at the end
  };
  const std::string run_keys = "[Esc] = Abort & Exit.      [H] = Hold Print.";
  const Case cases[] = {
      // Esc while the port waits abandons the job at once.
      {"{Busy}{Esc}", long_report(), End::restart, "[Esc] = Abort & Exit.      [H] = Hold Print."},
      // Ctrl-C is the break: its screen, then the restart point.
      {"{Busy}{Ctrl-C}{Enter}", long_report(), End::restart, ""},
      // H holds while the port waits; C goes on waiting, until the time-out.
      {"{Busy}HC", long_report(), End::timeout,
       "[Esc] = Abort & Exit.      [H] = Hold Printing.       "},
      // Nobody there: the time-out ends the job with the device time-out.
      {"", long_report(), End::timeout, "[Esc] = Abort & Exit.      [H] = Hold Print."},
      // A short report: the wait for the command to end has the same
      // time-out.
      {"", "SHORT REPORT\r\n", End::timeout, "[Esc] = Abort & Exit.      [H] = Hold Print."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    WaitingRun run(std::string("{Enter}") + c.keys, never_reading_command(dir.path()));
    const auto start = std::chrono::steady_clock::now();
    check_printer_screen(run.session, run.printer, "MOVIE LISTING");
    run.session.keyboard.set_caps_lock(false);  // letters as the script writes them
    std::variant<std::monostate, int> outcome;
    bool restarted = false;
    try {
      run.printer.print(c.report);
      run.printer.end_job();
    } catch (const RestartProgram&) {
      restarted = true;
    } catch (const BasicError& e) {
      outcome = e.code();
      EXPECT_EQ(e.device(), e.file_name());  // the real target, not LPT1:
    }
    const double took = seconds_since(start);
    if (c.end == End::restart) {
      EXPECT_TRUE(restarted);
      EXPECT_LT(took, 1.0 + command_grace_ms / 1000.0);
    } else {
      ASSERT_TRUE(std::holds_alternative<int>(outcome));
      EXPECT_EQ(std::get<int>(outcome), error_code::device_timeout);
      EXPECT_GE(took, 1.0);
      EXPECT_LT(took, 2.0 + command_grace_ms / 1000.0);
    }
    EXPECT_FALSE(run.printer.job_open());
    EXPECT_TRUE(command_ends(dir.path()));
    if (*c.row24 != '\0') {
      std::string expected = c.row24;
      expected.resize(80, ' ');
      EXPECT_EQ(run.row(24), expected);
    } else {
      EXPECT_EQ(run.row(1).substr(0, 14), "CTRL-C PRESSED");
    }
  }
}

// ---------------------------------------------------------------------------
// A signal while a job is open

enum class Sink { folder, file, command };

const char* sink_name(Sink sink) {
  switch (sink) {
    case Sink::folder:
      return "dir";
    case Sink::file:
      return "file";
    case Sink::command:
      return "command";
  }
  return "";
}

// Where one job goes, and what is there afterwards.
struct SinkPlace {
  explicit SinkPlace(Sink kind) : sink(kind) { write_file(dir / "lpt1.txt", "EARLIER REPORT\r\n"); }
  std::string output() const {
    switch (sink) {
      case Sink::folder:
        return "dir:" + (dir / "PRINTS").string();
      case Sink::file:
        return "file:" + (dir / "lpt1.txt").string();
      case Sink::command:
        // Writes its id, copies the report, and marks it complete only when
        // it saw the end of its input.
        return "command:echo $$ > '" + (dir / "pid").string() + "'; cat > '" +
               (dir / "out.prn").string() + "' && echo complete > '" + (dir / "done").string() +
               "'";
    }
    return {};
  }
  // Nothing that passes for a report: no file in PRINTS, the file as it
  // was, a command that never started.
  void expect_nothing_passed_for_a_report() const {
    switch (sink) {
      case Sink::folder:
        EXPECT_TRUE(!fs::exists(dir / "PRINTS") || fs::is_empty(dir / "PRINTS"));
        break;
      case Sink::file:
        EXPECT_EQ(read_file(dir / "lpt1.txt"), "EARLIER REPORT\r\n");
        break;
      case Sink::command:
        // The command gets a report only once it is complete: it never
        // started.
        EXPECT_FALSE(fs::exists(dir / "pid"));
        EXPECT_FALSE(fs::exists(dir / "done"));
        EXPECT_TRUE(command_ends(dir.path()));
        break;
    }
  }

  Sink sink;
  TempDir dir;
};

TEST(PrinterInterruptions, SignalsDuringPrintingLeaveNoHalfReport) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    for (Sink sink : {Sink::folder, Sink::file, Sink::command}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " " + sink_name(sink));
      SinkPlace place(sink);
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // A program in the middle of a report: half of it sent, then
        // waiting for the next key.
        ::close(ready[0]);
        {
          PrinterPort port(place.output(), "MOVLIST.EXE");
          port.print(long_report().substr(0, 40000));
          port.end_line();
          (void)!::write(ready[1], "x", 1);
          for (;;) ::pause();
        }
        ::_exit(0);
      }
      ::close(ready[1]);
      char mark = 0;
      ASSERT_EQ(::read(ready[0], &mark, 1), 1);
      ::close(ready[0]);
      ASSERT_EQ(::kill(child, signal_number), 0);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // The signal still ends the program the way it did.
      EXPECT_TRUE(WIFSIGNALED(status));
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal_number);
      }
      place.expect_nothing_passed_for_a_report();
    }
  }
}

// ---------------------------------------------------------------------------
// A full disk

// The real calls, with a disk that is full after `room` bytes.
class FillingDisk : public PrintSystemCalls {
 public:
  explicit FillingDisk(std::size_t room) : room_(room) {}
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t n = std::min(size, room_);
    const ssize_t written = PrintSystemCalls::write(fd, data, n);
    if (written > 0) room_ -= static_cast<std::size_t>(written);
    return written;
  }

 private:
  std::size_t room_;
};

TEST(PrinterInterruptions, AFullDiskLeavesNoHalfReport) {
  for (Sink sink : {Sink::folder, Sink::file, Sink::command}) {
    for (std::size_t room : {std::size_t{0}, std::size_t{4096}, std::size_t{100000}}) {
      SCOPED_TRACE(std::string(sink_name(sink)) + " " + std::to_string(room));
      SinkPlace place(sink);
      FillingDisk disk(room);
      int code = 0;
      {
        PrinterPort port(place.output(), "MOVLIST.EXE", disk);
        try {
          port.print(long_report());
          port.end_job();
        } catch (const BasicError& e) {
          code = e.code();
        }
        EXPECT_FALSE(port.job_open());
      }
      // A file on disk says DISK FULL, and so does a command's report,
      // which is gathered on disk before the command gets it.
      EXPECT_EQ(code, error_code::disk_full);
      place.expect_nothing_passed_for_a_report();
    }
  }
}

}  // namespace
}  // namespace qvm

namespace qvm {
namespace {

// An error of the report's own part-way (an overflow, a file it reads)
// takes the same way out as an abandon, at every sink: every program's
// print run is one print_as_one_job.
TEST(PrinterInterruptions, AnErrorOfTheReportPartWayLeavesNoHalfReport) {
  for (Sink sink : {Sink::folder, Sink::file, Sink::command}) {
    SCOPED_TRACE(sink_name(sink));
    SinkPlace place(sink);
    PrinterPort port(place.output(), "WKSUMM.EXE");
    try {
      print_as_one_job(port, [&] {
        port.print(long_report().substr(0, 70000));
        port.end_line();
        throw BasicError(error_code::overflow);
      });
      ADD_FAILURE() << "the error did not come through";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::overflow);
    }
    EXPECT_FALSE(port.job_open());
    place.expect_nothing_passed_for_a_report();
  }
}

}  // namespace
}  // namespace qvm
