/*
 * Turns a print template and its values into the bytes of a report line, by two routes that must
 * agree. The general route parses the template into literal runs and fields, takes a number's
 * significant decimal digits, rounds them to the field and lays them out in a std::string. The
 * one-field route sorts its template out once at construction, then rounds in whole numbers
 * straight into a LineBuffer and falls back to the general route where whole numbers could give
 * other digits. Both share the layout functions, which first measure a field and then write
 * exactly the bytes measured.
 */
#include "common/values/print_using.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common/values/basic_error.h"
#include "common/values/basic_text.h"

namespace qvm {

namespace {

constexpr int type_mismatch = 13;

// The decimal digits a double holds faithfully: every decimal of 15
// significant digits survives the trip to a double and back.
constexpr int double_print_digits = 15;

// The digits of a rounded number: the first `limit` significant digits,
// zeros after them.
struct RoundedDigits {
  SignificantDigits d;
  int limit = 0;
  // Indexes outside the digits held read as '0'. This supplies the zeros beyond the precision, and
  // those before the first digit when a caller starts at a negative index.
  char at(int i) const { return i >= 0 && i < limit ? d.digits[i] : '0'; }
};

// Rounds `d` half away from zero so that `kept` digits remain; `kept` may
// be 0 or negative (the value then rounds to zero or to one unit of the
// last kept place). Returns the digits and updates `kept` and the exponent
// for a carry out of the first digit.
RoundedDigits round_to(SignificantDigits d, int& kept) {
  RoundedDigits r;
  // A negative `kept` means the value is below a tenth of the last place, so it cannot round up to
  // it: 0.0009 in ".##" has `kept` -1.
  if (d.zero || kept < 0) {
    r.d = d;
    r.d.zero = true;
    r.d.negative = false;
    return r;
  }
  // The first digit lies just below the last kept place and alone decides. 0.005 in ".##" has
  // `kept` 0 and first digit 5, so it becomes the single digit 1 one place higher and prints
  // ".01"; 0.004 becomes zero.
  if (kept == 0) {
    if (d.digits[0] < '5') {
      r.d = d;
      r.d.zero = true;
      r.d.negative = false;
      return r;
    }
    d.digits[0] = '1';
    ++d.exponent;
    kept = 1;
    r.d = d;
    r.limit = 1;
    return r;
  }
  if (kept < d.count) {
    // True when the carry runs out of the first digit, as with 0.999 in ".##": 99 becomes 100. The
    // number then has one digit more before the same last place, so `kept` grows, while `limit`
    // stays because the added digit is a zero that at() supplies.
    if (d.digits[kept] >= '5' && increment_digits(d.digits, kept)) {
      ++d.exponent;
      r.d = d;
      r.limit = kept;
      ++kept;
      return r;
    }
    r.d = d;
    r.limit = kept;
    return r;
  }
  // Fewer digits than places: nothing to round, and the places past `count` print as zeros.
  r.d = d;
  r.limit = d.count;
  return r;
}

// Room for the digits of a whole number below 1e15.
constexpr std::size_t whole_digits_room = 16;

using using_detail::digit_pairs;
using using_detail::whole_digits;

// A whole number in `lead` plain digit positions: right-aligned, or in full
// behind "%" when it does not fit.
std::size_t plain_length(std::size_t lead, std::size_t length) {
  // Has to give exactly the bytes lay_out_plain writes for the same arguments, since callers
  // reserve by this length and then write without a check.
  return length > lead ? length + 1 : lead;
}
char* lay_out_plain(char* out, std::size_t lead, const char* digits, std::size_t length) {
  if (length > lead) {
    *out++ = '%';
  } else {
    fill_short(out, ' ', lead - length);
    out += lead - length;
  }
  copy_short(out, digits, length);
  return out + length;
}

// `width` is a minimum: exponent 2 at width 2 gives "E+02", while 100 keeps its three digits, so
// nothing of the exponent is lost when the field is too narrow.
void append_exponent(std::string& out, int exponent, int width) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char digits[12];
  int count = 0;
  int rest = magnitude;
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  for (int i = count; i < width; ++i) out += '0';
  while (count > 0) out += digits[--count];
}

// Digits of the exponent without its sign, at least one; write_exponent compares it with the
// digits the carets allow to decide on the "%".
int exponent_length(int exponent) {
  int magnitude = exponent < 0 ? -exponent : exponent;
  int count = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++count;
  }
  return count;
}

}  // namespace

