/*
 * Turns a BASIC PRINT USING template into a list of literal runs, text fields and number fields,
 * then writes values through it. Writing deals the values to the fields in order and starts the
 * template over when values outlast it. A number is reduced to decimal digits and rounded to what
 * its field shows, and the fixed or the exponent writer then lays the digits out. A number too
 * wide for its field is still printed in full, after a '%'.
 */
#include "common/print_using.h"

#include <cmath>

#include "common/basic_error.h"
#include "common/basic_text.h"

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
  // Places outside the kept digits read as '0' on both sides. write_fixed relies on this: 0.05
  // with two decimals keeps one digit and asks for at(-1) and at(0), giving "05".
  char at(int i) const { return i >= 0 && i < limit ? d.digits[i] : '0'; }
};

// Rounds `d` half away from zero so that `kept` digits remain; `kept` may
// be 0 or negative (the value then rounds to zero or to one unit of the
// last kept place). Returns the digits and updates `kept` and the exponent
// for a carry out of the first digit.
RoundedDigits round_to(SignificantDigits d, int& kept) {
  RoundedDigits r;
  // With kept below zero the first digit lies too far right to round up. Zero loses its sign, so
  // -0.0004 in "#.##" prints as 0.00.
  if (d.zero || kept < 0) {
    r.d = d;
    r.d.zero = true;
    r.d.negative = false;
    return r;
  }
  // The first digit sits just past the last shown place and decides alone: with two decimals 0.006
  // becomes digit '1' with exponent -2, and 0.004 becomes zero.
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
    // A carry out of the first digit makes the number one digit longer: 99.96 with one decimal
    // keeps 999, which carries, so kept grows from 3 to 4. limit stays 3, the added place reads as
    // '0', and 100.0 comes out.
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
  r.d = d;
  r.limit = d.count;
  return r;
}

void append_exponent(std::string& out, int exponent, int width) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char digits[12];
  int count = 0;
  int rest = magnitude;
  // Digits are collected from the last one backwards; the do loop gives exponent 0 a digit too.
  // width is a minimum: 5 becomes E+05, while a longer exponent is not cut.
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  for (int i = count; i < width; ++i) out += '0';
  while (count > 0) out += digits[--count];
}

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

// i must lie inside tmpl. A lone '.', '$', '*' or '+' is ordinary text; it starts a field only
// with the right character after it.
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

// Expects i where starts_number said yes, and returns the index just past the field. lead counts
// the positions before the point, without a leading '+'.
std::size_t UsingTemplate::parse_number(std::string_view tmpl, std::size_t i, NumberField& field) {
  const std::size_t size = tmpl.size();
  auto at = [&](std::size_t k) { return k < size ? tmpl[k] : '\0'; };
  if (at(i) == '+') {
    field.sign = Sign::leading_plus;
    ++i;
  }
  // Tested before plain "**", which would also match and leave the '$' outside the field. These
  // marks count as positions themselves.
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
      // A comma before the point asks for grouping and is a position as well, so "#,###" has lead
      // 5 and just holds 1,234.
      field.comma = true;
      ++field.lead;
    } else if (c == '.' && !field.point) {
      field.point = true;
    } else {
      break;
    }
  }
  // Four carets stand for two exponent digits, five for three. Fewer than four stay unread here
  // and become literal text in parse.
  if (at(i) == '^' && at(i + 1) == '^' && at(i + 2) == '^' && at(i + 3) == '^') {
    i += 4;
    field.exponent_digits = 2;
    if (at(i) == '^') {
      ++i;
      field.exponent_digits = 3;
    }
    field.comma = false;
  }
  if (field.sign == Sign::none && (at(i) == '-' || at(i) == '+')) {
    field.sign = at(i) == '-' ? Sign::trailing_minus : Sign::trailing_plus;
    ++i;
  }
  return i;
}

