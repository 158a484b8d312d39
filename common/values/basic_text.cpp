#include "common/values/basic_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/values/basic_error.h"

namespace qvm {

namespace {

// Splits the text std::to_chars writes in scientific form ("d.ddde+XX") into
// its digits and exponent.
int split_scientific(const char* first, const char* last, char* digits, int count) {
  digits[0] = first[0];
  const char* p = first + 1;
  if (count > 1) {
    ++p;  // the point
    for (int i = 1; i < count; ++i) digits[i] = *p++;
  }
  ++p;  // 'e'
  const bool negative = *p == '-';
  ++p;
  int exponent = 0;
  std::from_chars(p, last, exponent);
  return negative ? -exponent : exponent;
}

// True when multiplying `factor` by 5^power gives exactly `target`.
bool times_power_of_five_is(std::uint64_t factor, int power, std::uint64_t target) {
  for (int i = 0; i < power; ++i) {
    if (factor > target / 5) return false;
    factor *= 5;
  }
  return factor == target;
}

// True when the finite, positive `value` equals n x 10^q exactly, where n is
// odd (it ends in the digit 5).
bool equals_exactly(double value, std::uint64_t n, int q) {
  int binary_exponent = 0;
  const double fraction = std::frexp(value, &binary_exponent);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  binary_exponent -= 53;
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++binary_exponent;
  }
  // value = mantissa x 2^e with an odd mantissa; n x 2^q x 5^q has the power
  // of two q, so the powers of two must agree and the odd parts must match.
  if (binary_exponent != q) return false;
  return q >= 0 ? times_power_of_five_is(n, q, mantissa) : times_power_of_five_is(mantissa, -q, n);
}

// An unsigned integer of 128 bits (a compiler extension of GCC and Clang).
__extension__ typedef unsigned __int128 wide_unsigned;

// The powers of five that stay below 2^63, and of ten up to 10^17.
constexpr std::array<std::uint64_t, 28> powers_of_five = [] {
  std::array<std::uint64_t, 28> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
  return p;
}();
constexpr std::array<std::uint64_t, 18> powers_of_ten = [] {
  std::array<std::uint64_t, 18> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// The finite, positive, normal `magnitude` rounded to `precision`
// significant digits, worked out exactly from its binary form m x 2^q: the
// value times 10^k (k = precision - 1 - exponent) is m x 5^k x 2^(q + k),
// whose whole part and remainder an integer of 128 bits holds exactly, so
// the rounding (to the nearest, an exact half away from zero) needs no
// decimal text. The digits as one whole number of `precision` digits, and
// the exponent of the first; false where the scaled value does not fit (a
// value with more digits before the point than the precision, or one far
// below 1), which the decimal text then rounds.
bool exact_rounded_digits(double magnitude, int precision, std::uint64_t& digits, int& exponent) {
  if (precision == single_digits && single_significant_digits(magnitude, digits, exponent)) {
    return true;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF || precision < 1 || precision > 17) return false;
  const std::uint64_t m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
  const int q = biased - 1075;
  // The exponent of the leading binary digit, 2^(q + 52), times log10(2)
  // rounded down: the decimal exponent, or one below it.
  int e = ((q + 52) * 78913) >> 18;
  const std::uint64_t limit = powers_of_ten[static_cast<std::size_t>(precision)];
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = precision - 1 - e;
    if (k < 0 || k >= static_cast<int>(powers_of_five.size())) return false;
    const wide_unsigned scaled =
        static_cast<wide_unsigned>(m) * powers_of_five[static_cast<std::size_t>(k)];
    const int shift = q + k;
    std::uint64_t whole = 0;
    bool round_up = false;
    if (shift >= 0) {
      // A whole number below 10^(precision + 1): the shift cannot overflow.
      if (shift > 63) return false;
      whole = static_cast<std::uint64_t>(scaled << shift);
    } else {
      const int s = -shift;
      if (s >= 128) return false;
      const wide_unsigned quotient = scaled >> s;
      if (quotient >= limit * 10) return false;
      whole = static_cast<std::uint64_t>(quotient);
      const wide_unsigned half = static_cast<wide_unsigned>(1) << (s - 1);
      round_up = (scaled & ((half << 1) - 1)) >= half;
    }
    if (whole >= limit) {
      // The estimate was one below the exponent.
      ++e;
      continue;
    }
    whole += round_up ? 1 : 0;
    if (whole == limit) {
      // 9.9999995 rounds to 10.00000: one digit further left.
      whole = limit / 10;
      ++e;
    }
    digits = whole;
    exponent = e;
    return true;
  }
  return false;
}

}  // namespace

