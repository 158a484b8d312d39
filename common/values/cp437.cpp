/*
 * Translates between one-byte code page text and UTF-8 over constant tables. Going out, a byte
 * becomes a code point by its text meaning (cp437_char) or its screen symbol (cp437_glyph), and
 * append_utf8 writes it. Coming back, decode_utf8 takes one character at a time and
 * unicode_to_cp437 searches a sorted table derived from the same forward tables, so the two
 * directions agree. The tables never change at run time, so the calls need no order.
 */
#include "common/values/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qvm {

namespace {

// Symbols of codes 0..31 as the display shows them.
constexpr std::array<char32_t, 32> control_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t house_glyph = 0x2302;  // code 127

// Codes 128..255.
constexpr std::array<char32_t, 128> high_chars = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Sorted (code point, byte) pairs for the reverse look-up of everything that
// is not ASCII: codes 128..255 and the glyphs of 1..31 and 127.
struct ReverseTable {
  // The size must equal the number of pairs the constructor stores, 160; an unused slot would stay
  // {0, 0} and sort to the front.
  std::array<std::pair<char32_t, std::uint8_t>, 128 + 31 + 1> entries{};

  constexpr ReverseTable() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < high_chars.size(); ++i)
      entries[n++] = {high_chars[i], static_cast<std::uint8_t>(128 + i)};
    // Starts at 1 because the symbol of code 0 is a space, which unicode_to_cp437 answers as ASCII
    // 32.
    for (std::size_t i = 1; i < control_glyphs.size(); ++i)
      entries[n++] = {control_glyphs[i], static_cast<std::uint8_t>(i)};
    entries[n++] = {house_glyph, 127};
    // Pairs compare by code point first, the order the binary search in unicode_to_cp437 relies
    // on.
    std::sort(entries.begin(), entries.end());
  }
};

constexpr ReverseTable reverse_table;

}  // namespace

char32_t cp437_glyph(std::uint8_t byte) {
  if (byte < 32) return control_glyphs[byte];
  if (byte == 127) return house_glyph;
  return cp437_char(byte);
}

char32_t cp437_char(std::uint8_t byte) {
  if (byte < 128) return byte;
  return high_chars[byte - 128u];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t ch) {
  // Control codes return here too, so both U+0018 and its symbol U+2191 give byte 24.
  if (ch < 128) return static_cast<std::uint8_t>(ch);
  const auto& table = reverse_table.entries;
  // 0 is the lowest byte, so the search lands on the pair of ch if there is one: U+00E9 finds byte
  // 130.
  auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{ch, 0});
  if (it != table.end() && it->first == ch) return it->second;
  return std::nullopt;
}

// Continuation bytes carry six bits each and the lead byte the rest: U+2191 becomes E2 86 91.
void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) append_utf8(out, cp437_char(static_cast<std::uint8_t>(c)));
  return out;
}

std::string cp437_to_utf8_glyphs(std::string_view text) {
  std::string out;
  // The table entries all lie below 0x10000, so three bytes a character is the upper bound.
  out.reserve(text.size() * 3);
  for (char c : text) append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
  return out;
}

std::string cp437_glyph_utf8(std::uint8_t byte) {
  std::string out;
  append_utf8(out, cp437_glyph(byte));
  return out;
}

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  // The caller must ensure pos < text.size().
  const auto lead = static_cast<std::uint8_t>(text[pos]);
  int extra = 0;
  char32_t ch = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    ch = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    ch = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    ch = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The last continuation byte must lie inside the text; a two-byte lead as the final character
  // fails here, before pos has moved.
  if (pos + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<std::uint8_t>(text[pos + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return ch;
}

std::string utf8_to_cp437(std::string_view text, char replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto ch = decode_utf8(text, pos);
    if (!ch) {
      out += replacement;
      // A failed decode leaves pos in place, so without this step the loop would never end.
      // Stepping one byte means a cut sequence E2 86 gives two replacements.
      ++pos;
      continue;
    }
    const auto byte = unicode_to_cp437(*ch);
    out += byte ? static_cast<char>(*byte) : replacement;
  }
  return out;
}

}  // namespace qvm
