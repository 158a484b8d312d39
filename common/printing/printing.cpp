#include "common/printing/printing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/forms/field_editor.h"
#include "common/screen/keyboard_codes.h"
#include "common/screen/session.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"
#include "printer_emulation/pdf_printer.h"

extern char** environ;

namespace qvm {

// ---------------------------------------------------------------------------
// System calls

int PrintSystemCalls::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t PrintSystemCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

int PrintSystemCalls::close(int fd) { return ::close(fd); }

int PrintSystemCalls::make_directory(const char* path, mode_t mode) { return ::mkdir(path, mode); }

int PrintSystemCalls::make_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // Only our end may be non-blocking: the reading end becomes the command's
  // standard input, which must behave like any other.
  const int flags = ::fcntl(fds[1], F_GETFL);
  if (flags < 0 || ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = err;
    return -1;
  }
  return 0;
}

int PrintSystemCalls::spawn_shell(const std::string& command, int stdin_fd, pid_t* pid,
                                  int stderr_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  // The command's messages ("request id is ...") would land on the terminal
  // over the program's screen; its exit status is what we judge it by, and
  // its error messages, kept where the caller says, what we tell.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (stderr_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The printer ignores SIGPIPE; the command gets the ordinary behaviour.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  // A process group of its own, so that ending the job ends the whole
  // pipeline the shell started, not only the shell.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
  const int result = posix_spawn(pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return result;
}

pid_t PrintSystemCalls::wait_child(pid_t pid, int* status, int options) {
  return ::waitpid(pid, status, options);
}

int PrintSystemCalls::poll_writable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLOUT, 0};
  return ::poll(&entry, 1, timeout_ms);
}

int PrintSystemCalls::unread_bytes(int fd, int* count) { return ::ioctl(fd, FIONREAD, count); }

std::time_t PrintSystemCalls::now() { return std::time(nullptr); }

long long PrintSystemCalls::monotonic_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

int PrintSystemCalls::file_status(int fd, struct stat* status) { return ::fstat(fd, status); }

int PrintSystemCalls::truncate_file(int fd, off_t length) { return ::ftruncate(fd, length); }

int PrintSystemCalls::link_file(const char* from, const char* to) { return ::link(from, to); }

int PrintSystemCalls::remove_file(const char* path) { return ::unlink(path); }

int PrintSystemCalls::rename_file(const char* from, const char* to) { return ::rename(from, to); }

int PrintSystemCalls::signal_group(pid_t group, int signal_number) {
  return ::kill(-group, signal_number);
}

PrintSystemCalls& system_print_calls() {
  static PrintSystemCalls calls;
  return calls;
}

// ---------------------------------------------------------------------------
// Error codes

namespace {

// The classic "file already exists", for a folder that has every job name of
// a second taken.
constexpr int file_already_exists = 58;

// A file on disk standing in for the printer: the disk's codes, so that a full
// disk says DISK FULL with the file's name.
int file_sink_code(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error_code::disk_full;
    case EROFS:
      return error_code::disk_write_protect;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EINVAL:  // not a regular file
      return error_code::permission_denied;
    case ENOENT:
    case ENOTDIR:
      return error_code::path_not_found;
    case EIO:
      return error_code::disk_media_error;
    default:
      return error_code::device_io_error;
  }
}

// A printer device. The parallel-port driver reports paper out as ENOSPC and
// an offline or failing printer as EIO.
int device_sink_code(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
      return error_code::device_unavailable;
    case ENOSPC:
      return error_code::out_of_paper;
    case ETIMEDOUT:
    case EAGAIN:
      return error_code::device_timeout;
    default:
      return error_code::device_fault;
  }
}

// The device a printer error names is the printer's real target: the job's
// file, the folder, the command or the device. `err` is the errno at the
// call; it is kept as the system's reason when it is what gave the code (a
// code from a command's exit status or a time-out has no such reason).
[[noreturn]] void raise_printer_error(int code, const std::string& where, int err = errno,
                                      const std::string& explanation = {}) {
  // A job is written under a temporary name until it is complete; the user
  // knows it by the name it was to have.
  std::string target = where;
  for (const std::string_view temporary : {".prn.part", ".pdf.part"}) {
    if (target.size() > temporary.size() &&
        std::string_view(target).substr(target.size() - temporary.size()) == temporary) {
      target.resize(target.size() - 5);
    }
  }
  BasicError error(code, target, target);
  const bool from_errno = err != 0 && (file_sink_code(err) == code || device_sink_code(err) == code);
  error.set_system_error(from_errno ? err : 0, "printing to");
  if (!explanation.empty()) error.set_explanation(explanation);
  throw error;
}

