#include "common/values/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/values/basic_error.h"

namespace qvm {
namespace {

std::string text_of(const std::chrono::year_month_day& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
  return text;
}

// Every calendar day of the years the store can type: consecutive day
// numbers, the way back gives the same text, and the weekday is right.
TEST(Dates, EveryDayFrom1850To2099) {
  using namespace std::chrono;
  const sys_days first = year{1850} / January / 1;
  const sys_days last = year{2099} / December / 31;
  double previous = day_number_of(text_of(year_month_day{first})) - 1;
  for (sys_days d = first; d <= last; d += days{1}) {
    const std::string text = text_of(year_month_day{d});
    const double number = day_number_of(text);
    ASSERT_EQ(number, previous + 1) << text;
    ASSERT_EQ(date_text_of(number), text);
    const unsigned iso_weekday = weekday{d}.iso_encoding();  // 1 Monday .. 7 Sunday
    ASSERT_EQ(day_of_week(text), std::string(day_names[iso_weekday].substr(0, 3))) << text;
    previous = number;
  }
}

TEST(Dates, ConversionEdgeCases) {
  EXPECT_EQ(date_text_of(day_number_of("02-29-1988")), "02-29-1988");
  EXPECT_EQ(date_text_of(day_number_of("02-29-1988") + 1), "03-01-1988");
  EXPECT_EQ(day_number_of("01-01-2000") - day_number_of("12-31-1999"), 1);
  EXPECT_EQ(date_text_of(day_number_of("01-01-2000")), "01-01-2000");
  EXPECT_EQ(date_text_of(day_number_of("03-01-1900") - 1), "02-28-1900");
  // A blank date text is day number 0.
  EXPECT_EQ(day_number_of("          "), 0);
  EXPECT_EQ(day_number_of(""), 0);
}

TEST(Dates, WorkingValuesOfAConversion) {
  DateWork work;
  work.date_text = "02-29-1988";
  split_date(work);
  EXPECT_EQ(work.month, 2);
  EXPECT_EQ(work.day, 29);
  EXPECT_EQ(work.year, 1988);
  date_to_day_number(work);
  EXPECT_EQ(work.leap_flag, 1);
  const double number = work.day_number;

  DateWork back;
  back.day_number = number + 366;
  day_number_to_date(back);
  EXPECT_EQ(back.day_number, number + 366);
  EXPECT_EQ(back.year, 1989);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 1);
  EXPECT_EQ(back.leap_flag, 0);
}

TEST(Dates, MonthOutsideTheTableIsSubscriptError) {
  // A damaged date field must not read outside cumulative_days.
  for (const char* text : {"14-01-1988", "99-99-9999", "-1-01-1988"}) {
    try {
      day_number_of(text);
      ADD_FAILURE() << text << " converted";
    } catch (const BasicError& error) {
      EXPECT_EQ(error.code(), error_code::subscript_out_of_range) << text;
    }
  }
  // Month 13 has an entry and converts.
  EXPECT_NO_THROW(day_number_of("13-01-1988"));
}

// A date of digits converts as its working values convert it, whatever the
// digits say (months past the table, day 00 or 99, year 0000 or 9999, any
// character between the parts), and so does any other text.
TEST(Dates, DayNumberOfADateAsItsWorkingValuesGiveIt) {
  const auto through_working_values = [](const std::string& text) {
    DateWork work;
    work.date_text = text;
    split_date(work);
    date_to_day_number(work);
    return work.day_number;
  };
  const auto outcome = [](auto&& convert, const std::string& text) {
    try {
      return std::to_string(convert(text));
    } catch (const BasicError& e) {
      return "error " + std::to_string(e.code());
    }
  };
  const auto day_number = [](const std::string& text) { return day_number_of(text); };
  std::vector<std::string> texts;
  char text[32];
  for (int month : {0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 20, 99}) {
    for (int day = 0; day <= 99; ++day) {
      for (int year : {0, 1, 4, 99, 100, 400, 1850, 1900, 1988, 1999, 2000, 2024, 2099, 9999}) {
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
        texts.emplace_back(text);
      }
    }
  }
  // Every year of four digits, at the months and days where the leap day
  // and the table's ends count.
  for (int year = 0; year <= 9999; ++year) {
    for (int month : {0, 2, 3, 13}) {
      for (int day : {0, 29, 99}) {
        std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
        texts.emplace_back(text);
      }
    }
  }
  // A character that is no digit in each place the parts are read from.
  for (std::size_t place : {0, 1, 3, 4, 6, 7, 8, 9}) {
    for (char c : {' ', '/', ':', 'A', '.', '\x80'}) {
      std::string damaged = "12-31-1989";
      damaged[place] = c;
      texts.push_back(damaged);
    }
  }
  for (const char* other : {"01/02/1990", "01-02-1990  ", "01-02-19901", " 1-02-1990",
                            "1-2-1990  ", "01-02-199 ", "01-02-19.0", "0A-02-1990", "01-02-1E30",
                            "          ", "01-02-1990"}) {
    texts.emplace_back(other);
  }
  for (const std::string& t : texts) {
    ASSERT_EQ(outcome(day_number, t), outcome(through_working_values, t)) << t;
  }
}

TEST(Dates, DatesBeyondTheReckoningAreOverflowsNotCrashes) {
  // Years written with an exponent reach the day-of-week table and the year
  // conversion with values no table or int holds.
  for (const char* date : {"01-01-1D30", "01-01-1E30", "01-01--1E9", "12-31-9E99", "01-01-1E38"}) {
    try {
      day_of_week(date);
      ADD_FAILURE() << date << ": has a day of the week";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::overflow) << date;
    }
  }
  EXPECT_EQ(day_of_week("01-01-9999"), "FRI");
  for (const char* date : {"01-01-1D30", "01-01-9E99", "01-01-1D10"}) {
    try {
      year_of_date_text(date);
      ADD_FAILURE() << date << ": has a year";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::overflow) << date;
    }
  }
  EXPECT_EQ(year_of_date_text("01-01-1988"), 1988);
}

