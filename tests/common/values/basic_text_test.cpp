#include "common/values/basic_text.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "common/values/basic_error.h"

namespace qvm {
namespace {

int error_of(auto&& call) {
  try {
    call();
  } catch (const BasicError& e) {
    return e.code();
  }
  return 0;
}

TEST(TextValue, ReadsTheClassicNumberText) {
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"", 0},
      {"     ", 0},
      {"1234", 1234},
      {"  12.50   ", 12.5},
      {"1 2", 12},
      {" - 4 . 5", -4.5},
      {"+7", 7},
      {".5", 0.5},
      {"5.", 5},
      {"007", 7},
      {"\t3\n", 3},
      {"1.2.3", 1.2},
      {"12AB", 12},
      {"12,345", 12},
      {"ABC", 0},
      {"$5", 0},
      {"--5", 0},
      {"-", 0},
      {".", 0},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2.5D-2", 0.025},
      {"1.5E 2", 150},
      {"1E", 1},
      {"1E+", 1},
      {"1E-400", 0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"1" + std::string(99, '0'), 1e99},
      {"." + std::string(150, '0') + "1", 1e-151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_value(c.text), c.expected);
  }
}

TEST(TextValue, MinusZeroIsZero) { EXPECT_FALSE(std::signbit(text_value("-0.00"))); }

TEST(TextValue, BeyondDoubleRangeIsOverflow) {
  EXPECT_EQ(error_of([] { text_value("1E999"); }), error_code::overflow);
  EXPECT_EQ(error_of([] { text_value("-" + std::string(400, '9')); }), error_code::overflow);
}

TEST(StrText, ShortSinglePrecisionForm) {
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {35.0f, " 35"},
      {-3.0f, "-3"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {1.1f, " 1.1"},
      {123.456f, " 123.456"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {9999999.5f, " 1E+07"},
      {-1.5e20f, "-1.5E+20"},
      // Below 1: fixed while it is no longer than the exponent form.
      {0.01f, " .01"},  // stored as .0099999998: rounds up into the next power of ten
      {0.001f, " .001"},
      {0.0001f, " .0001"},
      {0.00001f, " 1E-05"},
      {0.00001234f, " .00001234"},
      {0.000001234f, " 1.234E-06"},
      {1.5e-10f, " 1.5E-10"},
      // Exact binary halves at the 8th digit go away from zero.
      {12345665.0f, " 1.234567E+07"},
      {1234566.5f, " 1234567"},
      // 1.0000005 is stored as 1.00000047...: below the half.
      {1.0000005f, " 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(str_text(c.value), c.expected);
  }
}

TEST(StrText, DoublePrecisionForm) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.1, " .1"},
      {-0.5, "-.5"},
      {2.0 / 3.0, " .6666666666666666"},
      {1234567890123456.0, " 1234567890123456"},
      {12345678901234567.0, " 1.234567890123457D+16"},
      {1e16, " 1D+16"},
      {0.00001, " 1D-05"},
      {1e100, " 1D+100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(str_text_double(c.value), c.expected);
  }
}

TEST(StrText, NumberTextDropsOnlyTheBlank) {
  EXPECT_EQ(number_text(35), "35");
  EXPECT_EQ(number_text(-3), "-3");
  EXPECT_EQ(number_text(0), "0");
  EXPECT_EQ(number_text(0.5f), ".5");
  EXPECT_EQ(number_text_double(-1234567890.25), "-1234567890.25");
}

TEST(StrText, NotFiniteIsOverflow) {
  EXPECT_EQ(error_of([] { str_text(std::numeric_limits<float>::infinity()); }),
            error_code::overflow);
  EXPECT_EQ(error_of([] { number_text_double(std::nan("")); }), error_code::overflow);
}

TEST(SignificantDigits, DigitsAndExponent) {
  const SignificantDigits d = significant_digits(2.345f, single_digits);
  EXPECT_FALSE(d.negative);
  EXPECT_EQ(std::string(d.digits, 7), "2345000");
  EXPECT_EQ(d.exponent, 0);
  const SignificantDigits small = significant_digits(-0.001, double_digits);
  EXPECT_TRUE(small.negative);
  EXPECT_EQ(std::string(small.digits, 16), "1000000000000000");
  EXPECT_EQ(small.exponent, -3);
}

