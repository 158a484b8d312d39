#include "common/print_using.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/basic_error.h"

namespace qvm {
namespace {

UsingValue S(float v) { return UsingValue::single(v); }
UsingValue D(double v) { return UsingValue::dbl(v); }
UsingValue T(std::string_view v) { return UsingValue::text(v); }

struct Case {
  std::string tmpl;
  std::vector<UsingValue> values;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("template \"" + c.tmpl + "\" expecting \"" + c.expected + "\"");
    EXPECT_EQ(UsingTemplate::parse(c.tmpl).format(c.values), c.expected);
  }
}

int error_of(const std::string& tmpl, std::vector<UsingValue> values) {
  try {
    UsingTemplate::parse(tmpl).format(values);
  } catch (const BasicError& e) {
    return e.code();
  }
  return 0;
}

TEST(PrintUsing, DigitPositionsAndRounding) {
  check({
      {"#####", {S(42)}, "   42"},
      {"##.##", {S(3.14159f)}, " 3.14"},
      {"#.##", {S(2.345f)}, "2.35"},  // the decimal digits decide, not 2.34499...
      {"#.##", {S(0.125f)}, "0.13"},  // a half goes away from zero
      {"#.##", {D(2.675)}, "2.68"},   // double 2.67499999... is 2.675 at 15 digits
      {"###", {S(2.5f)}, "  3"},
      {"###", {S(-2.5f)}, " -3"},
      {"###", {S(0.4f)}, "  0"},
      {"###", {S(0)}, "  0"},
      {"##.##", {S(0)}, " 0.00"},
      {"##.", {S(5)}, " 5."},
      {"#.##", {S(0.5f)}, "0.50"},     // a zero before the point when it fits
      {".##", {S(0.5f)}, ".50"},       // and none when it does not
      {"#.##", {S(-0.125f)}, "-.13"},  // the sign takes the zero's place
      {"##.##", {S(-0.125f)}, "-0.13"},
      {"##.##", {S(-1.5f)}, "-1.50"},
      {"#.##", {S(-0.001f)}, "0.00"},  // rounds to zero: no sign
      {"#########", {S(123456789.0f)}, "123456800"},
      {"##########.##", {S(12345678.905f)}, "  12345680.00"},
      {"##########.##", {D(12345678.905)}, "  12345678.91"},
  });
}

// Half-cent values as a person rounds them: half away from zero, whatever
// binary value lies nearest the decimal. A double prints from 15 digits (at
// 16, 8.075 is 8.074999999999999), a single from 7.
TEST(PrintUsing, HalfCentsRoundUpInBothPrecisions) {
  check({
      {"##.##", {S(0.565f)}, " 0.57"},
      {"##.##", {D(0.565)}, " 0.57"},
      {"##.##", {S(8.075f)}, " 8.08"},
      {"##.##", {D(8.075)}, " 8.08"},
      {"##.##", {D(323.0 / 40.0)}, " 8.08"},  // a rating average
      {"##.##", {S(9.995f)}, "10.00"},
      {"##.##", {D(9.995)}, "10.00"},
      {"#.##", {D(9.995)}, "%10.00"},
      {"##.##", {S(2.345f)}, " 2.35"},
      {"##.##", {D(2.345)}, " 2.35"},
      {"##.##", {S(-0.565f)}, "-0.57"},
      {"##.##", {D(-8.075)}, "-8.08"},
      {"##.##", {D(2.3449999999999)}, " 2.34"},  // below the half stays below
      {"#############.##", {D(1234567890.565)}, "   1234567890.57"},
      {"$$#,###.##", {D(1234.565)}, " $1,234.57"},
  });
}

// The exact decimal rounding of `thousandths` / 1000 to cents, printed as
// "#"-positions of `width` with two decimals would print it.
std::string exact_cents(std::int64_t thousandths, int width) {
  const std::int64_t magnitude = std::llabs(thousandths);
  const std::int64_t cents = (magnitude + 5) / 10;
  std::string text = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                     std::to_string(cents % 100);
  if (thousandths < 0 && cents != 0) text = "-" + text;
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// Random cent and half-cent amounts against exact decimal rounding: doubles
// up to ten million dollars, singles up to 9,999.995 (their 7 digits), and
// quotients such as rating averages, whose exact value is never within a
// rounding error of a half cent unless it is one.
TEST(PrintUsing, RandomCentsMatchExactDecimalRounding) {
  std::mt19937_64 random(20240565);
  const UsingTemplate wide = UsingTemplate::parse("##########.##");
  int failures = 0;
  auto expect = [&](const std::string& got, const std::string& want, const std::string& what) {
    if (got != want && ++failures <= 10) {
      ADD_FAILURE() << what << ": \"" << got << "\" not \"" << want << "\"";
    }
  };
  std::uniform_int_distribution<std::int64_t> dollars(-10'000'000'000, 10'000'000'000);
  for (int i = 0; i < 2'000'000; ++i) {
    // Every other value a whole cent, the rest on a half cent.
    const std::int64_t k = dollars(random) / 10 * 10 + (i % 2 == 0 ? 0 : 5);
    expect(wide.format({D(static_cast<double>(k) / 1000.0)}), exact_cents(k, 13),
           std::to_string(k) + "/1000 double");
  }
  std::uniform_int_distribution<std::int64_t> small(-999'999, 999'999);
  for (int i = 0; i < 1'000'000; ++i) {
    const std::int64_t k = small(random) * 10 + (i % 2 == 0 ? 0 : (small(random) < 0 ? -5 : 5));
    if (std::llabs(k) > 9'999'995) continue;
    expect(wide.format({S(static_cast<float>(k) / 1000.0f)}), exact_cents(k, 13),
           std::to_string(k) + "/1000 single");
  }
  std::uniform_int_distribution<std::int64_t> score(0, 400'000);
  std::uniform_int_distribution<std::int64_t> responses(1, 4'000);
  for (int i = 0; i < 1'000'000; ++i) {
    const std::int64_t s = score(random);
    const std::int64_t r = responses(random);
    // s / r rounded to cents in integers: floor(100 s / r + 1/2).
    const std::int64_t cents = (s * 200 + r) / (2 * r);
    std::string want = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                       std::to_string(cents % 100);
    want = std::string(13 - want.size(), ' ') + want;
    expect(wide.format({D(static_cast<double>(s) / static_cast<double>(r))}), want,
           std::to_string(s) + "/" + std::to_string(r));
  }
  EXPECT_EQ(failures, 0);
}

TEST(PrintUsing, WholeNumbersInPlainDigitPositions) {
  check({
      {"#", {S(0)}, "0"},
      {"#####", {D(-0.0)}, "    0"},
      {"#####", {D(12345)}, "12345"},
      {"##", {S(123)}, "%123"},
      {"#########", {S(12345678.0f)}, " 12345680"},  // beyond single precision
      {"################", {D(999'999'999'999'999.0)}, " 999999999999999"},
      {"#################", {D(1e15)}, " 1000000000000000"},
      {"  #####  #####", {D(7), D(70001)}, "      7  70001"},
  });
}

TEST(PrintUsing, NumberThatDoesNotFitGetsPercent) {
  check({
      {"##.##", {S(111.22f)}, "%111.22"},
      {".##", {S(0.999f)}, "%1.00"},  // rounding carries into a missing position
      {"##", {S(-10)}, "%-10"},
      {"#,###", {S(12345)}, "%12,345"},
      {"$$##", {S(12345)}, "%$12345"},
      {"##.##^^^^", {D(1.5e100)}, "%1.50E+100"},
  });
}

TEST(PrintUsing, CommasGroupTheWholeNumber) {
  check({
      {"#####,.##", {S(12345.678f)}, "12,345.68"},
      {"#,###", {S(1234)}, "1,234"},
      {"#,###", {S(-123)}, " -123"},
      {"##,###", {S(-1234)}, "-1,234"},
      {"##,###.##", {S(0.5f)}, "     0.50"},
      {"###,###,###", {D(123456789)}, "123,456,789"},
      {"#######,", {S(1234)}, "   1,234"},  // a comma at the end is still the field's
      {"#.##,", {S(1.5f)}, "1.50,"},        // after the point it is plain text
  });
}

TEST(PrintUsing, DollarAndAsteriskFill) {
  check({
      {"$$####.##", {S(1234.5f)}, " $1234.50"},
      {"$$####.##", {S(0.5f)}, "    $0.50"},
      {"$$##.##", {S(-12.5f)}, "-$12.50"},
      {"$$#,###.##", {S(1234.5f)}, " $1,234.50"},
      {"$$.##", {S(0.25f)}, "$0.25"},
      {"**#.#", {S(12.39f)}, "*12.4"},
      {"**#.#", {S(-0.9f)}, "*-0.9"},
      {"**#.#", {S(765.1f)}, "765.1"},
      {"**.##", {S(0.5f)}, "*0.50"},
      {"**$##.##", {S(2.34f)}, "***$2.34"},
      {"**$##.##", {S(-2.34f)}, "**-$2.34"},
  });
}

TEST(PrintUsing, SignMarks) {
  check({
      {"+##.##", {S(-68.95f)}, "-68.95"},
      {"+##.##", {S(2.4f)}, " +2.40"},
      {"+##.##", {S(55.6f)}, "+55.60"},
      {"+##.##", {S(-0.9f)}, " -0.90"},
      {"+#", {S(0)}, "+0"},
      {"##.##-", {S(-68.95f)}, "68.95-"},
      {"##.##-", {S(22.449f)}, "22.45 "},
      {"##.##-", {S(-7.01f)}, " 7.01-"},
      {"##.##+", {S(5)}, " 5.00+"},
      {"##.##+", {S(-5)}, " 5.00-"},
      // A "-" right after a field is its trailing sign, not a hyphen.
      {"#-\\   \\", {S(3), T("ABC")}, "3 ABC  "},
  });
}

TEST(PrintUsing, ExponentForm) {
  check({
      {"##.##^^^^", {S(234.56f)}, " 2.35E+02"},
      {"##.##^^^^", {S(-0.00123f)}, "-1.23E-03"},
      {"##.##^^^^", {S(0)}, " 0.00E+00"},
      {"##.##^^^^", {S(9.999f)}, " 1.00E+01"},
      {"###.#^^^^", {S(12345)}, " 12.3E+03"},
      {".####^^^^-", {S(888888)}, ".8889E+06 "},
      {".####^^^^-", {S(-888888)}, ".8889E+06-"},
      {"+.##^^^^", {S(123)}, "+.12E+03"},
      {"##.##^^^^^", {D(1.5e100)}, " 1.50E+100"},
      {"##^^", {S(5)}, " 5^^"},  // fewer than four carets are text
  });
}

TEST(PrintUsing, TextFields) {
  const std::string ten = "\\        \\";
  check({
      {ten, {T("ABCDEFGHIJKLMN")}, "ABCDEFGHIJ"},
      {ten, {T("ABC")}, "ABC       "},
      {"\\\\", {T("ABC")}, "AB"},
      {"!", {T("Look")}, "L"},
      {"!", {T("")}, " "},
      {"&", {T("whole text")}, "whole text"},
      {"\\ab!", {T("Q")}, "\\abQ"},  // a backslash without its partner is text
  });
}

TEST(PrintUsing, LiteralsAndEscapes) {
  check({
      {"_!##.##_!", {S(12.34f)}, "!12.34!"},
      {"########_%", {S(12.5f)}, "      13%"},
      {"  #######%", {S(15)}, "       15%"},
      {"A+B #", {S(5)}, "A+B 5"},
      {"$5.00 * #", {S(7)}, "$5.00 * 7"},
      {"#_", {S(5)}, "5_"},
  });
}

TEST(PrintUsing, SeveralFieldsAndReuse) {
  const std::string listing = "#####  \\" + std::string(30, ' ') + "\\  \\        \\  ######";
  check({
      {" !    !    ! ", {T("Y"), T("N"), T("Y")}, " Y    N    Y "},
      {listing,
       {S(1001), T("CASABLANCA"), T("01-15-1990"), S(3)},
       " 1001  CASABLANCA" + std::string(22, ' ') + "  01-15-1990       3"},
      {"X##", {S(1), S(2)}, "X 1X 2"},
      {"## ok", {S(1), S(2)}, " 1 ok 2 ok"},
      {"[#]", {S(1), S(2)}, "[1][2]"},
      {"A# B# C", {S(1)}, "A1 B"},  // values run out: stop at the next field
      {"Hello # world", {}, "Hello "},
  });
}

TEST(PrintUsing, ParsedTemplateAppendsAndIsReused) {
  const UsingTemplate t = UsingTemplate::parse("  ######");
  std::string line = "TITLE";
  t.write(line, {S(1001)});
  t.write(line, {S(1002)});
  EXPECT_EQ(line, "TITLE    1001    1002");
  EXPECT_EQ(t.field_count(), 1u);
  EXPECT_EQ(print_using("$$#,###.##", {S(1234.5f)}), " $1,234.50");
}

TEST(PrintUsing, Errors) {
  EXPECT_EQ(error_of("###", {T("12")}), 13);
  EXPECT_EQ(error_of("!", {S(1)}), 13);
  EXPECT_EQ(error_of("no fields here", {S(1)}), error_code::illegal_function_call);
  EXPECT_EQ(error_of("#.##", {D(std::nan(""))}), error_code::overflow);
  EXPECT_EQ(error_of("no fields here", {}), 0);
}

}  // namespace
}  // namespace qvm
