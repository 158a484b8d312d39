// The formatted-print templates of the report lines (the classic PRINT
// USING): a template is parsed once into literal runs and fields, then
// written with values as often as a report needs.
//
// Numeric fields
//   #      a digit position; the number is right-aligned, leading positions
//          blank.
//   .      the decimal point; the number is rounded to the positions after
//          it. A number below 1 gets a "0" before the point when a position
//          is free for it ("#.##" 0.5 -> "0.50", ".##" 0.5 -> ".50").
//   ,      left of the point (or in a field without a point): the integer
//          digits are grouped by threes with commas; the comma counts as a
//          digit position ("#####,.##" 12345.678 -> "12,345.68",
//          "#######," 1234 -> "   1,234"). A comma after the point ends the
//          field and prints as text.
//   $$     at the start: a "$" directly left of the first digit; two
//          positions, one of them for the "$".
//   **     at the start: free leading positions are filled with "*"; two
//          digit positions.
//   **$    both: three positions, one of them for the "$".
//   +      at the start or at the end: the sign, "+" or "-", printed there.
//   -      at the end: "-" after a negative number, a blank after any other.
//   ^^^^   after the digit positions: exponent form "E+nn" (^^^^^ gives
//          "E+nnn"); without a "+" or trailing sign one position left of the
//          point is kept for the sign ("##.##^^^^" 234.56 -> " 2.35E+02").
//          Commas do not group in exponent form.
//   Without a sign mark a negative number takes one digit position for its
//   "-", directly in front of the "$" or the first digit ("##.##" -1.5 ->
//   "-1.50", "**#.#" -0.9 -> "*-0.9").
//   A number that does not fit is printed in full, as wide as it needs, with
//   "%" in front ("##.##" 111.22 -> "%111.22", ".##" 0.999 -> "%1.00").
//
// Rounding works on the decimal digits of the value at its own precision:
// a single-precision value is first rounded to 7 significant digits, a
// double-precision one to 15 (significant_digits), and those digits are
// rounded half away from zero to the field, so 2.345f in "#.##" prints
// "2.35" and 8.075 (or 323.0 / 40) prints "8.08". A double holds 15 decimal
// digits faithfully; at 16 the binary error of a half-cent value shows (the
// double nearest 8.075 is 8.074999999999999 at 16 digits). Digits beyond
// the precision print as 0 (123456789f in "#########" prints "123456800").
// A value that rounds to zero prints without a sign.
//
// Text fields
//   !      the first character of the text (a blank for an empty text).
//   \  \   a backslash, n blanks and a backslash: n + 2 characters, the text
//          left-aligned, cut or padded with blanks. A backslash without its
//          closing partner is plain text.
//   &      the whole text.
//
// Other characters print as they stand; "_" prints the next character as it
// stands ("########_%", "_!"). A "+", "$", "*" or "." that does not start a
// field is plain text too.
//
// Values are taken in order, one per field. When values remain after the
// last field, the template starts again from its beginning; the text after
// the last field used is printed up to the next field (over the end of the
// template when it starts again). When the values run out, output stops at
// the next field or at the end of the template.
//
// Errors (BasicError): a text for a numeric field or a number for a text
// field is error 13 (type mismatch); values for a template without fields
// error 5 (illegal function call); a number that is not finite error 6
// (overflow).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/values/line_buffer.h"

namespace qvm {

// One value for a template. A text value only views its characters: the
// text must outlive the write that uses the value (true of a temporary in
// the call that passes it).
class UsingValue {
 public:
  static UsingValue single(float value) noexcept { return {Kind::single, value, {}}; }
  static UsingValue dbl(double value) noexcept { return {Kind::dbl, value, {}}; }
  static UsingValue text(std::string_view value) noexcept { return {Kind::text, 0, value}; }

  bool is_text() const noexcept { return kind_ == Kind::text; }
  double number() const noexcept { return number_; }
  std::string_view text_value() const noexcept { return text_; }
  // Significant digits the value is printed from: 7 for single, 15 for
  // double (the number texts of a double keep 16, double_digits).
  int precision() const noexcept;

 private:
  enum class Kind : std::uint8_t { single, dbl, text };
  UsingValue(Kind kind, double number, std::string_view text) noexcept
      : kind_(kind), number_(number), text_(text) {}

