// The number readings of a record's fields: the classic value of a field's
// text, the word reading of a field, and the readings of two and four fields
// at once, each against the character-by-character reading.
#include "common/files/field_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "common/files/record_file.h"
#include "common/values/basic_text.h"
#include "tests/support/every_text.h"

namespace qvm {
namespace {

TEST(NumericFieldValue, GivesTheClassicValueOfEveryText) {
  const char* texts[] = {"",
                         "     ",
                         "0",
                         "12",
                         "  12  ",
                         "1 2",
                         "89.95",
                         "1234.5",
                         ".5",
                         "12.",
                         ".",
                         "007",
                         "0.1",
                         "99999.99",
                         "1.2.3",
                         "-5",
                         "+7",
                         "1E3",
                         "12AB",
                         "XX",
                         "\t3",
                         "3\n",
                         "2.345",
                         "123456789012345",
                         "1234567890123456",
                         "0.000001",
                         "1234567890123.456",
                         "123456789012345678901234",
                         "9999999",
                         "  1 2 . 5 ",
                         "1234567890.12345",
                         "12345678901234.5",
                         "   .   ",
                         "1.2 .3",
                         "12\x80",
                         "12345678901234567890.5"};
  for (const char* text : texts) {
    EXPECT_EQ(numeric_field_value(text), text_value(text)) << "[" << text << "]";
  }
}

// The word reading gives what the character-by-character one gives, or
// leaves the text to it: over every text of up to six characters from
// digits, blank, point and characters no number holds, and over eight.
TEST(PlainWordNumber, AgreesWithTheCharacterReadingOrLeavesTheTextToIt) {
  const std::string alphabet = "059 .-A\x90";
  std::size_t taken = 0;
  auto check = [&](const std::string& text) {
    const std::uint64_t word = field_word(text, FieldSpec{"f", 0, static_cast<int>(text.size())});
    std::uint64_t expected_digits = 0;
    int expected_decimals = 0;
    const bool plain = plain_field_number(text, expected_digits, expected_decimals);
    const PlainNumber number = plain_word_number(word);
    if (number.plain) {
      ++taken;
      ASSERT_TRUE(plain) << "[" << text << "]";
      EXPECT_EQ(number.digits, expected_digits) << "[" << text << "]";
      EXPECT_EQ(number.decimals, expected_decimals) << "[" << text << "]";
      // Where its characters stand: the first and the last that is not blank.
      const std::size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) {
        EXPECT_GT(number.first, number.last) << "[" << text << "]";
      } else {
        EXPECT_EQ(number.first, first) << "[" << text << "]";
        EXPECT_EQ(number.last, text.find_last_not_of(' ')) << "[" << text << "]";
      }
    } else if (plain) {
      // Only a blank inside the number is left to the character reading.
      const std::size_t first = text.find_first_not_of(' ');
      const std::size_t last = text.find_last_not_of(' ');
      EXPECT_NE(text.substr(first, last - first + 1).find(' '), std::string::npos)
          << "[" << text << "]";
    }
  };
  test_support::for_every_text(alphabet, 6, check);
  for (const char* text : {"12345678", "1234567.", ".1234567", "99999999", " 1234.56", "       1",
                           "0.000001", "        ", "1234 678", "12345678"}) {
    check(text);
  }
  EXPECT_GT(taken, 1000u);
}

// The field reading takes a field where the record holds 8 bytes from its
// start, 8 bytes up to its end, or neither (a short record), and gives
// numeric_field_value of the field's text.
TEST(FieldValue, ReadsAFieldWhereverItSitsInTheRecord) {
  struct Case {
    std::string record;
    FieldSpec field;
  };
  const Case cases[] = {
      {"19.95 xxxxxxxx", {"start", 0, 6}},
      {"xxxxxxxx  7.5", {"end", 8, 5}},
      {"12", {"short", 0, 2}},
      {"ab3.", {"inside short", 2, 2}},
      {"x-5x", {"not plain", 1, 2}},
      {"xxxxxxxx1 2", {"blank inside", 8, 3}},
      {"12345678901", {"wide", 0, 11}},
      {"123", {"past the end", 2, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_value(c.record, c.field), numeric_field_value(field_text(c.record, c.field)))
        << c.field.name;
  }
  EXPECT_EQ(field_value("xxxxxxxx  7.5", {"end", 8, 5}), 7.5);
  EXPECT_EQ(field_value("ab3.", {"inside short", 2, 2}), 3);
}

}  // namespace
}  // namespace qvm

