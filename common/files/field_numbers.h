// The number readings of a record's fields: the classic text-to-number
// value of a field, its quick path for plain texts of digits, blanks and a
// point, the reading of a field of up to eight characters as one word, and
// for the passes that read the same fields of every record the readings of
// two and four fields at once in one vector.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/files/field_layout.h"

namespace qvm {

// The classic text-to-number value of a data-file field (text_value), with
// a quick path for the texts the files hold: digits, blanks and at most one
// decimal point, up to 15 digits, give exactly the value text_value gives;
// any other text is read by text_value itself.
double numeric_field_value(std::string_view text);

// The quick path of numeric_field_value on its own: for digits, blanks and at
// most one decimal point, up to 15 digits, the digits as one whole number and
// how many of them follow the point; false for any other text. The value is
// plain_number_value(digits, decimals), the same double numeric_field_value
// gives, so a reader may keep the two small numbers in place of the value.
bool plain_field_number(std::string_view text, std::uint64_t& digits, int& decimals);
inline double plain_number_value(std::uint64_t digits, int decimals) {
  static constexpr double powers_of_ten[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // Both operands are exact, and the quotient is rounded once: the double
  // nearest to the decimal value, as text_value reads it.
  const double value = static_cast<double>(digits);
  return decimals > 0 ? value / powers_of_ten[decimals] : value;
}

// The widest field plain_word_number reads: the characters of one 64-bit word.
inline constexpr int word_field_width = 8;

// plain_field_number of a field of at most 8 characters held in one word
// (character k in byte k, counting from the low end; the bytes past the
// field blank), all characters at once: for the plain texts whose digits
// and point stand together between leading and trailing blanks (what the
// files hold: "19.95 ", "  7"). Any other text is not taken (plain false),
// and plain_field_number reads it (a blank inside the number, "1 2").
//
// PlainNumber and FieldNumber made with left_unfilled hold no values yet:
// for a reading that fills every member of many of them at once, and is
// not to set each to its default first.
struct LeftUnfilled {};
inline constexpr LeftUnfilled left_unfilled{};
struct PlainNumber {
  std::uint64_t digits;
  int decimals;
  bool plain;
  // Of a plain word: where its characters stand in the word, the first and
  // the last that is not blank (last before first for a blank text, and for
  // a text not read as a word).
  std::uint8_t first;
  std::uint8_t last;

  constexpr PlainNumber() : PlainNumber(0, 0, false) {}
  constexpr PlainNumber(std::uint64_t digits_read, int decimals_read, bool plain_read,
                        std::uint8_t first_place = 1, std::uint8_t last_place = 0)
      : digits(digits_read),
        decimals(decimals_read),
        plain(plain_read),
        first(first_place),
        last(last_place) {}
  explicit PlainNumber(LeftUnfilled) {}
};
[[gnu::always_inline]] inline PlainNumber plain_word_number(std::uint64_t chars) {
  constexpr std::uint64_t each = 0x0101010101010101ULL;
  constexpr std::uint64_t high = 0x8080808080808080ULL;
  constexpr std::uint64_t low7 = ~high;
  // The top bit of each byte that equals `c`.
  auto equal_to = [&](char c) {
    const std::uint64_t y =
        chars ^ (static_cast<std::uint64_t>(static_cast<unsigned char>(c)) * each);
    return ~(((y & low7) + low7) | y) & high;
  };
  const std::uint64_t values = chars ^ (0x30 * each);  // a digit's byte becomes its value
  const std::uint64_t not_digit = (((values & low7) + 0x76 * each) | values) & high;
  const std::uint64_t point = equal_to('.');
  const std::uint64_t filled = high & ~equal_to(' ');  // digits and the point
  if ((not_digit & filled & ~point) != 0 || (point & (point - 1)) != 0) return {};
  if (filled == 0) return {0, 0, true};
  // One run of filled bytes: as whole bytes of ones, adding its lowest bit
  // carries through the run and leaves none of it.
  const std::uint64_t run = (filled >> 7) * 0xFF;
  if (((run + (run & (0 - run))) & run) != 0) return {};
  // The digits' values with the last one in the top byte: the blanks before
  // them (zeroed with the point) become leading zeros.
  const int top = std::countl_zero(filled);
  std::uint64_t v = (values & ~((not_digit >> 7) * 0xFF)) << top;
  int decimals = 0;
  if (point != 0) {
    // The digits before the point one byte up, over it.
    const std::uint64_t at = (point << top) >> 7;  // the point's byte's lowest bit
    decimals = (63 - std::countr_zero(at)) / 8;
    const std::uint64_t below = at - 1;
    v = (v & ~below) | ((v & below) << 8);
  }
  // Eight digits at once: pairs, then fours, then the eight.
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)) +
       ((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))) >>
      32;
  return {v, decimals, true, static_cast<std::uint8_t>(std::countr_zero(filled) / 8),
          static_cast<std::uint8_t>(7 - top / 8)};
}