  Kind kind_;
  double number_;
  std::string_view text_;
};

class UsingField;

class UsingTemplate {
 public:
  // Any text is a template; characters that mark no field print as text.
  static UsingTemplate parse(std::string_view tmpl);

  // Appends the values printed through the template to `out`.
  void write(std::string& out, std::span<const UsingValue> values) const;
  void write(std::string& out, std::initializer_list<UsingValue> values) const {
    write(out, std::span<const UsingValue>(values.begin(), values.size()));
  }
  std::string format(std::span<const UsingValue> values) const;
  std::string format(std::initializer_list<UsingValue> values) const {
    return format(std::span<const UsingValue>(values.begin(), values.size()));
  }

  std::size_t field_count() const noexcept { return field_count_; }

 private:
  friend class UsingField;

  enum class ItemKind : std::uint8_t { literal, number, text };
  enum class Sign : std::uint8_t { none, leading_plus, trailing_plus, trailing_minus };

  struct NumberField {
    std::int32_t lead = 0;             // positions left of the point: #, ",", $$, **, **$
    std::int32_t decimals = 0;         // "#" after the point
    std::uint8_t exponent_digits = 0;  // 0: fixed form; 2 for ^^^^, 3 for ^^^^^
    bool point = false;
    bool comma = false;
    bool dollar = false;
    bool stars = false;
    Sign sign = Sign::none;
  };

  struct Item {
    ItemKind kind = ItemKind::literal;
    std::uint32_t offset = 0;  // literal: its bytes in literals_
    std::uint32_t length = 0;  // literal: byte count; text field: width, 0 for "&"
    NumberField number;
  };

  // A number in fixed form, rounded to the field: zero after rounding,
  // negative (and not zero), its integer digits, and where the field's
  // decimals start among the digits (negative when they start with zeros
  // that are not among them: 0.05 in "#.##").
  struct FixedNumber {
    bool zero = true;
    bool negative = false;
    int integer_length = 0;
    int first_decimal = 0;
  };
  // Where a fixed-form number's characters go in its field.
  struct FixedLayout {
    int plus = 0;   // a leading sign mark
    int minus = 0;  // the "-" of a field without sign marks
    int dollar = 0;
    bool lone_zero = false;  // the "0" before the point of a number below 1
    int integer_chars = 0;   // digits and commas before the point
    int lead_width = 0;      // positions before the point
    int needed = 0;          // what the number takes of them
  };
  static FixedLayout fixed_layout(const NumberField& field, const FixedNumber& number);
  // The bytes a fixed-form number takes in its field, and the writing of
  // them from `digit(i)`, the i-th digit of the rounded number (i may lie
  // outside the digits held: those are zeros).
  static std::size_t fixed_length(const NumberField& field, const FixedLayout& layout);
  template <typename Digit>
  static char* lay_out_fixed(char* out, const NumberField& field, const FixedNumber& number,
                             const FixedLayout& layout, Digit digit);

  static bool starts_number(std::string_view tmpl, std::size_t i);
  static std::size_t parse_number(std::string_view tmpl, std::size_t i, NumberField& field);
  void write_number(std::string& out, const NumberField& field, const UsingValue& value) const;
  void write_fixed(std::string& out, const NumberField& field, const UsingValue& value) const;
  void write_exponent(std::string& out, const NumberField& field, const UsingValue& value) const;
  void write_text(std::string& out, const Item& item, const UsingValue& value) const;