// ---------------------------------------------------------------------------
// Interruptions
//
// SIGTERM, SIGHUP and SIGINT end the program wherever it is. While a job is
// open its sink keeps a slot here with what a signal must undo, in plain
// values an async-signal-safe handler can use: the temporary file of a
// folder job (removed), the descriptor and former length of a file job (cut
// back), the process group of a command job (SIGTERM, SIGKILL after the
// grace period). The handler then passes the signal on to the handler that
// was there before (the terminal's, which gives the terminal back) or to the
// default action.

struct InterruptSlot {
  volatile sig_atomic_t armed = 0;
  char temp_path[4096] = {};
  int truncate_fd = -1;
  off_t truncate_length = 0;
  pid_t process_group = -1;
};

constexpr std::size_t interrupt_slot_count = 8;
InterruptSlot interrupt_slots[interrupt_slot_count];
constexpr int interrupting_signals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previous_actions[3];
bool interrupt_handlers_installed = false;

void end_process_group_now(pid_t group, pid_t pid) {
  ::kill(-group, SIGTERM);
  // Bounded wait in small steps; waitpid with WNOHANG and nanosleep are
  // async-signal-safe.
  for (int waited = 0; waited < command_grace_ms; waited += 20) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    const timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
  ::kill(-group, SIGKILL);
}

extern "C" void undo_jobs_on_signal(int signal_number) {
  for (InterruptSlot& slot : interrupt_slots) {
    if (!slot.armed) continue;
    slot.armed = 0;
    if (slot.temp_path[0] != '\0') ::unlink(slot.temp_path);
    if (slot.truncate_fd >= 0) (void)!::ftruncate(slot.truncate_fd, slot.truncate_length);
    if (slot.process_group > 0) end_process_group_now(slot.process_group, slot.process_group);
  }
  for (std::size_t i = 0; i < std::size(interrupting_signals); ++i) {
    if (interrupting_signals[i] == signal_number) {
      ::sigaction(signal_number, &previous_actions[i], nullptr);
    }
  }
  // Blocked while this handler runs: delivered to the previous handler (or
  // the default action) as soon as it returns.
  ::raise(signal_number);
}

void install_interrupt_handlers() {
  if (interrupt_handlers_installed) return;
  interrupt_handlers_installed = true;
  for (std::size_t i = 0; i < std::size(interrupting_signals); ++i) {
    struct sigaction current {};
    ::sigaction(interrupting_signals[i], nullptr, &current);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = undo_jobs_on_signal;
    sigemptyset(&action.sa_mask);
    for (int other : interrupting_signals) sigaddset(&action.sa_mask, other);
    ::sigaction(interrupting_signals[i], &action, &previous_actions[i]);
  }
}

// A job's slot for as long as it lives.
class InterruptGuard {
 public:
  InterruptGuard() {
    for (InterruptSlot& s : interrupt_slots) {
      if (!s.armed) {
        slot_ = &s;
        break;
      }
    }
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  ~InterruptGuard() { disarm(); }

  void arm_temp_file(const std::string& path) {
    if (!slot_ || path.size() >= sizeof slot_->temp_path) return;
    reset();
    std::memcpy(slot_->temp_path, path.c_str(), path.size() + 1);
    arm();
  }
  void arm_cut_back(int fd, off_t length) {
    if (!slot_) return;
    reset();
    slot_->truncate_fd = fd;
    slot_->truncate_length = length;
    arm();
  }
  void arm_process_group(pid_t group) {
    if (!slot_) return;
    reset();
    slot_->process_group = group;
    arm();
  }
  void disarm() noexcept {
    if (slot_) slot_->armed = 0;
  }

 private:
  void reset() {
    slot_->armed = 0;
    slot_->temp_path[0] = '\0';
    slot_->truncate_fd = -1;
    slot_->process_group = -1;
  }
  void arm() {
    install_interrupt_handlers();
    slot_->armed = 1;
  }
  InterruptSlot* slot_ = nullptr;
};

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

constexpr int wait_step_ms = 100;

// Writes all of `bytes` to `fd`, which may be non-blocking: while it takes
// nothing, waits in steps with the keys alive, up to the time-out.
// `gone` (may be empty) says whether the reader has gone for good.
void write_waiting(PrintSystemCalls& calls, int fd, std::string_view bytes, const JobWait& wait,
                   int (*code_of)(int), const std::string& where,
                   const std::function<void()>& check_reader = {}) {
  WaitClock clock(calls, wait, where);
  while (!bytes.empty()) {
    const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      clock.progress();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (check_reader) check_reader();
      calls.poll_writable(fd, wait_step_ms);
      clock.turn();
      continue;
    }
    if (n == 0) raise_printer_error(code_of(EIO), where);
    raise_printer_error(code_of(errno), where);
  }
}