int UsingValue::precision() const noexcept {
  return kind_ == Kind::dbl ? double_print_digits : single_digits;
}

// `i` must lie inside the template. A "+" opens a field only when a number starts right behind it,
// so the "+" of "+5" stays text.
bool UsingTemplate::starts_number(std::string_view tmpl, std::size_t i) {
  auto unsigned_start = [&](std::size_t at) {
    if (at >= tmpl.size()) return false;
    const char c = tmpl[at];
    const char next = at + 1 < tmpl.size() ? tmpl[at + 1] : '\0';
    return c == '#' || (c == '.' && next == '#') || (c == '$' && next == '$') ||
           (c == '*' && next == '*');
  };
  return unsigned_start(i) || (tmpl[i] == '+' && unsigned_start(i + 1));
}

// Reads the field that starts_number found at `i` and returns the index just past it.
// "**$#,###.##-" gives lead 8 (three for "**$", four "#" and the comma), two decimals and a
// trailing minus.
std::size_t UsingTemplate::parse_number(std::string_view tmpl, std::size_t i, NumberField& field) {
  const std::size_t size = tmpl.size();
  // Past the end this yields '\0', which matches no mark, so the lookaheads below need no bounds
  // checks.
  auto at = [&](std::size_t k) { return k < size ? tmpl[k] : '\0'; };
  if (at(i) == '+') {
    field.sign = Sign::leading_plus;
    ++i;
  }
  // Tested before the plain "**", which would otherwise match first and leave the "$" to end the
  // field.
  if (at(i) == '*' && at(i + 1) == '*' && at(i + 2) == '$') {
    field.stars = field.dollar = true;
    field.lead = 3;
    i += 3;
  } else if (at(i) == '*' && at(i + 1) == '*') {
    field.stars = true;
    field.lead = 2;
    i += 2;
  } else if (at(i) == '$' && at(i + 1) == '$') {
    field.dollar = true;
    field.lead = 2;
    i += 2;
  }
  for (; i < size; ++i) {
    const char c = tmpl[i];
    if (c == '#') {
      if (field.point) {
        ++field.decimals;
      } else {
        ++field.lead;
      }
    } else if (c == ',' && !field.point) {
      field.comma = true;
      ++field.lead;
    } else if (c == '.' && !field.point) {
      field.point = true;
    } else {
      // A second point ends the field as well: "#.#.#" is the field "#.#" followed by the field
      // ".#".
      break;
    }
  }
  // Fewer than four carets are left in place and print as text; a sixth one does too.
  if (at(i) == '^' && at(i + 1) == '^' && at(i + 2) == '^' && at(i + 3) == '^') {
    i += 4;
    field.exponent_digits = 2;
    if (at(i) == '^') {
      ++i;
      field.exponent_digits = 3;
    }
    // Only the grouping is dropped. The comma was already counted in `lead` and remains a digit
    // position.
    field.comma = false;
  }
  // A field has one sign mark at most: after a leading "+", a "-" or "+" behind the digits is left
  // to the text that follows.
  if (field.sign == Sign::none && (at(i) == '-' || at(i) == '+')) {
    field.sign = at(i) == '-' ? Sign::trailing_minus : Sign::trailing_plus;
    ++i;
  }
  return i;
}

