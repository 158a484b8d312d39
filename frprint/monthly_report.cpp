#include "frprint/monthly_report.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

#include "common/files/keys_file.h"
#include "common/files/movie_master_files.h"
#include "common/files/record_file.h"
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

// Walks records 1..count of `file` in blocks, calling `each(record)` with a
// view of every record's bytes after writing the countdown at `countdown_col`
// and looking at the keyboard. A count beyond the records present is error
// 62 naming the file, at the first record missing.
template <typename Each>
void walk_records(Session& session, const RecordFile& file, long count, int countdown_col,
                  Each&& each) {
  if (count <= 0) return;
  RecordBlocks blocks(file);
  const auto length = static_cast<std::size_t>(file.record_length());
  PageAlignedBuffer block;
  Countdown countdown(session, countdown_col, count - 1);
  for (long first = 1; first <= count; first += records_per_block) {
    const long wanted = std::min(records_per_block, count - first + 1);
    const long present = blocks.read(first, wanted, block);
    for (long k = 0; k < wanted; ++k) {
      const long r = first + k;
      session.loop_counter_1 = static_cast<double>(r);
      countdown.show_and_count();
      if (k >= present) throw BasicError(error_code::input_past_end, file.path());
      each(block.view().substr(static_cast<std::size_t>(k) * length, length));
      abandon_on_esc(session);
    }
  }
}

// A MM-DD-YYYY text of a real calendar day as the number YYYYMMDD, which
// orders days as their day numbers do; 0 for any other text, which is then
// compared by its day number.
long calendar_key(std::string_view t) {
  if (t.size() != 10 || t[2] != '-' || t[5] != '-') return 0;
  const auto digit = [&](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(t[i])) - '0';
  };
  const unsigned m1 = digit(0), m2 = digit(1), d1 = digit(3), d2 = digit(4);
  const unsigned y1 = digit(6), y2 = digit(7), y3 = digit(8), y4 = digit(9);
  // A character below "0" wraps round to a large number, so "above 9" finds
  // any character that is not a digit.
  if ((m1 > 9) | (m2 > 9) | (d1 > 9) | (d2 > 9) | (y1 > 9) | (y2 > 9) | (y3 > 9) | (y4 > 9))
    return 0;
  const long month = m1 * 10 + m2;
  const long day = d1 * 10 + d2;
  const long year = y1 * 1000 + y2 * 100 + y3 * 10 + y4;
  if (month < 1 || month > 12 || day < 1) return 0;
  if (day > 28) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const long length =
        days_in_month[static_cast<std::size_t>(month)] + (month == 2 && leap ? 1 : 0);
    if (day > length) return 0;
  }
  return year * 10000 + month * 100 + day;
}

// The report month's first and last day, by day number and as calendar keys.
struct MonthBounds {
  explicit MonthBounds(const MonthRange& range)
      : range_(range),
        first_key_(range.year * 10000L + range.month * 100L + 1),
        last_key_(range.year * 10000L + range.month * 100L + range.last_day) {}

  bool contains(std::string_view date_text) const {
    const long key = calendar_key(date_text);
    if (key != 0) return key >= first_key_ && key <= last_key_;
    const double day = day_number_of(date_text);
    return day >= range_.first_day_number && day <= range_.last_day_number;
  }
  bool on_or_after_last_day(std::string_view date_text) const {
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
  walk_records(session, file, count, 21, [&](std::string_view record) {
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
  });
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
  for (int store = 1; store <= customer_store_count; ++store) {
    session.loop_counter_2 = store;
    const long count = record_count(keys.customers[static_cast<std::size_t>(store)]);
    progress_at(session, 30, "STORE " + str_text(static_cast<float>(store)) + " ");
    // A store without customers has no file to open, and may have none at all.
    if (count == 0) continue;
    RecordFile file = open_customer_file(session.state.data_path, store, session.current_file_name);
    walk_records(session, file, count, 24, [&](std::string_view record) {
      if (field_text(record, customer_field::member_flag) == "0") return;
      if (month.on_or_after_last_day(field_text(record, customer_field::membership_date)))
        counts.total_members += 1;
    });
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

std::size_t countdown_chars(char* out, double remaining) {
  // Whole numbers below 10^7 print as their digits; the rest as the screen
  // prints any number.
  if (remaining >= 0 && remaining < 1e7 && remaining == std::floor(remaining)) {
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

}  // namespace

Countdown::Countdown(Session& session, int col, long start)
    : video_(session.screen.video()),
      col_(col),
      attribute_(session.screen.colors().attribute(pair::message)),
      value_(start) {
  format();
}

void Countdown::show_and_count() {
  // Nothing else writes on row 19 during a pass: after the first write only
  // the characters counted down since are written again.
  if (changed_from_ == 0) {
    print_at(video_, 0, text(), progress_row, col_, attribute_);
  } else {
    print_at(video_, 0, text().substr(changed_from_), progress_row,
             col_ + static_cast<int>(changed_from_), attribute_);
  }
  --value_;
  if (!digits_ || value_ < 0) {
    format();
    return;
  }
  std::size_t i = length_ - 2;  // the last digit, before the trailing blank
  while (text_[i] == '0') text_[i--] = '9';
  --text_[i];
  changed_from_ = i;
  if (text_[1] == '0' && length_ > 3) format();  // 10 became 09: one digit fewer
}

void Countdown::format() {
  length_ = countdown_chars(text_, static_cast<double>(value_));
  digits_ = value_ >= 0 && value_ < 10'000'000;
  changed_from_ = 0;
}

std::string countdown_text(double remaining) {
  char text[32];
  return std::string(text, countdown_chars(text, remaining));
}

}  // namespace qvm