// Where field_word finds a field of a record of at least `record_length`
// bytes: one 8-byte load from `load_at`, shifted down by `shift` bits so
// that the field's first character is in the low byte. Worked out once
// per field for the passes that read the same fields of every record.
struct FieldWordPlace {
  std::size_t load_at = 0;
  int shift = 0;
  std::uint64_t kept = 0;  // the field's bytes after the shift
  bool one_load = false;   // false: the record is too short for one load
};
constexpr FieldWordPlace field_word_place(const FieldSpec& field, int record_length) {
  FieldWordPlace place;
  const auto width = static_cast<std::size_t>(field.width);
  const auto offset = static_cast<std::size_t>(field.offset);
  if (width > static_cast<std::size_t>(word_field_width) ||
      offset + width > static_cast<std::size_t>(record_length)) {
    return place;
  }
  place.kept = width == 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
  if (offset + word_field_width <= static_cast<std::size_t>(record_length)) {
    place = {offset, 0, place.kept, true};
  } else if (offset + width >= static_cast<std::size_t>(word_field_width)) {
    place = {offset + width - word_field_width, 8 * (word_field_width - field.width), place.kept,
             true};
  }
  return place;
}

// The characters of a field at `place` of a record (at least as long as the
// place was worked out for) as plain_word_number takes them.
[[gnu::always_inline]] inline std::uint64_t field_word_at(const char* record,
                                                          const FieldWordPlace& place) {
  constexpr std::uint64_t blanks = 0x2020202020202020ULL;
  std::uint64_t word;
  std::memcpy(&word, record + place.load_at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return ((word >> place.shift) & place.kept) | (blanks & ~place.kept);
}

// The characters of field `field` (at most word_field_width wide) of
// `record` as plain_word_number takes them; the record holds the field
// whole.
[[gnu::always_inline]] inline std::uint64_t field_word(std::string_view record,
                                                       const FieldSpec& field) {
  const FieldWordPlace place = field_word_place(field, static_cast<int>(record.size()));
  if (place.one_load) return field_word_at(record.data(), place);
  std::uint64_t word = 0x2020202020202020ULL;
  for (std::size_t k = 0; k < static_cast<std::size_t>(field.width); ++k) {
    const std::uint64_t c =
        static_cast<unsigned char>(record[static_cast<std::size_t>(field.offset) + k]);
    word = (word & ~(0xFFULL << (8 * k))) | (c << (8 * k));
  }
  return word;
}

// A number field as read once by a pass that both prints it and works with
// its value: the value (numeric_field_value of its text) and, for a plain
// text of digits, blanks and at most one point, those digits and how many
// follow the point (plain_field_number; the value is plain_number_value of
// them).
struct FieldNumber {
  double value;
  PlainNumber plain;
  std::uint64_t word;  // the characters the word reading read (field_word)

  constexpr FieldNumber() : value(0), word(0) {}
  explicit FieldNumber(LeftUnfilled) : plain(left_unfilled) {}
};

// The text of field `field` of `record` read as a FieldNumber, through the
// word reading for the fields it takes.
inline FieldNumber field_number_of(std::string_view record, const FieldSpec& field) {
  FieldNumber number;
  if (field.width <= word_field_width &&
      static_cast<std::size_t>(field.offset + field.width) <= record.size()) {
    number.word = field_word(record, field);
    number.plain = plain_word_number(number.word);
  }
  if (!number.plain.plain) {
    const std::string_view text = field_text(record, field);
    number.plain.plain = plain_field_number(text, number.plain.digits, number.plain.decimals);
    if (!number.plain.plain) {
      number.value = numeric_field_value(text);
      return number;
    }
  }
  number.value = plain_number_value(number.plain.digits, number.plain.decimals);
  return number;
}

// The word reading of two number fields at once (four of 4 characters),
// for a pass that reads the same fields of every record: the two fields'
// words side by side in one 16-byte vector (the first field's characters
// in bytes 0..7, the second's in bytes 8..15, blanks past each field), read
// as plain_word_number reads each, with the digits of both made into their
// numbers together. Only SSE2, which every x86-64 processor has.
//
// A field's characters are classed by two byte compares (blank, point);
// the blanks' 8-bit mask says where the characters stand (one run of them,
// its first and its last) and the point's mask where the point is. The two
// give the field's pattern, and the pattern the weights that make its
// digits one number in three multiply-adds of 16-bit lanes: each digit
// within its pair of characters, each pair within its four, each four
// within the eight. No character is moved, so a field of any pattern takes
// the same instructions and no branch.
namespace word_pairs {

// A pattern's place in word_patterns, in bytes: the part of the run
// (10 * the last character's place, or not_one_run) and that of the point
// (its place, no_point or more_points), added.
inline constexpr std::uint16_t not_one_run = 80;
inline constexpr std::uint16_t no_point = 8;
inline constexpr std::uint16_t more_points = 9;
inline constexpr std::size_t word_pattern_size = 64;

// Of a field's 8-bit mask of characters that are not blank: the run part.
inline constexpr std::array<std::uint16_t, 256> run_offsets = [] {
  std::array<std::uint16_t, 256> offsets{};
  for (unsigned filled = 1; filled < 256; ++filled) {
    const int first = std::countr_zero(filled);
    const int last = 7 - std::countl_zero(static_cast<std::uint8_t>(filled));
    const unsigned run = ((1u << (last + 1)) - 1) & ~((1u << first) - 1);
    offsets[filled] = static_cast<std::uint16_t>((run == filled ? 10 * last : not_one_run) *
                                                 word_pattern_size);
  }
  return offsets;
}();

// Of the same mask: PlainNumber's bytes from `decimals` on (decimals 0,
// plain, first, last; blank: first 1, last 0), as one little-endian word.
inline constexpr std::size_t plain_tail_offset = offsetof(PlainNumber, decimals);
static_assert(sizeof(PlainNumber) - plain_tail_offset == 8 &&
              offsetof(PlainNumber, plain) == plain_tail_offset + 4 &&
              offsetof(PlainNumber, first) == plain_tail_offset + 5 &&
              offsetof(PlainNumber, last) == plain_tail_offset + 6 && sizeof(int) == 4);
inline constexpr std::array<std::uint64_t, 256> plain_tails = [] {
  std::array<std::uint64_t, 256> tails{};
  for (unsigned filled = 0; filled < 256; ++filled) {
    std::uint64_t first = 1;
    std::uint64_t last = 0;
    if (filled != 0) {
      first = static_cast<std::uint64_t>(std::countr_zero(filled));
      last = static_cast<std::uint64_t>(7 - std::countl_zero(static_cast<std::uint8_t>(filled)));
    }
    tails[filled] = (1ULL << 32) | (first << 40) | (last << 48);
  }
  return tails;
}();

// Of a field's 8-bit mask of points: the point part.
inline constexpr std::array<std::uint16_t, 256> point_offsets = [] {
  std::array<std::uint16_t, 256> offsets{};
  for (unsigned points = 0; points < 256; ++points) {
    const unsigned place = points == 0                    ? no_point
                           : (points & (points - 1)) != 0 ? more_points
                                                          : std::countr_zero(points);
    offsets[points] = static_cast<std::uint16_t>(place * word_pattern_size);
  }
  return offsets;
}();

// One pattern: the last character's place and the point's. The weights
// give each digit its power of ten at each step; a place that holds no
// digit weighs 0. A pattern that is no plain number (not one run, more
// than one point) is refused.
struct alignas(word_pattern_size) WordPattern {
  std::int16_t digit_weights[8]{};  // a digit within its pair of places
  std::int16_t pair_weights[4]{};   // a pair within its four
  std::int16_t four_weights[2]{};   // a four within the eight
  std::int32_t decimals = 0;        // the digits after the point
  double scale = 1;                 // 10^decimals
  std::uint32_t refused = 0;        // 1: no plain number
};
inline constexpr int word_pattern_count = not_one_run + more_points + 1;

constexpr WordPattern word_pattern(int last, int point) {
  WordPattern pattern;
  if (last > 7 || point == more_points || (point != no_point && point > last)) {
    pattern.refused = 1;
    return pattern;
  }
  constexpr int none = 99;
  constexpr std::int16_t powers[] = {1, 10, 100, 1000, 10000};
  // Each digit's power of ten in the number: the digits after it.
  int power[8];
  for (int k = 0; k < 8; ++k) {
    power[k] = k > last || k == point ? none : last - k - (point != no_point && k < point ? 1 : 0);
  }
  // Each group's power is that of its last digit; within the group above
  // it weighs ten to the difference.
  int pair_power[4];
  for (int j = 0; j < 4; ++j) {
    pair_power[j] = std::min(power[2 * j], power[2 * j + 1]);
    for (int k = 2 * j; k < 2 * j + 2; ++k) {
      if (power[k] != none) pattern.digit_weights[k] = powers[power[k] - pair_power[j]];
    }
  }
  int four_power[2];
  for (int j = 0; j < 2; ++j) {
    four_power[j] = std::min(pair_power[2 * j], pair_power[2 * j + 1]);
    for (int k = 2 * j; k < 2 * j + 2; ++k) {
      if (pair_power[k] != none) pattern.pair_weights[k] = powers[pair_power[k] - four_power[j]];
    }
  }
  const int eight_power = std::min(four_power[0], four_power[1]);
  for (int j = 0; j < 2; ++j) {
    if (four_power[j] != none) pattern.four_weights[j] = powers[four_power[j] - eight_power];
  }
  pattern.decimals = point == no_point ? 0 : last - point;
  for (int k = 0; k < pattern.decimals; ++k) pattern.scale *= 10;
  return pattern;
}

// Indexed by a field's run part + point part, over word_pattern_size.
inline constexpr std::array<WordPattern, word_pattern_count> word_patterns = [] {
  std::array<WordPattern, word_pattern_count> patterns{};
  for (int code = 0; code < word_pattern_count; ++code) {
    patterns[static_cast<std::size_t>(code)] = word_pattern(code / 10, code % 10);
  }
  return patterns;
}();

// The same for a field of 4 characters, whose pattern is its 4-bit masks
// of characters that are not blank and of points (4 * point bits + run
// bits): the weights of its digits within their pairs and of its two
// pairs, and PlainNumber's bytes from `decimals` on, whole (a refused
// pattern's with refused_quad set in the padding byte).
struct alignas(32) QuadPattern {
  std::int16_t digit_weights[4]{};
  std::int16_t pair_weights[2]{};
  std::int32_t unused = 0;
  std::uint64_t tail = 0;
  double scale = 1;
};
inline constexpr std::uint64_t refused_quad = 1ULL << 56;
inline constexpr std::array<QuadPattern, 256> quad_patterns = [] {
  std::array<QuadPattern, 256> patterns{};
  for (unsigned key = 0; key < 256; ++key) {
    const unsigned filled = key & 0xF;
    const unsigned points = key >> 4;
    QuadPattern& quad = patterns[key];
    const auto run = run_offsets[filled] / word_pattern_size;
    const auto point = point_offsets[points] / word_pattern_size;
    const WordPattern& pattern = word_patterns[run + point];
    if (pattern.refused != 0 || (points & ~filled) != 0) {
      quad.tail = refused_quad;
      continue;
    }
    for (int k = 0; k < 4; ++k) quad.digit_weights[k] = pattern.digit_weights[k];
    for (int k = 0; k < 2; ++k) quad.pair_weights[k] = pattern.pair_weights[k];
    quad.tail = plain_tails[filled] + static_cast<std::uint32_t>(pattern.decimals);
    quad.scale = pattern.scale;
  }
  return patterns;
}();

}  // namespace word_pairs

#if defined(__SSE2__)

// What the pair readings of one record found: the largest value of a
// character taken as a digit (a character that is no digit gives one above
// 9) and whether a pattern was refused. The readings hold only when
// all_plain(); otherwise the record's fields are read one by one.
struct WordPairCheck {
  __m128i largest = _mm_setzero_si128();
  std::uint32_t refused = 0;
  std::uint64_t quad_tails = 0;  // the tails of the quad readings, put together

  bool all_plain() const {
    const __m128i nines = _mm_set1_epi8(9);
    return refused == 0 && (quad_tails & word_pairs::refused_quad) == 0 &&
           _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(largest, nines), nines)) == 0xFFFF;
  }
};