  std::vector<Item> items_;
  std::string literals_;
  std::size_t field_count_ = 0;
};

namespace using_detail {

// "00" to "99", two digits at a time.
inline constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int k = 0; k < 100; ++k) {
    pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
    pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// The whole numbers below 1000 right-aligned in four bytes, blanks before
// their digits ("   0", "  42", " 999"): a number's integer digits in one
// move where its field has the room.
inline constexpr std::array<char, 4000> small_wholes = [] {
  std::array<char, 4000> table{};
  for (std::size_t n = 0; n < 1000; ++n) {
    char* entry = table.data() + 4 * n;
    entry[0] = ' ';
    entry[1] = n >= 100 ? static_cast<char>('0' + n / 100) : ' ';
    entry[2] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    entry[3] = static_cast<char>('0' + n % 10);
  }
  return table;
}();

// The eight decimal digits of `n` (below 10^8, leading zeros included) as
// characters, the first in the low byte: the halves of four digits, their
// quarters of two and the digits of those, each split in all its lanes at
// once.
inline std::uint64_t eight_digits(std::uint32_t n) noexcept {
  const std::uint64_t halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  // n / 100 of a number below 10^4 is n * 10486 >> 20.
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
  const std::uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
  // n / 10 of a number below 100 is n * 103 >> 10.
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000FULL;
  const std::uint64_t digits = tens | ((quarters - tens * 10) << 8);
  return digits | 0x3030303030303030ULL;
}

// The decimal digits of `whole` (at least one), written backwards to end at
// `end`; returns where they start.
inline char* whole_digits(std::uint64_t whole, char* end) noexcept {
  while (whole >= 100) {
    end -= 2;
    std::memcpy(end, digit_pairs.data() + 2 * (whole % 100), 2);
    whole /= 100;
  }
  if (whole >= 10) {
    end -= 2;
    std::memcpy(end, digit_pairs.data() + 2 * whole, 2);
  } else {
    *--end = static_cast<char>('0' + whole);
  }
  return end;
}

// The whole-number rounding of a column holds up to 14 decimals.
inline constexpr int whole_rounding_decimals = 14;
inline constexpr std::array<std::uint64_t, whole_rounding_decimals + 1> powers_of_ten = [] {
  std::array<std::uint64_t, whole_rounding_decimals + 1> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
  return p;
}();

// A field's image is copied in one move of this many bytes when it is no
// longer (the line has room for them; what lies past the field is written
// over by what follows it).
inline constexpr std::size_t image_move = 32;

}  // namespace using_detail

// A template of one field and the text around it, as a report column has,
// for lines written many times: the same bytes as UsingTemplate::write with
// one value, written straight into a LineBuffer. Text fields are copied and
// padded; a double-precision number in fixed form is rounded in whole
// numbers when that gives the decimal rounding's digits (a value whose
// scaled fraction lies within rounding error of a half, or that is too
// large for whole numbers, goes the general way). Any other template, and
// any value the field does not take, goes through UsingTemplate::write
// (and its errors).
//
// A field of a fixed width (a text field between backslashes, a number
// field of digit positions, commas and a point) also has an image: its
// bytes for any value that fits it, with blanks where the value goes. A
// line of such columns is laid down as the images of all of them at once,
// and then each column puts only its value's characters into its place
// (the place_* functions): the same bytes as the write_* functions give,
// for the values that fit the image. A place_* function that returns false
// has written nothing; the value is then the write_* function's.
class UsingField {
 public:
  explicit UsingField(std::string_view tmpl);

  // The field's image (empty for a field that has none): as many bytes as
  // the field takes for every value that fits it.
  std::string_view image() const noexcept {
    return has_image_ ? std::string_view(image_.data(), image_length_) : std::string_view();
  }

  void write_text(LineBuffer& out, std::string_view text) const {
    if (kind_ == Kind::text && text_width_ > 0) {
      // The field's blanks and the text around it, then the text over the
      // blanks, cut to the field.
      place_text(put_image(out), text);
      out.advance(image_length_);
      return;
    }
    write_other_text(out, text);
  }
  // A text field's place in its image: where its blanks start, and how
  // many (0 for other fields).
  std::size_t text_at() const noexcept { return prefix_.size(); }
  std::size_t text_width() const noexcept { return text_width_; }
  // The text over the field's blanks in its image at `column`, cut to the
  // field. Only for a field with an image of a text field.
  void place_text(char* column, std::string_view text) const {
    copy_short(column + prefix_.size(), text.data(), std::min(text.size(), text_width_));
  }