TEST(Dates, DayOfWeekAndAddDays) {
  EXPECT_EQ(day_of_week("01-01-2000"), "SAT");
  EXPECT_EQ(day_of_week("12-25-1987"), "FRI");
  EXPECT_EQ(day_of_week("02-29-2088"), "SUN");

  struct Case {
    const char* date;
    double n;
    const char* result;
  };
  for (const Case& c : {Case{"12-25-1987", 7, "01-01-1988"}, Case{"03-01-1988", -1, "02-29-1988"},
                        Case{"12-31-1999", 1, "01-01-2000"}, Case{"01-10-1990", 0, "01-10-1990"},
                        Case{"02-28-2100", 1, "03-01-2100"}}) {
    EXPECT_EQ(add_days(c.date, c.n), c.result) << c.date << " + " << c.n;
  }
}

TEST(Dates, ValidateDateEntry) {
  struct Case {
    const char* typed;
    const char* text;  // the text afterwards
    bool valid;
  };
  const Case cases[] = {
      {"1-5-88", "01-05-1988", true},
      {"01-05-1988", "01-05-1988", true},
      {"12-1-1987", "12-01-1987", true},
      {"12-87", "12-31-1987", true},
      {"2-88", "02-28-1988", true},
      {"02-30-1988", "02-30-1988", false},
      {"02-29-1988", "02-29-1988", true},
      {"02-29-1989", "02-29-1989", false},
      {"02-29-1900", "02-29-1900", true},  // every fourth year, centuries too
      {"04-31-1990", "04-31-1990", false},
      {"13-01-1988", "13-01-1988", false},
      {"0-01-1988", "0-01-1988", false},
      {"01-00-1988", "01-00-1988", false},
      {"01-01-1849", "01-01-1849", false},
      {"01-01-1850", "01-01-1850", true},
      {"12-31-2099", "12-31-2099", true},
      {"01-01-2100", "01-01-2100", false},
      {"1-1-1", "1--311-1", false},  // taken as a month and a year first
      {"1-5-198", "1-5-198", false},
      {"1-1-1-88", "1-1-1-88", false},
      {"1--1-1988", "1--1-1988", false},
      {"123-1-1988", "123-1-1988", false},
      {"1-123-1988", "1-123-1988", false},
      {"01/05/1988", "01/05/1988", false},
      {"13-87", "13-87", false},
      {"12-4A", "12-31-4A", false},  // left as far as it was changed
      {"", "", false},
      {"01-05-19888", "01-05-19888", false},
  };
  for (const Case& c : cases) {
    const DateEntry entry = validate_date_entry(c.typed, 1990);
    EXPECT_EQ(entry.text, c.text) << c.typed;
    EXPECT_EQ(entry.valid, c.valid) << c.typed;
  }
}

// A two-digit year is of this century when that is at most 20 years ahead.
TEST(Dates, TwoDigitYearFollowsTheReferenceYear) {
  struct Case {
    const char* typed;
    int reference_year;
    const char* text;
  };
  const Case cases[] = {
      {"1-5-26", 2026, "01-05-2026"}, {"1-5-88", 2026, "01-05-1988"},
      {"1-5-46", 2026, "01-05-2046"}, {"1-5-47", 2026, "01-05-1947"},
      {"1-5-00", 2026, "01-05-2000"}, {"2-00", 2026, "02-28-2000"},
      {"1-5-10", 1990, "01-05-2010"}, {"1-5-11", 1990, "01-05-1911"},
      {"6-99", 2090, "06-30-2099"},
  };
  for (const Case& c : cases) {
    const DateEntry entry = validate_date_entry(c.typed, c.reference_year);
    EXPECT_TRUE(entry.valid) << c.typed;
    EXPECT_EQ(entry.text, c.text) << c.typed << " in " << c.reference_year;
  }
}

TEST(Dates, FixedTodayAndSystemDate) {
  EXPECT_EQ(system_date_text(std::string("03-15-1991")), "03-15-1991");
  EXPECT_EQ(year_of_date_text("03-15-1991"), 1991);
  for (const char* bad : {"3-15-1991", "02-30-1991", "02-29-1900", "03-15-91", "03/15/1991"}) {
    EXPECT_THROW(system_date_text(std::string(bad)), std::invalid_argument) << bad;
  }
  EXPECT_TRUE(is_date_text("02-29-2000"));

  const std::string today = system_date_text(std::nullopt);
  EXPECT_TRUE(is_date_text(today)) << today;
}

}  // namespace
}  // namespace qvm
