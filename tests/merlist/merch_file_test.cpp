/*
 * Checks how merchandise records are read from MERCH.FIL, and the flags, numbers and figures
 * worked out from them. The fixture's Item is turned into record bytes by record_of, which either
 * go straight to the function under test or are written into a temporary data directory and read
 * back. Number reading is held against field_number_of, the one-field reading, as its reference.
 * The file cases share FileRig and must open the file before any read, directly or through a
 * MerchandisePass. The last case takes the item count from KEYS.FIL and weighs it against the
 * number of records MERCH.FIL holds.
 */
#include "merlist/merch_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/files/keys_file.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/dates.h"
#include "tests/fixtures/merlist/merch_fixture.h"

namespace qvm {
namespace {

using namespace merch_fixture;

// Each flag answers to one exact upper-case text: "XX" marks a deleted item, "Y" a taxed one and
// "L" a LIFO one. A lower-case, shorter or blank text leaves the flag false, so a comparison that
// ignores case would fail here.
TEST(MerchandiseRecord, FlagsReadAsTheListingMeansThem) {
  struct Case {
    std::string unit, tax, costing;
    bool deleted, taxed, lifo;
  };
  const Case cases[] = {
      {"EA", "Y", "L", false, true, true},
      {"XX", "N", "F", true, false, false},
      {"xx", "y", " ", false, false, false},
      {"X", " ", "l", false, false, false},
  };
  for (const Case& c : cases) {
    Item item;
    item.unit_of_measure = c.unit;
    item.tax_flag = c.tax;
    item.costing_method = c.costing;
    const MerchandiseRecord r = record_of(item);
    SCOPED_TRACE(c.unit + "/" + c.tax + "/" + c.costing);
    EXPECT_EQ(r.is_deleted(), c.deleted);
    EXPECT_EQ(r.is_taxed(), c.taxed);
    EXPECT_EQ(r.is_lifo(), c.lifo);
  }
}

// The total is the sum of the three levels, and the available quantity adds both the ordered and
// the back-ordered amounts to it. The mark is '*' when the available quantity is at or below the
// minimum, so equality counts: 5 + 3 + 0 + 2 = 10 against a minimum of 10 is marked, against 9 it
// is not.
TEST(MerchandiseFigures, QuantitiesAndReorderMark) {
  struct Case {
    std::array<std::string, 3> on_hand;
    std::string on_order, back_ordered, minimum;
    double total, available;
    char mark;
  };
  // In the last row "1 0" reads as 10 because the blank inside is skipped, and "x" reads as 0,
  // giving 12 + 10 + 0 = 22 on hand and 22 + 3 = 25 available. In the all-blank row 0 is not above
  // 0, so the mark is set.
  const Case cases[] = {
      {{"5", "3", "0"}, "2", "0", "10", 8, 10, '*'},      // at the minimum
      {{"5", "3", "0"}, "2", "0", "9", 8, 10, ' '},       // above it
      {{"", "", ""}, "", "", "", 0, 0, '*'},              // all blank
      {{"  12", "1 0", "x"}, "", " 3", "", 22, 25, ' '},  // blanks inside, non-numeric
  };
  for (const Case& c : cases) {
    Item item;
    item.on_hand = c.on_hand;
    item.quantity_on_order = c.on_order;
    item.quantity_back_ordered = c.back_ordered;
    item.minimum_on_hand = c.minimum;
    const MerchandiseFigures f = merchandise_figures(record_of(item), 0);
    EXPECT_EQ(f.total_on_hand, c.total);
    EXPECT_EQ(f.available_quantity, c.available);
    EXPECT_EQ(f.reorder_mark, c.mark);
  }
}

TEST(MerchandiseFigures, ProfitMarginRoundsAnExactHalfAwayFromZero) {
  struct Case {
    double sale, cost;
    long margin;
  };
  // The halves are 8.00 against 7.00, which is 12.5 % and gives 13, and 8.00 against 9.00, which
  // is -12.5 % and gives -13. A price or cost below one cent gives 0, which also keeps a zero
  // price from being divided by.
  const Case cases[] = {
      {10.00, 7.50, 25}, {0.00, 7.50, 0},     {10.00, 0.00, 0}, {0.009, 0.005, 0}, {8.00, 7.00, 13},
      {8.00, 9.00, -13}, {10.00, 12.00, -20}, {3.00, 2.00, 33}, {0.01, 0.01, 0},   {3.00, 1.00, 67},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profit_margin(c.sale, c.cost), c.margin) << c.sale << " / " << c.cost;
  }
  // Any prices the fields hold (up to eight characters, in cents) round as
  // the library's rounding of the percentage does, halves either side of
  // zero among them.
  std::mt19937_64 random(1990);
  int failures = 0;
  // Even turns draw prices below 1,000.00 and odd turns prices below 100,000.00, so that small
  // prices, where one cent moves the percentage most, come up often.
  for (int i = 0; i < 200'000; ++i) {
    const double sale = static_cast<double>(random() % (i % 2 == 0 ? 100'000 : 10'000'000)) / 100;
    // Every seventh cost is 99.5 % of the price, which puts the margin at about 0.5 %, just where
    // rounding chooses between 0 and 1. A price of 200.00, for example, gets a cost of 199.00.
    const double cost = i % 7 == 0 ? sale * 0.995 : static_cast<double>(random() % 1'000'000) / 100;
    const long want = sale < 0.01 || cost < 0.01 ? 0 : std::lround((sale - cost) / sale * 100.0);
    if (profit_margin(sale, cost) != want && ++failures <= 10) {
      ADD_FAILURE() << sale << " / " << cost << ": " << profit_margin(sale, cost) << " not " << want;
    }
  }
  EXPECT_EQ(failures, 0);
  // Costs so far above the price that the percentage is near 2^52 or past
  // it, where it has no fraction left.
  for (const double sale : {0.01, 0.03, 0.07, 1.0}) {
    for (const double cost : {45'035'996'273.70, 45'035'996'273.71, 999'999'999'999.99, 1e14}) {
      // The largest percentage here, for a price of 0.01 and a cost of 1e14, is about -1e18, which
      // still fits a 64-bit integer.
      EXPECT_EQ(profit_margin(sale, cost), std::lround((sale - cost) / sale * 100.0))
          << sale << " / " << cost;
    }
  }
}

TEST(MerchandiseFigures, DaysSinceLastSaleNeedAFullDate) {
  const double today = day_number_of("01-02-1990");
  struct Case {
    std::string date;
    double days;
  };
  // The days are today less the sale date, so a sale dated after today counts negative: 01-12-1990
  // seen from 01-02-1990 is -10. A blank date or one with a two-digit year gives 0, and slashes
  // serve as well as dashes.
  const Case cases[] = {
      {"12-31-1989", 2},   {"", 0},           {"12-31-89", 0}, {"01-02-1990", 0},
      {"01-12-1990", -10}, {"12/31/1989", 2},
  };
  for (const Case& c : cases) {
    Item item;
    item.last_sale_date = c.date;
    EXPECT_EQ(merchandise_figures(record_of(item), today).days_since_last_sale, c.days) << c.date;
  }
}

TEST(MerchandiseFigures, LevelCostsInSingleAndStockValuesInDoublePrecision) {
  Item item;
  item.retail_price = "19.99";
  item.sale_price = "17.99";
  item.unit_cost = {"10.10", "9.70", "0"};
  item.on_hand = {"3", "1", "4"};
  const MerchandiseFigures f = merchandise_figures(record_of(item), 0);
  // Compared exactly: the product has to be formed from two floats, since a product taken in
  // double and then narrowed could differ in its last bit.
  EXPECT_EQ(f.level_total_cost[0], 10.10f * 3.0f);
  EXPECT_EQ(f.level_total_cost[1], 9.70f);
  EXPECT_EQ(f.level_total_cost[2], 0.0f);
  EXPECT_EQ(f.profit_margin[0], 44);  // 7.89 / 17.99 = 43.86 %
  // (17.99 - 9.70) / 17.99 is 46.08 %. The third level costs nothing, so its margin is 0 and not
  // 100.
  EXPECT_EQ(f.profit_margin[1], 46);
  EXPECT_EQ(f.profit_margin[2], 0);
  // The 8 is the stock of all three levels, 3 + 1 + 4. These comparisons allow a few units in the
  // last place, so the order of the additions and multiplications may change.
  EXPECT_DOUBLE_EQ(f.retail_value, 19.99 * 8);
  EXPECT_DOUBLE_EQ(f.sale_value, 17.99 * 8);
  EXPECT_DOUBLE_EQ(f.cost_value, 10.10 * 3 + 9.70);
}

// What a reading of one field gave, member by member; the value as its bits.
std::string field_number_text(const FieldNumber& n) {
  // Taking the bits tells -0.0 from 0.0, which compare equal as doubles. Joining all members into
  // one text lets a single assertion cover them and show both readings when they differ.
  return std::to_string(std::bit_cast<std::uint64_t>(n.value)) + " " +
         std::to_string(n.plain.digits) + " " + std::to_string(n.plain.decimals) + " " +
         std::to_string(n.plain.plain) + " " + std::to_string(n.plain.first) + " " +
         std::to_string(n.plain.last) + " " + std::to_string(n.word);
}

// Whole records of seeded random field texts: every number field as
// field_number_of reads it, bit for bit, whether the record's fields are
// all plain words (read in pairs) or one of them is not (a sign, an
// exponent, a blank inside: the record read field by field).
TEST(MerchandiseNumbers, EveryNumberFieldAsTheFieldReadingReadsIt) {
  std::mt19937_64 random(1987);
  const std::string plain_chars = "0123456789 .";
  const std::string odd_chars = "-+E 1,\x01\xb0";
  // Up to two leading blanks come before at most width further characters, and the result is cut
  // to the width. With odd set, about one character in four is drawn from odd_chars. Even the
  // other texts may hold inner blanks or several points, because plain_chars contains both.
  auto random_text = [&](int width, bool odd) {
    std::string text(random() % 3, ' ');
    const auto length = random() % static_cast<unsigned>(width + 1);
    for (std::size_t k = 0; k < length; ++k) {
      text += odd && random() % 4 == 0 ? odd_chars[random() % odd_chars.size()]
                                       : plain_chars[random() % plain_chars.size()];
    }
    return text.substr(0, static_cast<std::size_t>(width));
  };
  for (int i = 0; i < 20'000; ++i) {
    MerchandiseRecord record;
    // Letters everywhere first, so that the bytes between and around the number fields are not
    // blank and a reading that takes in a neighbouring byte has something to trip over.
    for (std::size_t k = 0; k < record.bytes.size(); ++k) {
      record.bytes[k] = static_cast<char>('A' + random() % 26);
    }
    // The draw covers three times the number of fields, so only about one record in three gets an
    // odd field, and never more than one. The rest keep to plain_chars throughout.
    const std::size_t odd_field = random() % (merchandise_number_fields.size() * 3);
    for (std::size_t k = 0; k < merchandise_number_fields.size(); ++k) {
      const FieldSpec& field = *merchandise_number_fields[k];
      record.set(field, random_text(field.width, k == odd_field));
    }
    // A number too large for the classic reading ("9E99") is its overflow
    // error either way.
    bool overflows = false;
    // Each field is tried alone first, because one overflowing field is enough to make the reading
    // of the whole record throw.
    for (const FieldSpec* field : merchandise_number_fields) {
      try {
        field_number_of(record.bytes, *field);
      } catch (const BasicError&) {
        overflows = true;
      }
    }
    MerchandiseNumbers numbers(left_unfilled);
    if (overflows) {
      EXPECT_THROW(read_merchandise_numbers(record, numbers), BasicError) << record.bytes;
      continue;
    }
    read_merchandise_numbers(record, numbers);
    for (const FieldSpec* field : merchandise_number_fields) {
      ASSERT_EQ(field_number_text(numbers[*field]),
                field_number_text(field_number_of(record.bytes, *field)))
          << field->name << " [" << record.field(*field) << "] of [" << record.bytes << "]";
    }
  }
}

// A record shorter than the layout (a file cut short) is read field by
// field: the fields it holds as they stand, the others as blank text.
TEST(MerchandiseNumbers, AShortRecordReadsTheFieldsItHolds) {
  Item item;
  item.retail_price = "19.95";
  item.sale_price = "1 2";
  item.on_hand = {"4", "5", "6"};
  MerchandiseRecord record = record_of(item);
  // Cuts inside the second level's field and leaves two of its characters, "5" and a blank, which
  // still read as 5. The third level lies past the end and reads as 0.
  record.bytes.resize(static_cast<std::size_t>(merch_field::on_hand[1]->offset + 2));
  MerchandiseNumbers numbers;
  read_merchandise_numbers(record, numbers);
  EXPECT_EQ(numbers.value(merch_field::retail_price), 19.95);
  EXPECT_EQ(numbers.value(merch_field::sale_price), 12);
  EXPECT_EQ(numbers.value(*merch_field::on_hand[0]), 4);
  EXPECT_EQ(numbers.value(*merch_field::on_hand[1]), 5);
  EXPECT_EQ(numbers.value(*merch_field::on_hand[2]), 0);
  // The word depends on the field's characters and not on where the field stands: the same seven
  // characters at offset 0 of a bare text must give the same word.
  EXPECT_EQ(numbers[merch_field::retail_price].word, field_word("19.95  ", FieldSpec{"p", 0, 7}));
}

// Gives each case its own data directory and state. The constructor only sets the path, so a case
// has to create the directory itself. Members are destroyed in reverse order, so merch goes before
// the directory that holds its file.
struct FileRig {
  FileRig() {
    init_shared_state(state, DisplayKind::colour80);
    // The closing "/" matters, as file names are appended directly to this path.
    state.data_path = (dir.path() / "data").string() + "/";
  }
  TempDir dir;
  SharedState state;
  std::string current;
  MerchandiseFile merch;
};

TEST(MerchandiseFile, ReadsRecordsByNumberAndRefusesThoseItDoesNotHold) {
  FileRig rig;
  Item first, second;
  first.description = "CANDY BAR";
  second.description = "SODA";
  write_merch_store(rig.dir.path() / "data", {first, second});
  rig.merch.open_merchandise_file(rig.state, rig.current);
  EXPECT_EQ(rig.current, rig.state.data_path + "MERCH.FIL");
  EXPECT_EQ(rig.merch.file().mode(), OpenMode::ordinary);
  MerchandiseRecord r;
  rig.merch.read_merchandise_record(2, r);
  EXPECT_EQ(r.field(merch_field::description), "SODA                ");
  EXPECT_EQ(r.bytes, record_of(second).bytes);
  struct Bad {
    long record;
    int code;
  };
  // Record numbers start at 1. With two records in the file, 3 is past the end while 0 is no valid
  // number, and the two are told apart by their error codes.
  for (const Bad& bad :
       {Bad{3, error_code::input_past_end}, Bad{0, error_code::bad_record_number}}) {
    try {
      rig.merch.read_merchandise_record(bad.record, r);
      ADD_FAILURE() << bad.record;
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), bad.code);
      EXPECT_EQ(e.file_name(), rig.state.data_path + "MERCH.FIL");
    }
  }
  rig.merch.close();
  EXPECT_THROW(rig.merch.read_merchandise_record(1, r), BasicError);
}

TEST(MerchandiseFile, AMissingFileIsFileNotFoundAndNotCreated) {
  FileRig rig;
  // The directory exists and only the file is absent, so the error expected is the one for a
  // missing file.
  std::filesystem::create_directories(rig.dir.path() / "data");
  try {
    rig.merch.open_merchandise_file(rig.state, rig.current);
    ADD_FAILURE() << "opened a missing MERCH.FIL";
  } catch (const BasicError& e) {
    EXPECT_EQ(e.code(), error_code::file_not_found);
    EXPECT_EQ(e.file_name(), rig.state.data_path + "MERCH.FIL");
  }
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "data" / "MERCH.FIL"));
}

