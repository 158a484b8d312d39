#include "common/printing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/basic_error.h"
#include "common/basic_text.h"
#include "common/keyboard_codes.h"
#include "common/session.h"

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

int PrintSystemCalls::spawn_shell(const std::string& command, int stdin_fd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  // The command's messages ("request id is ...") would land on the terminal
  // over the program's screen; its exit status is what we judge it by.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The printer ignores SIGPIPE; the command gets the ordinary behaviour.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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
[[noreturn]] void raise_printer_error(int code, const std::string& where, int err = errno) {
  BasicError error(code, where, where);
  const bool from_errno = err != 0 && (file_sink_code(err) == code || device_sink_code(err) == code);
  error.set_system_error(from_errno ? err : 0, "printing to");
  throw error;
}

void write_all(PrintSystemCalls& calls, int fd, std::string_view bytes, int (*code_of)(int),
               const std::string& where) {
  while (!bytes.empty()) {
    const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      raise_printer_error(code_of(errno), where);
    }
    if (n == 0) raise_printer_error(code_of(EIO), where);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// ---------------------------------------------------------------------------
// Sinks

// A file of its own (folder sink) or a file the jobs are appended to; a
// device is written the same way with the printer's codes.
class DescriptorSink : public JobSink {
 public:
  DescriptorSink(PrintSystemCalls& calls, int fd, std::string where, int (*code_of)(int))
      : calls_(calls), fd_(fd), where_(std::move(where)), code_of_(code_of) {}
  ~DescriptorSink() override { discard(); }

  void write(std::string_view bytes) override { write_all(calls_, fd_, bytes, code_of_, where_); }

  void finish() override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && calls_.close(fd) != 0 && errno != EINTR) {
      raise_printer_error(code_of_(errno), where_);
    }
  }

  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0) calls_.close(fd);
  }

  const std::string& where() const override { return where_; }

 private:
  PrintSystemCalls& calls_;
  int fd_;
  std::string where_;
  int (*code_of_)(int);
};

// A shell command reading the job on its standard input. We keep the reading
// end of the pipe open ourselves, so that a command that stops reading early
// cannot make bytes vanish: whatever it left unread is still counted in the
// pipe when it exits, and the job fails instead of seeming printed.
class CommandSink : public JobSink {
 public:
  CommandSink(PrintSystemCalls& calls, std::string command) : calls_(calls), where_(command) {
    // A reader that goes away must give an error to report, not end us.
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (calls_.make_pipe(fds) != 0) raise_printer_error(error_code::device_unavailable, where_);
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    const int err = calls_.spawn_shell(command, read_fd_, &pid_);
    if (err != 0) {
      close_pipe();
      raise_printer_error(error_code::device_unavailable, where_);
    }
  }
  ~CommandSink() override { discard(); }

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = calls_.write(write_fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The pipe is full: the command is slow, or it has gone and left the
        // rest unread.
        if (reap(WNOHANG)) fail_for_status(true);
        calls_.poll_writable(write_fd_, 100);
        continue;
      }
      // EPIPE (the command closed its input) or another fault.
      fail(error_code::device_fault);
    }
  }

  void finish() override {
    if (pid_ < 0) return;
    close_fd(write_fd_);  // end of input for the command
    reap(0);
    int unread = 0;
    const bool left_unread = calls_.unread_bytes(read_fd_, &unread) == 0 && unread > 0;
    fail_for_status(left_unread);
    close_pipe();
    pid_ = -1;
  }

  void discard() noexcept override {
    close_pipe();
    if (pid_ >= 0 && !reaped_) reap(0);
    pid_ = -1;
  }

  const std::string& where() const override { return where_; }

 private:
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
  int read_fd_ = -1;
  int write_fd_ = -1;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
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
                                         std::string_view program_name) {
  make_directories(calls, folder);
  const std::time_t when = calls.now();
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // Never overwrite an earlier report: the next free name of this second.
  for (int attempt = 1; attempt <= 10000; ++attempt) {
    const std::string path = prefix + job_file_name(program_name, when, attempt);
    const int fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<DescriptorSink>(calls, fd, path, file_sink_code);
    if (errno == EINTR) {
      --attempt;
      continue;
    }
    if (errno != EEXIST) raise_printer_error(file_sink_code(errno), path);
  }
  raise_printer_error(file_already_exists, folder);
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
                                        {"device:", SinkKind::device}};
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

std::string job_file_name(std::string_view program_name, std::time_t when, int attempt) {
  std::string name(program_name);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  name += stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".prn";
}