// ---------------------------------------------------------------------------
// Sinks

// A printer device, written as it stands: what it was sent is on the paper.
class DeviceSink : public JobSink {
 public:
  DeviceSink(PrintSystemCalls& calls, int fd, std::string where, JobWait wait)
      : calls_(calls), fd_(fd), where_(std::move(where)), wait_(std::move(wait)) {}
  ~DeviceSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, device_sink_code, where_);
  }
  void finish() override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && calls_.close(fd) != 0 && errno != EINTR) {
      raise_printer_error(device_sink_code(errno), where_);
    }
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0) calls_.close(fd);
  }
  const std::string& where() const override { return where_; }
  bool keeps_what_it_was_sent() const override { return true; }

 private:
  PrintSystemCalls& calls_;
  int fd_;
  std::string where_;
  JobWait wait_;
};

// Every report appended to one file. A discarded job is cut back to the
// length the file had when the job began.
class FileSink : public JobSink {
 public:
  FileSink(PrintSystemCalls& calls, int fd, std::string where, JobWait wait)
      : calls_(calls), fd_(fd), where_(std::move(where)), wait_(std::move(wait)) {
    struct stat info {};
    if (calls_.file_status(fd_, &info) == 0) {
      start_length_ = info.st_size;
      guard_.arm_cut_back(fd_, start_length_);
    }
  }
  ~FileSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, where_);
  }
  void finish() override {
    guard_.disarm();
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && calls_.close(fd) != 0 && errno != EINTR) {
      raise_printer_error(file_sink_code(errno), where_);
    }
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    if (start_length_ >= 0) calls_.truncate_file(fd, start_length_);
    guard_.disarm();
    calls_.close(fd);
  }
  const std::string& where() const override { return where_; }

 private:
  PrintSystemCalls& calls_;
  int fd_;
  std::string where_;
  JobWait wait_;
  off_t start_length_ = -1;  // unknown: nothing to cut back to
  InterruptGuard guard_;
};

// One file per report in a folder: written as FINAL.part, linked to FINAL
// (the next free name when another job took it meanwhile) when complete.
class FolderSink : public JobSink {
 public:
  FolderSink(PrintSystemCalls& calls, int fd, std::string temp_path, std::string prefix,
             std::string program_name, std::time_t when, int attempt, std::string extension,
             JobWait wait)
      : calls_(calls),
        fd_(fd),
        temp_path_(std::move(temp_path)),
        prefix_(std::move(prefix)),
        program_name_(std::move(program_name)),
        when_(when),
        attempt_(attempt),
        extension_(std::move(extension)),
        where_(prefix_ + job_file_name(program_name_, when_, attempt_, extension_)),
        wait_(std::move(wait)) {
    guard_.arm_temp_file(temp_path_);
  }
  ~FolderSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, temp_path_);
  }
  void finish() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    if (calls_.close(fd) != 0 && errno != EINTR) {
      const int err = errno;
      remove_temp();
      raise_printer_error(file_sink_code(err), where_);
    }
    // The final name, never over an earlier report.
    for (int attempt = attempt_; attempt <= 10000; ++attempt) {
      const std::string path = prefix_ + job_file_name(program_name_, when_, attempt, extension_);
      if (calls_.link_file(temp_path_.c_str(), path.c_str()) == 0) {
        where_ = path;
        remove_temp();
        return;
      }
      if (errno == EEXIST) continue;
      const int err = errno;
      remove_temp();
      raise_printer_error(file_sink_code(err), path);
    }
    remove_temp();
    raise_printer_error(file_already_exists, where_);
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    calls_.close(fd);
    remove_temp();
  }
  const std::string& where() const override { return where_; }

 private:
  void remove_temp() noexcept {
    calls_.remove_file(temp_path_.c_str());
    guard_.disarm();
  }

  PrintSystemCalls& calls_;
  int fd_;
  std::string temp_path_;
  std::string prefix_;
  std::string program_name_;
  std::time_t when_;
  int attempt_;
  std::string extension_;
  std::string where_;
  JobWait wait_;
  InterruptGuard guard_;
};