UsingTemplate UsingTemplate::parse(std::string_view tmpl) {
  UsingTemplate t;
  t.literals_.reserve(tmpl.size());
  std::size_t literal_start = 0;
  // Ends the literal run gathered since the last field. An empty run makes no item, so two fields
  // side by side stand next to each other in items_. The item keeps an offset, not a pointer,
  // because literals_ is still growing and moves along with the template.
  auto close_literal = [&] {
    if (t.literals_.size() > literal_start) {
      Item item;
      item.kind = ItemKind::literal;
      item.offset = static_cast<std::uint32_t>(literal_start);
      item.length = static_cast<std::uint32_t>(t.literals_.size() - literal_start);
      t.items_.push_back(item);
    }
    literal_start = t.literals_.size();
  };
  auto add_text_field = [&](std::size_t width) {
    close_literal();
    Item item;
    item.kind = ItemKind::text;
    item.length = static_cast<std::uint32_t>(width);
    t.items_.push_back(item);
    ++t.field_count_;
  };

  std::size_t i = 0;
  while (i < tmpl.size()) {
    const char c = tmpl[i];
    if (c == '_') {
      // The next character as it stands; a "_" at the very end prints itself.
      t.literals_ += i + 1 < tmpl.size() ? tmpl[i + 1] : '_';
      i += 2;
    } else if (c == '!') {
      add_text_field(1);
      ++i;
    } else if (c == '&') {
      // Width 0 is free to mean the whole text, since "!" gives 1 and a pair of backslashes at
      // least 2.
      add_text_field(0);
      ++i;
    } else if (c == '\\') {
      std::size_t j = i + 1;
      while (j < tmpl.size() && tmpl[j] == ' ') ++j;
      if (j < tmpl.size() && tmpl[j] == '\\') {
        // Counts both backslashes: with two blanks between them, j - i is 3 and the width 4.
        add_text_field(j - i + 1);
        i = j + 1;
      } else {
        // Only the backslash is taken here. The blanks after it are scanned again as ordinary
        // text, and a field behind them is still found.
        t.literals_ += c;
        ++i;
      }
    } else if (starts_number(tmpl, i)) {
      close_literal();
      Item item;
      item.kind = ItemKind::number;
      i = parse_number(tmpl, i, item.number);
      t.items_.push_back(item);
      ++t.field_count_;
    } else {
      t.literals_ += c;
      ++i;
    }
  }
  close_literal();
  return t;
}

// `pos` walks the items and wraps at the end: "A#B" with 1 and 2 prints "A1BA2B". Without values
// only the text before the first field is printed. An error at a later value leaves what was
// already appended in `out`.
void UsingTemplate::write(std::string& out, std::span<const UsingValue> values) const {
  const std::size_t count = items_.size();
  std::size_t pos = 0;
  auto write_literal = [&](const Item& item) {
    out.append(literals_.data() + item.offset, item.length);
  };
  // Must come before the loop, which searches for a field without a limit: with literals only it
  // would never end, and with no items it would read past the vector.
  if (!values.empty() && field_count_ == 0) throw BasicError(error_code::illegal_function_call);
  for (const UsingValue& value : values) {
    // Text up to the next field, over the end of the template if need be.
    for (;;) {
      if (pos == count) pos = 0;
      const Item& item = items_[pos];
      if (item.kind != ItemKind::literal) break;
      write_literal(item);
      ++pos;
    }
    const Item& field = items_[pos];
    if (field.kind == ItemKind::number) {
      write_number(out, field.number, value);
    } else {
      write_text(out, field, value);
    }
    ++pos;
  }
  while (pos < count && items_[pos].kind == ItemKind::literal) write_literal(items_[pos++]);
}

std::string UsingTemplate::format(std::span<const UsingValue> values) const {
  std::string out;
  write(out, values);
  return out;
}

void UsingTemplate::write_text(std::string& out, const Item& item, const UsingValue& value) const {
  if (!value.is_text()) throw BasicError(type_mismatch);
  const std::string_view text = value.text_value();
  if (item.length == 0) {
    out += text;
    return;
  }
  const std::size_t width = item.length;
  if (text.size() >= width) {
    out += text.substr(0, width);
  } else {
    out += text;
    out.append(width - text.size(), ' ');
  }
}

void UsingTemplate::write_number(std::string& out, const NumberField& field,
                                 const UsingValue& value) const {
  // The text check comes first because a text value holds the number 0 and would otherwise print
  // as a zero.
  if (value.is_text()) throw BasicError(type_mismatch);
  if (!std::isfinite(value.number())) throw BasicError(error_code::overflow);
  if (field.exponent_digits != 0) {
    write_exponent(out, field, value);
  } else {
    write_fixed(out, field, value);
  }
}

