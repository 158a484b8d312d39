/*
 * Converts between date texts and running day numbers, and builds the weekday, the adding of days
 * and the checks of dates on that. The DateWork routines hand results on through its fields, so
 * order matters: split_date fills month, day and year from the text, date_to_day_number turns them
 * into a number, and format_date goes back from number to text. The overloads taking plain values
 * run the same routines on a local DateWork, while day_number_of first tries a faster path for
 * plain digits.
 */
#include "common/values/dates.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"

namespace qvm {

namespace {

// The classic MID$: up to `length` characters from 1-based `start`.
std::string_view mid(std::string_view text, size_t start, size_t length) {
  // A start past the end gives an empty text rather than the exception substr would throw, so
  // short dates read as 0 in the missing parts.
  if (start < 1 || start > text.size()) return {};
  return text.substr(start - 1, length);
}

// Two digits, with a leading "0" below 10.
std::string two_digits(double value) {
  std::string digits = number_text(static_cast<float>(value));
  if (value < 10) digits = "0" + digits;
  return digits;
}

bool in_range(double value, double low, double high) { return value >= low && value <= high; }

// Day number of January 1 of work.year; sets leap_flag for that year.
double january_first(DateWork& work) {
  // Uses its own working values, so the caller's month, day and day_number survive;
  // day_number_to_date still needs them.
  DateWork first;
  first.year = work.year;
  first.month = 1;
  first.day = 1;
  date_to_day_number(first);
  work.leap_flag = first.leap_flag;
  return first.day_number;
}

}  // namespace

bool is_leap_year(double year) {
  // A whole year, as dates have, by its whole-number remainders (fmod of
  // whole numbers is exact, so they agree).
  if (year == std::floor(year) && std::fabs(year) < 1e15) {
    // The 1e15 limit keeps this conversion within a long long.
    const auto y = static_cast<long long>(year);
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  }
  return (std::fmod(year, 4) == 0 && std::fmod(year, 100) != 0) || std::fmod(year, 400) == 0;
}

// Reads fixed columns and ignores the separators, so 01/15/2024 splits like 01-15-2024.
void split_date(DateWork& work) {
  const std::string_view text = work.date_text;
  work.month = text_value(mid(text, 1, 2));
  work.day = text_value(mid(text, 4, 2));
  work.year = text_value(mid(text, 7, 4));
}

void date_to_day_number(DateWork& work) {
  // A table index is rounded to the nearest whole number, as the package does.
  const double month_index = std::nearbyint(work.month);
  // Written as a negated test so that not-a-number is refused as well.
  if (!(month_index >= 0 && month_index <= 13)) {
    throw BasicError(error_code::subscript_out_of_range);
  }
  const int month = static_cast<int>(month_index);
  const float year = static_cast<float>(work.year);
  // The year terms in single precision, as the package computes them.
  const float whole_years = 365.0f * year;
  const float fourth = std::floor(year / 4.0f);
  const float hundredth = std::floor(year / 100.0f);
  const float four_hundredth = std::floor(year / 400.0f);
  work.leap_flag = is_leap_year(work.year) ? 1 : 0;
  // For 01-01-2000 this is 730000 + 500 - 20 + 5 + 0 + 1 + 1 = 730487, and the leap correction
  // below makes it 730486.
  double number = static_cast<double>(whole_years) + fourth - hundredth + four_hundredth +
                  cumulative_days[static_cast<size_t>(month)] + work.day + 1;
  // The year terms already count this year's leap day, which January and February have not
  // reached. Year 0 is a leap year, so this also brings a blank date to 0.
  if (work.leap_flag == 1 && work.month < 3) number -= 1;
  work.day_number = number;
}

void day_number_to_date(DateWork& work) {
  const double target = work.day_number;
  // An estimate from the mean year length, which can be one year high: 730851 (12-31-2000) gives
  // 2001, whose January 1 is 730852, so the test below steps back to 2000.
  work.year = std::floor(target * (1.0 / 365.2425));
  double first = january_first(work);
  if (first > target) {
    work.year -= 1;
    first = january_first(work);
  }
  // Counts from 1: 730851 - 730486 + 1 = 366 for 12-31-2000.
  const double day_of_year = target - first + 1;
  int month_after = 2;
  for (; month_after <= 13; ++month_after) {
    double before = cumulative_days[static_cast<size_t>(month_after)];
    // The leap day shifts the entries from March on, so day 366 stops at entry 13 (365 + 1) and
    // the month is 12.
    if (work.leap_flag == 1 && month_after > 2) before += 1;
    if (day_of_year <= before) break;
  }
  const int month = month_after - 1;
  work.month = month;
  double day = std::floor(day_of_year - cumulative_days[static_cast<size_t>(month)]);
  // Takes out the leap day that the table leaves out: 366 - 334 = 32 becomes 31.
  if (work.leap_flag == 1 && month > 2) day -= 1;
  // A fractional number can fall between two months: day 31.5 is past January, but 31.5 - 31
  // rounds down to 0.
  if (day == 0) day = 1;
  work.day = day;
}

void format_date(DateWork& work) {
  day_number_to_date(work);
  const std::string year = str_text(static_cast<float>(work.year));
  // Keeps the last four characters of the year's text; a shorter one is not padded.
  work.date_text = two_digits(work.month) + "-" + two_digits(work.day) + "-" +
                   (year.size() > 4 ? year.substr(year.size() - 4) : year);
}

std::string day_of_week(DateWork& work) {
  split_date(work);
  double m = 0;
  double y = 0;
  // Counts March as month 1, with January and February as months 11 and 12 of the year before, so
  // a leap day comes at the end of its year.
  if (work.month > 2) {
    m = work.month - 2;
    y = work.year;
  } else {
    m = work.month + 10;
    y = work.year - 1;
  }
  const double century = std::floor(y / 100);
  const double rest = y - 100 * century;
  // 77 is a multiple of 7 and leaves the remainder unchanged. For 01-01-2000, m is 11 and y 1999,
  // so w is 28 + 24 + 4 + 1 + 99 - 38 + 77 = 195; its remainder 6 is Saturday.
  const double w = std::floor((13 * m - 1) / 5) + std::floor(rest / 4) + std::floor(century / 4) +
                   work.day + rest - 2 * century + 77;
  // A year written with an exponent ("1D30") gives a w beyond what single
  // precision holds to the unit, whose remainder is no day of the week: such a
  // date has none, and says so with the overflow of its conversion.
  const bool exact = std::fabs(w) < 16777216.0;  // 2^24
  const float remainder = exact ? floor_mod(7.0f, static_cast<float>(w)) : -1.0f;
  // The -1 set for an inexact w fails this range and so raises the overflow.
  const auto day = whole_in_range(remainder, 0, 6);
  if (!day) throw BasicError(error_code::overflow);
  int weekday = static_cast<int>(*day);
  // Remainder 0 is Sunday, which day_names keeps at 7.
  if (weekday == 0) weekday = 7;
  return std::string(day_names[static_cast<size_t>(weekday)].substr(0, 3));
}

// Going through the day number settles month ends and leap years: 02-28-2024 is 739310, and two
// days more is 739312, 03-01-2024. The year, month and day fields end up on the new date too.
void add_days(DateWork& work, double n) {
  split_date(work);
  date_to_day_number(work);
  work.day_number += n;
  format_date(work);
}

// With reference year 2025, 45 gives 2045 and 46 gives 1946.
int full_year_of_two_digits(int yy, int reference_year) {
  // The window validate_date_entry applies to a typed year of two digits.
  return 2000 + yy <= reference_year + 20 ? 2000 + yy : 1900 + yy;
}

void validate_date_entry(DateWork& work, int reference_year) {
  std::string& t = work.date_text;
  // Stays 1 until the last line, so each early return reports an invalid date.
  work.error_flag = 1;

  // A month and a year stand for the last day of that month.
  if (t.size() == 4 || t.size() == 5) {
    const double month = text_value(mid(t, 1, 2));
    if (in_range(month, 1, 12)) {
      const int days = days_in_month[static_cast<size_t>(month)];
      // Puts the day before the final dash and year: 4-24 becomes 4-30-24. The text keeps this
      // change even if a later check fails.
      t = t.substr(0, t.size() - 3) + "-" + std::to_string(days) + t.substr(t.size() - 3);
    }
  }
  if (t.size() < 6 || t.size() > 10) return;

  const size_t first_dash = t.find('-');
  // A missing dash gives npos, which fails this test too.
  if (first_dash != 1 && first_dash != 2) return;
  const size_t second_dash = t.find('-', first_dash + 1);
  if (second_dash != first_dash + 2 && second_dash != first_dash + 3) return;
  if (t.find('-', second_dash + 1) != std::string::npos) return;

  std::string month_text = t.substr(0, first_dash);
  const double month = text_value(month_text);
  if (!in_range(month, 1, 12)) return;

  std::string year_text = t.substr(second_dash + 1);
  if (year_text.size() == 2) {
    const std::string this_century = "20" + year_text;
    // Must keep the same window as full_year_of_two_digits.
    year_text = text_value(this_century) <= reference_year + 20 ? this_century : "19" + year_text;
  } else if (year_text.size() != 4) {
    return;
  }
  const double year = text_value(year_text);
  if (!in_range(year, 1850, 2099)) return;

  int month_days = days_in_month[static_cast<size_t>(month)];
  // Within 1850..2099 this differs from is_leap_year for 1900 alone.
  if (month == 2 && std::fmod(year, 4) == 0) month_days = 29;

  std::string day_text = t.substr(first_dash + 1, second_dash - first_dash - 1);
  const double day = text_value(day_text);
  if (!in_range(day, 1, month_days)) return;

  if (month_text.size() == 1) month_text = "0" + month_text;
  if (day_text.size() == 1) day_text = "0" + day_text;
  t = month_text + "-" + day_text + "-" + year_text;
  work.error_flag = 0;
}

namespace {

// day_number_of through split_date and date_to_day_number, for any text.
[[gnu::noinline]] double day_number_through_split(std::string_view date_text) {
  DateWork work;
  work.date_text = std::string(date_text);
  split_date(work);
  date_to_day_number(work);
  return work.day_number;
}

}  // namespace

double day_number_of(std::string_view date_text) {
  // Digits where split_date reads them (MM?DD?YYYY) are their own text
  // values, without a copy of the text; a month of the table (0..13) is
  // reckoned in whole numbers.
  double number;
  // On false, number is still unset and must not be read.
  if (digit_day_number(date_text, number)) return number;
  return day_number_through_split(date_text);
}

std::string date_text_of(double day_number) {
  DateWork work;
  work.day_number = day_number;
  format_date(work);
  return work.date_text;
}

std::string day_of_week(std::string_view date_text) {
  DateWork work;
  work.date_text = std::string(date_text);
  return day_of_week(work);
}

std::string add_days(std::string_view date_text, double n) {
  DateWork work;
  work.date_text = std::string(date_text);
  add_days(work, n);
  return work.date_text;
}

DateEntry validate_date_entry(std::string_view typed, int reference_year) {
  DateWork work;
  work.date_text = std::string(typed);
  validate_date_entry(work, reference_year);
  return {work.date_text, work.error_flag == 0};
}

bool is_date_text(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  // With digits in these places, month, day and year are whole and not negative, and the month's
  // range is tested before it indexes the table.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  DateWork work;
  work.date_text = std::string(text);
  split_date(work);
  if (!in_range(work.month, 1, 12) || !in_range(work.year, 1850, 2099)) return false;
  int month_days = days_in_month[static_cast<size_t>(work.month)];
  if (work.month == 2 && is_leap_year(work.year)) month_days = 29;
  return in_range(work.day, 1, month_days);
}

int year_of_date_text(std::string_view date_text) {
  // A text shorter than seven characters gives year 0.
  return static_cast<int>(checked_whole(text_value(mid(date_text, 7, 4)), INT_MIN, INT_MAX));
}

std::string today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::string system_date_text(const std::optional<std::string>& fixed) {
  if (!fixed) return today_text();
  const std::string& text = *fixed;
  if (is_date_text(text)) return text;
  // Say which of form, month, day or year is wrong.
  bool digits = text.size() == 10 && text[2] == '-' && text[5] == '-';
  // The && stops at a failed size test, so a short text is never read past its end.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) digits = digits && text[i] >= '0' && text[i] <= '9';
  if (!digits) throw std::invalid_argument("not a date of the form MM-DD-YYYY");
  DateWork work;
  work.date_text = text;
  split_date(work);
  // Must come before the month indexes the tables below.
  if (!in_range(work.month, 1, 12)) {
    throw std::invalid_argument("the date does not exist: there is no month " +
                                text.substr(0, 2));
  }
  if (!in_range(work.year, 1850, 2099)) {
    throw std::invalid_argument("the year must lie between 1850 and 2099");
  }
  static constexpr const char* month_names[] = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const int month = static_cast<int>(work.month);
  int month_days = days_in_month[static_cast<size_t>(month)];
  if (month == 2 && is_leap_year(work.year)) month_days = 29;
  // Form, month and year have passed by now, so the day is what is_date_text refused: 02-30-2025
  // reports that February 2025 has 28 days.
  throw std::invalid_argument("the date does not exist: " +
                              std::string(month_names[month - 1]) + " " + text.substr(6, 4) +
                              " has " + std::to_string(month_days) + " days");
}

}  // namespace qvm