namespace word_pairs {

// The characters of a pair or quad reading classed: the masks (bit k for
// byte k) of characters that are not blank and of points, and each digit
// as its value with blanks and points 0; `check` keeps the largest value
// a character taken as a digit gave.
struct ClassedChars {
  std::uint32_t filled;
  std::uint32_t points;
  __m128i digits;
};
[[gnu::always_inline]] inline ClassedChars class_chars(__m128i chars, __m128i& largest) {
  const __m128i blank = _mm_cmpeq_epi8(chars, _mm_set1_epi8(' '));
  const __m128i point = _mm_cmpeq_epi8(chars, _mm_set1_epi8('.'));
  const __m128i digits =
      _mm_andnot_si128(_mm_or_si128(blank, point), _mm_sub_epi8(chars, _mm_set1_epi8('0')));
  largest = _mm_max_epu8(largest, digits);
  return {static_cast<std::uint32_t>(~_mm_movemask_epi8(blank)) & 0xFFFF,
          static_cast<std::uint32_t>(_mm_movemask_epi8(point)), digits};
}

// The two 64-bit halves of `both` into `low` and `high`.
[[gnu::always_inline]] inline void store_halves(std::uint64_t& low, std::uint64_t& high,
                                                __m128i both) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&low), both);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&high), _mm_castsi128_ps(both));
}

