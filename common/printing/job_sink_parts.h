// What the job sinks share inside common/printing: the printer's error codes
// for the system's reasons, the wait for a sink that takes no byte for now,
// and the slot that undoes an open job when a signal ends the program. Each
// kind of sink has a file of its own and is made through the function named
// here for it; open_job_sink chooses among them. The programs include
// printing.h, never this.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/printing/printing.h"
#include "common/values/basic_error.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm::detail {

// ---------------------------------------------------------------------------
// Error codes

// A file on disk standing in for the printer: the disk's codes, so that a full
// disk says DISK FULL with the file's name.
int file_sink_code(int err);

// A printer device. The parallel-port driver reports paper out as ENOSPC and
// an offline or failing printer as EIO.
int device_sink_code(int err);

// The device a printer error names is the printer's real target: the job's
// file, the folder, the command or the device. `err` is the errno at the
// call; it is kept as the system's reason when it is what gave the code (a
// code from a command's exit status or a time-out has no such reason).
// `explanation`, when given, is the error's own explanation (a command's
// last words).
[[noreturn]] void raise_printer_error(int code, const std::string& where, int err = errno,
                                      const std::string& explanation = {});

// ---------------------------------------------------------------------------
// Interruptions (job_interrupts.cpp)

// The signals that end the program wherever it is; the open jobs are undone
// first.
inline constexpr int interrupting_signals[] = {SIGTERM, SIGHUP, SIGINT};

// What a signal must undo for one job, in values a signal handler can use.
struct InterruptSlot;

// A job's slot for as long as it lives. Each arm_ call replaces what the slot
// held; without a free slot the guard does nothing.
class InterruptGuard {
 public:
  InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard();

  // A folder job's temporary file: removed.
  void arm_temp_file(const std::string& path);
  // A file job's descriptor and the length the file had: cut back.
  void arm_cut_back(int fd, off_t length);
  // A command job's process group: SIGTERM, SIGKILL after the grace period.
  void arm_process_group(pid_t group);
  // The job is the record of a change: from now on a signal leaves it, the
  // temporary file renamed to `keep_path` (when not empty), and writes
  // `note` and a line end to standard error. Keeps what the slot was armed
  // with, and arms it when it was not.
  void keep(const std::string& keep_path, const std::string& note);
  void disarm() noexcept;

 private:
  void reset();
  void arm();
  InterruptSlot* slot_ = nullptr;
};

// The temporary file a job is written to before it gets its name (the
// folder sink's FINAL.part, the PDF file sink's FILE.pdf.PID-N.part), with
// its slot: removed when the job is undone, renamed to the name of an
// incomplete report when the job is kept (see JobSink::mark_kept).
class TemporaryJobFile {
 public:
  TemporaryJobFile(PrintSystemCalls& calls, std::string path);
  const std::string& path() const { return path_; }
  // `where` is the name the job is to have.
  void mark_kept(const std::string& where, const std::string& note);
  bool kept() const { return kept_; }
  // The file has its final name (or is gone): nothing more to undo.
  void done() noexcept;
  void remove() noexcept;
  // After a failed finish: removed, unless the job is kept.
  void drop() noexcept {
    if (!kept_) remove();
  }
  // Renames the file to the incomplete name of `where`; returns where the
  // job is now (its temporary name when even the rename fails: still a name
  // that says the report is not whole).
  std::string keep_incomplete(const std::string& where) noexcept;

 private:
  PrintSystemCalls& calls_;
  std::string path_;
  bool kept_ = false;
  bool present_ = true;
  InterruptGuard guard_;
};

// A sink that writes its job to a TemporaryJobFile and gives it its name
// when complete (the folder sink, the PDF file sink): the job undone, kept
// or ended incomplete the same way for both. `where` is the name the job is
// to have.
class TemporaryFileSink : public JobSink {
 public:
  TemporaryFileSink(PrintSystemCalls& calls, int fd, std::string temp_path, std::string where)
      : calls_(calls), fd_(fd), temp_(calls, std::move(temp_path)), where_(std::move(where)) {}
  ~TemporaryFileSink() override { discard(); }

