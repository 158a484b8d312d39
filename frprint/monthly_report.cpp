#include "frprint/monthly_report.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "common/files/keys_file.h"
#include "common/files/movie_master_files.h"
#include "common/files/record_file.h"
#include "common/screen/keyboard.h"
#include "common/screen/session.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"
#include "common/values/dates.h"
#include "franchise/daily_log.h"

namespace qvm {
namespace {

constexpr int progress_row = 19;
// Records read from a master file at a time.
constexpr long records_per_block = 4096;

// The key that stands after the last row while sorting.
constexpr double sort_end_key = -999999;

void progress_at(Session& session, int col, std::string_view text) {
  Screen& screen = session.screen;
  screen.locate(progress_row, col);
  screen.color_pair(pair::message);
  screen.print(text);
}

// The look at the keyboard between records: Esc abandons the report, any
// other key is dropped.
void abandon_on_esc(Session& session) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (key && *key == Key::character(key::esc)) throw RestartProgram{};
}

// Records a pass reads at most between two looks at the keyboard that it
// makes one by one: the looks of the records in between, when the keyboard
// is sure they find no key and show nothing, are made after them at once.
// A look that shows the screen is at most that many records late (a few
// microseconds).
constexpr long quiet_stretch = 256;

// Walks records 1..count of `file` in blocks, calling `each(record)` with a
// view of every record's bytes; the countdown at `countdown_col` stands for
// each record and the keyboard is looked at after it. A count beyond the
// records present is error 62 naming the file, at the first record missing.
template <typename Each>
void walk_records(Session& session, const RecordFile& file, long count, int countdown_col,
                  Each&& each) {
  if (count <= 0) return;
  RecordBlocks blocks(file);
  const auto length = static_cast<std::size_t>(file.record_length());
  PageAlignedBuffer block;
  Countdown countdown(session, countdown_col, count - 1);
  Keyboard& keyboard = session.keyboard;
  long first = 1;     // the block's first record
  long k = -1;        // the record under way, counted from the block's first
  long unpassed = 0;  // quiet looks of the records before it not yet made
  try {
    for (; first <= count; first += records_per_block) {
      const long wanted = std::min(records_per_block, count - first + 1);
      k = -1;  // while the block is read, the record before it stands
      const long present = blocks.read(first, wanted, block);
      for (k = 0; k < wanted; ++k) {
        const long quiet = keyboard.quiet_looks(std::min(quiet_stretch, present - k));
        const char* record = block.data() + static_cast<std::size_t>(k) * length;
        for (const long end = k + quiet; k < end; ++k, record += length) {
          each(std::string_view(record, length));
          ++unpassed;
        }
        keyboard.pass_quiet_looks(unpassed);
        unpassed = 0;
        if (k == wanted) break;
        session.loop_counter_1 = static_cast<double>(first + k);
        countdown.show(count - (first + k));
        if (k >= present) throw BasicError(error_code::input_past_end, file.path());
        each(std::string_view(record, length));
        abandon_on_esc(session);
      }
    }
  } catch (...) {
    // A failure, or the Esc, leaves the screen, the record counter and the
    // keyboard as they stood at the record.
    keyboard.pass_quiet_looks(unpassed);
    const long r = first + k;
    if (r >= 1) {
      session.loop_counter_1 = static_cast<double>(r);
      countdown.show(count - r);
    }
    throw;
  }
  session.loop_counter_1 = static_cast<double>(count);
  countdown.show(0);
}

// The numbers of a text of the form MM-DD-YYYY whose eight digits are all
// digits; month 0 for any other text. The ten characters are read as two
// words, and the digits checked and paired all at once.
struct DateDigits {
  long month = 0;
  long day = 0;
  long year = 0;
};
[[gnu::always_inline]] inline DateDigits date_digits(std::string_view t) {
  if (t.size() != 10) return {};
  constexpr std::uint64_t each = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  constexpr std::uint64_t low7 = ~high;
  // Characters 1-8 ("MM-DD-YY") from the low byte up, and 9-10 ("YY").
  const DateWords words = date_words(t.data());
  const std::uint64_t front = words.head;
  const std::uint16_t back = words.tail;
  constexpr std::uint64_t dashes = 0x0000FF0000FF0000ULL;  // characters 3 and 6
  if ((front & dashes) != 0x00002D00002D0000ULL) return {};
  // The eight digits in one word, the year's last two in the dashes' places;
  // a digit's byte becomes its value, and a byte above 9 sets its top bit.
  const std::uint64_t values = ((front & ~dashes) | (std::uint64_t{back & 0xFFU} << 16) |
                                (std::uint64_t{back & 0xFF00U} << 32)) ^
                               (0x30 * each);
  if (((((values & low7) + 0x76 * each) | values) & high) != 0) return {};
  // Each byte ten times its value plus the next byte's: the month in byte 0,
  // the day in byte 3, the century in byte 6.
  const std::uint64_t pairs = values * 10 + (values >> 8);
  return {static_cast<long>(pairs & 0xFF), static_cast<long>((pairs >> 24) & 0xFF),
          static_cast<long>((pairs >> 48) & 0xFF) * 100 +
              static_cast<long>(((values >> 16) & 0xFF) * 10 + ((values >> 40) & 0xFF))};
}

// Days 1 to 28 of months 1 to 12: a real calendar day in every year.
[[gnu::always_inline]] inline bool day_of_every_year(const DateDigits& d) {
  return static_cast<unsigned long>(d.month - 1) < 12 && static_cast<unsigned long>(d.day - 1) < 28;
}

long day_key(long year, long month, long day) { return (year * 100 + month) * 100 + day; }

// A MM-DD-YYYY text of a real calendar day as the number YYYYMMDD, which
// orders days as their day numbers do; 0 for any other text, which is then
// compared by its day number.
long calendar_key(std::string_view t) {
  const DateDigits d = date_digits(t);
  if (static_cast<unsigned long>(d.month - 1) >= 12 || d.day < 1) return 0;
  if (d.day > 28) {
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const long length =
        days_in_month[static_cast<std::size_t>(d.month)] + (d.month == 2 && leap ? 1 : 0);
    if (d.day > length) return 0;
  }
  return day_key(d.year, d.month, d.day);
}

// The report month's first and last day, by day number and as calendar keys.
// A date of the MM-DD-YYYY form with a day of every year (what the files
// mostly hold) is compared by its numbers; any other text by its calendar
// key, or its day number when it is no real day.
struct MonthBounds {
  explicit MonthBounds(const MonthRange& range)
      : range_(range),
        first_key_(day_key(range.year, range.month, 1)),
        last_key_(day_key(range.year, range.month, range.last_day)) {}

