// The daily closing logs MM-DD-YY.LOG that the end-of-day routine writes, one
// per business day, and FRPRINT and WKSUMM read: 50 lines of one decimal
// number each (CR LF after every line); lines 1 to 40 are the day's figures,
// 41 to 50 are read but not interpreted.
//
// For WKSUMM and FRPRINT alike:
//   DailyLogRead day = read_daily_log(state.data_path + daily_log_name(date_text));
//   if (!day.complete()) ... a closed day ...
//   day.log.value(DailyLogLine::total_sales)
// A missing or short log is not an error here: the caller decides what it
// means (both programs take it as a closed day).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qvm {

inline constexpr int daily_log_line_count = 50;
inline constexpr int daily_log_figure_count = 40;  // lines 1..40 carry figures

// The figure lines of a daily log by number. Amounts are dollars and cents,
// the lines from members_added to calls_made whole counts.
enum class DailyLogLine : int {
  movie_rental_sales = 1,
  vcr_rental_sales,
  membership_sales,
  new_merchandise_sales,    // merchandise sales (1): new VCRs and movies
  used_merchandise_sales,   // (2): used VCRs and movies
  blank_tape_sales,         // (3): blank tape and accessories
  other_merchandise_sales,  // (4): other (candy, accessories)
  rent_to_own_payments,     // (5): rent-to-own payments received
  sales_tax,
  total_sales,
  cash_at_start,
  total_cash_to_account,
  refunds_returns,
  advertising_payouts,
  freight_postage,
  miscellaneous_payouts,
  operating_supplies,
  total_payouts,
  bank_deposits,
  closing_cash,
  total_cash_accounted,
  over_short,  // over positive, short negative
  members_added,
  movies_added,
  vcrs_added,
  movies_rented,
  vcrs_rented,
  vcr_turndowns,
  vcr_reservations,
  movie_reservations,
  customer_transactions,
  business_visits,
  training_meetings,
  rent_to_own_sales,
  calls_made,
  new_merchandise_cost,    // cost of goods sold (1a)
  used_merchandise_cost,   // (2a)
  blank_tape_cost,         // (3a)
  other_merchandise_cost,  // (4a)
  rent_to_own_cost,        // (5a): 50% of the rent-to-own payments
};

// One day's log: the 50 lines as read, without their line ends.
struct DailyLog {
  std::array<std::string, daily_log_line_count> lines;

  // Line n (1..50) as text.
  const std::string& line(int n) const { return lines.at(static_cast<std::size_t>(n - 1)); }
  // Line n read as a number with the classic text-to-number conversion: an
  // empty line or text that is not a number counts 0, " 12.50" and "12.5"
  // the same.
  double value(int n) const;
  double value(DailyLogLine l) const { return value(static_cast<int>(l)); }
};

// How reading one log went.
enum class DailyLogStatus {
  complete,    // all 50 lines read
  missing,     // no such file
  short_file,  // the file ends before line 50
  unreadable,  // there but cannot be read (a folder, no permission, a read error)
};

struct DailyLogRead {
  DailyLogStatus status = DailyLogStatus::missing;
  int lines_read = 0;  // lines read before the file ended or failed
  DailyLog log;        // the lines read; the others empty

  bool complete() const { return status == DailyLogStatus::complete; }
};

// Reads lines 1 to 50 of `file_name` (the full name: data_path + the log's
// name). Never raises for a missing, short or unreadable file: the status
// says which it was.
DailyLogRead read_daily_log(const std::string& file_name);

// The name of the log of a day: MM-DD-YY.LOG, each part two digits with a
// leading zero; the year is written by its last two digits, so 1990 and 90
// both give "-90" (01-01-90.LOG for 1 January 1990).
std::string daily_log_name(int month, int day, int year);
// The same from a date text MM-DD-YYYY: its first six characters, its last
// two and ".LOG".
std::string daily_log_name(std::string_view date_text);

}  // namespace qvm
