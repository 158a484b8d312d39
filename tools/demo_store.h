// The demo store: a complete, believable data directory for the report
// programs (movie copies and titles, merchandise, rental VCRs, customers, the
// configuration files, the franchise file and three months of daily closing
// logs), made from a seed so that the same options give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvm {

struct DemoStoreOptions {
  std::filesystem::path out_dir;  // created when missing; files in it are replaced
  long copies = 2000;             // MOVIES.FIL records, deleted ones included
  long titles = 0;                // TITLES.FIL records; 0 = about copies / 3
  long customers = 0;             // CUSTB-1..4.FIL records together; 0 = copies / 4
  long merchandise = -1;          // MERCH.FIL records; -1 = copies / 10, at least 20
  std::uint64_t seed = 1;
  std::string today;  // MM-DD-YYYY; every date in the store lies before it
};

struct DemoStoreSummary {
  long movie_records = 0;  // as counted in KEYS.FIL record 1
  long deleted_movies = 0;
  long title_records = 0;  // KEYS.FIL record 2
  long deleted_titles = 0;
  long titles_without_copies = 0;  // live titles whose copy count is 0
  long titles_with_subcategory = 0;
  long unlisted_copies = 0;      // live copies missing from their title's copy list
  long merchandise_records = 0;  // KEYS.FIL record 6
  long deleted_merchandise = 0;
  long player_records = 0;                // KEYS.FIL record 4
  std::vector<long> customer_records;     // stores 1..4, KEYS.FIL records 7..10
  std::string first_log_date;             // MM-DD-YYYY
  std::string last_log_date;              // the day before today
  std::vector<std::string> log_dates;     // open days, a log each, in date order
  std::vector<std::string> closed_dates;  // days in the range without a log
};

// Writes the demo store into options.out_dir. Bad options (a date that is not
// MM-DD-YYYY, a size out of range) throw std::invalid_argument; a file that
// cannot be written throws std::system_error (FRANCH.DTA, written by the
// franchise library, BasicError).
DemoStoreSummary make_demo_store(const DemoStoreOptions& options);

// Largest --copies accepted.
inline constexpr long demo_store_max_copies = 5'000'000;
// Largest --customers accepted (customer numbers carry the store digit in
// front of six digits).
inline constexpr long demo_store_max_customers = 3'999'999;
// Largest --merchandise accepted.
inline constexpr long demo_store_max_merchandise = 1'000'000;

}  // namespace qvm