// Two numbers of the low 32-bit lanes of `numbers` as plain digits (each
// zero-extended into `digits`) and as values: each over its 10^decimals,
// exact both, and the quotient rounded once, plain_number_value's double.
[[gnu::always_inline]] inline void store_numbers(__m128i numbers, const double& scale_a,
                                                 const double& scale_b, FieldNumber& a,
                                                 FieldNumber& b) {
  store_halves(a.plain.digits, b.plain.digits, _mm_unpacklo_epi32(numbers, _mm_setzero_si128()));
  const __m128d values =
      _mm_div_pd(_mm_cvtepi32_pd(numbers), _mm_loadh_pd(_mm_load_sd(&scale_a), &scale_b));
  _mm_storel_pd(&a.value, values);
  _mm_storeh_pd(&b.value, values);
}

// PlainNumber's bytes from `decimals` on (plain_tails).
[[gnu::always_inline]] inline void store_tail(FieldNumber& number, std::uint64_t tail) {
  std::memcpy(reinterpret_cast<char*>(&number.plain) + plain_tail_offset, &tail, sizeof tail);
}

}  // namespace word_pairs

// The words of fields A and B of a record that holds 8 bytes from each
// field's start, as read_word_pair takes them.
template <int OffsetA, int WidthA, int OffsetB, int WidthB>
[[gnu::always_inline]] inline __m128i field_pair_words(const char* record) {
  static_assert(sizeof(word_pairs::WordPattern) == word_pairs::word_pattern_size);
  static_assert(WidthA >= 1 && WidthA <= word_field_width && WidthB >= 1 &&
                WidthB <= word_field_width);
  const __m128i blanks = _mm_set1_epi8(' ');
  if constexpr (WidthA == 8 && WidthB == 8 && OffsetB == OffsetA + 8) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + OffsetA));
  } else if constexpr (WidthA == 4 && WidthB == 4 && OffsetB == OffsetA + 4) {
    return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + OffsetA)),
                              blanks);
  } else {
    const __m128i words =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + OffsetA)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + OffsetB)));
    if constexpr (WidthA == 8 && WidthB == 8) {
      return words;
    } else {
      constexpr auto kept = [](int width) {
        return static_cast<long long>(width == 8 ? ~0ULL : (1ULL << (8 * width)) - 1);
      };
      const __m128i keep = _mm_set_epi64x(kept(WidthB), kept(WidthA));
      return _mm_or_si128(_mm_and_si128(words, keep), _mm_andnot_si128(keep, blanks));
    }
  }
}