namespace qvm {
namespace {

// What a reading of one field gave, member by member; the value as its bits.
std::string field_number_text(const FieldNumber& n) {
  char text[160];
  std::snprintf(text, sizeof text,
                "value %016llx digits %llu decimals %d plain %d first %d last %d word %016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(n.value)),
                static_cast<unsigned long long>(n.plain.digits), n.plain.decimals,
                n.plain.plain ? 1 : 0, n.plain.first, n.plain.last,
                static_cast<unsigned long long>(n.word));
  return text;
}

// Two fields read as a pair at the places the template names, beside each
// read by field_number_of: where the pair reading says it read both, both
// are what field_number_of gives, bit for bit; it says so exactly when the
// word reading takes both texts.
template <int OffsetA, int WidthA, int OffsetB, int WidthB>
struct PairRig {
  static constexpr FieldSpec a{"a", OffsetA, WidthA};
  static constexpr FieldSpec b{"b", OffsetB, WidthB};
  static constexpr int record_length = std::max(OffsetA, OffsetB) + 16;

  // True when the pair reading read both fields.
  static bool check(std::string_view text_a, std::string_view text_b) {
    std::string record(record_length, 'x');  // the bytes around the fields are no blanks
    set_field(record, a, text_a);
    set_field(record, b, text_b);
    FieldNumber read_a{left_unfilled};
    FieldNumber read_b{left_unfilled};
    WordPairCheck pair_check;
    read_word_pair(field_pair_words<OffsetA, WidthA, OffsetB, WidthB>(record.data()), read_a,
                   read_b, pair_check);
    const FieldNumber want_a = field_number_of(record, a);
    const FieldNumber want_b = field_number_of(record, b);
    const bool words_plain = plain_word_number(field_word(record, a)).plain &&
                             plain_word_number(field_word(record, b)).plain;
    const std::string where =
        "[" + std::string(text_a) + "] [" + std::string(text_b) + "] " + std::to_string(WidthA) +
        "+" + std::to_string(WidthB);
    EXPECT_EQ(pair_check.all_plain(), words_plain) << where;
    if (pair_check.all_plain()) {
      EXPECT_EQ(field_number_text(read_a), field_number_text(want_a)) << where;
      EXPECT_EQ(field_number_text(read_b), field_number_text(want_b)) << where;
    }
    return pair_check.all_plain();
  }
};

// Both fields of every load the pairs make: side by side, neighbours of 8
// in one 16-byte load, neighbours of 4 in one of 8, and narrow fields.
using SideBySide = PairRig<3, 7, 20, 7>;
using EightsInOneLoad = PairRig<5, 8, 13, 8>;
using FoursInOneLoad = PairRig<2, 4, 6, 4>;
using NarrowAndWide = PairRig<30, 2, 9, 8>;
using OneAndFour = PairRig<0, 1, 17, 4>;

// Four fields of 4 read as a quad, beside each read by field_number_of, as
// PairRig checks two: in one 16-byte load, and as two loads of two
// neighbours and of two apart.
template <int Offset0, int Offset1, int Offset2, int Offset3>
struct QuadRig {
  static constexpr std::array<FieldSpec, 4> fields{{{"0", Offset0, 4},
                                                    {"1", Offset1, 4},
                                                    {"2", Offset2, 4},
                                                    {"3", Offset3, 4}}};
  static constexpr int record_length = std::max({Offset0, Offset1, Offset2, Offset3}) + 16;