// A file for this process alone in the folder of temporary files: without a
// name, or, where the file system cannot make one so, with a name taken
// away at once. -1 with errno set when neither works.
int open_unnamed_file(PrintSystemCalls& calls) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  const int fd = calls.open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  static int serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = std::string(folder) + "/qvm-job-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++serial);
    const int named = calls.open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (named >= 0) {
      calls.remove_file(path.c_str());
      return named;
    }
    if (errno != EEXIST) return -1;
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
class CommandSink : public JobSink {
 public:
  CommandSink(PrintSystemCalls& calls, std::string command, JobWait wait)
      : calls_(calls), where_(command), wait_(std::move(wait)) {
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
    while (!bytes.empty()) {
      const ssize_t n = calls_.write(spool_fd_, bytes.data(), bytes.size());
      if (n <= 0) {
        const int err = n == 0 ? EIO : errno;
        if (err == EINTR) continue;
        discard();
        raise_printer_error(file_sink_code(err), where_, err);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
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
    if (err == 0) guard_.arm_process_group(pid_);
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
  }

  void discard() noexcept override {
    if (pid_ >= 0 && !reaped_) end_command();
    guard_.disarm();
    close_fd(spool_fd_);
    close_fd(messages_fd_);
    pid_ = -1;
  }

  const std::string& where() const override { return where_; }

 private:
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
  int spool_fd_ = -1;
  int messages_fd_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  InterruptGuard guard_;
};

void make_directories(PrintSystemCalls& calls, const std::string& path) {
  if (path.empty()) return;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (calls.make_directory(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      raise_printer_error(file_sink_code(errno), path);
    }
  }
}

std::unique_ptr<JobSink> open_folder_job(PrintSystemCalls& calls, const std::string& folder,
                                         std::string_view program_name, const JobWait& wait,
                                         const std::string& extension = ".prn") {
  make_directories(calls, folder);
  const std::time_t when = calls.now();
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // A temporary name of its own; the final name is taken when the report is
  // complete.
  for (int attempt = 1; attempt <= 10000; ++attempt) {
    const std::string temp =
        prefix + job_file_name(program_name, when, attempt, extension) + ".part";
    const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::make_unique<FolderSink>(calls, fd, temp, prefix, std::string(program_name),
                                          when, attempt, extension, wait);
    }
    if (errno == EINTR) {
      --attempt;
      continue;
    }
    if (errno != EEXIST) raise_printer_error(file_sink_code(errno), temp);
  }
  raise_printer_error(file_already_exists, folder);
}

// ---------------------------------------------------------------------------
// PDF sinks

// The one PDF file a pdf:FILE.pdf setting names, replaced by each job: the
// job is written under a temporary name beside it (FILE.pdf.PID-N.part) and
// renamed over the file only when complete, so the file is always a whole
// report, the last one or the one before.
class PdfFileSink : public JobSink {
 public:
  PdfFileSink(PrintSystemCalls& calls, std::string file, JobWait wait)
      : calls_(calls), where_(std::move(file)), wait_(std::move(wait)) {
    for (int attempt = 1;; ++attempt) {
      temp_path_ = where_ + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
      fd_ = calls_.open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) break;
      if (errno == EINTR || (errno == EEXIST && attempt < 10000)) continue;
      raise_printer_error(file_sink_code(errno), where_);
    }
    guard_.arm_temp_file(temp_path_);
  }
  ~PdfFileSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, where_);
  }
  void finish() override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    if (calls_.close(fd) != 0 && errno != EINTR) fail(errno);
    if (calls_.rename_file(temp_path_.c_str(), where_.c_str()) != 0) fail(errno);
    guard_.disarm();
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    calls_.close(fd);
    remove_temp();
  }
  const std::string& where() const override { return where_; }

 private:
  [[noreturn]] void fail(int err) {
    remove_temp();
    raise_printer_error(file_sink_code(err), where_);
  }
  void remove_temp() noexcept {
    calls_.remove_file(temp_path_.c_str());
    guard_.disarm();
  }

  PrintSystemCalls& calls_;
  std::string where_;
  std::string temp_path_;
  JobWait wait_;
  int fd_ = -1;
  InterruptGuard guard_;
};

