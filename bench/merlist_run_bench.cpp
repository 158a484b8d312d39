// The whole merchandise listing run over a demo store: MERLIST itself,
// headless, typing what a clerk types (page 2, every one of the 41 columns,
// save and print, Enter at the check-printer screen), the printer writing to
// a file. bench/merlist_run.sh makes the stores, runs each size in a process
// of its own under /usr/bin/time and sets the figures beside the movie
// listing's cost per line and a plain read of MERCH.FIL.
//
//   merlist_run_bench run STORE WORK [FIELDS]
//                                       one whole program run (all 41 columns, or
//                                       the comma-separated column numbers given);
//                                       prints its figures
//   merlist_run_bench read STORE        MERCH.FIL read record by record, one read each
//   merlist_run_bench [benchmark flags] Google Benchmark of the run over the
//                                       store in $QVM_MERLIST_STORE
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "common/files/keys_file.h"
#include "common/files/record_file.h"
#include "common/runtime/program.h"
#include "merlist/merch_columns.h"
#include "merlist/merch_file.h"
#include "merlist/merlist_program.h"

namespace {

namespace fs = std::filesystem;
using namespace qvm;

constexpr const char* bench_today = "06-15-1993";

using qvm::bench::peak_rss_kb;
double cpu_seconds() { return qvm::bench::process_cpu_seconds(); }

// The keys of the run: Esc on page 1 (no column yet) to page 2, "Y" and
// Enter on each chosen column (Enter alone on the others), Esc to print,
// Enter when the printer is ready. The script ends on page 1 after the run.
std::string columns_script(const std::vector<bool>& chosen) {
  std::string keys = "{Esc}";
  for (int field = 1; field <= merch_print_field_count; ++field) {
    keys += chosen[static_cast<std::size_t>(field)] ? "Y{Enter}" : "{Enter}";
  }
  return keys + "{Esc}{Enter}";
}

// "1,3,9" -> those columns; empty -> all 41.
std::vector<bool> chosen_columns(const std::string& list) {
  std::vector<bool> chosen(merch_print_field_count + 1, list.empty());
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t comma = list.find(',', at);
    const int field = std::stoi(list.substr(at, comma - at));
    if (field < 1 || field > merch_print_field_count)
      throw std::invalid_argument("no column " + list);
    chosen[static_cast<std::size_t>(field)] = true;
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  return chosen;
}

// The settings file of the store, printing to WORK/listing.prn.
fs::path write_settings(const fs::path& store, const fs::path& work) {
  fs::create_directories(work);
  const fs::path settings = work / "settings.toml";
  std::ofstream(settings) << "data_path = \"" << store.string() << "/\"\n"
                          << "program_path = \"" << work.string() << "/\"\n"
                          << "printer_output = \"file:" << (work / "listing.prn").string()
                          << "\"\n";
  return settings;
}

ProgramRun run_merlist(const fs::path& store, const fs::path& work,
                       const std::string& fields = {}) {
  fs::remove(work / "listing.prn");
  const fs::path settings = write_settings(store, work);
  return run_program_in_process(merlist_program(),
                                {"--config", settings.string(), "--today", bench_today, "--keys",
                                 columns_script(chosen_columns(fields))});
}

// Item lines of the listing: physical lines that start with an item number,
// five digits, or the overflow mark and all the digits of a larger number
// (six from item 100000 on, seven from 1000000 on), and a blank (the printer
// breaks each 447-character item line at 230 characters; the rest is
// another line).
bool is_item_line(const std::string& line) {
  const bool overflow = !line.empty() && line[0] == '%';
  std::size_t end = overflow ? 1 : 0;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  const std::size_t digits = end - (overflow ? 1 : 0);
  if (overflow ? digits < 6 : digits != 5) return false;
  return end < line.size() && line[end] == ' ';
}

long item_lines(const fs::path& listing) {
  std::ifstream in(listing, std::ios::binary);
  std::string line;
  long items = 0;
  while (std::getline(in, line)) items += is_item_line(line) ? 1 : 0;
  return items;
}

int run_listing(const fs::path& store, const fs::path& work, const std::string& fields) {
  const double start = cpu_seconds();
  const ProgramRun result = run_merlist(store, work, fields);
  const double cpu = cpu_seconds() - start;
  if (result.exit_status != 0) {
    std::fprintf(stderr, "merlist ended with %d: %s\n", result.exit_status,
                 result.messages.c_str());
    return 1;
  }
  const long items = item_lines(work / "listing.prn");
  std::printf("items %ld cpu %.3f us_per_item %.2f peak_rss_kb %ld listing_bytes %ju\n", items, cpu,
              items > 0 ? cpu * 1e6 / static_cast<double>(items) : 0.0, peak_rss_kb(),
              static_cast<std::uintmax_t>(fs::file_size(work / "listing.prn")));
  return 0;
}

// The least a listing can do: every record of the range read by itself,
// as the print run reads it, and nothing done with it but a glance at its
// deleted mark.
int read_records(const fs::path& store) {
  SharedState state;
  state.data_path = store.string() + "/";
  std::string current;
  KeysFile keys;
  keys.open(state.data_path, state.network_mode(), current);
  MerchandiseFile merch;
  const double start = cpu_seconds();
  merch.open_merchandise_file(state, current);
  const long count = read_merchandise_count(keys, merch.file().record_count());
  MerchandiseRecord record;
  long live = 0;
  for (long n = 1; n <= count; ++n) {
    merch.read_merchandise_record(n, record);
    if (!record.is_deleted()) ++live;
  }
  const double cpu = cpu_seconds() - start;
  std::printf("records %ld live %ld cpu %.3f us_per_record %.2f\n", count, live, cpu,
              count > 0 ? cpu * 1e6 / static_cast<double>(count) : 0.0);
  return 0;
}

void BM_MerchandiseListingRun(benchmark::State& state) {
  const char* store = std::getenv("QVM_MERLIST_STORE");
  if (store == nullptr) {
    state.SkipWithError("set QVM_MERLIST_STORE to a demo store");
    return;
  }
  const fs::path work = fs::temp_directory_path() / "qvm-merlist-bench";
  long items = 0;
  for (auto _ : state) {
    run_merlist(store, work);
    items = item_lines(work / "listing.prn");
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["items_per_s"] =
      benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate);
  fs::remove_all(work);
}
BENCHMARK(BM_MerchandiseListingRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && (argc == 4 || argc == 5)) {
      return run_listing(argv[2], argv[3], argc == 5 ? argv[4] : "");
    }
    if (mode == "read" && argc == 3) return read_records(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "merlist_run_bench: %s\n", e.what());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