// The digits exact decimal arithmetic gives: the value's whole decimal
// expansion (a few hundred digits hold every value below 1e18 and above
// 1e-30 exactly) cut after `precision` digits, one added when what is cut
// off is a half or more.
std::string exactly_rounded(double value, int precision) {
  char text[512];
  const auto end = std::to_chars(text, text + sizeof text, std::fabs(value),
                                 std::chars_format::scientific, 400).ptr;
  std::string digits(1, text[0]);
  digits.append(text + 2, text + 402);
  int exponent = std::atoi(std::string(text + 403, end).c_str());
  std::string kept = digits.substr(0, static_cast<std::size_t>(precision));
  if (digits[static_cast<std::size_t>(precision)] >= '5') {
    int i = precision - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      kept = "1" + kept.substr(0, kept.size() - 1);
      ++exponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  return kept + " e" + std::to_string(exponent);
}

std::string digits_of(double value, int precision) {
  const SignificantDigits d = significant_digits(value, precision);
  return std::string(d.digits, static_cast<std::size_t>(precision)) + " e" +
         std::to_string(d.exponent);
}

// The single-precision digits of money-sized values from one product give
// significant_number's digits, at the ends of their range and on a carry
// into a new digit, and take no value beyond that range or that a float
// does not hold (0.01f is held as 0.0099999998, whose digits carry into the
// next power of ten).
TEST(SignificantDigits, SinglePrecisionValuesOfMoneySizes) {
  const float taken[] = {1.0001e-4f, 0.5f,  1.0f,       2.345f,     8.075f,        123.4565f,
                         9999999.0f, 0.01f, 99999.995f, 1234567.5f, 0.00012345675f};
  for (float value : taken) {
    std::uint64_t digits = 0;
    int exponent = 0;
    ASSERT_TRUE(single_significant_digits(value, digits, exponent)) << value;
    const SignificantNumber n = significant_number(value, single_digits);
    EXPECT_EQ(digits, n.digits) << value;
    EXPECT_EQ(exponent, n.exponent) << value;
    EXPECT_EQ(std::to_string(digits) + " e" + std::to_string(exponent),
              exactly_rounded(value, single_digits))
        << value;
  }
  std::uint64_t digits = 0;
  int exponent = 0;
  for (double value : {0.0, 9.9e-5, double{1e-4f}, 1e7, 1e30, 0.1, 1.0 / 3, -1.0}) {
    EXPECT_FALSE(single_significant_digits(value, digits, exponent)) << value;
  }
}

// Any value of the sizes reports print, at every precision, rounds as exact
// arithmetic rounds it: random doubles and floats, the single-precision
// products of a cost and a quantity, exact halves at the last digit kept
// (which go away from zero), and values that round up to a power of ten.
TEST(SignificantDigits, RoundedAsExactDecimalArithmeticRoundsThem) {
  std::mt19937_64 random(1990);
  int failures = 0;
  const auto check = [&](double value, int precision) {
    const std::string got = digits_of(value, precision);
    const std::string want = exactly_rounded(value, precision);
    if (got != want && ++failures <= 10) {
      ADD_FAILURE() << value << " at " << precision << ": " << got << " not " << want;
    }
    const SignificantDigits d = significant_digits(value, precision);
    EXPECT_EQ(d.negative, value < 0);
    // The whole-number form holds the same digits.
    const SignificantNumber n = significant_number(value, precision);
    EXPECT_EQ(n.zero, d.zero);
    EXPECT_EQ(d.zero ? std::string(static_cast<std::size_t>(precision), '0')
                     : std::to_string(n.digits),
              std::string(d.digits, static_cast<std::size_t>(precision)))
        << value << " at " << precision;
    EXPECT_EQ(n.exponent, d.exponent);
    EXPECT_EQ(n.negative, d.negative);
  };
  for (int i = 0; i < 200'000; ++i) {
    const int precision = i % 4 == 0 ? 1 + static_cast<int>(random() % 17)
                                     : std::array{7, 15, 16}[static_cast<std::size_t>(i % 3)];
    std::uint64_t pattern = random();
    pattern = (pattern & 0x800FFFFFFFFFFFFFULL) | (((pattern >> 52) % 160 + 930) << 52);
    double value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    check(value, precision);
    std::uint32_t single_pattern = static_cast<std::uint32_t>(random());
    single_pattern = (single_pattern & 0x807FFFFFU) | (((single_pattern >> 23) % 90 + 80) << 23);
    float single = 0;
    std::memcpy(&single, &single_pattern, sizeof single);
    check(single, single_digits);
    const float cost = static_cast<float>(random() % 10'000'000) / 100.0f;
    const float quantity = static_cast<float>(random() % 10'000);
    check(cost * quantity, single_digits);
    // (2a + 1) / 2^b: its expansion ends in a 5, which the precision one
    // short of its digits leaves as an exact half.
    const double half = static_cast<double>(2 * (random() % 1'000'000) + 1) /
                        static_cast<double>(1ULL << (1 + random() % 12));
    const std::string expansion = exactly_rounded(half, 60);
    const std::size_t last = expansion.find_last_not_of('0', expansion.find(' ') - 1);
    const int length = static_cast<int>(last) + 1;
    if (length >= 2 && length <= 18) check(half, length - 1);
  }
  for (double value : {0.5, 2.5, 0.125, 1234567.5, 9999999.5, 9.9999995, 99999995.0, 0.95,
                       1e-7, 4503599627370495.5, 1.0 / 3, 2.675, 1e17 - 16, 1.0, 7.0, 1e16,
                       123456789.0, 1e300, 1e-300, 5e-324, 2.2250738585072014e-308}) {
    for (int precision = 1; precision <= 17; ++precision) {
      check(value, precision);
      check(-value, precision);
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(significant_number(0.0, 7).zero);
  EXPECT_EQ(significant_number(-0.0, 7).digits, 0u);
}

TEST(CenterText, BlanksInFront) {
  struct Case {
    const char* text;
    int width;
    const char* expected;
  };
  const Case cases[] = {
      {"ABC", 9, "   ABC"},  {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"}, {"A", 8, "    A"},  // 3.5 -> 4
      {"AB", 7, "  AB"},                                                           // 2.5 -> 2
      {"AB", 5, "  AB"},                                                           // 1.5 -> 2
      {"ABC", 4, "ABC"},                                                           // 0.5 -> 0
      {"ABCDE", 3, "ABCDE"},  // longer than the width
      {"", 4, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(center_text(c.text, c.width), c.expected);
  }
}

TEST(TrimText, CutsAtTheFirstRunOfBlanks) {
  struct Case {
    std::string text;
    int run;
    const char* expected;
  };
  const Case cases[] = {
      {"SPRINGFIELD" + std::string(19, ' '), 33, "SPRINGFIELD"},
      {"", 33, ""},
      {"AB" + std::string(8, ' ') + "CD", 8, "AB"},
      {"AB" + std::string(7, ' ') + "CD", 8, "AB       CD"},
      {"A       B   ", 8, "A       B"},
      {"ABC  ", 8, "ABC"},
      {"A B", 8, "A B"},
      {std::string(7, ' '), 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim_text(c.text, c.run), c.expected);
  }
}

TEST(FloorMod, FloorsTowardsMinusInfinity) {
  EXPECT_EQ(floor_mod(4, 1988), 0.0f);
  EXPECT_EQ(floor_mod(7, -1), 6.0f);
  EXPECT_EQ(floor_mod(7, 15), 1.0f);
  EXPECT_EQ(floor_mod(-3, 5), -1.0f);
  EXPECT_EQ(floor_mod(2.5f, 7), 2.0f);
  EXPECT_EQ(error_of([] { floor_mod(0, 5); }), error_code::division_by_zero);
}

TEST(Letters, CodeOffsetFromA) {
  EXPECT_EQ(letter_of(0), "A");
  EXPECT_EQ(letter_of(25), "Z");
  EXPECT_EQ(letter_of(190), "\xFF");
  EXPECT_EQ(error_of([] { letter_of(191); }), error_code::illegal_function_call);
  EXPECT_EQ(error_of([] { letter_of(-66); }), error_code::illegal_function_call);
  EXPECT_EQ(letter_index("A"), 0);
  EXPECT_EQ(letter_index("CAT"), 2);
  EXPECT_EQ(letter_index("\xC8"), 200 - 65);
  EXPECT_EQ(letter_index(""), -65);
}

}  // namespace
}  // namespace qvm