  static bool check(const std::array<std::string_view, 4>& texts) {
    std::string record(record_length, 'x');
    for (std::size_t k = 0; k < 4; ++k) set_field(record, fields[k], texts[k]);
    std::array<FieldNumber, 4> read{FieldNumber(left_unfilled), FieldNumber(left_unfilled),
                                    FieldNumber(left_unfilled), FieldNumber(left_unfilled)};
    WordPairCheck quad_check;
    read_word_quad(field_quad_chars<Offset0, Offset1, Offset2, Offset3>(record.data()), read[0],
                   read[1], read[2], read[3], quad_check);
    bool words_plain = true;
    std::string where;
    for (std::size_t k = 0; k < 4; ++k) {
      words_plain = words_plain && plain_word_number(field_word(record, fields[k])).plain;
      where += "[" + std::string(texts[k]) + "] ";
    }
    EXPECT_EQ(quad_check.all_plain(), words_plain) << where;
    if (quad_check.all_plain()) {
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(field_number_text(read[k]),
                  field_number_text(field_number_of(record, fields[k])))
            << where << "field " << k;
      }
    }
    return quad_check.all_plain();
  }
};
using FourInOneLoad = QuadRig<3, 7, 11, 15>;
using TwoAndTwoApart = QuadRig<20, 24, 1, 11>;

void check_every_quad(std::string_view a, std::string_view b, std::string_view c,
                      std::string_view d) {
  FourInOneLoad::check({a, b, c, d});
  TwoAndTwoApart::check({a, b, c, d});
}

void check_every_load(std::string_view text_a, std::string_view text_b) {
  check_every_quad(text_a.substr(0, 4), "12", text_b.substr(0, 4), " .5");
  check_every_quad("7", text_b.substr(0, 4), "", text_a.substr(0, 4));
  SideBySide::check(text_a, text_b);
  EightsInOneLoad::check(text_a, text_b);
  FoursInOneLoad::check(text_a.substr(0, 4), text_b.substr(0, 4));
  NarrowAndWide::check(text_a.substr(0, 2), text_b);
  OneAndFour::check(text_a.substr(0, 1), text_b.substr(0, 4));
}

TEST(WordPairs, AwkwardTextsReadAsTheFieldReadingReadsThem) {
  const char* const texts[] = {
      "",         "       ",  "  .5",     "7.",       ".",        "..",       "1 2",
      "-3",       "1E5",      "0012",     "00000000", "99999999", "9999999.", ".9999999",
      "12.34.5",  " 1234.56", "19.95   ", "  7",      "7  ",      "+4",       "1,000",
      "\x01" "5", "5\x7f",    "\xb0" "1", "1\t",      "5/",       ":",        "  0.0  ",
      "1234 678", "12345678", "0.000001", "   .   ", "1.5E",     "D2",       "$12.00",
  };
  for (const char* a : texts) {
    for (const char* b : {"0", "19.95", "", "1 2"}) {
      check_every_load(a, b);
      check_every_load(b, a);
    }
  }
  // The fields the pair reading leaves to the field reading.
  EXPECT_FALSE(SideBySide::check("1 2", "5"));
  EXPECT_FALSE(SideBySide::check("5", "-3"));
  EXPECT_FALSE(SideBySide::check("1.2.", "5"));
  EXPECT_FALSE(SideBySide::check("5", "1E5"));
  EXPECT_TRUE(SideBySide::check("  .5", "7."));
}

// Every text of up to eight characters of digits, blanks and points (all
// the patterns of runs and points, every digit in every place), and of up
// to five with characters no plain number holds.
TEST(WordPairs, EveryPatternOfDigitsBlanksAndPoints) {
  std::size_t read = 0;
  test_support::for_every_text("06 .", 8, [&](const std::string& text) {
    std::string partner = text;
    std::reverse(partner.begin(), partner.end());
    read += EightsInOneLoad::check(text, partner) ? 1 : 0;
    SideBySide::check(text.substr(0, 7), partner.substr(1));
    if (text.size() <= 4) {
      check_every_quad(text, partner, "0", text);
      check_every_quad(partner, "", text, "9.");
    }
  });
  EXPECT_GT(read, 1000u);
  test_support::for_every_text("19 .-\x01\xb9", 5, [](const std::string& text) {
    check_every_load(text, "42.5");
    check_every_load("8", text);
  });
}

// Seeded random texts, mostly of what the files hold, some with anything.
TEST(WordPairs, RandomFieldTextsReadBitForBit) {
  std::mt19937_64 random(1993);
  const std::string plain_chars = "0123456789 .";
  auto random_text = [&](int width) {
    std::string text;
    const int length = static_cast<int>(random() % static_cast<unsigned>(width + 1));
    const int kind = static_cast<int>(random() % 8);
    for (int k = 0; k < length; ++k) {
      if (kind == 0) {
        text += static_cast<char>(random() % 256);
      } else if (kind == 1) {
        text += plain_chars[random() % plain_chars.size()];
      } else {
        text += static_cast<char>('0' + random() % 10);
      }
    }
    if (kind >= 2 && length > 1 && random() % 2 == 0) {
      text[random() % static_cast<unsigned>(length)] = '.';
    }
    if (kind >= 4) text = std::string(random() % 3, ' ') + text;
    return text.substr(0, static_cast<std::size_t>(width));
  };
  int read = 0;
  for (int i = 0; i < 100'000; ++i) {
    read += SideBySide::check(random_text(7), random_text(7)) ? 1 : 0;
    read += EightsInOneLoad::check(random_text(8), random_text(8)) ? 1 : 0;
    read += FoursInOneLoad::check(random_text(4), random_text(4)) ? 1 : 0;
    read += NarrowAndWide::check(random_text(2), random_text(8)) ? 1 : 0;
    const std::string quad[4] = {random_text(4), random_text(4), random_text(4), random_text(4)};
    read += FourInOneLoad::check({quad[0], quad[1], quad[2], quad[3]}) ? 1 : 0;
    read += TwoAndTwoApart::check({quad[3], quad[1], quad[0], quad[2]}) ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(read, 100'000);
}

}  // namespace
}  // namespace qvm