void UsingTemplate::write_fixed(std::string& out, const NumberField& field,
                                const UsingValue& value) const {
  // A whole number of no more digits than its precision in a field of plain
  // digit positions (counts, item numbers): its digits as they stand,
  // right-aligned.
  const double number = value.number();
  // Below 1e15 a whole double converts exactly and its digits fit the buffer. The length test that
  // follows sends a single of more than 7 digits on to the rounding below, which zeroes the digits
  // past its precision.
  if (!field.point && !field.comma && !field.dollar && !field.stars && field.sign == Sign::none &&
      number >= 0 && number < 1e15 && number == std::floor(number)) {
    char digits[whole_digits_room];
    char* const digits_end = digits + sizeof digits;
    const char* first = whole_digits(static_cast<std::uint64_t>(number), digits_end);
    const auto length = static_cast<std::size_t>(digits_end - first);
    if (length <= static_cast<std::size_t>(value.precision())) {
      const auto lead = static_cast<std::size_t>(field.lead);
      const std::size_t start = out.size();
      out.resize(start + plain_length(lead, length));
      lay_out_plain(out.data() + start, lead, first, length);
      return;
    }
  }
  const SignificantDigits digits = significant_digits(value.number(), value.precision());
  // Digits to keep: those before the point (exponent + 1) plus the field's decimals. 234.56 in
  // "###.#" keeps 2 + 1 + 1 = 4, giving 2346 with three integer digits.
  int kept = digits.zero ? 0 : digits.exponent + 1 + field.decimals;
  const RoundedDigits r = round_to(digits, kept);
  FixedNumber fixed;
  fixed.zero = r.d.zero;
  fixed.negative = r.d.negative;
  fixed.integer_length = fixed.zero || kept <= field.decimals ? 0 : kept - field.decimals;
  // Negative when the decimals begin with zeros that are not among the digits: 0.05 in "#.##"
  // keeps one digit, so this is -1 and the decimals read as '0' and '5'.
  fixed.first_decimal = kept - field.decimals;
  const FixedLayout layout = fixed_layout(field, fixed);
  const std::size_t start = out.size();
  // The resize and the writing rely on the same `layout`; a change to one of the two functions
  // needs the matching change in the other.
  out.resize(start + fixed_length(field, layout));
  lay_out_fixed(out.data() + start, field, fixed, layout, [&r](int i) { return r.at(i); });
}

UsingTemplate::FixedLayout UsingTemplate::fixed_layout(const NumberField& field,
                                                       const FixedNumber& number) {
  FixedLayout layout;
  layout.plus = field.sign == Sign::leading_plus ? 1 : 0;
  layout.minus = number.negative && field.sign == Sign::none ? 1 : 0;
  layout.dollar = field.dollar ? 1 : 0;
  // Positions left for integer digits once the "$" and the "-" have theirs. -0.5 in "#.##" has
  // none left, so the zero is dropped and it prints "-.50" rather than overflowing.
  const int room = field.lead - layout.dollar - layout.minus;
  layout.lone_zero = number.integer_length == 0 && (room >= 1 || !field.point);
  layout.integer_chars = layout.lone_zero ? 1 : number.integer_length;
  if (field.comma && number.integer_length > 0) {
    // One comma per full group of three behind the first digit: none for 3 digits, one for 4, two
    // for 7.
    layout.integer_chars += (number.integer_length - 1) / 3;
  }
  // A leading "+" is not counted in `lead`, so it is added to the width as well as to the need and
  // never causes a "%" by itself.
  layout.lead_width = field.lead + layout.plus;
  layout.needed = layout.plus + layout.minus + layout.dollar + layout.integer_chars;
  return layout;
}

std::size_t UsingTemplate::fixed_length(const NumberField& field, const FixedLayout& layout) {
  const int lead = layout.needed > layout.lead_width ? 1 + layout.needed : layout.lead_width;
  const int point = field.point ? 1 + field.decimals : 0;
  // A trailing sign mark takes its byte for any value, as a blank when there is no minus to show.
  const int trailing = field.sign == Sign::trailing_minus || field.sign == Sign::trailing_plus;
  return static_cast<std::size_t>(lead + point + trailing);
}