// A job rendered as PDF on its way to `out` (a PDF folder or file, or a
// command that reads the PDF), which keeps its own rules for a job that
// fails or is interrupted: the printer emulation turns the report's bytes
// into pages, and each finished page goes on at once.
class PdfSink : public JobSink {
 public:
  PdfSink(std::unique_ptr<JobSink> out, const EmulationSettings& setup, const std::string& title)
      : out_(std::move(out)) {
    EmulationSettings settings = setup;
    if (settings.character == nullptr) settings.character = &cp437_glyph_utf8;
    // No font or no PDF surface: this printer cannot print.
    guarded(error_code::device_unavailable, [&] {
      printer_ = std::make_unique<PdfPrinter>(
          settings, [this](std::string_view bytes) { out_->write(bytes); }, title);
    });
  }
  ~PdfSink() override { discard(); }

  void write(std::string_view bytes) override {
    guarded(error_code::device_fault, [&] { printer_->feed(bytes); });
  }
  void finish() override {
    guarded(error_code::device_fault, [&] { printer_->finish(); });
    out_->finish();
  }
  void discard() noexcept override { out_->discard(); }
  const std::string& where() const override { return out_->where(); }

 private:
  // The output's own failure (disk full, the command gone) comes through as
  // it is; a failure of the renderer itself is `code`.
  template <typename Action>
  void guarded(int code, Action action) {
    try {
      action();
    } catch (const BasicError&) {
      out_->discard();
      throw;
    } catch (const std::exception&) {
      out_->discard();
      raise_printer_error(code, out_->where());
    }
  }

  std::unique_ptr<JobSink> out_;
  std::unique_ptr<PdfPrinter> printer_;
};

bool names_pdf_file(const std::string& target) {
  if (target.size() < 4) return false;
  std::string end = target.substr(target.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pdf";
}

// The document's title: the job's file name without its extension, or the
// program's name.
std::string pdf_title(const std::string& where, std::string_view program_name) {
  std::string name = where.substr(where.rfind('/') + 1);
  if (names_pdf_file(name)) return name.substr(0, name.size() - 4);
  return std::string(program_name);
}

}  // namespace

PrinterOutput parse_printer_output(std::string_view setting) {
  struct Prefix {
    std::string_view text;
    SinkKind kind;
  };
  static constexpr Prefix prefixes[] = {{"dir:", SinkKind::folder},
                                        {"file:", SinkKind::file},
                                        {"command:", SinkKind::command},
                                        {"device:", SinkKind::device},
                                        {"pdf:", SinkKind::pdf},
                                        {"pdf-command:", SinkKind::pdf_command}};
  if (setting.empty()) return {SinkKind::folder, "PRINTS"};
  for (const auto& p : prefixes) {
    if (setting.substr(0, p.text.size()) == p.text) {
      const std::string target(setting.substr(p.text.size()));
      if (target.empty()) break;
      return {p.kind, target};
    }
  }
  throw BasicError(error_code::device_unavailable, std::string(setting), std::string(setting));
}

std::string job_file_name(std::string_view program_name, std::time_t when, int attempt,
                          std::string_view extension) {
  std::string name(program_name);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  name += stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + std::string(extension);
}