  [[gnu::always_inline]] bool contains(std::string_view date_text) const {
    const DateDigits d = date_digits(date_text);
    if (day_of_every_year(d)) return d.month == range_.month && d.year == range_.year;
    const long key = calendar_key(date_text);
    if (key != 0) return key >= first_key_ && key <= last_key_;
    const double day = day_number_of(date_text);
    return day >= range_.first_day_number && day <= range_.last_day_number;
  }
  [[gnu::always_inline]] bool on_or_after_last_day(std::string_view date_text) const {
    const DateDigits d = date_digits(date_text);
    if (day_of_every_year(d)) return day_key(d.year, d.month, d.day) >= last_key_;
    const long key = calendar_key(date_text);
    if (key != 0) return key >= last_key_;
    return day_number_of(date_text) >= range_.last_day_number;
  }

 private:
  const MonthRange& range_;
  long first_key_;
  long last_key_;
};

// A KEYS.FIL count as a number of records: none for 0, a negative count or
// text that is not a number; a count beyond any file is walked until its
// first missing record, which is error 62.
long record_count(double count) {
  if (!(count > 0)) return 0;
  return static_cast<long>(whole_in_range(count, 0, LONG_MAX).value_or(LONG_MAX));
}

// The distributor row of a distributor code (0..25 give rows 1..26); none for
// a code outside that range, or one that is not a whole number of it.
std::optional<std::size_t> distributor_row_of(double code) {
  const double row = std::nearbyint(code) + 1;
  if (!(row >= 1 && row <= distributor_count)) return std::nullopt;
  return static_cast<std::size_t>(row) - 1;
}

void count_movies(Session& session, const MonthRange& range, long count, MonthlyCounts& counts) {
  progress_at(session, 1, "Reading Movie File:");
  if (count <= 0) return;
  session.current_file_name = session.state.data_path + std::string(movie_file_name);
  RecordFile file(session.current_file_name, movie_record_length, OpenMode::ordinary,
                  MissingFile::must_exist);
  const MonthBounds month(range);
  // Made part of the walk's loop: these few tests are all a copy costs.
  const auto count_copy = [&](std::string_view record) __attribute__((always_inline)) {
    if (field_text(record, movie_field::media_type_code) == deleted_mark) return;
    const std::string_view status = field_text(record, movie_field::item_status);
    if (status != "I" && status != "O") return;
    counts.total_movies += 1;
    if (!month.contains(field_text(record, movie_field::date_purchased))) return;
    const auto row =
        distributor_row_of(numeric_field_value(field_text(record, movie_field::distributor_code)));
    if (!row) return;
    DistributorRow& distributor = counts.distributors[*row];
    distributor.quantity += 1;
    distributor.cost += numeric_field_value(field_text(record, movie_field::purchase_price));
  };
  walk_records(session, file, count, 21, count_copy);
  file.close();
}

void count_vcrs(Session& session, long count, MonthlyCounts& counts) {
  progress_at(session, 1, "Reading Player File:");
  if (count <= 0) return;
  RecordFile file = open_player_file(session.state.data_path, session.current_file_name);
  walk_records(session, file, count, 22, [&](std::string_view record) {
    const std::string_view status = field_text(record, player_field::player_status);
    if (status == "I" || status == "O") counts.total_vcrs += 1;
  });
  file.close();
}

void count_members(Session& session, const MonthRange& range, const FranchiseRecordCounts& keys,
                   MonthlyCounts& counts) {
  progress_at(session, 1, "Reading Customer Files:");
  const MonthBounds month(range);
  const auto count_customer = [&](std::string_view record) __attribute__((always_inline)) {
    if (field_text(record, customer_field::member_flag) == "0") return;
    if (month.on_or_after_last_day(field_text(record, customer_field::membership_date)))
      counts.total_members += 1;
  };
  for (int store = 1; store <= customer_store_count; ++store) {
    session.loop_counter_2 = store;
    const long count = record_count(keys.customers[static_cast<std::size_t>(store)]);
    progress_at(session, 30, "STORE " + str_text(static_cast<float>(store)) + " ");
    // A store without customers has no file to open, and may have none at all.
    if (count == 0) continue;
    RecordFile file = open_customer_file(session.state.data_path, store, session.current_file_name);
    walk_records(session, file, count, 24, count_customer);
    file.close();
  }
  progress_at(session, 1, std::string(29, ' '));
}

void add_daily_logs(Session& session, const MonthRange& range, std::string_view report_month,
                    std::string_view report_year, MonthlyCounts& counts) {
  progress_at(session, 1, "Reading Daily Files:");
  const int month = static_cast<int>(text_value(report_month));
  const int year = static_cast<int>(text_value(report_year));
  for (int d = 1; d <= range.last_day; ++d) {
    progress_at(session, 22, countdown_text(d));
    session.current_file_name = session.state.data_path + daily_log_name(month, d, year);
    const DailyLogRead day = read_daily_log(session.current_file_name);
    if (!day.complete()) {
      counts.closed_days.push_back(d);
      progress_at(session, 30, "File Not Found - Assumed Closed.");
      session.keyboard.present_if_changed();
      session.console.pause_turns(checked_whole(session.state.delay_count, 0, LONG_MAX));
      progress_at(session, 30, std::string(32, ' '));
      continue;
    }
    for (int line = 1; line <= daily_log_figure_count; ++line)
      counts.month_sums[static_cast<std::size_t>(line)] += day.log.value(line);
  }
}

}  // namespace

