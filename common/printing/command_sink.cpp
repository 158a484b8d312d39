#include "common/printing/job_sink_parts.h"

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/values/basic_error.h"

namespace qvm::detail {

namespace {

// A shell command reading the job on its standard input. We keep the reading
// end of the pipe open ourselves, so that a command that stops reading early
// cannot make bytes vanish: whatever it left unread is still counted in the
// pipe when it exits, and the job fails instead of seeming printed. A job
// that is discarded ends the command's process group with SIGTERM before
// its input is closed, so the command never sees the end of a half report.
class CommandSink : public JobSink {
 public:
  CommandSink(PrintSystemCalls& calls, std::string command, JobWait wait)
      : calls_(calls), where_(command), wait_(std::move(wait)) {
    // A reader that goes away must give an error to report, not end us.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (calls_.make_pipe(fds) != 0) raise_printer_error(error_code::device_unavailable, where_);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    // A signal between the start of the command and its entry in the slot
    // would leave it running: the interrupting signals wait until it is
    // entered (the command itself starts with no signal blocked).
    sigset_t interrupting;
    sigemptyset(&interrupting);
    for (int signal_number : interrupting_signals) sigaddset(&interrupting, signal_number);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &interrupting, &before);
    const int err = calls_.spawn_shell(command, read_fd_, &pid_);
    if (err == 0) guard_.arm_process_group(pid_);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (err != 0) {
      close_pipe();
      pid_ = -1;
      raise_printer_error(error_code::device_unavailable, where_);
    }
  }
  ~CommandSink() override { discard(); }

  void write(std::string_view bytes) override {
    try {
      write_waiting(calls_, write_fd_, bytes, wait_, command_code, where_, [this] {
        // The pipe is full: the command is slow, or it has gone and left
        // the rest unread.
        if (reap(WNOHANG)) fail_for_status(true);
      });
    } catch (...) {
      discard();
      throw;
    }
  }

  void finish() override {
    if (pid_ < 0) return;
    close_fd(write_fd_);  // end of input for the command
    // Waits for the command to end with the keys alive; a command that reads
    // nothing for the time-out ends the job like a full pipe does.
    try {
      WaitClock clock(calls_, wait_, where_);
      int unread_before = -1;
      while (!reap(WNOHANG)) {
        int unread = 0;
        if (calls_.unread_bytes(read_fd_, &unread) == 0 && unread != unread_before) {
          unread_before = unread;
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
    int unread = 0;
    const bool left_unread = calls_.unread_bytes(read_fd_, &unread) == 0 && unread > 0;
    fail_for_status(left_unread);
    close_pipe();
    pid_ = -1;
  }

  void discard() noexcept override {
    if (pid_ >= 0 && !reaped_) end_command();
    guard_.disarm();
    close_pipe();
    pid_ = -1;
  }

  void mark_kept(const std::string& note) override {
    // A signal leaves the command running: it reads what it was sent and
    // sees the end of its input when this program has gone.
    guard_.keep("", kept_job_note(where_, note));
  }
  void keep_incomplete() noexcept override {
    // What the command was sent is printed: it gets the end of its input.
    try {
      finish();
    } catch (...) {
    }
    discard();
  }

  const std::string& where() const override { return where_; }

 private:
  static int command_code(int err) {
    // EPIPE (the command closed its input) or another fault.
    (void)err;
    return error_code::device_fault;
  }

  void wait_briefly() noexcept {
    const timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }

  // SIGTERM to the whole group while its input is still open, SIGKILL when
  // it has not ended after the grace period.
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
    discard();
    raise_printer_error(code, where_, 0);
  }

  void close_fd(int& fd) noexcept {
    if (fd >= 0) calls_.close(fd);
    fd = -1;
  }
  void close_pipe() noexcept {
    close_fd(write_fd_);
    close_fd(read_fd_);
  }

  PrintSystemCalls& calls_;
  std::string where_;
  JobWait wait_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  InterruptGuard guard_;
};

}  // namespace

std::unique_ptr<JobSink> make_command_sink(PrintSystemCalls& calls, std::string command,
                                           JobWait wait) {
  return std::make_unique<CommandSink>(calls, std::move(command), std::move(wait));
}

}  // namespace qvm::detail
