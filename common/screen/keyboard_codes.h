// Keys as the programs see them: an ordinary character, or a two-byte
// extended key (first byte 0, second byte the key code).
#pragma once

#include <cstdint>

namespace qvm {

struct Key {
  std::uint8_t code = 0;      // the character; 0 for an extended key
  std::uint8_t extended = 0;  // second byte of an extended key, 0 otherwise

  static constexpr Key character(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key extended_key(std::uint8_t c) { return Key{0, c}; }
  constexpr bool is_extended() const { return code == 0 && extended != 0; }
  constexpr bool operator==(const Key&) const = default;
};

namespace key {
inline constexpr std::uint8_t ctrl_c = 3;
inline constexpr std::uint8_t ctrl_d = 4;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t esc = 27;

// Second bytes of extended keys.
inline constexpr std::uint8_t alt_d = 32;
inline constexpr std::uint8_t f1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t alt_1 = 120;  // Alt-1..Alt-0 are 120..129
inline constexpr std::uint8_t alt_0 = 129;
inline constexpr std::uint8_t alt_minus = 130;

constexpr std::uint8_t function_key(int k) { return static_cast<std::uint8_t>(f1 + k - 1); }
}  // namespace key

}  // namespace qvm
