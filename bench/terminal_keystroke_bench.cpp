// CPU cost of one keystroke on the terminal path, on a 30-character text
// field of a form: the key read from a pseudo-terminal by the terminal
// console, the field editor's update of the video memory, and the changed
// cells written back to the terminal. A second thread plays the terminal: it
// types the next key once the console has written its answer to the last one
// and waits for input again, and reads away everything the console writes,
// so a keystroke is one wait for a key, one key, one update.
//
// The CPU time is the benchmark thread's (user and system, so the console's
// reads and writes on the pseudo-terminal are in it); per_keystroke is that
// time per key, user_per_keystroke and system_per_keystroke split it as the
// kernel accounts it. The thread that plays the terminal is not in it, but
// is in process_cpu_per_keystroke. bytes_per_keystroke is what the console
// wrote to the terminal per key.
//
// The fixed-iteration runs are for instruction counts under callgrind:
//   valgrind --tool=callgrind --separate-threads=yes terminal_keystroke_bench
//       --benchmark_filter='TerminalTextFieldKeystrokes/iterations:300$'
// and the same with 900; the difference in Ir of the benchmark thread
// (thread 1) divided by 600 x 31 keystrokes is the count per keystroke
// without the start-up.
#include <benchmark/benchmark.h>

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

#include "common/field_editor.h"
#include "common/screen.h"
#include "common/shared_state.h"
#include "common/terminal_console.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

constexpr int field_length = 30;
constexpr int keystrokes = field_length + 1;  // the characters and Enter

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

CpuSeconds cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void TerminalTextFieldKeystrokes(benchmark::State& st) {
  PtyTerminal terminal;
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  // Long enough that a poll never runs empty between a key and the next,
  // even under valgrind: what is measured is keys, not idle polls.
  state.platform.poll_step_us = 1000000;
  TerminalConsole console;
  Session session(state, test_traits::frprint(), console);
  // The field on a form as the programs show it: the frame, the help and
  // function-key lines. The frame switches Caps Lock on, so the x typed
  // arrive as X.
  session.screen_title = "FRANCHISE REPORT";
  session.today_text = "12-22-2026";
  draw_screen_frame(session);
  show_key_help(session, "Type the title");
  FieldParams field;
  field.field_type = field_kind::text;
  field.row = 5;
  field.col = 10;
  field.length = field_length;
  field.initial = "OLD VALUE";
  const std::string keys = std::string(field_length, 'x') + "\r";
  const std::string typed(field_length, 'X');

  const long long bytes_before = terminal.bytes_read();
  const CpuSeconds thread_before = cpu_seconds(RUSAGE_THREAD);
  const CpuSeconds process_before = cpu_seconds(RUSAGE_SELF);
  for (auto _ : st) {
    terminal.type(keys);
    EditResult result = edit_field(session, field);
    benchmark::DoNotOptimize(result);
    if (result.field_value != typed) {
      st.SkipWithError("the field did not take the keys");
      break;
    }
  }
  const CpuSeconds thread_after = cpu_seconds(RUSAGE_THREAD);
  const CpuSeconds process_after = cpu_seconds(RUSAGE_SELF);
  const long long bytes = terminal.bytes_read() - bytes_before;

  const double total_keystrokes = static_cast<double>(st.iterations()) * keystrokes;
  st.SetItemsProcessed(st.iterations() * keystrokes);
  st.counters["per_keystroke"] = benchmark::Counter(
      keystrokes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["bytes_per_keystroke"] = static_cast<double>(bytes) / total_keystrokes;
  st.counters["user_per_keystroke"] = (thread_after.user - thread_before.user) / total_keystrokes;
  st.counters["system_per_keystroke"] =
      (thread_after.system - thread_before.system) / total_keystrokes;
  st.counters["process_cpu_per_keystroke"] =
      (process_after.user + process_after.system - process_before.user - process_before.system) /
      total_keystrokes;
}

BENCHMARK(TerminalTextFieldKeystrokes);
BENCHMARK(TerminalTextFieldKeystrokes)->Iterations(300);
BENCHMARK(TerminalTextFieldKeystrokes)->Iterations(900);

}  // namespace
}  // namespace qvm

BENCHMARK_MAIN();