  // The value as UsingValue::dbl.
  void write_number(LineBuffer& out, double value) const {
    std::uint64_t rounded = 0;
    if (whole_units(value, rounded) && write_fitting(out, rounded)) return;
    write_rounded_number(out, value);
  }
  // The same for a whole number that is not negative.
  void write_whole(LineBuffer& out, std::uint64_t whole) const {
    if (eight_plain_ && whole < 100'000'000) {
      // A field of up to eight digit positions and nothing else: the
      // number's eight digits in one word, right-aligned over blanks when
      // they fit, in full behind "%" when they do not.
      constexpr std::uint64_t zeros = 0x3030303030303030ULL;
      constexpr std::uint64_t blanks = 0x2020202020202020ULL;
      std::uint64_t word = using_detail::eight_digits(static_cast<std::uint32_t>(whole));
      const int leading = std::countr_zero((word ^ zeros) | (std::uint64_t{1} << 56)) / 8;
      const int length = 8 - leading;
      const auto lead = static_cast<int>(number_.lead);
      char* const to = out.room(1 + sizeof word);
      if (length <= lead) {
        // The leading zeros made blanks, the positions the word's last.
        const std::uint64_t lead_bytes = (std::uint64_t{1} << (8 * leading)) - 1;
        word = ((word & ~lead_bytes) | (blanks & lead_bytes)) >> (8 * (8 - lead));
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::memcpy(to, &word, sizeof word);
        out.advance(static_cast<std::size_t>(lead));
        return;
      }
      to[0] = '%';
      word >>= 8 * leading;
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::memcpy(to + 1, &word, sizeof word);
      out.advance(static_cast<std::size_t>(1 + length));
      return;
    }
    if (whole < fit_whole_count_ && write_fitting(out, whole * whole_scale_)) return;
    write_other_whole(out, whole);
  }
  // The same in the field's image at `column`, for a whole number that fits
  // the field.
  [[gnu::always_inline]] bool place_number(char* column, double value) const {
    std::uint64_t rounded = 0;
    return whole_units(value, rounded) && place_units(column, rounded);
  }

  // The same for a whole number that is not negative.
  [[gnu::always_inline]] bool place_whole(char* column, std::uint64_t whole) const {
    return whole < fit_whole_count_ && place_units(column, whole * whole_scale_);
  }

  // A value given as its decimal digits, `digits` with `decimals` of them
  // after the point (a data file's "19.95" is 1995 and 2): the same bytes as
  // write_number(digits / 10^decimals). The value is rounded to the field in
  // whole numbers from those digits (half away from zero, as the decimal
  // rounding of the value's digits goes), with no division of a double.
  void write_decimal(LineBuffer& out, std::uint64_t digits, int decimals) const {
    std::uint64_t rounded = 0;
    if (decimal_units(digits, decimals, rounded)) {
      if (write_fitting(out, rounded)) return;
      write_wide(out, rounded);
      return;
    }
    write_decimal_value(out, digits, decimals);
  }
  // The same in the field's image at `column`, for a value that fits it.
  [[gnu::always_inline]] bool place_decimal(char* column, std::uint64_t digits,
                                            int decimals) const {
    if (decimals == number_.decimals && digits < small_units_limit_) {
      // The field's own decimals: the digits are the rounded number.
      lay_small(column, digits);
      return true;
    }
    std::uint64_t rounded = 0;
    return decimal_units(digits, decimals, rounded) && place_units(column, rounded);
  }

  // `digits` with `decimals` after the point rounded to units of the
  // field's last decimal, as place_decimal rounds them; false where it
  // does not (the value then goes the field's other ways).
  [[gnu::always_inline]] bool decimal_rounded(std::uint64_t digits, int decimals,
                                              std::uint64_t& rounded) const {
    return decimal_units(digits, decimals, rounded);
  }

  // For a line that puts many columns' numbers into their places: the
  // rounded numbers below `limit` (0 for a field that takes none) go into
  // the image as put_small_units<decimals>(image's point, rounded), the
  // same bytes as place_decimal(rounded, decimals) and place_units.
  struct SmallUnits {
    std::size_t point = 0;  // where the point (or the end of the positions) is in the image
    int decimals = 0;       // none or two
    std::uint64_t limit = 0;
  };
  SmallUnits small_units() const noexcept {
    return {point_at_, number_.decimals, small_units_limit_};
  }
  // A number below a field's SmallUnits::limit with `Decimals` decimals, as
  // units of its last decimal, into the field's image at its point: the
  // decimals (none or two) and the integer digits, fewer than four, in one
  // move each.
  template <int Decimals>
  [[gnu::always_inline]] static void put_small_units(char* point, std::uint32_t units) noexcept {
    static_assert(Decimals == 0 || Decimals == 2);
    if constexpr (Decimals == 2) {
      const std::uint32_t whole = units / 100;
      std::memcpy(point + 1, using_detail::digit_pairs.data() + 2 * (units - 100 * whole), 2);
      units = whole;
    }
    std::memcpy(point - 4, using_detail::small_wholes.data() + 4 * units, 4);
  }