int report_calendar_year(std::string_view report_year, int today_year) {
  const int yy = static_cast<int>(text_value(report_year));
  return full_year_of_two_digits(yy, today_year);
}

MonthRange month_range(std::string_view report_month, std::string_view report_year,
                       int today_year) {
  MonthRange range;
  range.month = static_cast<int>(text_value(report_month));
  range.year = report_calendar_year(report_year, today_year);
  DateWork work;
  work.year = range.year;
  work.month = range.month;
  work.day = 1;
  date_to_day_number(work);
  range.first_day_number = work.day_number;
  // The date check takes the four-digit year, so the years 2000 to 2009 (and
  // 1900 to 1909) find their last day like any other.
  range.last_day = 28;
  for (int d = 31; d >= 28; --d) {
    const std::string text =
        std::to_string(range.month) + "-" + std::to_string(d) + "-" + std::to_string(range.year);
    if (validate_date_entry(text, today_year).valid) {
      range.last_day = d;
      break;
    }
  }
  work.day = range.last_day;
  date_to_day_number(work);
  range.last_day_number = work.day_number;
  return range;
}

DistributorTable new_distributor_table(const std::array<std::string, distributor_count>& names) {
  DistributorTable table;
  for (std::size_t k = 0; k < table.size(); ++k) {
    table[k].number = static_cast<int>(k) + 1;
    table[k].name = names[k];
  }
  return table;
}

