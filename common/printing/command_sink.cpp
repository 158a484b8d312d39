#include "common/printing/job_sink_parts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/values/basic_error.h"

namespace qvm::detail {

namespace {

// The folder of temporary files.
std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder == nullptr || *folder == '\0' ? std::string("/tmp") : std::string(folder);
}

// A file for this process alone in the folder of temporary files: without a
// name, or, where the file system cannot make one so, with a name taken
// away at once. -1 with errno set when neither works.
int open_unnamed_file(PrintSystemCalls& calls) {
  const std::string folder = temporary_folder();
  const int fd = calls.open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  static int serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path =
        folder + "/qvm-job-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const int named = calls.open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (named >= 0) {
      calls.remove_file(path.c_str());
      return named;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// A new file of its own in the folder of temporary files for a command job
// that is the record of a change: "qvm-command-job-PID-N.incomplete.prn"
// (".pdf" for a PDF job) until the command has printed it. -1 when none can
// be made.
int open_kept_file(PrintSystemCalls& calls, const std::string& extension, std::string* path) {
  static int serial = 0;
  const std::string folder = temporary_folder();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = incomplete_job_name(folder + "/qvm-command-job-" + std::to_string(::getpid()) + "-" +
                                std::to_string(++serial) + extension);
    const int fd = calls.open(path->c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A shell command that prints the job, reading it on its standard input.
// The job is gathered in a temporary file without a name (nobody else can
// open it, and it goes with its descriptor), and the command starts only
// once the job is complete, with that file as its input: a command that
// makes a print job of whatever it is given, as lp does from its first
// byte, never sees a report that is cut short, and a job discarded before
// its end never starts the command at all. While the command runs the keys
// stay alive; one that reads nothing for the time-out ends the job with
// error 24, one discarded ends with SIGTERM to its process group (SIGKILL
// after the grace period). The command reads through the file's one offset,
// which we share: what it left unread when it exits is still there, and the
// job fails instead of seeming printed.
//
// A job that is the record of a change (mark_kept) is gathered from then on
// in a file with a name in the temporary folder instead: it is removed once
// the command has printed the job, and otherwise stays there, named as an
// incomplete report, whatever ends the job (Esc, an error, a failing
// command, a signal).
class CommandSink : public JobSink {
 public:
  CommandSink(PrintSystemCalls& calls, std::string command, JobWait wait, std::string extension)
      : calls_(calls), where_(command), wait_(std::move(wait)), extension_(std::move(extension)) {
    spool_fd_ = open_unnamed_file(calls_);
    // The command's error messages, to tell why it failed (lp's "Destination
    // ... is not accepting jobs").
    messages_fd_ = open_unnamed_file(calls_);
    if (spool_fd_ < 0 || messages_fd_ < 0) {
      close_fd(spool_fd_);
      close_fd(messages_fd_);
      raise_printer_error(error_code::device_unavailable, where_);
    }
  }
  ~CommandSink() override { discard(); }

  void write(std::string_view bytes) override {
    if (!write_all(spool_fd_, bytes)) {
      const int err = errno;
      discard();
      raise_printer_error(file_sink_code(err), where_, err);
    }
  }

  void finish() override {
    if (spool_fd_ < 0) return;
    struct stat spooled {};
    if (calls_.file_status(spool_fd_, &spooled) != 0 || ::lseek(spool_fd_, 0, SEEK_SET) != 0) {
      fail(error_code::device_fault);
    }
    // A signal between the start of the command and its entry in the slot
    // would leave it running: the interrupting signals wait until it is
    // entered (the command itself starts with no signal blocked).
    sigset_t interrupting;
    sigemptyset(&interrupting);
    for (int signal_number : interrupting_signals) sigaddset(&interrupting, signal_number);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &interrupting, &before);
    const int err = calls_.spawn_shell(where_, spool_fd_, &pid_, messages_fd_);
    if (err == 0) {
      guard_.arm_process_group(pid_);
      // A kept job's file stays where it is; the command reads it on.
      if (!kept_note_.empty()) guard_.keep("", kept_note_);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (err != 0) {
      pid_ = -1;
      fail(error_code::device_unavailable);
    }
    // Waits for the command to end with the keys alive; its reading moves
    // the offset of the file we share.
    try {
      WaitClock clock(calls_, wait_, where_);
      off_t read_before = 0;
      while (!reap(WNOHANG)) {
        const off_t read = ::lseek(spool_fd_, 0, SEEK_CUR);
        if (read != read_before) {
          read_before = read;
          clock.progress();
        }
        wait_briefly();
        clock.turn();
      }
    } catch (...) {
      discard();
      throw;
    }
    guard_.disarm();
    fail_for_status(::lseek(spool_fd_, 0, SEEK_CUR) < spooled.st_size);
    close_fd(spool_fd_);
    close_fd(messages_fd_);
    pid_ = -1;
    // Printed whole: the kept copy is not needed.
    if (!kept_path_.empty()) calls_.remove_file(kept_path_.c_str());
    kept_path_.clear();
  }

  void discard() noexcept override {
    if (pid_ >= 0 && !reaped_) end_command();
    guard_.disarm();
    close_fd(spool_fd_);
    close_fd(messages_fd_);
    pid_ = -1;
  }

  void mark_kept(const std::string& note) override {
    if (spool_fd_ < 0 || !kept_path_.empty()) return;
    std::string path;
    const int kept_fd = open_kept_file(calls_, extension_, &path);
    if (kept_fd < 0) {
      const int err = errno;
      discard();
      raise_printer_error(file_sink_code(err), path, err);
    }
    // What was gathered so far goes into the kept file, which gathers the
    // rest.
    bool copied = ::lseek(spool_fd_, 0, SEEK_SET) == 0;
    char block[65536];
    while (copied) {
      const ssize_t n = ::read(spool_fd_, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        copied = n == 0;
        break;
      }
      copied = write_all(kept_fd, std::string_view(block, static_cast<std::size_t>(n)));
    }
    if (!copied) {
      const int err = errno;
      calls_.close(kept_fd);
      calls_.remove_file(path.c_str());
      discard();
      raise_printer_error(file_sink_code(err), path, err);
    }
    close_fd(spool_fd_);
    spool_fd_ = kept_fd;
    kept_path_ = path;
    // A signal leaves the file where it is and says so.
    kept_note_ = kept_job_note(kept_path_, note);
    guard_.keep("", kept_note_);
  }
  void keep_incomplete() noexcept override {
    // The command never gets a report cut short; the report stays in its
    // kept file, which the job is known by from now on.
    discard();
    if (!kept_path_.empty()) where_ = kept_path_;
    kept_path_.clear();
  }

  const std::string& where() const override { return where_; }

 private:
  // Writes all of `bytes` to `fd`; false with errno set when it cannot.
  bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = calls_.write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  void wait_briefly() noexcept {
    const timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }

  // SIGTERM to the whole group, SIGKILL when it has not ended after the
  // grace period.
  void end_command() noexcept {
    calls_.signal_group(pid_, SIGTERM);
    const long long give_up = calls_.monotonic_ms() + command_grace_ms;
    while (!reap(WNOHANG)) {
      if (calls_.monotonic_ms() >= give_up) {
        calls_.signal_group(pid_, SIGKILL);
        reap(0);
        break;
      }
      wait_briefly();
    }
    // What the shell started may outlive it in the group.
    calls_.signal_group(pid_, SIGKILL);
  }

  // Collects the command's exit status; `options` WNOHANG only looks.
  bool reap(int options) noexcept {
    if (reaped_) return true;
    for (;;) {
      const pid_t r = calls_.wait_child(pid_, &status_, options);
      if (r == pid_) {
        reaped_ = true;
        return true;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        // Nobody to wait for (the status went elsewhere): count it a fault.
        status_ = -1;
        reaped_ = true;
        return true;
      }
      return false;  // still running
    }
  }

  // Judges the finished command: a shell that could not find or run the
  // command means no printer; any other failure, or input left unread, is a
  // device fault. Returns only when the job printed.
  void fail_for_status(bool left_unread) {
    if (status_ != -1 && WIFEXITED(status_)) {
      const int exit_code = WEXITSTATUS(status_);
      if (exit_code == 126 || exit_code == 127) fail(error_code::device_unavailable);
      if (exit_code != 0 || left_unread) fail(error_code::device_fault);
      return;
    }
    fail(error_code::device_fault);
  }

  [[noreturn]] void fail(int code) {
    std::string said = last_message();
    discard();
    raise_printer_error(code, where_, 0, said);
  }

  // The last line the command wrote to its standard error (at most 200
  // bytes of it, control characters left out), empty when it wrote none.
  std::string last_message() const {
    if (messages_fd_ < 0) return {};
    char tail[4096];
    const off_t end = ::lseek(messages_fd_, 0, SEEK_END);
    const off_t from =
        end > static_cast<off_t>(sizeof tail) ? end - static_cast<off_t>(sizeof tail) : 0;
    const ssize_t n = ::pread(messages_fd_, tail, sizeof tail, from);
    if (n <= 0) return {};
    std::string_view text(tail, static_cast<std::size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.remove_suffix(1);
    }
    if (const std::size_t newline = text.find_last_of('\n'); newline != std::string_view::npos) {
      text.remove_prefix(newline + 1);
    }
    std::string line;
    for (const char c : text.substr(0, 200)) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 32 && byte != 127) line += c;
    }
    if (text.size() > 200) {
      // Not a character cut in two.
      while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
        line.pop_back();
      if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    }
    return line;
  }

  void close_fd(int& fd) noexcept {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }

  PrintSystemCalls& calls_;
  std::string where_;
  JobWait wait_;
  std::string extension_;
  int spool_fd_ = -1;
  int messages_fd_ = -1;
  std::string kept_path_;  // the kept job's file while it is not printed
  std::string kept_note_;  // what a signal writes for it
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  InterruptGuard guard_;
};

}  // namespace

std::unique_ptr<JobSink> make_command_sink(PrintSystemCalls& calls, std::string command,
                                           JobWait wait, std::string extension) {
  return std::make_unique<CommandSink>(calls, std::move(command), std::move(wait),
                                       std::move(extension));
}

}  // namespace qvm::detail