 private:
  enum class Kind : std::uint8_t { general, text, fixed_number };

  void write_general(LineBuffer& out, const UsingValue& value) const;
  // write_text of a field that is not of a fixed text width.
  void write_other_text(LineBuffer& out, std::string_view text) const;
  // write_number of the numbers write_fitting does not take.
  void write_rounded_number(LineBuffer& out, double value) const;
  // write_whole of the numbers write_fitting does not take.
  void write_other_whole(LineBuffer& out, std::uint64_t whole) const;
  // `rounded` units of the field's last decimal, too wide for its
  // positions: in full behind "%".
  void write_wide(LineBuffer& out, std::uint64_t rounded) const;
  // write_decimal of the digits the whole-number rounding does not hold:
  // through their value.
  void write_decimal_value(LineBuffer& out, std::uint64_t digits, int decimals) const;
  // The rounded number and its digits (integer digits, then the decimals)
  // into `digits`; false when the value needs the general rounding.
  bool round_fixed(double value, UsingTemplate::FixedNumber& number, char* digits) const;
  // The number `rounded` units of the field's last decimal (negative when
  // `negative` and not zero) and its digits into `digits`.
  void split_rounded(std::uint64_t rounded, bool negative, UsingTemplate::FixedNumber& number,
                     char* digits) const;
  // A whole number in a field of plain digit positions, right-aligned.
  void write_plain(LineBuffer& out, std::uint64_t whole) const;
  // A rounded fixed-form number laid out in the field.
  void write_fixed(LineBuffer& out, const UsingTemplate::FixedNumber& number,
                   const char* digits) const;

  // A whole number that is not negative and below the field's limit, as
  // units of the field's last decimal (exact: no rounding).
  [[gnu::always_inline]] bool whole_units(double value, std::uint64_t& rounded) const {
    if (!(value >= 0 && value < fit_whole_limit_)) return false;
    const auto whole = static_cast<std::uint64_t>(value);
    rounded = whole * whole_scale_;
    return static_cast<double>(whole) == value;
  }
  // `digits` with `decimals` after the point rounded to units of the
  // field's last decimal: digits that fit the field's decimals only gain
  // zeros, further ones are dropped, a half or more of the last kept one
  // rounding it up. False beyond what the whole-number rounding holds (the
  // value is then not known to be held in 15 digits, or the rounded number
  // to stay below whole_rounding_limit).
  [[gnu::always_inline]] bool decimal_units(std::uint64_t digits, int decimals,
                                            std::uint64_t& rounded) const {
    constexpr std::uint64_t digits_limit = using_detail::powers_of_ten[14];
    const int field_decimals = number_.decimals;
    if (kind_ != Kind::fixed_number || decimals < 0 ||
        decimals > using_detail::whole_rounding_decimals || digits >= digits_limit) {
      return false;
    }
    if (decimals <= field_decimals) {
      return !__builtin_mul_overflow(
                 digits,
                 using_detail::powers_of_ten[static_cast<std::size_t>(field_decimals - decimals)],
                 &rounded) &&
             rounded < digits_limit;
    }
    const std::uint64_t dropped =
        using_detail::powers_of_ten[static_cast<std::size_t>(decimals - field_decimals)];
    rounded = digits / dropped + (digits % dropped >= dropped / 2 ? 1 : 0);
    return true;
  }