void sort_by_cost(DistributorTable& rows, const std::function<void()>& first_partition) {
  constexpr int n = distributor_count;
  // Positions 1..n as the procedure numbers them.
  const auto at = [&](int position) -> DistributorRow& {
    return rows[static_cast<std::size_t>(position - 1)];
  };
  const auto key = [&](int position) { return position > n ? sort_end_key : at(position).cost; };
  struct Range {
    int low, high;
  };
  std::vector<Range> remembered;
  int low = 1;
  int high = n;
  bool first = true;
  for (;;) {
    while (low < high) {
      if (first && first_partition) first_partition();
      first = false;
      // Partition low..high on the row at low.
      DistributorRow taken = at(low);
      const double p = taken.cost;
      int i = low;
      int j = high + 1;
      for (;;) {
        --j;
        while (j > low && key(j) < p) --j;
        if (i >= j) break;
        at(i) = at(j);
        ++i;
        while (i <= n && key(i) > p) ++i;
        if (i < j) {
          at(j) = at(i);
          continue;
        }
        i = j;
        break;
      }
      at(i) = std::move(taken);
      if (i - low < high - i) {
        remembered.push_back({i + 1, high});
        high = i - 1;
      } else {
        remembered.push_back({low, i - 1});
        low = i + 1;
      }
    }
    if (remembered.empty()) return;
    low = remembered.back().low;
    high = remembered.back().high;
    remembered.pop_back();
  }
}

MonthlyCounts gather_monthly_counts(Session& session, const MonthRange& range,
                                    std::string_view report_month, std::string_view report_year) {
  MonthlyCounts counts;
  counts.distributors = new_distributor_table(
      read_distributor_names(session.state.data_path, session.current_file_name));
  const FranchiseRecordCounts keys =
      read_franchise_record_counts(session.state.data_path, session.current_file_name);

  count_movies(session, range, record_count(keys.movies), counts);
  sort_by_cost(counts.distributors, [&] { abandon_on_esc(session); });
  count_vcrs(session, record_count(keys.players), counts);
  count_members(session, range, keys, counts);
  add_daily_logs(session, range, report_month, report_year, counts);
  return counts;
}

namespace {

// The percentages and the payments they give are single-precision values:
// one a single cannot hold (a royalty of 1E300 in FRANCH.DTA) is the
// overflow error, not a payment.
double single_value(double value) {
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    throw BasicError(error_code::overflow);
  }
  return value;
}

}  // namespace

