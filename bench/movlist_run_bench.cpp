// The whole movie listing run (selection pass, sort, print run with its
// totals summary) over a demo store, headless, the printer writing to a
// file. bench/movlist_run.sh makes the stores, runs each size in a process
// of its own under /usr/bin/time and sets the figures beside GNU sort over
// the same keys and a plain read of the master files.
//
//   movlist_run_bench run STORE WORK          one listing run; prints its figures
//   movlist_run_bench keys STORE WORK FILE    the selection's hold entries, one a line
//   movlist_run_bench sort-store STORE OUT    OUT := STORE with MOVIES.FIL in listing order
//   movlist_run_bench [benchmark flags]       Google Benchmark of the run over
//                                              the store in $QVM_MOVLIST_STORE
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "common/files/keys_file.h"
#include "common/files/record_file.h"
#include "common/printing/printing.h"
#include "common/screen/headless_console.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "movlist/movie_files.h"
#include "movlist/movie_form.h"
#include "movlist/movie_options.h"
#include "movlist/movie_report.h"
#include "movlist/movie_selection.h"
#include "movlist/movlist_program.h"
#include "movlist/selected_copies.h"

namespace {

namespace fs = std::filesystem;
using namespace qvm;

// The demo stores are made for this day.
constexpr const char* bench_today = "06-15-1993";

// The listing every size prints: the start options of the form (category
// and rating order, copies in and out, dates from 1980 to today + 90) with
// duplicate titles printed, so that every entry is a line; one column
// across, headings, and five columns that fit the page.
MovieListOptions bench_options(long highest_movie_number) {
  MovieListOptions o = default_movie_list_options(day_number_of(bench_today), highest_movie_number);
  o.option(MovieOption::duplicate_titles) = "Y";
  for (int field : {1, 2, 3, 4, 16}) o.movie_print_flags[static_cast<std::size_t>(field)] = "Y";
  o.title_width = 30;
  o.movie_column_widths[1] = 30;
  return o;
}

// A headless MOVLIST session over the store in `store`, SORT.HLD and the
// printer file in `work`.
struct BenchRun {
  BenchRun(const fs::path& store, const fs::path& work) : console("{Wait-100000000}{Enter}") {
    init_shared_state(state, DisplayKind::colour80);
    state.data_path = store.string() + "/";
    state.sort_path = work.string() + "/";
    set_printer_profile_a(state);
    std::string file_name;
    load_company_file(state, file_name);
    load_options_file(state, file_name);
    state.platform.printer_output = "file:" + (work / "listing.prn").string();
    // QVM_BENCH_PDF=1: the listing printed as PDF pages instead.
    if (const char* pdf = std::getenv("QVM_BENCH_PDF"); pdf && *pdf == '1') {
      state.platform.printer_output = "pdf:" + (work / "listing.pdf").string();
    }
    // QVM_BENCH_EXPORT=1: the listing's data file too, in WORK/export.
    if (const char* data = std::getenv("QVM_BENCH_EXPORT"); data && *data == '1') {
      state.platform.export_output = "dir:" + (work / "export").string();
    }
    // QVM_BENCH_NETWORK=1: the run as a network station makes it, reading
    // every record when it is needed.
    if (const char* network = std::getenv("QVM_BENCH_NETWORK"); network && *network == '1') {
      state.option_texts[66] = "NETBIOS";
    }
    session.today_text = bench_today;
    session.today_number = day_number_of(bench_today);
    KeysFile keys;
    keys.open(state.data_path, state.network_mode(), session.current_file_name);
    options = bench_options(movie_number_base +
                            static_cast<long>(keys.record_count_of(keys_record::movies)));
  }

