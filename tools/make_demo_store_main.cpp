// make_demo_store: writes a complete demo data directory for the report
// programs. The same --seed, --copies, --titles, --merchandise and --today
// give the same bytes.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "common/values/dates.h"
#include "tools/demo_store.h"
#include "tools/tool_command_line.h"

namespace {

// Shown under --help as the footer. The numbers are plain text, so a change to the tool_exit
// constants or to the handlers in main has to be repeated here.
constexpr const char* exit_statuses =
    "  0  the store was written\n"
    "  1  a file or folder of the store could not be written\n"
    "  2  bad options (an unknown option, a number out of range, a --today that is not a\n"
    "     date)\n";

}  // namespace

int main(int argc, char** argv) {
  qvm::DemoStoreOptions options;
  std::string out_dir;
  CLI::App app{"Writes a demo store: the data files the report programs read.", "make_demo_store"};
  app.add_option("--out", out_dir, "data directory to write (created when missing)")->required();
  // capture_default_str copies the value the field holds at this point into the help text, so the
  // defaults come from DemoStoreOptions itself and must be set before the option is added.
  app.add_option("--copies", options.copies, "movie copies (MOVIES.FIL records)")
      ->capture_default_str()
      ->check(CLI::Range(0L, qvm::demo_store_max_copies));
  app.add_option("--titles", options.titles, "film titles; 0 = about copies / 3")
      ->capture_default_str()
      ->check(CLI::Range(0L, 99'999L));
  app.add_option("--customers", options.customers,
                 "customers of the four stores together; 0 = copies / 4")
      ->capture_default_str()
      ->check(CLI::Range(0L, qvm::demo_store_max_customers));
  // Here -1 asks for the derived count, so 0 remains a number that can be requested. By the rule
  // in the help text, 1000 copies give 100 items, while 100 copies give 10, which is raised to 20.
  app.add_option("--merchandise", options.merchandise,
                 "merchandise items (MERCH.FIL records); -1 = copies / 10, at least 20")
      ->capture_default_str()
      ->check(CLI::Range(-1L, qvm::demo_store_max_merchandise));
  app.add_option("--seed", options.seed, "seed of every figure in the store")
      ->capture_default_str();
  // The parser takes any text here; a value that is not a date is refused later, by the
  // std::invalid_argument handler below.
  app.add_option("--today", options.today, "MM-DD-YYYY; all dates lie before it (default: today)");
  if (const auto status = qvm::parse_tool_command_line(app, exit_statuses, argc, argv)) {
    return *status;
  }

  options.out_dir = out_dir;
  // Filled in before the store is made, so the summary line shows the date really used. A run that
  // is to be repeated on another day needs an explicit --today.
  if (options.today.empty()) options.today = qvm::today_text();
  try {
    // The steady clock is not moved by changes to the system time, so the difference is true
    // elapsed time.
    const auto start = std::chrono::steady_clock::now();
    const qvm::DemoStoreSummary s = qvm::make_demo_store(options);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The cast matches %llu whatever integer type the seed has.
    std::printf("demo store in %s (today %s, seed %llu), %.2f s\n", out_dir.c_str(),
                options.today.c_str(), static_cast<unsigned long long>(options.seed), seconds);
    std::printf("  MOVIES.FIL   %ld copies (%ld deleted, %ld not in a copy list)\n",
                s.movie_records, s.deleted_movies, s.unlisted_copies);
    std::printf(
        "  TITLES.FIL   %ld titles (%ld deleted, %ld without copies, %ld with a sub-category)\n",
        s.title_records, s.deleted_titles, s.titles_without_copies, s.titles_with_subcategory);
    std::printf("  MERCH.FIL    %ld items (%ld deleted)\n", s.merchandise_records,
                s.deleted_merchandise);
    std::printf("  PLAYERS.FIL  %ld VCRs\n", s.player_records);
    // The file numbers start at 1, so element 0 is printed as CUSTB-1.FIL.
    for (std::size_t i = 0; i < s.customer_records.size(); ++i)
      std::printf("  CUSTB-%zu.FIL  %ld customers\n", i + 1, s.customer_records[i]);
    std::printf("  daily logs   %zu open days from %s to %s, %zu closed\n", s.log_dates.size(),
                s.first_log_date.c_str(), s.last_log_date.c_str(), s.closed_dates.size());
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument derives from std::exception, so its handler has to come first;
    // otherwise bad options would end with status 1 instead of 2.
    std::fprintf(stderr, "make_demo_store: %s\n", e.what());
    return qvm::tool_exit::bad_arguments;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_store: %s\n", e.what());
    return qvm::tool_exit::failed;
  }
  return qvm::tool_exit::done;
}