MonthlyFigures compute_monthly_figures(const MonthlyCounts& counts,
                                       std::string_view royalty_percent,
                                       std::string_view advertising_percent) {
  const auto sum = [&](int line) { return counts.month_sums[static_cast<std::size_t>(line)]; };
  MonthlyFigures f;
  f.merchandise_sales = sum(4) + sum(5) + sum(6) + sum(7);
  f.total_sales = sum(8) + sum(1) + sum(2) + sum(3) + f.merchandise_sales;
  f.merchandise_cost = sum(36) + sum(37) + sum(38) + sum(39);
  f.net_sales = f.total_sales - sum(40) - f.merchandise_cost;
  f.royalty_payment = single_value(single_value(text_value(royalty_percent)) * f.net_sales / 100);
  f.advertising_payment =
      single_value(single_value(text_value(advertising_percent)) * f.net_sales / 100);
  return f;
}

LastMonthTotals last_month_totals_of(const FranchiseInfo& info) {
  return {text_value(info[FranchiseLine::last_month_members]),
          text_value(info[FranchiseLine::last_month_movies]),
          text_value(info[FranchiseLine::last_month_vcrs])};
}

AddedThisMonth added_this_month(const MonthlyCounts& counts, const LastMonthTotals& last) {
  return {std::nearbyint(counts.total_members - last.members),
          std::nearbyint(counts.total_movies - last.movies),
          std::nearbyint(counts.total_vcrs - last.vcrs)};
}

void record_month_totals(FranchiseInfo& info, const MonthlyCounts& counts) {
  info[FranchiseLine::last_month_members] = number_text(counts.total_members);
  info[FranchiseLine::last_month_movies] = number_text(counts.total_movies);
  info[FranchiseLine::last_month_vcrs] = number_text(counts.total_vcrs);
}

namespace {

constexpr long countdown_digits_limit = 10'000'000;

std::size_t countdown_chars(char* out, double remaining) {
  // Whole numbers below 10^7 print as their digits; the rest as the screen
  // prints any number.
  if (remaining >= 0 && remaining < countdown_digits_limit && remaining == std::floor(remaining)) {
    out[0] = ' ';
    char* end = std::to_chars(out + 1, out + 16, static_cast<long>(remaining)).ptr;
    *end = ' ';
    return static_cast<std::size_t>(end + 1 - out);
  }
  const std::string text = str_text(static_cast<float>(remaining)) + " ";
  const std::size_t n = std::min<std::size_t>(text.size(), 31);
  text.copy(out, n);
  return n;
}

// The width of the countdown text of a whole number 0..10^7 - 1.
std::size_t countdown_text_length(long value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits + 2;
}

}  // namespace

Countdown::Countdown(Session& session, int col, long start)
    : video_(session.screen.video()),
      col_(col),
      attribute_(session.screen.colors().attribute(pair::message)),
      unwritten_(start) {}

void Countdown::show(long remaining) {
  if (remaining > unwritten_) return;  // the row stands at it already
  // The figures of 10,000,000 and more print in widths that rise and fall
  // (1.2E+07, 1.234568E+07): each is written as it came.
  while (unwritten_ > remaining && unwritten_ >= countdown_digits_limit) write(unwritten_--, 0);
  // Below that the figures only get shorter: those passed over would have
  // left blanks after a shorter one, up to the width of the first of them.
  const std::size_t cleared = unwritten_ > remaining ? countdown_text_length(unwritten_) : 0;
  write(remaining, cleared);
  unwritten_ = remaining - 1;
}

void Countdown::write(long value, std::size_t width) {
  char text[48];
  std::size_t n = countdown_chars(text, static_cast<double>(value));
  if (width > n) {
    std::memset(text + n, ' ', std::min(width, sizeof text) - n);
    n = std::min(width, sizeof text);
  }
  print_at(video_, 0, std::string_view(text, n), progress_row, col_, attribute_);
}

std::string countdown_text(double remaining) {
  char text[32];
  return std::string(text, countdown_chars(text, remaining));
}

}  // namespace qvm
