// The small text and number functions every program defines: the classic
// text-to-number and number-to-text conversions and the text helpers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvm {

// Significant digits of a single-precision value (STR$, formatted print).
inline constexpr int single_digits = 7;
// Significant digits of a double-precision value.
inline constexpr int double_digits = 16;

// A value rounded to a number of significant decimal digits: |value| =
// d0.d1d2... x 10^exponent. The rounding is to the nearest, and an exact
// half (the binary value lies exactly halfway) goes away from zero, so the
// float 12345665 gives the digits 1234567 at 7 digits. Zero has all digits
// '0' and exponent 0. Both the number texts and the formatted print start
// from these digits, so a value shows the same digits everywhere.
struct SignificantDigits {
  bool negative = false;
  bool zero = true;
  int exponent = 0;
  int count = 0;      // the precision asked for
  char digits[17]{};  // '0'..'9', `count` of them (no terminating NUL)
};

// `precision` is 1..17. The value must be finite.
SignificantDigits significant_digits(double value, int precision);

// The same digits as one whole number: |value| rounded to `precision`
// significant digits is digits x 10^(exponent - precision + 1), with
// 10^(precision - 1) <= digits < 10^precision (0 for zero).
struct SignificantNumber {
  bool negative = false;
  bool zero = true;
  int exponent = 0;
  std::uint64_t digits = 0;
};
SignificantNumber significant_number(double value, int precision);

// The powers of ten that scale a single-precision value from 10^-4 up to 7
// digits before the point.
inline constexpr std::array<double, 12> single_scales{1e0, 1e1, 1e2, 1e3, 1e4,  1e5,
                                                      1e6, 1e7, 1e8, 1e9, 1e10, 1e11};

// The digits and exponent of significant_number(magnitude, single_digits)
// for a `magnitude` a single-precision number holds (24 binary digits), from
// 10^-4 up to 10^7, the sizes money and counts take; false for the others.
// Times 10^k the value is m x 5^k x 2^(q + k) with m x 5^k below 2^50,
// which a double holds exactly, and so does that plus a half: its 7 digits
// are that sum's whole part.
[[gnu::always_inline]] inline bool single_significant_digits(double magnitude,
                                                             std::uint64_t& digits, int& exponent) {
  constexpr std::uint64_t dropped_bits = (std::uint64_t{1} << 29) - 1;  // beyond the 24
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  if (!(magnitude >= 1e-4 && magnitude < 1e7) || (bits & dropped_bits) != 0) return false;
  // The exponent of the leading binary digit times log10(2), rounded down:
  // the decimal exponent, or one below it.
  int e = ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
  int k = 6 - e;
  double scaled = magnitude * single_scales[static_cast<std::size_t>(k)];
  if (scaled >= 1e7) {
    ++e;
    scaled = magnitude * single_scales[static_cast<std::size_t>(--k)];
  }
  std::uint64_t whole = static_cast<std::uint64_t>(scaled + 0.5);
  if (whole == 10'000'000) {
    // 9.9999995 rounds to 10.00000: one digit further left.
    whole = 1'000'000;
    ++e;
  }
  digits = whole;
  exponent = e;
  return true;
}

// Classic text-to-number: blanks, tabs and line feeds anywhere are ignored
// (" 1 2 " is 12), then an optional sign, digits, one decimal point, an
// exponent (E or D in either case, with an optional sign); reading stops at
// the first character that cannot belong to a number ("12AB" is 12, "1.2.3"
// is 1.2, "1E" is 1); empty or non-numeric text is 0. A value beyond the
// double-precision range raises error 6 (overflow); one too small for it
// reads as 0.
double text_value(std::string_view text);

// Classic short single-precision number text: a leading blank for a
// non-negative number, "-" for a negative one; the value is first rounded to
// 7 significant digits (significant_digits); trailing zeros are dropped, no
// point for whole numbers, no zero before the point.
//
// Fixed form is used while the value needs at most 7 digits before the
// point. Below 1, the fixed form is used when it takes no more characters
// than the exponent form (point + leading zeros + digits against digits +
// point + "E-nn"); on a tie the fixed form wins. So:
//   0.5 -> " .5"          -0.25 -> "-.25"        0.01 -> " .01"
//   0.001 -> " .001"      0.0001 -> " .0001"     0.00001 -> " 1E-05"
//   0.00001234 -> " .00001234"                   0.000001234 -> " 1.234E-06"
//   1234567 -> " 1234567"  12345678 -> " 1.234568E+07"
//   9999999.5 -> " 1E+07" (it rounds to 7 digits first)   0 -> " 0"
// A value that is not finite raises error 6 (overflow).
std::string str_text(float value);
// The same with 16 significant digits and a "D" exponent (1D+16,
// 1.234567890123457D+17), for double precision.
std::string str_text_double(double value);

// str_text without the blank in front of non-negative numbers.
std::string number_text(float value);
std::string number_text_double(double value);

// (w - length(t)) / 2 blanks, rounded to the nearest whole number (an exact
// half rounds to even, as the classic conversion does: 3.5 -> 4, 2.5 -> 2),
// followed by t; t alone when it is at least as long as w.
std::string center_text(std::string_view text, int width);

// t up to, not including, the first run of `run` blanks in t + `run` blanks.
// MOVLIST and MERLIST use run 8, FRPRINT and WKSUMM 33. A run below 1 finds
// its empty run at the start and gives an empty text.
std::string trim_text(std::string_view text, int run);
// The same as a view of `text`, for a loop that compares texts.
std::string_view trim_text_view(std::string_view text, int run);

// v - floor(v / d) * d, in single precision. d = 0 raises error 11
// (division by zero).
float floor_mod(float divisor, float value);

// The character with code n + 65 ("A" for 0), and its inverse on the first
// character of t (0 for "A"; an empty text gives -65). letter_of raises
// error 5 (illegal function call) when n + 65 is not a character code 0..255.
std::string letter_of(int n);
int letter_index(std::string_view text);

// Adds one unit in the last of the first `count` decimal digits (ASCII);
// true when they were all nines (they become 1000...). Shared by the number
// texts and the formatted print for their rounding.
bool increment_digits(char* digits, int count);

}  // namespace qvm