// Two fields' words (field_pair_words) read into `a` and `b` as
// field_number_of reads each field whose word plain_word_number takes;
// `check` says whether that was every field read into it.
[[gnu::always_inline]] inline void read_word_pair(__m128i words, FieldNumber& a, FieldNumber& b,
                                                  WordPairCheck& check) {
  using namespace word_pairs;
  store_halves(a.word, b.word, words);
  const ClassedChars classed = class_chars(words, check.largest);
  const std::uint32_t filled_a = classed.filled & 0xFF;
  const std::uint32_t filled_b = classed.filled >> 8;
  const char* const patterns = reinterpret_cast<const char*>(word_patterns.data());
  const auto& pa = *reinterpret_cast<const WordPattern*>(
      patterns + run_offsets[filled_a] + point_offsets[classed.points & 0xFF]);
  const auto& pb = *reinterpret_cast<const WordPattern*>(
      patterns + run_offsets[filled_b] + point_offsets[classed.points >> 8]);
  check.refused |= pa.refused | pb.refused;
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs = _mm_packs_epi32(
      _mm_madd_epi16(_mm_unpacklo_epi8(classed.digits, zero),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(pa.digit_weights))),
      _mm_madd_epi16(_mm_unpackhi_epi8(classed.digits, zero),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(pb.digit_weights))));
  __m128i fours = _mm_madd_epi16(
      pairs, _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa.pair_weights)),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb.pair_weights))));
  fours = _mm_packs_epi32(fours, fours);
  std::int32_t four_weights_a;
  std::int32_t four_weights_b;
  std::memcpy(&four_weights_a, pa.four_weights, sizeof four_weights_a);
  std::memcpy(&four_weights_b, pb.four_weights, sizeof four_weights_b);
  // Both numbers, each below 10^8, in the low two 32-bit lanes.
  const __m128i numbers = _mm_madd_epi16(
      fours, _mm_unpacklo_epi32(_mm_cvtsi32_si128(four_weights_a), _mm_cvtsi32_si128(four_weights_b)));
  store_numbers(numbers, pa.scale, pb.scale, a, b);
  store_tail(a, plain_tails[filled_a] + static_cast<std::uint32_t>(pa.decimals));
  store_tail(b, plain_tails[filled_b] + static_cast<std::uint32_t>(pb.decimals));
}