  // The image copied to the end of the line, not yet taken into it.
  [[gnu::always_inline]] char* put_image(LineBuffer& out) const {
    char* const to = out.room(image_.size());
    if (image_length_ <= using_detail::image_move) {
      std::memcpy(to, image_.data(), using_detail::image_move);
    } else {
      std::memcpy(to, image_.data(), image_length_);
    }
    return to;
  }
  // `rounded` units of the field's last decimal, in a field of digit
  // positions, commas and a point, when it fits the positions: the field's
  // image followed by the digits (write_fitting) or the digits alone over
  // the image in place (place_units). False, and nothing written, for a
  // number too wide for the field.
  [[gnu::always_inline]] bool write_fitting(LineBuffer& out, std::uint64_t rounded) const {
    if (rounded >= fit_limit_) return false;
    lay_units(put_image(out), rounded);
    out.advance(image_length_);
    return true;
  }
  [[gnu::always_inline]] bool place_units(char* column, std::uint64_t rounded) const {
    if (rounded >= fit_limit_) return false;
    lay_units(column, rounded);
    return true;
  }
  // The digits of `rounded` written into the image at `to` from the right
  // (the decimals after the point, then the integer digits before it,
  // grouped by threes when the field has a comma).
  [[gnu::always_inline]] void lay_units(char* to, std::uint64_t rounded) const {
    if (rounded < small_units_limit_) {
      lay_small(to, rounded);
      return;
    }
    std::uint64_t whole = rounded;
    char* p = to + point_at_;
    if (number_.decimals == 2) {
      // Cents, the most common: one pair.
      std::memcpy(p + 1, using_detail::digit_pairs.data() + 2 * (whole % 100), 2);
      whole /= 100;
    } else if (number_.decimals > 0) {
      char* decimal = p + 1 + number_.decimals;
      int left = number_.decimals;
      for (; left >= 2; left -= 2) {
        decimal -= 2;
        std::memcpy(decimal, using_detail::digit_pairs.data() + 2 * (whole % 100), 2);
        whole /= 100;
      }
      if (left == 1) {
        decimal[-1] = static_cast<char>('0' + whole % 10);
        whole /= 10;
      }
    }
    if (whole == 0) {
      if (lone_zero_) p[-1] = '0';
    } else {
      if (number_.comma) {
        for (; whole >= 1000; whole /= 1000) {
          const std::uint64_t group = whole % 1000;
          p -= 4;
          p[0] = ',';
          p[1] = static_cast<char>('0' + group / 100);
          std::memcpy(p + 2, using_detail::digit_pairs.data() + 2 * (group % 100), 2);
        }
      }
      using_detail::whole_digits(whole, p);
    }
  }

  // lay_units of a number below small_units_limit_.
  [[gnu::always_inline]] void lay_small(char* to, std::uint64_t rounded) const {
    const auto units = static_cast<std::uint32_t>(rounded);  // below 10^5
    if (number_.decimals == 2) {
      put_small_units<2>(to + point_at_, units);
    } else {
      put_small_units<0>(to + point_at_, units);
    }
  }

  UsingTemplate general_;
  Kind kind_ = Kind::general;
  std::string prefix_;  // the text before the field
  std::string suffix_;  // and after it
  std::size_t text_width_ = 0;  // a text field; 0 for "&"
  UsingTemplate::NumberField number_;
  double scale_ = 1;  // 10 to the power of the decimals
  std::uint64_t whole_scale_ = 1;
  bool plain_digits_ = false;  // "#" positions only
  bool eight_plain_ = false;   // and at most 8 of them, with no text around them
  // A number below 1 gets a "0" before the point (a position is left of it).
  bool lone_zero_ = false;
  // A text field of a fixed width: the text around it and the field's
  // blanks. A field of digit positions, commas and a point: the text around
  // it, blanks for the positions and the point followed by zeros.
  // The image is held with blanks after it up to a length that is copied
  // in one fixed move.
  std::string image_;
  std::size_t image_length_ = 0;
  bool has_image_ = false;
  std::size_t point_at_ = 0;  // where the point (or the end of the positions) is in image_
  // Digit positions, commas and a point only: the rounded numbers below this
  // fit the positions (write_fitting); 0 for other fields.
  std::uint64_t fit_limit_ = 0;
  // The whole numbers that fit: below fit_limit_ / 10^decimals.
  double fit_whole_limit_ = 0;
  std::uint64_t fit_whole_count_ = 0;
  // The rounded numbers lay_small writes: those of fewer than four integer
  // digits, in a field of no decimals or two with a blank or a position in
  // each of the four bytes before the point and a lone zero; 0 for other
  // fields.
  std::uint64_t small_units_limit_ = 0;
};

// Parses `tmpl` and prints the values through it, for a line printed once.
std::string print_using(std::string_view tmpl, std::initializer_list<UsingValue> values);

}  // namespace qvm
