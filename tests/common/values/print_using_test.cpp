#include "common/values/print_using.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/values/basic_error.h"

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

// A writer's mark on a line lasts until anything else changes the line.
TEST(LineBuffer, AWritersMarkGoesWithAnyOtherChange) {
  const auto marked = [](auto change) {
    LineBuffer line;
    line.append("ITEM 18001");
    line.keep_for(7);
    change(line);
    return line.kept_for(7);
  };
  EXPECT_TRUE(marked([](LineBuffer&) {}));
  EXPECT_TRUE(marked([](LineBuffer& line) { line.kept_bytes()[0] = 'X'; }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.clear(); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.room(1); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.append("!"); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.append(3, ' '); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.cut_to(4); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.keep_for(8); }));
  EXPECT_FALSE(marked([](LineBuffer& line) { line.keep_for(0); }));
  LineBuffer line;
  line.append("ITEM 18001");
  line.cut_to(4);
  EXPECT_EQ(line.view(), "ITEM");
  line.cut_to(40);  // no longer than it is
  EXPECT_EQ(line.view(), "ITEM");
  EXPECT_FALSE(LineBuffer().kept_for(1));
}

// ---------------------------------------------------------------------------
// One-field templates written into a line buffer

std::string field_text(const UsingField& field, double value) {
  LineBuffer line;
  line.append("<");
  field.write_number(line, value);
  return std::string(line.view());
}

std::string template_text(const UsingTemplate& tmpl, double value) {
  return "<" + tmpl.format({D(value)});
}

// The whole-number rounding of a column field gives the general routine's
// bytes for every value: halves and values a rounding error away from one,
// negatives, zeros, numbers too wide for the field, numbers too large for
// whole-number rounding, tiny ones, and random amounts and bit patterns.
TEST(UsingField, NumbersAsTheGeneralRoutinePrintsThem) {
  const char* const templates[] = {
      "#####",  "  #####",   "###.##",  "#.##",   ".##",     "##",       "######.##",
      "#########", "#####,.##", "$$#,###.##", "$$##,###,###.##", "###,###,###", "+##.##",
      "##.##-", "##.##+",    "**#.#",   "**$##.##", "$$.##", "#,###",    "##.",
      "####.#######", "#.##############", "x #### y", "  #######,", "######,.##", "#,###",
      "########_%",
  };
  const double values[] = {
      0, -0.0, 1, -1, 5, 42, 1001, 99999, 100000, -12345, 0.5, -0.5, 0.05, 0.005, 0.015,
      0.125, -0.125, 2.5, -2.5, 3.5, 2.345, 2.675, 8.075, -8.075, 9.995, -9.995, 0.565,
      323.0 / 40, 2.0 / 3, -1.0 / 3, 111.22, 1234.565, 12345.678, 12345678.905, 0.999,
      -0.001, 0.0049999999, 0.0050000001, 89.95, 1234.5, 42.5, 99999.995, 999999.995,
      123456789012.345, 99999999999999.5, 1e13 + 0.5, 1e14, 1e14 - 1, 1e15, 1e16, -1e15,
      123456789.0, 1e-5, 1e-300, 5e-324, 1e300, -1e300, DBL_MAX, 4503599627370495.5,
      999, 9999, 10000, 999999, 1000000, 9999999, 10000000, 99999999, 100000000,
  };
  for (const char* text : templates) {
    const UsingField field(text);
    const UsingTemplate tmpl = UsingTemplate::parse(text);
    for (double value : values) {
      SCOPED_TRACE(std::string(text) + " " + std::to_string(value));
      EXPECT_EQ(field_text(field, value), template_text(tmpl, value));
    }
  }
  std::mt19937_64 random(4711);
  std::uniform_int_distribution<std::int64_t> amounts(-2'000'000'000'000, 2'000'000'000'000);
  std::uniform_int_distribution<int> places(0, 6);
  std::uniform_int_distribution<std::uint64_t> bits;
  const UsingField cents("$$##,###,###.##");
  const UsingTemplate cents_template = UsingTemplate::parse("$$##,###,###.##");
  const UsingField places_field("##########.####");
  const UsingTemplate places_template = UsingTemplate::parse("##########.####");
  int failures = 0;
  auto compare = [&](const UsingField& f, const UsingTemplate& t, double value) {
    const std::string got = field_text(f, value);
    const std::string want = template_text(t, value);
    if (got != want && ++failures <= 10) {
      ADD_FAILURE() << value << ": \"" << got << "\" not \"" << want << "\"";
    }
  };
  for (int i = 0; i < 300'000; ++i) {
    // Decimal amounts as a record's fields hold them, half of them on a
    // half of the field's last place.
    const double amount = static_cast<double>(amounts(random) / 10 * 10 + (i % 2) * 5) /
                          std::pow(10.0, places(random) + 1);
    compare(cents, cents_template, amount);
    compare(places_field, places_template, amount);
    // Any double of a size a column may meet.
    std::uint64_t pattern = bits(random);
    pattern = (pattern & 0x800FFFFFFFFFFFFFULL) | (((pattern >> 52) % 80 + 990) << 52);
    double value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    compare(cents, cents_template, value);
    compare(places_field, places_template, value);
  }
  EXPECT_EQ(failures, 0);
}