  void discard() noexcept final {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    calls_.close(fd);
    temp_.remove();
  }
  void mark_kept(const std::string& note) final { temp_.mark_kept(where_, note); }
  void keep_incomplete() noexcept final {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0) calls_.close(fd);
    where_ = temp_.keep_incomplete(where_);
  }
  const std::string& where() const final { return where_; }

 protected:
  // The job's descriptor, closed; false when it was closed already (the job
  // is over). A failed close raises naming the job, the file removed unless
  // the job is kept.
  bool close_job() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return false;
    if (calls_.close(fd) != 0 && errno != EINTR) fail(errno);
    return true;
  }
  // After a failed finish: the file removed unless the job is kept, and the
  // disk's error naming the job.
  [[noreturn]] void fail(int err) {
    temp_.drop();
    raise_printer_error(file_sink_code(err), where_);
  }

  PrintSystemCalls& calls_;
  int fd_;
  TemporaryJobFile temp_;
  std::string where_;
};

// The name under which an interrupted job that must be kept is left: the
// job's name with ".incomplete" before its extension
// (MOVLIST-20261225-101500.incomplete.prn).
std::string incomplete_job_name(const std::string& path);

// The line a signal writes when it ends the program with a kept job open.
std::string kept_job_note(const std::string& where, const std::string& note);

// ---------------------------------------------------------------------------
// Waiting for a sink

// Counts the time a sink takes no byte, calling the wait hook between looks.
class WaitClock {
 public:
  WaitClock(PrintSystemCalls& calls, const JobWait& wait, const std::string& where)
      : calls_(calls), wait_(wait), where_(where) {
    progress();
  }
  // A byte was taken: the time-out starts over.
  void progress() { deadline_ = calls_.monotonic_ms() + 1000LL * wait_.timeout_seconds; }
  // One turn of waiting: the keys, then the time-out.
  void turn() {
    if (wait_.on_wait && wait_.on_wait()) progress();
    if (calls_.monotonic_ms() >= deadline_) {
      raise_printer_error(error_code::device_timeout, where_);
    }
  }

 private:
  PrintSystemCalls& calls_;
  const JobWait& wait_;
  const std::string& where_;
  long long deadline_ = 0;
};

// Writes all of `bytes` to `fd`, which may be non-blocking: while it takes
// nothing, waits in steps with the keys alive, up to the time-out. A failed
// write raises `code_of(errno)` naming `where`. `check_reader` (may be empty)
// is called while `fd` takes nothing; it raises when the reader has gone for
// good.
void write_waiting(PrintSystemCalls& calls, int fd, std::string_view bytes, const JobWait& wait,
                   int (*code_of)(int), const std::string& where,
                   const std::function<void()>& check_reader = {});

// ---------------------------------------------------------------------------
// The sinks, a file each. The job's rules of each are those of JobSink.

// The printer device at the path `device`, written without blocking
// (device_sink.cpp).
std::unique_ptr<JobSink> open_device_job(PrintSystemCalls& calls, const std::string& device,
                                         JobWait wait);

// The regular file `file`, made when missing and appended to; a discarded
// job is cut back to the length the file had (file_sink.cpp).
std::unique_ptr<JobSink> open_file_job(PrintSystemCalls& calls, const std::string& file,
                                       JobWait wait);

// A new job in `folder` (made when missing), named by job_file_name with
// `extension` once complete (folder_sink.cpp).
std::unique_ptr<JobSink> open_folder_job(PrintSystemCalls& calls, const std::string& folder,
                                         std::string_view program_name, const JobWait& wait,
                                         const std::string& extension = ".prn");

// Starts `command` with the complete job as its standard input; a job kept
// as the record of a change that does not end complete is kept as a file
// with `extension` in the temporary folder (command_sink.cpp).
std::unique_ptr<JobSink> make_command_sink(PrintSystemCalls& calls, std::string command,
                                           JobWait wait, std::string extension = ".prn");

// The one PDF file of a pdf:FILE.pdf setting, replaced by each complete job
// (pdf_sink.cpp).
std::unique_ptr<JobSink> make_pdf_file_sink(PrintSystemCalls& calls, std::string file,
                                            JobWait wait);

// The job rendered as PDF on its way to `out`, the document titled `title`
// (pdf_sink.cpp).
std::unique_ptr<JobSink> make_pdf_sink(std::unique_ptr<JobSink> out, const EmulationSettings& setup,
                                       const std::string& title);

// Whether a pdf: target names the one PDF file (it ends in ".pdf", in any
// case) rather than a folder (printer_output.cpp).
bool names_pdf_file(const std::string& target);

}  // namespace qvm::detail
