// What the selection pass and the sort of SORT.HLD share: the base-62 digits
// of the wide references, the block size of their passes over SORT.HLD and
// their row 23 (the notice, the count still to go, Esc). Internal to MOVLIST.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/screen/keyboard_codes.h"
#include "common/screen/session.h"
#include "common/values/print_using.h"

namespace qvm::hold_parts {

// A reference of five decimal digits names records up to 99,999; above that
// it is the wide mark and four base-62 digits.
inline constexpr char wide_ref_mark = '~';
inline constexpr long largest_decimal_ref = 99'999;
inline constexpr std::string_view base62_digits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The value of each character as a base-62 digit, -1 for the others: a
// table, since the three ranges of digits mix in no order a branch could
// learn.
inline constexpr std::array<std::int8_t, 256> base62_values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t k = 0; k < base62_digits.size(); ++k) {
    values[static_cast<unsigned char>(base62_digits[k])] = static_cast<std::int8_t>(k);
  }
  return values;
}();
constexpr int base62_value(char c) { return base62_values[static_cast<unsigned char>(c)]; }

// Entries written or read per file access by the passes over SORT.HLD.
inline constexpr long hold_block_entries = 4096;

// The records still to read or to place, shown on row 23 at column 18.
inline const UsingTemplate& progress_template() {
  static const UsingTemplate tmpl = UsingTemplate::parse("####");
  return tmpl;
}

inline void show_progress(Session& session, double remaining) {
  session.screen.locate(23, 18);
  session.screen.print(progress_template().format({UsingValue::dbl(remaining)}));
}

inline void show_row_23_notice(Session& session, std::string_view text) {
  Screen& screen = session.screen;
  screen.locate(23, 1);
  screen.color_pair(pair::warning);
  screen.print(text);
  screen.color_pair(pair::message);
}

// One look at the keyboard without waiting; Esc abandons the pass or sort.
inline void abandon_on_esc(Session& session) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (key && *key == Key::character(key::esc)) throw RestartProgram{};
}

}  // namespace qvm::hold_parts