bool increment_digits(char* digits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits[0] = '1';
  return true;
}

namespace {

bool is_ignored_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The classic short number text of already rounded digits.
std::string short_number_text(const SignificantDigits& d, char exponent_letter) {
  std::string out;
  if (d.zero) return " 0";
  out += d.negative ? '-' : ' ';
  int used = d.count;
  while (used > 1 && d.digits[used - 1] == '0') --used;
  const int e = d.exponent;
  bool fixed = e >= 0 && e < d.count;
  if (e < 0) {
    const int leading_zeros = -e - 1;
    const int exponent_width = -e >= 100 ? 3 : 2;
    const int fixed_length = 1 + leading_zeros + used;
    const int exponent_length = used + (used > 1 ? 1 : 0) + 2 + exponent_width;
    fixed = fixed_length <= exponent_length;
  }
  if (fixed) {
    if (e >= 0) {
      for (int i = 0; i <= e; ++i) out += i < used ? d.digits[i] : '0';
      if (used > e + 1) {
        out += '.';
        out.append(d.digits + e + 1, d.digits + used);
      }
    } else {
      out += '.';
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out.append(d.digits, d.digits + used);
    }
    return out;
  }
  out += d.digits[0];
  if (used > 1) {
    out += '.';
    out.append(d.digits + 1, d.digits + used);
  }
  out += exponent_letter;
  out += e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

}  // namespace

namespace {

// significant_digits where the decimal text rounds: one digit more than
// asked; unless it is a 5, it alone decides the rounding, whatever lies
// beyond it. `magnitude` is finite and positive.
void digits_by_text(double magnitude, int precision, SignificantDigits& d) {
  std::array<char, 64> text{};
  auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                              std::chars_format::scientific, precision);
  char wide[18];
  int exponent = split_scientific(text.data(), result.ptr, wide, precision + 1);
  const char extra = wide[precision];
  for (int i = 0; i < precision; ++i) d.digits[i] = wide[i];
  d.exponent = exponent;
  if (extra != '5') {
    if (extra > '5' && increment_digits(d.digits, precision)) ++d.exponent;
    return;
  }
  std::uint64_t n = 0;
  for (int i = 0; i <= precision; ++i) n = n * 10 + static_cast<std::uint64_t>(wide[i] - '0');
  if (equals_exactly(magnitude, n, exponent - precision)) {
    // An exact half: away from zero.
    if (increment_digits(d.digits, precision)) ++d.exponent;
    return;
  }
  // Near a half but not on it: the correctly rounded digits decide.
  result = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                         std::chars_format::scientific, precision - 1);
  d.exponent = split_scientific(text.data(), result.ptr, d.digits, precision);
}

}  // namespace

SignificantDigits significant_digits(double value, int precision) {
  SignificantDigits d;
  d.count = precision;
  if (value == 0) {
    for (int i = 0; i < precision; ++i) d.digits[i] = '0';
    return d;
  }
  d.zero = false;
  d.negative = value < 0;
  const double magnitude = std::fabs(value);
  std::uint64_t rounded = 0;
  if (exact_rounded_digits(magnitude, precision, rounded, d.exponent)) {
    for (int i = precision - 1; i >= 0; --i) {
      d.digits[i] = static_cast<char>('0' + rounded % 10);
      rounded /= 10;
    }
    return d;
  }
  digits_by_text(magnitude, precision, d);
  return d;
}

SignificantNumber significant_number(double value, int precision) {
  SignificantNumber n;
  if (value == 0) return n;
  n.zero = false;
  n.negative = value < 0;
  const double magnitude = std::fabs(value);
  if (exact_rounded_digits(magnitude, precision, n.digits, n.exponent)) return n;
  SignificantDigits d;
  d.count = precision;
  digits_by_text(magnitude, precision, d);
  n.exponent = d.exponent;
  for (int i = 0; i < precision; ++i) n.digits = n.digits * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
  return n;
}