std::unique_ptr<JobSink> open_job_sink(const PrinterOutput& output, std::string_view program_name,
                                       PrintSystemCalls& calls, JobWait wait,
                                       const EmulationSettings& pdf_setup) {
  switch (output.kind) {
    case SinkKind::folder:
      return open_folder_job(calls, output.target, program_name, wait);
    case SinkKind::file: {
      for (;;) {
        // Without blocking: a FIFO in the file's place must not hold the
        // open; FileSink refuses what is not a regular file.
        const int fd = calls.open(output.target.c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0) {
          struct stat info {};
          if (calls.file_status(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
            calls.close(fd);
            raise_printer_error(file_sink_code(S_ISDIR(info.st_mode) ? EISDIR : EINVAL),
                                output.target);
          }
          return std::make_unique<FileSink>(calls, fd, output.target, std::move(wait));
        }
        if (errno != EINTR) raise_printer_error(file_sink_code(errno), output.target);
      }
    }
    case SinkKind::device: {
      for (;;) {
        // Non-blocking, so that a printer that takes nothing is waited for
        // with the keys alive and the time-out, never in the kernel.
        const int fd =
            calls.open(output.target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd >= 0) {
          return std::make_unique<DeviceSink>(calls, fd, output.target, std::move(wait));
        }
        if (errno != EINTR) raise_printer_error(device_sink_code(errno), output.target);
      }
    }
    case SinkKind::command:
      return std::make_unique<CommandSink>(calls, output.target, std::move(wait));
    case SinkKind::pdf: {
      std::unique_ptr<JobSink> file;
      if (names_pdf_file(output.target)) {
        file = std::make_unique<PdfFileSink>(calls, output.target, wait);
      } else {
        file = open_folder_job(calls, output.target, program_name, wait, ".pdf");
      }
      const std::string title = pdf_title(file->where(), program_name);
      return std::make_unique<PdfSink>(std::move(file), pdf_setup, title);
    }
    case SinkKind::pdf_command:
      return std::make_unique<PdfSink>(
          std::make_unique<CommandSink>(calls, output.target, std::move(wait)), pdf_setup,
          pdf_title("", program_name));
  }
  raise_printer_error(error_code::device_unavailable, output.target);
}

// ---------------------------------------------------------------------------
// The port

PrinterPort::PrinterPort(std::string output, std::string program_name, PrintSystemCalls& calls)
    : output_(std::move(output)), program_name_(std::move(program_name)), calls_(calls) {}

PrinterPort::PrinterPort(const Session& session, PrintSystemCalls& calls)
    : PrinterPort(session.state.platform.printer_output, session.program_name, calls) {
  wait_.timeout_seconds = session.state.platform.printer_timeout;
  const SharedState& state = session.state;
  pdf_setup_.paper = state.platform.printer_paper == "a4" ? PaperSize::a4 : PaperSize::letter;
  pdf_setup_.margin_top = state.platform.printer_margin_top;
  pdf_setup_.margin_left = state.platform.printer_margin_left;
  // The block holds the codes, not the profile's name: profile B's are the
  // ones with Esc "X" for the special print.
  pdf_setup_.profile = state.printer_codes.special_on.rfind("\x1bX", 0) == 0 ? EmulatedProfile::b
                                                                              : EmulatedProfile::a;
}

PrinterPort::~PrinterPort() { discard_job(); }

void PrinterPort::set_width(int width) { width_ = width; }

void PrinterPort::put(char c) {
  pending_ += c;
  const auto byte = static_cast<unsigned char>(c);
  if (byte == '\r') {
    column_ = 0;
  } else if (byte >= 32) {
    ++column_;
    if (width_ > 0 && width_ < 255 && column_ >= width_) {
      pending_ += "\r\n";
      column_ = 0;
    }
  }
}

namespace {

// The length of the run at the start of [p, end) of characters that move
// the print head (none below 32), eight bytes at a time.
std::size_t head_moving_run(const char* p, const char* end) {
  const char* run_end = p;
  while (end - run_end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, run_end, sizeof word);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    if (((word - 32 * ones) & ~word & highs) != 0) break;
    run_end += 8;
  }
  while (run_end < end && static_cast<unsigned char>(*run_end) >= 32) ++run_end;
  return static_cast<std::size_t>(run_end - p);
}

}  // namespace

void PrinterPort::print(std::string_view text) {
  const bool wraps = width_ > 0 && width_ < 255;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // A run of characters that move the head goes out in pieces that end
    // where the line width is reached, each piece followed by the automatic
    // line end.
    const char* run_end = p + head_moving_run(p, end);
    while (p < run_end) {
      const long run = run_end - p;
      if (!wraps || column_ + run < width_) {
        pending_.append(p, static_cast<std::size_t>(run));
        column_ += static_cast<int>(run);
        p = run_end;
        break;
      }
      // (At least one character: a width set below the head's column ends
      // the line after the next character, as put() does.)
      const long piece = std::max(1L, static_cast<long>(width_ - column_));
      pending_.append(p, static_cast<std::size_t>(piece));
      pending_ += "\r\n";
      column_ = 0;
      p += piece;
    }
    if (p < end) put(*p++);
  }
  // Long continued output is sent in pieces; lines are sent as they end
  // (gathered into blocks for the sinks that take them).
  if (pending_.size() >= continued_block_bytes()) flush();
}