TEST(MerchandiseFile, NetworkModeOpensSharedAndEveryOpenStartsAfresh) {
  FileRig rig;
  write_merch_store(rig.dir.path() / "data", {Item{}});
  rig.state.option_texts[option_entry::network] = "NETBIOS";
  rig.merch.open_merchandise_file(rig.state, rig.current);
  EXPECT_EQ(rig.merch.file().mode(), OpenMode::shared);
  // A record added by another station since the first open is seen after
  // the next one.
  Item added;
  added.description = "ADDED";
  // Records have a fixed length and no separator, so joining two records' bytes makes a whole file
  // of two. It is rewritten while the first open still stands, and the next open follows without a
  // close.
  write_file(rig.dir.path() / "data" / "MERCH.FIL",
             record_of(Item{}).bytes + record_of(added).bytes);
  rig.merch.open_merchandise_file(rig.state, rig.current);
  MerchandiseRecord r;
  rig.merch.read_merchandise_record(2, r);
  EXPECT_EQ(r.field(merch_field::description).substr(0, 5), "ADDED");
}

// A pass reads every record once in order, across blocks; a network station
// reads each record at its turn and so sees a change another station made
// after the pass began, while a lone station has read it ahead.
TEST(MerchandisePass, ReadsEveryRecordInOrderAndANetworkStationAtItsTurn) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network" : "alone");
    FileRig rig;
    std::vector<Item> items(150);
    for (std::size_t k = 0; k < items.size(); ++k)
      items[k].description = "ITEM " + std::to_string(k + 1);
    write_merch_store(rig.dir.path() / "data", items);
    if (network) rig.state.option_texts[option_entry::network] = "NETBIOS";
    rig.merch.open_merchandise_file(rig.state, rig.current);
    MerchandisePass pass(rig.merch, rig.state.network_mode());
    MerchandiseRecord r;
    for (long n = 1; n <= 150; ++n) {
      // Record 1 has been read by now and record 3 has not been asked for. The lone pass already
      // holds record 3 in its first block and returns the old text, while the network pass fetches
      // it later and finds the change. The second file object goes out of scope before the pass
      // reads on.
      if (n == 2) {
        // Another station changes record 3 now.
        RecordFile other((rig.dir.path() / "data" / "MERCH.FIL").string(),
                         merchandise_record_length);
        Item changed;
        changed.description = "CHANGED";
        other.write(3, record_of(changed).bytes);
      }
      pass.read(n, r);
      const std::string expected = n == 3 && network ? "CHANGED" : "ITEM " + std::to_string(n);
      EXPECT_EQ(r.field(merch_field::description).substr(0, expected.size()), expected) << n;
    }
    try {
      pass.read(151, r);
      ADD_FAILURE() << "read a record the file does not hold";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::input_past_end);
    }
  }
}