// The characters of four fields of 4 of a record that holds 8 bytes from
// each field's start, field k's in bytes 4k..4k+3, as read_word_quad takes
// them: neighbours in one load.
template <int Offset0, int Offset1>
[[gnu::always_inline]] inline __m128i two_field_quads(const char* record) {
  if constexpr (Offset1 == Offset0 + 4) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + Offset0));
  } else {
    std::int32_t first;
    std::int32_t second;
    std::memcpy(&first, record + Offset0, sizeof first);
    std::memcpy(&second, record + Offset1, sizeof second);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
  }
}
template <int Offset0, int Offset1, int Offset2, int Offset3>
[[gnu::always_inline]] inline __m128i field_quad_chars(const char* record) {
  if constexpr (Offset1 == Offset0 + 4 && Offset2 == Offset0 + 8 && Offset3 == Offset0 + 12) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + Offset0));
  } else {
    return _mm_unpacklo_epi64(two_field_quads<Offset0, Offset1>(record),
                              two_field_quads<Offset2, Offset3>(record));
  }
}

// Four fields of 4 characters (field_quad_chars) read into n0..n3 as
// read_word_pair reads two.
[[gnu::always_inline]] inline void read_word_quad(__m128i chars, FieldNumber& n0, FieldNumber& n1,
                                                  FieldNumber& n2, FieldNumber& n3,
                                                  WordPairCheck& check) {
  using namespace word_pairs;
  const __m128i blanks = _mm_set1_epi8(' ');
  store_halves(n0.word, n1.word, _mm_unpacklo_epi32(chars, blanks));
  store_halves(n2.word, n3.word, _mm_unpackhi_epi32(chars, blanks));
  const ClassedChars classed = class_chars(chars, check.largest);
  // Each field's key (its 4 bits of characters, its 4 of points above):
  // fields 0 and 2 in the low bytes of `even`, 1 and 3 of `odd`.
  const std::uint32_t even = (classed.filled & 0x0F0F) | ((classed.points & 0x0F0F) << 4);
  const std::uint32_t odd = ((classed.filled >> 4) & 0x0F0F) | (classed.points & 0xF0F0);
  const QuadPattern& p0 = quad_patterns[even & 0xFF];
  const QuadPattern& p1 = quad_patterns[odd & 0xFF];
  const QuadPattern& p2 = quad_patterns[even >> 8];
  const QuadPattern& p3 = quad_patterns[odd >> 8];
  const auto weights = [](const QuadPattern& low, const QuadPattern& high) {
    return _mm_castps_si128(
        _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                         low.digit_weights))),
                     reinterpret_cast<const __m64*>(high.digit_weights)));
  };
  const auto pair_weights = [](const QuadPattern& quad) {
    std::int32_t both;
    std::memcpy(&both, quad.pair_weights, sizeof both);
    return _mm_cvtsi32_si128(both);
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(classed.digits, zero), weights(p0, p1)),
                      _mm_madd_epi16(_mm_unpackhi_epi8(classed.digits, zero), weights(p2, p3)));
  // The four numbers, each below 10^4, in the four 32-bit lanes.
  const __m128i numbers = _mm_madd_epi16(
      pairs, _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair_weights(p0), pair_weights(p1)),
                                _mm_unpacklo_epi32(pair_weights(p2), pair_weights(p3))));
  store_numbers(numbers, p0.scale, p1.scale, n0, n1);
  store_numbers(_mm_unpackhi_epi64(numbers, numbers), p2.scale, p3.scale, n2, n3);
  const std::uint64_t t0 = p0.tail;
  const std::uint64_t t1 = p1.tail;
  const std::uint64_t t2 = p2.tail;
  const std::uint64_t t3 = p3.tail;
  store_tail(n0, t0);
  store_tail(n1, t1);
  store_tail(n2, t2);
  store_tail(n3, t3);
  check.quad_tails |= (t0 | t1) | (t2 | t3);
}

#endif

// numeric_field_value of field `field` of `record`, through the word
// reading for the fields it takes.
inline double field_value(std::string_view record, const FieldSpec& field) {
  return field_number_of(record, field).value;
}

}  // namespace qvm
