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

#include "bench/pty_terminal.h"
#include "common/forms/field_editor.h"
#include "common/screen/screen.h"
#include "common/screen/terminal_console.h"
#include "common/state/shared_state.h"
#include "tests/support/test_traits.h"

namespace qvm {
namespace {

using bench::cpu_seconds;
using bench::CpuSeconds;
using bench::PtyTerminal;

constexpr int field_length = 30;
constexpr int keystrokes = field_length + 1;  // the characters and Enter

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