TEST(MerchandiseCount, ComesFromKeysFileRecordSix) {
  // MERCH.FIL of these cases holds 42 records.
  constexpr long records_in_file = 42;
  constexpr long refused = -1;  // error 63 naming KEYS.FIL record 6
  struct Case {
    std::string keys;  // whole KEYS.FIL
    long count;
  };
  // Blank, negative and absent counts all come out as 0, so a listing has no items instead of an
  // error. The limit is inclusive: 42 is taken and 43 is refused. 1E300 has to be refused before
  // any conversion to long, which cannot hold it.
  const Case cases[] = {
      {keys_file_bytes("42"), 42},
      {keys_file_bytes("  7       "), 7},
      {keys_file_bytes(""), 0},
      {keys_file_bytes("-3"), 0},
      {std::string(5 * keys_record_length, ' '), 0},  // no record 6
      {"", 0},
      {keys_file_bytes("43"), refused},  // more items than the file holds
      {keys_file_bytes("1E300"), refused},
  };
  for (const Case& c : cases) {
    FileRig rig;
    std::filesystem::create_directories(rig.dir.path() / "data");
    write_file(rig.dir.path() / "data" / "KEYS.FIL", c.keys);
    KeysFile keys;
    keys.open(rig.state.data_path, rig.state.network_mode(), rig.current);
    // Record 6 begins after five whole records. A file no longer than that has no such text to
    // show, so the trace prints the entire content.
    SCOPED_TRACE(c.keys.size() > 5 * keys_record_length
                     ? c.keys.substr(5 * keys_record_length, keys_record_length)
                     : c.keys);
    if (c.count != refused) {
      EXPECT_EQ(read_merchandise_count(keys, records_in_file), c.count);
      continue;
    }
    try {
      read_merchandise_count(keys, records_in_file);
      ADD_FAILURE() << "a count the file cannot hold was taken";
    } catch (const BasicError& e) {
      EXPECT_EQ(e.code(), error_code::bad_record_number);
      EXPECT_NE(e.file_name().find("KEYS.FIL record 6"), std::string::npos) << e.file_name();
    }
  }
}

}  // namespace
}  // namespace qvm