double text_value(std::string_view text) {
  // The significant digits (from the first one that is not 0) and the power
  // of ten that scales them. Digits beyond the buffer lie far past double
  // precision; integer ones still count for the scale.
  constexpr std::size_t digit_room = 80;
  std::array<char, digit_room + 16> clean{};
  std::size_t used = 0;
  long scale = 0;
  std::size_t i = 0;
  const std::size_t size = text.size();
  auto skip_blanks = [&] {
    while (i < size && is_ignored_blank(text[i])) ++i;
  };

  skip_blanks();
  bool negative = false;
  if (i < size && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool point = false;
  for (;;) {
    skip_blanks();
    if (i >= size) break;
    const char c = text[i];
    if (is_digit(c)) {
      if (used == 0 && c == '0') {
        if (point) --scale;  // a zero between the point and the first digit
      } else if (used < digit_room) {
        clean[used++] = c;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
      ++i;
    } else if (c == '.' && !point) {
      point = true;
      ++i;
    } else {
      break;
    }
  }

  long exponent = 0;
  if (i < size && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    skip_blanks();
    bool exponent_negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+')) {
      exponent_negative = text[i] == '-';
      ++i;
    }
    for (;;) {
      skip_blanks();
      if (i >= size || !is_digit(text[i])) break;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (used == 0) return 0.0;  // no digit, or only zeros

  // The decimal order of the first digit tells an overflow from a value too
  // small to hold before from_chars is asked.
  scale += exponent;
  const long order = static_cast<long>(used) + scale;
  if (order > 400) throw BasicError(error_code::overflow);
  if (order < -400) return 0.0;

  clean[used++] = 'e';
  auto written = std::to_chars(clean.data() + used, clean.data() + clean.size(), scale);
  double value = 0;
  auto parsed = std::from_chars(clean.data(), written.ptr, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    if (order <= 0) return 0.0;
    throw BasicError(error_code::overflow);
  }
  return negative ? -value : value;
}

std::string str_text(float value) {
  if (!std::isfinite(value)) throw BasicError(error_code::overflow);
  return short_number_text(significant_digits(value, single_digits), 'E');
}

std::string str_text_double(double value) {
  if (!std::isfinite(value)) throw BasicError(error_code::overflow);
  return short_number_text(significant_digits(value, double_digits), 'D');
}

std::string number_text(float value) {
  std::string text = str_text(value);
  if (text[0] == ' ') text.erase(0, 1);
  return text;
}

std::string number_text_double(double value) {
  std::string text = str_text_double(value);
  if (text[0] == ' ') text.erase(0, 1);
  return text;
}

std::string center_text(std::string_view text, int width) {
  const long spare = static_cast<long>(width) - static_cast<long>(text.size());
  std::string out;
  if (spare > 0) {
    long blanks = spare / 2;
    // An odd spare is an exact half: to the even neighbour.
    if (spare % 2 != 0 && blanks % 2 != 0) ++blanks;
    out.assign(static_cast<std::size_t>(blanks), ' ');
  }
  out += text;
  return out;
}

std::string trim_text(std::string_view text, int run) {
  return std::string(trim_text_view(text, run));
}

std::string_view trim_text_view(std::string_view text, int run) {
  if (run < 1) return {};
  const auto length = static_cast<std::size_t>(run);
  // A run that starts inside t may end in the blanks appended to it, so the
  // search only has to look at the blanks at each candidate position.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) break;
    std::size_t end = blank;
    while (end < text.size() && text[end] == ' ' && end - blank < length) ++end;
    if (end - blank >= length || end == text.size()) return text.substr(0, blank);
    start = end;
  }
  return text;
}

float floor_mod(float divisor, float value) {
  if (divisor == 0.0f) throw BasicError(error_code::division_by_zero);
  const float quotient = value / divisor;
  const float whole = std::floor(quotient);
  const float product = whole * divisor;
  return value - product;
}

std::string letter_of(int n) {
  if (n < -65 || n > 255 - 65) throw BasicError(error_code::illegal_function_call);
  return std::string(1, static_cast<char>(static_cast<unsigned char>(n + 65)));
}

int letter_index(std::string_view text) {
  if (text.empty()) return -65;
  return static_cast<int>(static_cast<unsigned char>(text[0])) - 65;
}

}  // namespace qvm