  SharedState state;
  HeadlessConsole console;
  Session session{state, movlist_traits(), console, std::string(movlist_program_name)};
  MovieListOptions options;
  MovieListTotals totals;
  MovieFiles files;
};

using qvm::bench::peak_rss_kb;
double cpu_seconds() { return qvm::bench::process_cpu_seconds(); }

// What the run reads of MOVIES.FIL through the record files' system calls:
// the descriptors opened on it, and the reads and bytes taken from them.
struct MovieFileReads {
  std::vector<int> descriptors;
  long calls = 0;
  std::uintmax_t bytes = 0;
};
MovieFileReads movie_file_reads;

int counting_open(const char* path, int flags, mode_t mode) {
  const int fd = default_record_file_system_calls().open_file(path, flags, mode);
  const std::string_view name(path);
  if (fd >= 0 && name.size() >= movie_file_name.size() &&
      name.substr(name.size() - movie_file_name.size()) == movie_file_name) {
    movie_file_reads.descriptors.push_back(fd);
  }
  return fd;
}

ssize_t counting_read_at(int fd, void* buffer, size_t count, off_t offset) {
  const ssize_t got = default_record_file_system_calls().read_at(fd, buffer, count, offset);
  auto& d = movie_file_reads.descriptors;
  if (std::find(d.begin(), d.end(), fd) != d.end()) {
    ++movie_file_reads.calls;
    if (got > 0) movie_file_reads.bytes += static_cast<std::uintmax_t>(got);
  }
  return got;
}

int counting_close(int fd) {
  auto& d = movie_file_reads.descriptors;
  d.erase(std::remove(d.begin(), d.end(), fd), d.end());
  return default_record_file_system_calls().close_file(fd);
}

int run_listing(const fs::path& store, const fs::path& work) {
  record_file_system_calls().open_file = counting_open;
  record_file_system_calls().read_at = counting_read_at;
  record_file_system_calls().close_file = counting_close;
  fs::create_directories(work);
  fs::remove(work / "listing.prn");
  fs::remove(work / "listing.pdf");
  fs::remove(work / "SORT.HLD");
  BenchRun run(store, work);
  // The steps of run_movie_listing, timed one by one.
  const double cpu_start = cpu_seconds();
  const MovieListChoices choices = movie_list_choices(run.options);
  // What run_movie_listing keeps of the copies outside network mode.
  std::optional<SelectedCopyValues> values = kept_values_for_run(
      movie_field_needs(run.options, choices), run.state.network_mode(),
      std::min(choices.last_movie, run.options.highest_movie_number) - choices.first_movie + 1);
  const long entries =
      select_movies(run.session, run.options, choices, run.files, values ? &*values : nullptr);
  const double cpu_selected = cpu_seconds();
  if (entries == 0) {
    std::printf("nothing selected\n");
    return 1;
  }
  sort_hold_file(run.session, run.files, entries);
  const double cpu_sorted = cpu_seconds();
  PrinterPort printer(run.state.platform.printer_output, run.session.program_name);
  printer.set_export_output(run.state.platform.export_output);
  movie_print_run(run.session, printer, run.options, choices, run.totals, run.files, entries,
                  values ? &*values : nullptr);
  const double cpu_printed = cpu_seconds();
  std::printf(
      "entries %ld printed %.0f cpu %.3f select %.3f sort %.3f print %.3f peak_rss_kb %ld "
      "listing_bytes %ju values_bytes %zu movies_reads %ld movies_read_bytes %ju\n",
      entries, run.totals.movies_printed, cpu_printed - cpu_start, cpu_selected - cpu_start,
      cpu_sorted - cpu_selected, cpu_printed - cpu_sorted, peak_rss_kb(),
      static_cast<std::uintmax_t>(fs::file_size(
          fs::exists(work / "listing.pdf") ? work / "listing.pdf" : work / "listing.prn")),
      values ? values->bytes_held() : std::size_t{0}, movie_file_reads.calls,
      movie_file_reads.bytes);
  return 0;
}

// The entries of the selection pass, key and reference, one a line: the
// input of the GNU sort baseline.
int write_keys(const fs::path& store, const fs::path& work, const fs::path& out_file) {
  fs::create_directories(work);
  BenchRun run(store, work);
  const long n =
      select_movies(run.session, run.options, movie_list_choices(run.options), run.files);
  std::string lines;
  lines.reserve(static_cast<std::size_t>(n) * (sort_hold_record_length + 1));
  RecordBlocks hold(run.files.sort_hold_file());
  std::string block;
  for (long first = 1; first <= n; first += 4096) {
    const long count = std::min(4096L, n - first + 1);
    hold.read(first, count, block);
    for (long k = 0; k < count; ++k) {
      lines.append(block, static_cast<std::size_t>(k) * sort_hold_record_length,
                   sort_hold_record_length);
      lines += '\n';
    }
  }
  std::ofstream(out_file, std::ios::binary) << lines;
  std::printf("entries %ld\n", n);
  return 0;
}

// A copy of the store whose MOVIES.FIL holds the copies in the order of
// their listing keys (category, rating, title), so that the selection pass
// writes SORT.HLD already sorted: the worst case of the hold-file quicksort.
// The titles' copy lists follow the new record numbers.
int write_sorted_store(const fs::path& store, const fs::path& out) {
  fs::create_directories(out);
  for (const auto& entry : fs::directory_iterator(store)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), out / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  RecordFile movies((store / "MOVIES.FIL").string(), movie_record_length);
  RecordFile titles((store / "TITLES.FIL").string(), title_record_length);
  const long movie_count = movies.record_count();
  const long title_count = titles.record_count();
  std::vector<std::string> title_bytes(static_cast<std::size_t>(title_count) + 1);
  for (long t = 1; t <= title_count; ++t) title_bytes[static_cast<std::size_t>(t)] = titles.read(t);
  std::vector<std::string> movie_bytes(static_cast<std::size_t>(movie_count) + 1);
  std::vector<std::string> keys(static_cast<std::size_t>(movie_count) + 1);
  for (long r = 1; r <= movie_count; ++r) {
    MovieRecord m;
    m.bytes = movies.read(r);
    std::string key = "\xff";  // deleted copies last
    const long t = whole_number(m.title_number());
    if (!m.is_deleted() && t >= 1 && t <= title_count) {
      TitleRecord title;
      title.bytes = title_bytes[static_cast<std::size_t>(t)];
      key = letter_of(static_cast<int>(title.category_code())) +
            letter_of(static_cast<int>(text_value(title.rating_code()))) +
            std::string(title.movie_title());
      key.resize(sort_key_length, ' ');
    }
    keys[static_cast<std::size_t>(r)] = key;
    movie_bytes[static_cast<std::size_t>(r)] = std::move(m.bytes);
  }
  std::vector<long> order(static_cast<std::size_t>(movie_count));
  std::iota(order.begin(), order.end(), 1L);
  std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  std::vector<long> new_number(static_cast<std::size_t>(movie_count) + 1);
  {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(movie_count) * movie_record_length);
    for (std::size_t k = 0; k < order.size(); ++k) {
      new_number[static_cast<std::size_t>(order[k])] = static_cast<long>(k + 1);
      bytes += movie_bytes[static_cast<std::size_t>(order[k])];
    }
    std::ofstream(out / "MOVIES.FIL", std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string bytes;
  for (long t = 1; t <= title_count; ++t) {
    TitleRecord title;
    title.bytes = title_bytes[static_cast<std::size_t>(t)];
    if (!title.is_deleted()) {
      std::string slots;
      for (long r : title.copy_records()) {
        std::string slot = r >= 1 && r <= movie_count
                               ? std::to_string(new_number[static_cast<std::size_t>(r)])
                               : std::to_string(r);
        slot.resize(copy_slot_width, ' ');
        slots += slot;
      }
      slots.resize(static_cast<std::size_t>(title_field::copy_list.width), ' ');
      std::copy(slots.begin(), slots.end(), title.bytes.begin() + title_field::copy_list.offset);
    }
    bytes += title.bytes;
  }
  std::ofstream(out / "TITLES.FIL", std::ios::binary | std::ios::trunc) << bytes;
  std::printf("%ld copies in listing order in %s\n", movie_count, out.c_str());
  return 0;
}

void BM_MovieListingRun(benchmark::State& state) {
  const char* store = std::getenv("QVM_MOVLIST_STORE");
  if (store == nullptr) {
    state.SkipWithError(
        "set QVM_MOVLIST_STORE to a demo store (make_demo_store --today 06-15-1993)");
    return;
  }
  const fs::path work = fs::temp_directory_path() / "qvm-movlist-bench";
  fs::create_directories(work);
  long entries = 0;
  for (auto _ : state) {
    BenchRun run(store, work);
    run_movie_listing(run.session, run.options, run.totals, run.files);
    entries = run.options.sort_entry_count;
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_kb"] = static_cast<double>(peak_rss_kb());
  fs::remove_all(work);
}
BENCHMARK(BM_MovieListingRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 4) return run_listing(argv[2], argv[3]);
    if (mode == "keys" && argc == 5) return write_keys(argv[2], argv[3], argv[4]);
    if (mode == "sort-store" && argc == 4) return write_sorted_store(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "movlist_run_bench: %s\n", e.what());
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