template <typename Digit>
char* UsingTemplate::lay_out_fixed(char* out, const NumberField& field, const FixedNumber& number,
                                   const FixedLayout& layout, Digit digit) {
  // An overflowing number gets "%" and no fill; otherwise the fill comes before the sign and "$",
  // so these stay next to the first digit.
  if (layout.needed > layout.lead_width) {
    *out++ = '%';
  } else {
    const auto fill = static_cast<std::size_t>(layout.lead_width - layout.needed);
    fill_short(out, field.stars ? '*' : ' ', fill);
    out += fill;
  }
  const bool negative = number.negative;
  if (layout.plus) *out++ = negative ? '-' : '+';
  if (layout.minus) *out++ = '-';
  if (layout.dollar) *out++ = '$';
  if (layout.lone_zero) *out++ = '0';
  const int integer_length = number.integer_length;
  for (int k = 0; k < integer_length; ++k) {
    // A comma goes in where a multiple of three digits remains: in 12345 at k = 2, giving
    // "12,345".
    if (field.comma && k > 0 && (integer_length - k) % 3 == 0) *out++ = ',';
    *out++ = digit(k);
  }
  if (field.point) {
    *out++ = '.';
    for (int j = 0; j < field.decimals; ++j) {
      *out++ = number.zero ? '0' : digit(number.first_decimal + j);
    }
  }
  if (field.sign == Sign::trailing_minus) *out++ = negative ? '-' : ' ';
  if (field.sign == Sign::trailing_plus) *out++ = negative ? '-' : '+';
  return out;
}

void UsingTemplate::write_exponent(std::string& out, const NumberField& field,
                                   const UsingValue& value) const {
  const SignificantDigits digits = significant_digits(value.number(), value.precision());
  const int dollar = field.dollar ? 1 : 0;
  const int lead_digits = field.lead - dollar;
  // Without a sign mark one position before the point is the sign's, unless
  // that would leave no digit at all.
  const int reserve =
      field.sign == Sign::none && lead_digits > 0 && lead_digits - 1 + field.decimals > 0 ? 1 : 0;
  // "##.##^^^^" has two lead positions and reserves one, leaving one integer digit. With two
  // decimals 234.56 keeps three digits, 235, and prints " 2.35E+02".
  const int integer_digits = lead_digits - reserve;
  int kept = integer_digits + field.decimals;
  const RoundedDigits r = round_to(digits, kept);
  const bool zero = r.d.zero;
  const bool negative = r.d.negative;
  // The power of ten that belongs to the last integer digit. With no integer digits it is one
  // higher than the first digit's: 234.56 in ".##^^^^" is ".23E+03".
  const int exponent = zero ? 0 : r.d.exponent - (integer_digits - 1);

  const int plus = field.sign == Sign::leading_plus ? 1 : 0;
  const int minus = negative && field.sign == Sign::none ? 1 : 0;
  const int lead_width = field.lead + plus;
  const int needed = plus + minus + dollar + integer_digits;
  // Two ways not to fit: a "-" with no position reserved for it (-5 in "#^^^^" gives "%-5E+00"),
  // or an exponent with too many digits (1E+100 in "##.##^^^^" gives "%1.00E+100").
  if (needed > lead_width || exponent_length(exponent) > field.exponent_digits) {
    out += '%';
  } else {
    out.append(static_cast<std::size_t>(lead_width - needed), field.stars ? '*' : ' ');
  }
  if (plus) out += negative ? '-' : '+';
  if (minus) out += '-';
  if (dollar) out += '$';
  for (int k = 0; k < integer_digits; ++k) out += zero ? '0' : r.at(k);
  if (field.point) {
    out += '.';
    for (int j = 0; j < field.decimals; ++j) out += zero ? '0' : r.at(integer_digits + j);
  }
  append_exponent(out, exponent, field.exponent_digits);
  if (field.sign == Sign::trailing_minus) out += negative ? '-' : ' ';
  if (field.sign == Sign::trailing_plus) out += negative ? '-' : '+';
}