// A value given as its decimal digits (a data file's number field read as
// digits and a count of decimals) prints the bytes the general routine gives
// the double those digits stand for: digits that fit the field's decimals,
// digits rounded off on a half and either side of it, zeros, numbers too wide
// for the field, and every field width of digits the files hold.
// The double nearest digits / 10^decimals: both exact, rounded once.
double decimal_value(std::uint64_t digits, int decimals) {
  return static_cast<double>(digits) / std::pow(10.0, decimals);
}

TEST(UsingField, DecimalDigitsAsTheGeneralRoutinePrintsTheirValue) {
  const char* const templates[] = {
      "#####",  "  #####",    "  ####.##", "#####,.##", "######,.##", "  #######,", "########,",
      "########_%", "  #######%", "#.##",   ".##",       "##",         "$$#,###.##", "+##.##",
      "##.##-", "**#.#",      "##.",       "####.#######", "#.##############", "x #### y",
      "#,###",  "##,###,###", "  #####",
  };
  struct Decimal {
    std::uint64_t digits;
    int decimals;
  };
  const Decimal cases[] = {
      {0, 0},        {0, 2},       {0, 7},        {1, 0},         {5, 1},       {15, 1},
      {25, 1},       {125, 3},     {135, 3},      {2345, 3},      {2675, 3},    {8075, 3},
      {9995, 3},     {99995, 3},   {1995, 2},     {8995, 2},      {99999, 0},   {100000, 0},
      {1234567, 0},  {12345678, 0}, {99999999, 0}, {9999999, 2},   {1234565, 3}, {5, 3},
      {49, 3},       {50, 3},      {51, 3},       {4999999, 7},   {5000000, 7}, {12345678, 7},
      {1, 14},       {5, 14},      {99999999, 14}, {12345678, 6},  {999, 0},     {1000, 0},
      {9999, 0},     {10000, 0},   {999999, 0},   {1000000, 0},   {99999, 2},   {100000, 2},
      {9999999, 2},  {10000000, 2}, {99999995, 3}, {999994, 3},   {99999999, 1}, {5, 0},
  };
  for (const char* text : templates) {
    const UsingField field(text);
    const UsingTemplate tmpl = UsingTemplate::parse(text);
    for (const Decimal& c : cases) {
      SCOPED_TRACE(std::string(text) + " " + std::to_string(c.digits) + " e-" +
                   std::to_string(c.decimals));
      LineBuffer line;
      line.append("<");
      field.write_decimal(line, c.digits, c.decimals);
      EXPECT_EQ(std::string(line.view()),
                template_text(tmpl, decimal_value(c.digits, c.decimals)));
    }
  }
  // Random fields of up to 8 characters, as the files hold them.
  std::mt19937_64 random(1993);
  std::uniform_int_distribution<int> lengths(1, 8);
  const UsingField columns[] = {UsingField("  ####.##"), UsingField("#####,.##"),
                                UsingField("  #######,"), UsingField("######,.##")};
  const UsingTemplate column_templates[] = {
      UsingTemplate::parse("  ####.##"), UsingTemplate::parse("#####,.##"),
      UsingTemplate::parse("  #######,"), UsingTemplate::parse("######,.##")};
  int failures = 0;
  for (int i = 0; i < 200'000; ++i) {
    const int length = lengths(random);
    std::uint64_t digits = 0;
    for (int k = 0; k < length; ++k) digits = digits * 10 + random() % 10;
    const int decimals = static_cast<int>(random() % static_cast<std::uint64_t>(length + 1));
    for (std::size_t f = 0; f < std::size(columns); ++f) {
      LineBuffer line;
      line.append("<");
      columns[f].write_decimal(line, digits, decimals);
      const std::string want =
          template_text(column_templates[f], decimal_value(digits, decimals));
      if (std::string(line.view()) != want && ++failures <= 10) {
        ADD_FAILURE() << digits << " e-" << decimals << ": \"" << line.view() << "\" not \""
                      << want << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// A column put into its place in a line of images gives the bytes its
// write gives, and a value its place does not take leaves the line as it
// was: whole numbers, decimal digits and texts, in fields with text around
// them, commas, decimals and none, small numbers in one move each, and
// numbers too wide for their field or negative.
TEST(UsingField, PlacedIntoItsImageAsWritten) {
  const char* const templates[] = {
      "  ####.##",  "#####,.##", "######,.##", "  #######,", "########,", "######,", "  #######%",
      "########_%", "  #####",   "#####",      "#.##",       ".##",       "##",      "x #### y",
      "#,###",      "####.###",  "#",          "########",   "#########",
  };
  const std::uint64_t numbers[] = {
      0,     1,     9,      10,     99,      100,      999,      1000,     9999,      10000,
      12345, 99999, 100000, 999999, 1000000, 10203040, 12345678, 99999999, 100000000, 123456789012};
  long placed = 0;
  long small = 0;
  for (const char* text : templates) {
    const UsingField field(text);
    const std::string image(field.image());
    ASSERT_FALSE(image.empty()) << text;
    // Between two other columns' bytes.
    const std::string around = "<<<<<<<<";
    const auto in_line = [&](const auto& put) {
      std::string line = around + image + around;
      const bool taken = put(line.data() + around.size());
      return std::pair{taken, line};
    };
    const auto written = [&](const auto& write) {
      LineBuffer out;
      out.append(around);
      write(out);
      out.append(around);
      return std::string(out.view());
    };
    for (std::uint64_t n : numbers) {
      SCOPED_TRACE(std::string(text) + " " + std::to_string(n));
      for (int decimals = 0; decimals <= 4; ++decimals) {
        const auto [taken, line] =
            in_line([&](char* at) { return field.place_decimal(at, n, decimals); });
        EXPECT_EQ(line,
                  taken ? written([&](LineBuffer& out) { field.write_decimal(out, n, decimals); })
                        : around + image + around)
            << decimals;
        placed += taken ? 1 : 0;
      }
      for (double value : {static_cast<double>(n), -static_cast<double>(n), n + 0.5}) {
        const auto [taken, line] = in_line([&](char* at) { return field.place_number(at, value); });
        EXPECT_EQ(line, taken ? written([&](LineBuffer& out) { field.write_number(out, value); })
                              : around + image + around)
            << value;
      }
      const auto [taken, line] = in_line([&](char* at) { return field.place_whole(at, n); });
      EXPECT_EQ(line, taken ? written([&](LineBuffer& out) { field.write_whole(out, n); })
                            : around + image + around);
      EXPECT_EQ(written([&](LineBuffer& out) { field.write_whole(out, n); }),
                written([&](LineBuffer& out) { field.write_number(out, static_cast<double>(n)); }));
      // The small numbers' one move each.
      const UsingField::SmallUnits units = field.small_units();
      if (n < units.limit) {
        std::string moved = around + image + around;
        char* const point = moved.data() + around.size() + units.point;
        if (units.decimals == 2) {
          UsingField::put_small_units<2>(point, static_cast<std::uint32_t>(n));
        } else {
          UsingField::put_small_units<0>(point, static_cast<std::uint32_t>(n));
        }
        EXPECT_EQ(moved,
                  written([&](LineBuffer& out) { field.write_decimal(out, n, units.decimals); }));
        ++small;
      }
    }
  }
  EXPECT_GT(placed, 200);
  EXPECT_GT(small, 50);
  // Text fields: cut or padded over their blanks.
  const UsingField name("  \\    \\");
  for (const char* text : {"", "PG", "PG-13 RATED"}) {
    std::string line = "<" + std::string(name.image()) + ">";
    name.place_text(line.data() + 1, text);
    LineBuffer out;
    out.append("<");
    name.write_text(out, text);
    out.append(">");
    EXPECT_EQ(line, out.view()) << text;
  }
  EXPECT_EQ(UsingField("&").image(), "");
  EXPECT_EQ(UsingField("$$#.##").image(), "");
}

TEST(UsingField, TextAroundTheFieldAndTextFields) {
  struct TextCase {
    const char* tmpl;
    const char* text;
    const char* expected;
  };
  const TextCase cases[] = {
      {"  \\    \\", "PG-13 RATED", "  PG-13 "},  // cut to the field
      {"  \\    \\", "PG", "  PG    "},            // padded
      {"  \\    \\", "", "        "},
      {"    !  ", "B", "    B  "},
      {"    !  ", "", "       "},
      {"[&]", "whole text", "[whole text]"},
      {"\\\\", "ABC", "AB"},
      {"! and !", "Y", "Y and "},  // two fields: the general routine's bytes
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.tmpl);
    LineBuffer line;
    line.append("  ");
    UsingField(c.tmpl).write_text(line, c.text);
    EXPECT_EQ(line.view(), std::string("  ") + c.expected);
    EXPECT_EQ(line.view().substr(2), UsingTemplate::parse(c.tmpl).format({T(c.text)}));
  }
}

// A line grows past what its buffer held, and a buffer cleared for the next
// line keeps nothing of the last one.
TEST(UsingField, LinesLongerThanTheBufferAndClearedLines) {
  const UsingField title("  \\" + std::string(998, ' ') + "\\");
  const UsingField price("#####,.##");
  LineBuffer line;
  const std::string long_title(1500, 'T');
  for (int k = 0; k < 3; ++k) title.write_text(line, long_title);
  price.write_number(line, 1234.5);
  EXPECT_EQ(line.view(), ("  " + std::string(1000, 'T')) + ("  " + std::string(1000, 'T')) +
                             ("  " + std::string(1000, 'T')) + " 1,234.50");
  line.clear();
  price.write_number(line, -7);
  EXPECT_EQ(line.view(), "    -7.00");
}

// The word moves of a column's bytes copy and fill exactly the bytes asked
// for, at every length and offset, and touch nothing beside them.
TEST(LineBuffer, ShortCopiesAndFillsTouchExactlyTheirBytes) {
  std::string source(80, ' ');
  for (std::size_t k = 0; k < source.size(); ++k) source[k] = static_cast<char>('!' + k);
  for (std::size_t count = 0; count <= 70; ++count) {
    for (std::size_t at : {0, 1, 7}) {
      SCOPED_TRACE(std::to_string(count) + " at " + std::to_string(at));
      std::string copied(90, '.');
      copy_short(copied.data() + at, source.data() + 3, count);
      std::string expected(90, '.');
      expected.replace(at, count, source, 3, count);
      EXPECT_EQ(copied, expected);
      std::string filled(90, '.');
      fill_short(filled.data() + at, ' ', count);
      EXPECT_EQ(filled, std::string(at, '.') + std::string(count, ' ') +
                            std::string(90 - at - count, '.'));
    }
  }
}

TEST(UsingField, ErrorsAsTheGeneralRoutineRaisesThem) {
  auto error_of_field = [](const char* tmpl, auto write) {
    try {
      LineBuffer line;
      write(UsingField(tmpl), line);
    } catch (const BasicError& e) {
      return e.code();
    }
    return 0;
  };
  auto number = [](double v) { return [v](const UsingField& f, LineBuffer& l) { f.write_number(l, v); }; };
  auto text = [](const char* t) { return [t](const UsingField& f, LineBuffer& l) { f.write_text(l, t); }; };
  EXPECT_EQ(error_of_field("###", text("12")), 13);
  EXPECT_EQ(error_of_field("!", number(1)), 13);
  EXPECT_EQ(error_of_field("#.##", number(std::nan(""))), error_code::overflow);
  EXPECT_EQ(error_of_field("#.##", number(HUGE_VAL)), error_code::overflow);
  EXPECT_EQ(error_of_field("no fields here", number(1)), error_code::illegal_function_call);
}

}  // namespace
}  // namespace qvm
