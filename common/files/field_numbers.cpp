#include "common/files/field_numbers.h"

#include "common/values/basic_text.h"

namespace qvm {

bool plain_field_number(std::string_view text, std::uint64_t& digits, int& decimals) {
  // Without a branch per character: the fields mix digits and blanks in no
  // order a branch predictor could learn.
  std::uint64_t value = 0;
  int count = 0;
  int points = 0;
  int digits_before_point = 0;
  bool other = false;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
    const bool is_digit = digit <= 9;
    const bool is_point = c == '.';
    value = is_digit ? value * 10 + digit : value;
    digits_before_point = is_point && points == 0 ? count : digits_before_point;
    count += is_digit;
    points += is_point;
    other |= !is_digit && !is_point && c != ' ';
  }
  // A second point is no plain number either.
  if (other || points > 1 || count > 15) return false;
  digits = value;
  decimals = points == 0 ? 0 : count - digits_before_point;
  return true;
}

double numeric_field_value(std::string_view text) {
  std::uint64_t digits = 0;
  int decimals = 0;
  if (!plain_field_number(text, digits, decimals)) return text_value(text);
  return plain_number_value(digits, decimals);
}

}  // namespace qvm