UsingTemplate UsingTemplate::parse(std::string_view tmpl) {
  UsingTemplate t;
  // Literal text of the whole template is gathered in one string, and items refer to it by offset
  // and length. Each character stored uses up at least one of the template, so this reservation is
  // enough.
  t.literals_.reserve(tmpl.size());
  std::size_t literal_start = 0;
  // Has to run before a field is added, or the text gathered so far would come out behind that
  // field.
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
      add_text_field(0);
      ++i;
    } else if (c == '\\') {
      // Two backslashes with nothing but spaces between them make a field as wide as the whole
      // mark, so two spaces give width 4. An unpaired backslash prints as itself.
      std::size_t j = i + 1;
      while (j < tmpl.size() && tmpl[j] == ' ') ++j;
      if (j < tmpl.size() && tmpl[j] == '\\') {
        add_text_field(j - i + 1);
        i = j + 1;
      } else {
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

// "## /" with the values 1 and 2 gives " 1 / 2 /": the template wraps for the second value, and
// the text after its field still follows. An error at a later value leaves the earlier output in
// out.
void UsingTemplate::write(std::string& out, std::span<const UsingValue> values) const {
  const std::size_t count = items_.size();
  std::size_t pos = 0;
  auto write_literal = [&](const Item& item) {
    out.append(literals_.data() + item.offset, item.length);
  };
  // Without a field the search below could not end, so this is refused before anything is written.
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
  if (!field.point && !field.comma && !field.dollar && !field.stars && field.sign == Sign::none &&
      number >= 0 && number < 1e15 && number == std::floor(number)) {
    char digits[16];
    char* const digits_end = digits + sizeof digits;
    char* first = digits_end;
    auto whole = static_cast<std::uint64_t>(number);
    do {
      *--first = static_cast<char>('0' + whole % 10);
      whole /= 10;
    } while (whole > 0);
    const int length = static_cast<int>(digits_end - first);
    // A whole number with more digits than its precision goes on to the general path, which
    // reduces it to its significant digits first.
    if (length <= value.precision()) {
      if (length > field.lead) {
        out += '%';
      } else {
        out.append(static_cast<std::size_t>(field.lead - length), ' ');
      }
      out.append(first, static_cast<std::size_t>(length));
      return;
    }
  }
  const SignificantDigits digits = significant_digits(value.number(), value.precision());
  // Counts the digits from the first significant one to the last decimal place: 1234.567 has
  // exponent 3, so two decimals keep 6 and give 123457. A carry in round_to raises kept, so
  // integer_length is taken afterwards.
  int kept = digits.zero ? 0 : digits.exponent + 1 + field.decimals;
  const RoundedDigits r = round_to(digits, kept);
  const bool zero = r.d.zero;
  const bool negative = r.d.negative;
  const int integer_length = zero || kept <= field.decimals ? 0 : kept - field.decimals;

  const int plus = field.sign == Sign::leading_plus ? 1 : 0;
  const int minus = negative && field.sign == Sign::none ? 1 : 0;
  const int dollar = field.dollar ? 1 : 0;
  const int room = field.lead - dollar - minus;
  // A value below 1 gets a zero before the point only where a position is free: in "#.##" 0.5
  // prints as 0.50 but -0.5 as -.50. Without a point the zero is the only digit.
  const bool lone_zero = integer_length == 0 && (room >= 1 || !field.point);
  int integer_chars = lone_zero ? 1 : integer_length;
  if (field.comma && integer_length > 0) integer_chars += (integer_length - 1) / 3;

  const int lead_width = field.lead + plus;
  const int needed = plus + minus + dollar + integer_chars;
  if (needed > lead_width) {
    out += '%';
  } else {
    out.append(static_cast<std::size_t>(lead_width - needed), field.stars ? '*' : ' ');
  }
  if (plus) out += negative ? '-' : '+';
  if (minus) out += '-';
  if (dollar) out += '$';
  if (lone_zero) out += '0';
  for (int k = 0; k < integer_length; ++k) {
    // Groups count from the right: in 1234 the comma comes at k = 1, with three digits left. k > 0
    // keeps 123 from starting with one.
    if (field.comma && k > 0 && (integer_length - k) % 3 == 0) out += ',';
    out += r.at(k);
  }
  if (field.point) {
    out += '.';
    const int first = kept - field.decimals;
    for (int j = 0; j < field.decimals; ++j) out += zero ? '0' : r.at(first + j);
  }
  // The trailing mark takes its column whatever the sign, so later columns stay in line.
  if (field.sign == Sign::trailing_minus) out += negative ? '-' : ' ';
  if (field.sign == Sign::trailing_plus) out += negative ? '-' : '+';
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
  const int integer_digits = lead_digits - reserve;
  // Here kept depends on the field, not on the value. 1234 in "###.#^^^^" has one lead position
  // reserved, keeps 123 as two integer digits and one decimal, and its exponent 3 - (2 - 1) = 2
  // gives " 12.3E+02".
  int kept = integer_digits + field.decimals;
  const RoundedDigits r = round_to(digits, kept);
  const bool zero = r.d.zero;
  const bool negative = r.d.negative;
  const int exponent = zero ? 0 : r.d.exponent - (integer_digits - 1);

  const int plus = field.sign == Sign::leading_plus ? 1 : 0;
  const int minus = negative && field.sign == Sign::none ? 1 : 0;
  const int lead_width = field.lead + plus;
  const int needed = plus + minus + dollar + integer_digits;
  // An exponent too long for its carets is marked with '%' just like a number too wide, and also
  // printed in full.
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

std::string print_using(std::string_view tmpl, std::initializer_list<UsingValue> values) {
  return UsingTemplate::parse(tmpl).format(values);
}

}  // namespace qvm
