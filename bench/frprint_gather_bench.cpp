// The monthly sales report's gathering (MOVIES.FIL, the distributor sort,
// PLAYERS.FIL, the four customer files and the month's daily logs) over a
// demo store, headless and on a pseudo-terminal, beside a plain sequential
// read of the same files. bench/frprint_gather_run.sh makes the store and
// runs each mode in a process of its own under /usr/bin/time, so that each
// peak memory is its own.
//
//   frprint_gather_bench plain STORE MONTH YEAR      reads the files in 1 MiB blocks
//   frprint_gather_bench headless STORE MONTH YEAR   the gathering, headless console
//   frprint_gather_bench terminal STORE MONTH YEAR   the gathering, terminal console
//                                                    on a pseudo-terminal
//
// Each prints its CPU time (user + system of the process), wall time, peak
// memory and what it counted, so that the modes can be checked against each
// other. The closed-day pause is set to no turns, so that the figures are
// the reading and the countdown, not the pause.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "bench/pty_terminal.h"
#include "common/files/record_file.h"
#include "common/screen/console.h"
#include "common/screen/headless_console.h"
#include "common/screen/session.h"
#include "common/screen/terminal_console.h"
#include "common/state/shared_state.h"
#include "franchise/daily_log.h"
#include "franchise/store_files.h"
#include "frprint/frprint_program.h"
#include "frprint/monthly_report.h"

namespace {

namespace fs = std::filesystem;
using namespace qvm;

void report(const char* mode, double wall, const std::string& counted) {
  const bench::CpuSeconds cpu = bench::cpu_seconds(RUSAGE_SELF);
  std::fprintf(stderr, "%s cpu %.3f s (user %.3f, system %.3f) wall %.3f s peak %ld KiB %s\n", mode,
               cpu.user + cpu.system, cpu.user, cpu.system, wall, bench::peak_rss_kb(),
               counted.c_str());
}

// Every byte of the files the gathering reads, in 1 MiB blocks; counts the
// records and adds one byte of each so that nothing is skipped.
int plain_read(const fs::path& store, int month, int year) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, long>> files{{"MOVIES.FIL", 158}, {"PLAYERS.FIL", 312}};
  for (int s = 1; s <= 4; ++s) files.emplace_back(customer_file_name(s), 336);
  // Page-aligned, as the gathering's own blocks are: the kernel's copy into
  // a buffer just past a page boundary is several times slower here.
  PageAlignedBuffer block;
  block.resize(1 << 20);
  long records = 0;
  unsigned long checksum = 0;
  for (const auto& [name, length] : files) {
    const int fd = ::open((store / name).c_str(), O_RDONLY);
    if (fd < 0) continue;
    long bytes = 0;
    for (;;) {
      const ssize_t n = ::read(fd, block.data(), block.size());
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; i += length)
        checksum += static_cast<unsigned char>(block.data()[i]);
      bytes += n;
    }
    ::close(fd);
    records += bytes / length;
  }
  long logs = 0;
  for (int d = 1; d <= 31; ++d) {
    const DailyLogRead day = read_daily_log((store / daily_log_name(month, d, year)).string());
    if (day.complete()) ++logs;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report("plain", wall,
         "records " + std::to_string(records) + " logs " + std::to_string(logs) + " checksum " +
             std::to_string(checksum % 1000));
  return 0;
}

int gather(const std::string& mode, const fs::path& store, const std::string& month,
           const std::string& year) {
  std::unique_ptr<bench::PtyTerminal> terminal;
  std::unique_ptr<Console> console;
  if (mode == "terminal") {
    terminal = std::make_unique<bench::PtyTerminal>();
    console = std::make_unique<TerminalConsole>();
  } else {
    console = std::make_unique<HeadlessConsole>("");
  }
  SharedState state;
  init_shared_state(state, DisplayKind::colour80);
  state.data_path = store.string() + "/";
  state.delay_count = 0;
  Session session(state, frprint_traits(), *console, std::string(frprint_program_name));
  session.today_text = "04-10-2026";
  session.screen_title = "PRINT MONTHLY SALES REPORT";
  draw_screen_frame(session);
  const auto start = std::chrono::steady_clock::now();
  const MonthlyCounts counts =
      gather_monthly_counts(session, month_range(month, year, 2026), month, year);
  session.keyboard.present_if_changed();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long long written = terminal ? terminal->bytes_read() : 0;
  console.reset();
  terminal.reset();
  double bought = 0;
  for (const DistributorRow& row : counts.distributors) bought += row.quantity;
  report(mode.c_str(), wall,
         "movies " + std::to_string(static_cast<long>(counts.total_movies)) + " bought " +
             std::to_string(static_cast<long>(bought)) + " vcrs " +
             std::to_string(static_cast<long>(counts.total_vcrs)) + " members " +
             std::to_string(static_cast<long>(counts.total_members)) + " closed " +
             std::to_string(counts.closed_days.size()) + " terminal_bytes " +
             std::to_string(written));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 5 && mode == "plain")
      return plain_read(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    if (argc == 5 && (mode == "headless" || mode == "terminal"))
      return gather(mode, argv[2], argv[3], argv[4]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "frprint_gather_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: frprint_gather_bench plain|headless|terminal STORE MONTH YEAR\n");
  return 2;
}