std::unique_ptr<JobSink> open_job_sink(const PrinterOutput& output, std::string_view program_name,
                                       PrintSystemCalls& calls) {
  switch (output.kind) {
    case SinkKind::folder:
      return open_folder_job(calls, output.target, program_name);
    case SinkKind::file: {
      for (;;) {
        const int fd =
            calls.open(output.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd >= 0)
          return std::make_unique<DescriptorSink>(calls, fd, output.target, file_sink_code);
        if (errno != EINTR) raise_printer_error(file_sink_code(errno), output.target);
      }
    }
    case SinkKind::device: {
      for (;;) {
        const int fd = calls.open(output.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
        if (fd >= 0) {
          return std::make_unique<DescriptorSink>(calls, fd, output.target, device_sink_code);
        }
        if (errno != EINTR) raise_printer_error(device_sink_code(errno), output.target);
      }
    }
    case SinkKind::command:
      return std::make_unique<CommandSink>(calls, output.target);
  }
  raise_printer_error(error_code::device_unavailable, output.target);
}

// ---------------------------------------------------------------------------
// The port

PrinterPort::PrinterPort(std::string output, std::string program_name, PrintSystemCalls& calls)
    : output_(std::move(output)), program_name_(std::move(program_name)), calls_(calls) {}

PrinterPort::PrinterPort(const Session& session, PrintSystemCalls& calls)
    : PrinterPort(session.state.platform.printer_output, session.program_name, calls) {}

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

void PrinterPort::print(std::string_view text) {
  const bool wraps = width_ > 0 && width_ < 255;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // A run of characters that move the head goes out in one piece when the
    // line width is not reached within it; otherwise one by one, for the
    // automatic line ends.
    const char* run_end = p;
    // Eight bytes at a time while none of them is below 32.
    while (end - run_end >= 8) {
      std::uint64_t word;
      std::memcpy(&word, run_end, sizeof word);
      constexpr std::uint64_t ones = 0x0101010101010101ULL;
      constexpr std::uint64_t highs = 0x8080808080808080ULL;
      if (((word - 32 * ones) & ~word & highs) != 0) break;
      run_end += 8;
    }
    while (run_end < end && static_cast<unsigned char>(*run_end) >= 32) ++run_end;
    const long run = run_end - p;
    if (!wraps || column_ + run < width_) {
      pending_.append(p, static_cast<std::size_t>(run));
      column_ += static_cast<int>(run);
    } else {
      for (; p < run_end; ++p) put(*p);
    }
    p = run_end;
    if (p < end) put(*p++);
  }
  // Long continued output is sent in pieces; lines are sent as they end.
  if (pending_.size() >= 4096) flush();
}

void PrinterPort::print_number(float value) { print(str_text(value) + " "); }

void PrinterPort::print_number_double(double value) { print(str_text_double(value) + " "); }

void PrinterPort::end_line() {
  put('\r');
  put('\n');
  flush();
}

void PrinterPort::print_line(std::string_view text) {
  print(text);
  end_line();
}

void PrinterPort::tab(int target) {
  if (target < 1) target = 1;
  if (width_ > 0 && width_ < 255 && target > width_) target = (target - 1) % width_ + 1;
  if (column() > target) {
    put('\r');
    put('\n');
  }
  while (column() < target) put(' ');
}

void PrinterPort::form_feed() {
  put('\x0c');
  flush();
}

void PrinterPort::begin_job() {
  if (sink_) return;
  sink_ = open_job_sink(parse_printer_output(output_), program_name_, calls_);
  last_destination_ = sink_->where();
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
    discard_job();
    throw;
  }
}

void PrinterPort::deliver() { flush(); }

void PrinterPort::end_job() {
  if (!sink_ && pending_.empty()) return;
  flush();
  auto sink = std::move(sink_);
  column_ = 0;
  sink->finish();
}

void PrinterPort::discard_job() noexcept {
  pending_.clear();
  column_ = 0;
  if (sink_) {
    sink_->discard();
    sink_.reset();
  }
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
  printer.begin_job();
}

void poll_print_keys(Session& session, PrinterPort& printer) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (!key) return;
  if (*key == Key::character(key::esc)) {
    printer.print(session.state.form_feed_text);
    printer.end_job();
    throw RestartProgram{};
  }
  if (*key != Key::character('H')) return;

  Screen& screen = session.screen;
  screen.color_pair(pair::message);
  print_at_row(screen, 24, holding_keys);
  print_cursor_block(session);
  screen.color_pair(pair::message);
  for (;;) {
    const Key held = session.keyboard.wait_key();
    if (held == Key::character(key::esc)) {
      printer.end_job();
      throw RestartProgram{};
    }
    if (held == Key::character('C')) break;
    beep(session);
  }
  print_at_row(screen, 24, continued_keys);
}

void print_page_header(Session& session, PrinterPort& printer, const ReportPage& page) {
  const int w = page.wide ? 131 : 79;
  const std::string rule(static_cast<std::size_t>(w), '=');
  printer.print_line(rule);
  printer.print_line(center_text(session.state.company_lines[1], w));
  printer.print("   " + session.today_text);
  printer.tab(w - 16);
  printer.print("Page Number: " + number_text(static_cast<float>(page.page_number)));
  printer.end_line();
  printer.print_line(center_text(page.title, w));
  if (!page.subtitle.empty()) printer.print_line(center_text(page.subtitle, w));
  printer.print_line(rule);
}

}  // namespace qvm
