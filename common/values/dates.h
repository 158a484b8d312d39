// Date texts (MM-DD-YYYY) and day numbers: conversions both ways, the day of
// the week, adding days, and the check and normalisation of a typed date.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace qvm {

// The fixed calendar tables, indexed as documented (index 0 of the 1-based
// tables is unused). The shared settings block carries copies of them.
// cumulative_days[m] is the number of days before month m in a common year;
// entry 0 is 0 and entry 13 the length of the year.
inline constexpr std::array<int, 14> cumulative_days{0,   0,   31,  59,  90,  120, 151,
                                                     181, 212, 243, 273, 304, 334, 365};
// days_in_month[1..12], February with 28.
inline constexpr std::array<int, 13> days_in_month{0,  31, 28, 31, 30, 31, 30,
                                                   31, 31, 30, 31, 30, 31};
// day_names[1..8]: 1 is Monday, 8 the name of a special day.
inline constexpr std::array<std::string_view, 9> day_names{"",          "MONDAY",   "TUESDAY",
                                                           "WEDNESDAY", "THURSDAY", "FRIDAY",
                                                           "SATURDAY",  "SUNDAY",   "SPECIAL DAY"};
// month_abbreviations[1..12].
inline constexpr std::array<std::string_view, 13> month_abbreviations{
    "", "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The working values the date routines share: each routine reads some of
// them and sets others, as its comment says.
struct DateWork {
  double year = 0;
  double month = 0;
  double day = 0;
  double day_number = 0;
  int leap_flag = 0;  // 1 when the year of the last conversion is a leap year
  std::string date_text;
  int error_flag = 0;  // validate_date_entry: 0 valid, 1 invalid
};

// Divisible by 4 and not by 100, or divisible by 400 (year 0 is one).
bool is_leap_year(double year);

// date_text -> month (characters 1-2), day (4-5), year (7-10), each read as
// a text number, so a blank text gives 0, 0, 0.
void split_date(DateWork& work);

// year, month, day -> day_number and leap_flag. Consecutive days have
// consecutive numbers; a blank date (0, 0, 0) has day number 0. A month
// outside 0..13 has no entry in cumulative_days and raises error 9
// (subscript out of range) instead of reading outside the table.
void date_to_day_number(DateWork& work);

// day_number -> year, month, day and leap_flag; day_number is kept.
void day_number_to_date(DateWork& work);

// day_number -> date_text (MM-DD-YYYY); also sets year, month, day.
void format_date(DateWork& work);

// The first three letters of the day name of date_text ("MON".."SUN"). A
// date too far out for the single-precision reckoning (a year written with an
// exponent, "01-01-1D30") has no day of the week: error 6 (overflow).
std::string day_of_week(DateWork& work);

// date_text := the date n days later (n may be negative).
void add_days(DateWork& work, double n);

// The calendar year of a two-digit year yy (0..99): 20yy when that is at
// most 20 years after reference_year, otherwise 19yy. The date check and the
// report screens that ask for a year of two digits read it through this.
int full_year_of_two_digits(int yy, int reference_year);

// Checks and normalises a typed date in date_text; sets error_flag.
// Accepted: M-D-YY, MM-DD-YY, M-D-YYYY ... MM-DD-YYYY, and M-YY / MM-YY for
// the last day of that month. A two-digit year yy is 20yy when that is at
// most 20 years after reference_year (the year of today's date), otherwise
// 19yy, so that dates of this century can be typed short. Years 1850..2099;
// February has 29 days in every year divisible by 4. On success date_text
// is MM-DD-YYYY; on failure it is left as far as it had been changed.
void validate_date_entry(DateWork& work, int reference_year);

// The same routines for one value, without working values to keep.
double day_number_of(std::string_view date_text);

// The first ten characters of a date text as the word readings of
// MM-DD-YYYY dates take them: characters 1-8 from the low byte of `head`
// up, 9-10 from the low byte of `tail`. The text holds at least ten.
struct DateWords {
  std::uint64_t head;
  std::uint16_t tail;
};
[[gnu::always_inline]] inline DateWords date_words(const char* text) {
  DateWords words;
  std::memcpy(&words.head, text, sizeof words.head);
  std::memcpy(&words.tail, text + 8, sizeof words.tail);
  if constexpr (std::endian::native == std::endian::big) {
    words.head = __builtin_bswap64(words.head);
    words.tail = __builtin_bswap16(words.tail);
  }
  return words;
}

// day_number_of of a text of at least 10 characters whose characters 1-2,
// 4-5 and 7-10 are digits and whose month (characters 1-2) is 0..13, into
// `day_number`; false, and `day_number` untouched, for any other text. The
// pass over a file's dates takes this first, without a call.
//
// The digits are made into the month, the day and the two halves of the
// year in one word: each byte ten times its digit plus the next digit. With the
// year as 100 * c + y (c and y 0..99) the reckoning's year terms
// 365 * year + year / 4 - year / 100 + year / 400 are 36524 * c + c / 4 +
// 365 * y + y / 4 in whole numbers (100 * c is a multiple of 4, and 100 *
// (c % 4) + y stays below 400), and the year is a leap year when y is a
// multiple of 4 that is not 0, or y is 0 and c a multiple of 4.
[[gnu::always_inline]] inline bool digit_day_number(std::string_view date_text,
                                                    double& day_number) {
  if (date_text.size() < 10) return false;
  const DateWords words = date_words(date_text.data());
  const std::uint64_t values = words.head ^ 0x3030303030303030ULL;
  const std::uint64_t tail_values = words.tail ^ 0x3030U;
  // The top bit of each byte of characters 1-2, 4-5, 7-8 and 9-10, where
  // it marks a value that is no digit (0..9).
  const std::uint64_t no_digit =
      ((((values & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | values) &
       0x8080008080008080ULL) |
      ((((tail_values & 0x7F7FU) + 0x7676U) | tail_values) & 0x8080U);
  // Byte k: 10 * digit k + digit k + 1, at most 99, with the characters
  // between the parts taken as 0 (no carry between bytes).
  const std::uint64_t digits = values & 0xFFFF00FFFF00FFFFULL;
  const std::uint64_t pairs = digits * 10 + (digits >> 8);
  const auto month = static_cast<unsigned>(pairs & 0xFF);
  if ((no_digit | (month > 13 ? 1 : 0)) != 0) return false;
  const auto day = static_cast<int>((pairs >> 24) & 0xFF);
  const auto century = static_cast<int>((pairs >> 48) & 0xFF);
  const auto year = static_cast<int>((tail_values & 0xFF) * 10 + (tail_values >> 8));
  const bool leap = (year & 3) == 0 && (year != 0 || (century & 3) == 0);
  const int number = 36524 * century + (century >> 2) + 365 * year + (year >> 2) +
                     cumulative_days[month] + day + 1 - (leap && month < 3 ? 1 : 0);
  day_number = number;
  return true;
}
std::string date_text_of(double day_number);
std::string day_of_week(std::string_view date_text);
std::string add_days(std::string_view date_text, double n);

struct DateEntry {
  std::string text;  // normalised, or as far as it was changed
  bool valid = false;
};
DateEntry validate_date_entry(std::string_view typed, int reference_year);

// True for a text of exactly the form MM-DD-YYYY that names a real calendar
// day (leap years by the full rule) in the years 1850..2099.
bool is_date_text(std::string_view text);

// The year of a MM-DD-YYYY text (characters 7-10 as a number); one beyond
// the range of an int raises error 6 (overflow).
int year_of_date_text(std::string_view date_text);

// Today's date from the system clock (local time) as MM-DD-YYYY.
std::string today_text();

// The date the programs take as today: `fixed` when given (a fixed date for
// scheduled or scripted runs), otherwise the system date. A fixed date that
// is not a MM-DD-YYYY calendar date throws std::invalid_argument saying what
// is wrong: the form, or that the date does not exist ("February 2025 has 28
// days"), or the year outside 1850..2099.
std::string system_date_text(const std::optional<std::string>& fixed);

}  // namespace qvm
