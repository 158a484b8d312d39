// The pseudo-terminal the terminal benchmarks run their console on, with a
// thread on the other side that plays the terminal, and the CPU times of a
// thread or the process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace qvm::bench {

// A pseudo-terminal that is standard input and output while it exists, with
// a thread on the other side that types keys one answer at a time.
class PtyTerminal {
 public:
  PtyTerminal() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0 || pipe(wake_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    std::fflush(stdout);
    saved_in_ = dup(STDIN_FILENO);
    saved_out_ = dup(STDOUT_FILENO);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    if (const char* term = std::getenv("TERM")) saved_term_ = term;
    setenv("TERM", "xterm-256color", 1);
    thread_ = std::thread([this] { run(); });
  }

  ~PtyTerminal() {
    std::fflush(stdout);
    dup2(saved_in_, STDIN_FILENO);
    dup2(saved_out_, STDOUT_FILENO);
    close(saved_in_);
    close(saved_out_);
    stop_ = true;
    wake();
    thread_.join();
    close(slave_);
    close(master_);
    close(wake_[0]);
    close(wake_[1]);
    if (saved_term_.empty())
      unsetenv("TERM");
    else
      setenv("TERM", saved_term_.c_str(), 1);
  }

  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // Keys to type, each once the console has answered the key before and
  // waits for input again.
  void type(const std::string& keys) {
    {
      std::lock_guard lock(mutex_);
      to_type_ += keys;
    }
    wake();
  }

  long long bytes_read() const { return bytes_read_; }

 private:
  void wake() { static_cast<void>(write(wake_[1], "w", 1)); }

  // The state letter of the benchmark thread ('S' while it sleeps in a
  // wait for input), from /proc.
  char console_thread_state() const {
    char buffer[512];
    const int fd = open(stat_path_.c_str(), O_RDONLY);
    if (fd < 0) return '?';
    const ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) return '?';
    const std::string_view stat(buffer, static_cast<std::size_t>(n));
    const auto end_of_name = stat.rfind(')');
    return end_of_name == std::string_view::npos || end_of_name + 2 >= stat.size()
               ? '?'
               : stat[end_of_name + 2];
  }

  // True when the console is waiting for a key: nothing typed is left unread
  // and the benchmark thread sleeps.
  bool console_waits() const {
    int unread = 0;
    if (ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0) return false;
    return console_thread_state() == 'S';
  }

  // Reads what the console writes; once it has answered the last key typed
  // and waits again, types the next one.
  void run() {
    bool answered = true;
    char buffer[8192];
    while (!stop_) {
      bool keys_left = false;
      {
        std::lock_guard lock(mutex_);
        keys_left = !to_type_.empty();
      }
      // While a key is due, look again soon; otherwise sleep until the
      // console writes or more keys come.
      const timespec wait = answered && keys_left ? timespec{0, 20000} : timespec{0, 100000000};
      pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (ppoll(fds, 2, &wait, nullptr) > 0) {
        if (fds[0].revents & POLLIN) {
          const ssize_t n = read(master_, buffer, sizeof buffer);
          if (n > 0) {
            bytes_read_ += n;
            answered = true;
          }
        }
        if (fds[1].revents & POLLIN) static_cast<void>(read(wake_[0], buffer, sizeof buffer));
      }
      if (!answered || !keys_left || !console_waits()) continue;
      std::lock_guard lock(mutex_);
      if (write(master_, to_type_.data(), 1) == 1) {
        to_type_.erase(0, 1);
        answered = false;
      }
    }
  }

  std::string stat_path_ = "/proc/self/task/" + std::to_string(gettid()) + "/stat";
  int master_ = -1;
  int slave_ = -1;
  int wake_[2] = {-1, -1};
  int saved_in_ = -1;
  int saved_out_ = -1;
  std::string saved_term_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> bytes_read_{0};
  std::mutex mutex_;
  std::string to_type_;
};

struct CpuSeconds {
  double user = 0;
  double system = 0;
};

inline CpuSeconds cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

}  // namespace qvm::bench