bool PrinterPort::print_plain(std::string_view text) {
  const bool wraps = width_ > 0 && width_ < 255;
  if ((wraps && column_ + static_cast<long>(text.size()) >= width_) ||
      head_moving_run(text.data(), text.data() + text.size()) != text.size()) {
    return false;
  }
  pending_.append(text);
  column_ += static_cast<int>(text.size());
  if (pending_.size() >= continued_block_bytes()) flush();
  return true;
}

void PrinterPort::print_report_line(std::string_view text) {
  if (!print_plain(text)) print(text);
  // The line end as print("\r\n") sends it.
  pending_.append("\r\n", 2);
  column_ = 0;
  if (pending_.size() >= continued_block_bytes()) flush();
}

void PrinterPort::print_number(float value) { print(str_text(value) + " "); }

void PrinterPort::print_number_double(double value) { print(str_text_double(value) + " "); }

void PrinterPort::end_line() {
  pending_.append("\r\n", 2);
  column_ = 0;
  if (pending_.size() >= block_bytes_) flush();
}

void PrinterPort::print_line(std::string_view text) {
  if (!print_plain(text)) print(text);
  end_line();
}

void PrinterPort::tab(int target) {
  if (target < 1) target = 1;
  const bool wraps = width_ > 0 && width_ < 255;
  if (wraps && target > width_) target = (target - 1) % width_ + 1;
  if (column() > target) {
    put('\r');
    put('\n');
  }
  // The blanks short of the line width at once; the one that reaches it
  // ends the line as put() does.
  const int blanks = target - column();
  if (blanks <= 0) return;
  const int at_once = wraps ? std::min(blanks, width_ - 1 - column_) : blanks;
  if (at_once > 0) {
    pending_.append(static_cast<std::size_t>(at_once), ' ');
    column_ += at_once;
  }
  while (column() < target) put(' ');
}

void PrinterPort::form_feed() {
  put('\x0c');
  if (pending_.size() >= block_bytes_) flush();
}

void PrinterPort::begin_job() {
  if (sink_) return;
  kept_ = false;
  // The sink waits through the port, so that the hook is never run while the
  // job is being ended.
  JobWait wait;
  wait.timeout_seconds = wait_.timeout_seconds;
  wait.on_wait = [this] { return !ending_ && wait_.on_wait && wait_.on_wait(); };
  const PrinterOutput parsed = parse_printer_output(output_);
  sink_ = open_job_sink(parsed, program_name_, calls_, std::move(wait), pdf_setup_);
  last_destination_ = sink_->where();
  // A printer device or a command gets each line as it ends, so that Esc
  // and H act on what the printer is doing; the folder, file and PDF sinks
  // take the job in large blocks, a write each.
  const bool takes_blocks = parsed.kind != SinkKind::device && parsed.kind != SinkKind::command;
  block_bytes_ = takes_blocks ? job_block_bytes : 0;
}

void PrinterPort::flush() {
  if (pending_.empty()) return;
  if (!sink_) {
    try {
      begin_job();
    } catch (...) {
      pending_.clear();
      column_ = 0;
      throw;
    }
  }
  try {
    sink_->write(pending_);
    pending_.clear();
  } catch (...) {
    // What failed to go out is not tried again on the way out.
    pending_.clear();
    discard_job();
    throw;
  }
}

void PrinterPort::deliver() {
  flush();
  if (sink_) kept_ = true;
}

void PrinterPort::end_job() {
  if (!sink_ && pending_.empty()) return;
  flush();
  auto sink = std::move(sink_);
  column_ = 0;
  block_bytes_ = 0;
  sink->finish();
  last_destination_ = sink->where();
}

void PrinterPort::discard_job() noexcept {
  column_ = 0;
  if (!sink_) {
    pending_.clear();
    return;
  }
  ending_ = true;
  auto sink = std::move(sink_);
  block_bytes_ = 0;
  try {
    // A device has the rest on paper already: the pending bytes (the form
    // feed of an abandon) still go to it. A job that has delivered is the
    // record of what it changed and is kept as printed.
    if (kept_ || sink->keeps_what_it_was_sent()) {
      if (!pending_.empty()) sink->write(pending_);
      if (kept_) {
        sink->finish();
        last_destination_ = sink->where();
      }
    }
  } catch (...) {
  }
  pending_.clear();
  sink->discard();
  ending_ = false;
}

// ---------------------------------------------------------------------------
// Report pages