// At least doubles the buffer, so a growing line is moved few times. It resizes rather than
// reserves because callers write through the raw pointer, which must point at characters the
// string owns; the line's own end is size_. Pointers obtained from room() earlier are invalid
// afterwards.
void LineBuffer::grow(std::size_t count) {
  constexpr std::size_t least_growth = 256;
  bytes_.resize(std::max(bytes_.size() * 2, size_ + count + least_growth));
}

namespace {

// A scaled number below this rounds to at most 14 digits, inside the 15 a
// double prints from, so its digits are those of the whole number.
constexpr double whole_rounding_limit = 1e14;
using using_detail::whole_rounding_decimals;
// Exact as doubles, all of them being whole numbers below 2^53, so scaling by one adds only the
// error of a single multiplication or division.
constexpr double powers_of_ten[whole_rounding_decimals + 1] = {
    1,   1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
using using_detail::image_move;

// How far printing's rounding to 15 significant digits may move a value,
// relative to it: half a unit of the 15th digit (5e-15), with room for the
// error of scaling it.
constexpr double digit_rounding_reach = 1e-14;

// Moves the caller's pointer on past the bytes; the room for them must already be reserved.
void copy_bytes(char*& out, std::string_view bytes) {
  copy_short(out, bytes.data(), bytes.size());
  out += bytes.size();
}

}  // namespace

UsingField::UsingField(std::string_view tmpl) : general_(UsingTemplate::parse(tmpl)) {
  // Templates with no field or several stay Kind::general, and their writes go through general_,
  // errors included.
  if (general_.field_count_ != 1) return;
  using ItemKind = UsingTemplate::ItemKind;
  const auto& items = general_.items_;
  std::size_t field_at = 0;
  while (items[field_at].kind == ItemKind::literal) ++field_at;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k == field_at) continue;
    std::string& text = k < field_at ? prefix_ : suffix_;
    // With a single field there is at most one literal run on either side of it, so the prefix and
    // suffix hold the whole text around it.
    text.append(general_.literals_, items[k].offset, items[k].length);
  }
  const UsingTemplate::Item& field = items[field_at];
  if (field.kind == ItemKind::text) {
    kind_ = Kind::text;
    text_width_ = field.length;
    if (text_width_ > 0) image_ = prefix_ + std::string(text_width_, ' ') + suffix_;
    image_length_ = image_.size();
    has_image_ = text_width_ > 0;
    // put_image copies a fixed 32 bytes for short images, so the string has to hold that many;
    // image_length_ keeps the field's real length.
    if (image_.size() < image_move) image_.resize(image_move, ' ');
  } else if (field.number.exponent_digits == 0 &&
             field.number.decimals <= whole_rounding_decimals) {
    kind_ = Kind::fixed_number;
    number_ = field.number;
    scale_ = powers_of_ten[field.number.decimals];
    whole_scale_ = static_cast<std::uint64_t>(scale_);
    const UsingTemplate::NumberField& n = field.number;
    plain_digits_ = !n.point && !n.comma && !n.dollar && !n.stars &&
                    n.sign == UsingTemplate::Sign::none;
    // write_whole stores a bare eight-byte word for these fields, which leaves no place for text
    // around the number.
    eight_plain_ =
        plain_digits_ && n.lead >= 1 && n.lead <= 8 && prefix_.empty() && suffix_.empty();
    if (!n.dollar && !n.stars && n.sign == UsingTemplate::Sign::none) {
      // Digit positions, commas and a point only: a number that is not
      // negative is its digits right-aligned in blanks. The most integer
      // digits the positions hold (with the commas between their groups),
      // and the rounded numbers that have no more.
      int integer_digits = 0;
      while (integer_digits + 1 + (n.comma ? integer_digits / 3 : 0) <= n.lead) ++integer_digits;
      // For "#####,.##" lead is 6: five digits and one comma fill it, a sixth digit would need 7.
      // With two decimals that makes 7 digits, so rounded numbers below 10^7 fit, up to 99,999.99.
      const int fit_digits = integer_digits + n.decimals;
      fit_limit_ = fit_digits >= whole_rounding_decimals
                       ? static_cast<std::uint64_t>(whole_rounding_limit)
                       : static_cast<std::uint64_t>(powers_of_ten[fit_digits]);
      fit_whole_count_ = fit_limit_ / whole_scale_;
      fit_whole_limit_ = static_cast<double>(fit_whole_count_);
      point_at_ = prefix_.size() + static_cast<std::size_t>(n.lead);
      // The same condition as in fixed_layout for a number without "-" or "$"; the two must stay
      // in step for both routes to print the same zero.
      lone_zero_ = n.lead >= 1 || !n.point;
      image_ = prefix_ + std::string(static_cast<std::size_t>(n.lead), ' ');
      if (n.point) image_ += '.' + std::string(static_cast<std::size_t>(n.decimals), '0');
      image_ += suffix_;
      image_length_ = image_.size();
      has_image_ = true;
      if (image_.size() < image_move) image_.resize(image_move, ' ');
      // put_small_units overwrites the four bytes before the point, whatever the field's width, so
      // these must exist and be blank in the image; text there would be lost. The limit keeps to
      // three integer digits, so no comma is needed, and is lower still if the field is narrower.
      if (lone_zero_ && (n.decimals == 0 || n.decimals == 2) && point_at_ >= 4 &&
          image_.find_first_not_of(' ', point_at_ - 4) >= point_at_) {
        small_units_limit_ = std::min(fit_limit_, 1000 * whole_scale_);
      }
    }
  }
}

// Formats into a string of its own first, so a BasicError thrown on the way leaves the line as it
// was.
void UsingField::write_general(LineBuffer& out, const UsingValue& value) const {
  std::string text;
  general_.write(text, {value});
  out.append(text);
}

void UsingField::write_other_text(LineBuffer& out, std::string_view text) const {
  // A number field given a text reaches the general route here and gets its type mismatch error
  // there.
  if (kind_ != Kind::text) {
    write_general(out, UsingValue::text(text));
    return;
  }
  // "&": the whole text.
  const std::size_t length = prefix_.size() + text.size() + suffix_.size();
  char* p = out.room(length);
  copy_bytes(p, prefix_);
  copy_bytes(p, text);
  copy_bytes(p, suffix_);
  out.advance(length);
}

void UsingField::write_plain(LineBuffer& out, std::uint64_t whole) const {
  char digits[whole_digits_room];
  char* const digits_end = digits + sizeof digits;
  const char* first = whole_digits(whole, digits_end);
  const auto length = static_cast<std::size_t>(digits_end - first);
  const auto lead = static_cast<std::size_t>(number_.lead);
  const std::size_t total = prefix_.size() + plain_length(lead, length) + suffix_.size();
  char* p = out.room(total);
  copy_bytes(p, prefix_);
  p = lay_out_plain(p, lead, first, length);
  copy_bytes(p, suffix_);
  out.advance(total);
}

// `digits` is read without bounds checks, so it must hold the integer digits and, from
// first_decimal on, the field's decimals, as split_rounded lays them out.
void UsingField::write_fixed(LineBuffer& out, const UsingTemplate::FixedNumber& fixed,
                             const char* digits) const {
  const UsingTemplate::FixedLayout layout = UsingTemplate::fixed_layout(number_, fixed);
  const std::size_t length =
      prefix_.size() + UsingTemplate::fixed_length(number_, layout) + suffix_.size();
  char* p = out.room(length);
  copy_bytes(p, prefix_);
  p = UsingTemplate::lay_out_fixed(p, number_, fixed, layout, [digits](int i) { return digits[i]; });
  copy_bytes(p, suffix_);
  out.advance(length);
}

// From 1e14 on the value continues as a double and is printed from 15 significant digits:
// 1234567890123456 in plain positions ends in 460.
void UsingField::write_other_whole(LineBuffer& out, std::uint64_t whole) const {
  if (plain_digits_ && static_cast<double>(whole) < whole_rounding_limit) {
    write_plain(out, whole);
    return;
  }
  write_rounded_number(out, static_cast<double>(whole));
}