namespace {

constexpr std::string_view print_run_keys = "[Esc] = Abort & Exit.      [H] = Hold Print.";
constexpr std::string_view holding_keys = "[Esc] = Abort & Exit.       [C] = Continue Printing. ";
constexpr std::string_view continued_keys =
    "[Esc] = Abort & Exit.      [H] = Hold Printing.       ";

void print_at_row(Screen& screen, int row, std::string_view text) {
  screen.locate(row, 1);
  screen.print(text);
}

void print_cursor_block(Session& session) {
  session.screen.color_pair(pair::warning);
  session.screen.print(session.state.cursor_block);
}

// "H" held the print run: the continue keys, until "C" goes on or Esc
// abandons the report (RestartProgram; the job is ended as interrupted by
// whoever holds it on the way out).
void hold_print_run(Session& session) {
  Screen& screen = session.screen;
  screen.color_pair(pair::message);
  print_at_row(screen, 24, holding_keys);
  print_cursor_block(session);
  screen.color_pair(pair::message);
  for (;;) {
    const Key held = session.keyboard.wait_key();
    if (held == Key::character(key::esc)) throw RestartProgram{};
    if (held == Key::character('C')) break;
    beep(session);
  }
  print_at_row(screen, 24, continued_keys);
}

// The print run's keys while the printer waits for a sink that takes nothing
// for now: Esc abandons, "H" holds (true: the time-out starts over), Ctrl-C
// is the break. Leaving by an exception ends the job as interrupted.
bool poll_keys_while_waiting(Session& session) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (!key) return false;
  if (*key == Key::character(key::esc)) throw RestartProgram{};
  if (*key == Key::character(key::ctrl_c)) ctrl_c_screen(session);
  if (*key != Key::character('H')) return false;
  hold_print_run(session);
  return true;
}

}  // namespace

void check_printer_screen(Session& session, PrinterPort& printer, std::string_view report_name) {
  Screen& screen = session.screen;
  beep(session);
  session.screen_title = "CHECK PRINTER";
  session.title_style = 3;
  draw_screen_frame(session);

  screen.color_pair(pair::message);
  print_at_row(screen, 24, "[Esc] = Abort & Exit.");
  print_at_row(screen, 3, "Report To Print: ");
  screen.color_pair(pair::normal);
  screen.print(report_name);
  screen.color_pair(pair::message);
  print_at_row(screen, 7, "Check to make sure:");
  print_at_row(screen, 9, "   your printer is on,");
  print_at_row(screen, 10, "      your printer has paper,");
  print_at_row(screen, 11, "         and the paper is aligned.");
  print_at_row(screen, 15, "Press [ENTER] when ready to print...");
  print_cursor_block(session);

  for (;;) {
    const Key key = session.keyboard.wait_key();
    if (key == Key::character(key::esc)) throw RestartProgram{};
    if (key == Key::character(key::enter)) break;
    beep(session);
  }

  screen.color_pair(pair::normal);
  print_at_row(screen, 15, std::string(75, ' '));
  screen.color_pair(pair::message);
  print_at_row(screen, 24, print_run_keys);
  printer.set_wait_hook([&session] { return poll_keys_while_waiting(session); });
  printer.begin_job();
}

void poll_print_keys(Session& session, PrinterPort& printer) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (!key) return;
  if (*key == Key::character(key::esc)) {
    printer.print(session.state.form_feed_text);
    printer.discard_job();
    throw RestartProgram{};
  }
  if (*key != Key::character('H')) return;
  try {
    hold_print_run(session);
  } catch (...) {
    printer.discard_job();
    throw;
  }
}

std::string_view page_rule(bool wide) {
  static const std::string narrow_rule(79, '=');
  static const std::string wide_rule(131, '=');
  return wide ? wide_rule : narrow_rule;
}

void print_page_header(Session& session, PrinterPort& printer, const ReportPage& page) {
  const std::string_view rule = page_rule(page.wide);
  const int w = static_cast<int>(rule.size());
  printer.print_line(rule);
  printer.print_line(center_text(session.state.company_lines[1], w));
  printer.print("   ");
  printer.print(session.today_text);
  printer.tab(w - 16);
  printer.print("Page Number: ");
  printer.print(number_text(static_cast<float>(page.page_number)));
  printer.end_line();
  printer.print_line(center_text(page.title, w));
  if (!page.subtitle.empty()) printer.print_line(center_text(page.subtitle, w));
  printer.print_line(rule);
}

}  // namespace qvm