void UsingField::write_rounded_number(LineBuffer& out, double value) const {
  if (plain_digits_ && value >= 0 && value < whole_rounding_limit && value == std::floor(value)) {
    // A count or an item number in plain digit positions: its digits,
    // right-aligned, as the general routine gives them.
    write_plain(out, static_cast<std::uint64_t>(value));
    return;
  }
  UsingTemplate::FixedNumber fixed;
  char digits[2 * whole_rounding_decimals + 2];
  // The kind is tested first because round_fixed relies on the scale that only a fixed number
  // field sets.
  if (kind_ != Kind::fixed_number || !round_fixed(value, fixed, digits)) {
    write_general(out, UsingValue::dbl(value));
    return;
  }
  write_fixed(out, fixed, digits);
}

void UsingField::write_decimal_value(LineBuffer& out, std::uint64_t digits, int decimals) const {
  write_number(out, decimals >= 0 && decimals <= whole_rounding_decimals
                        ? static_cast<double>(digits) / powers_of_ten[decimals]
                        : static_cast<double>(digits));
}

// Also reached by fields with a "$", "**" or a sign mark: their fit_limit_ is 0, so write_fitting
// refuses even numbers that fit. fixed_layout then decides whether the "%" is needed.
void UsingField::write_wide(LineBuffer& out, std::uint64_t rounded) const {
  if (plain_digits_) {
    write_plain(out, rounded);
    return;
  }
  UsingTemplate::FixedNumber fixed;
  char field_digits[2 * whole_rounding_decimals + 2];
  split_rounded(rounded, false, fixed, field_digits);
  write_fixed(out, fixed, field_digits);
}

// Scales the value to units of the last decimal and rounds that: 1.234 with two decimals gives
// 123.4 and so 123. Returns false, with the outputs untouched, when the decimal digits have to
// decide.
bool UsingField::round_fixed(double value, UsingTemplate::FixedNumber& fixed, char* digits) const {
  const double scaled = std::fabs(value) * scale_;
  if (!(scaled < whole_rounding_limit)) return false;  // too large, or not finite
  const double below = std::floor(scaled);
  const double fraction = scaled - below;
  // Near a half the 15-digit rounding decides which way it goes.
  if (std::fabs(fraction - 0.5) <= scaled * digit_rounding_reach) return false;
  const std::uint64_t rounded = static_cast<std::uint64_t>(below) + (fraction > 0.5 ? 1 : 0);
  split_rounded(rounded, value < 0, fixed, digits);
  return true;
}

// 1234567 units with two decimals become the digits "1234567" with five integer digits; 5 units
// become "05" with none. The leading zeros of the decimals are written out here, so first_decimal
// is never negative, unlike in the general route.
void UsingField::split_rounded(std::uint64_t rounded, bool negative,
                               UsingTemplate::FixedNumber& fixed, char* digits) const {
  fixed.zero = rounded == 0;
  // A negative value that rounded to zero loses its sign here, as round_to does for the general
  // route.
  fixed.negative = negative && !fixed.zero;
  const std::uint64_t whole = rounded / whole_scale_;
  std::uint64_t decimals = rounded % whole_scale_;
  int length = 0;
  if (whole > 0) {
    char integer[whole_digits_room];
    char* const integer_end = integer + sizeof integer;
    const char* first = whole_digits(whole, integer_end);
    length = static_cast<int>(integer_end - first);
    std::memcpy(digits, first, static_cast<std::size_t>(length));
  }
  // Filled from the right, for as many places as the field has, so zeros such as the one in "05"
  // are kept.
  for (int j = number_.decimals - 1; j >= 0; --j) {
    digits[length + j] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  fixed.integer_length = length;
  fixed.first_decimal = length;
}

std::string print_using(std::string_view tmpl, std::initializer_list<UsingValue> values) {
  // Parses the template again on each call; the result owns its bytes, so texts viewed by `values`
  // need to last only until the return.
  return UsingTemplate::parse(tmpl).format(values);
}

}  // namespace qvm
