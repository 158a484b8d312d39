#include "merlist/merch_columns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "tests/fixtures/merlist/merch_fixture.h"

namespace qvm {
namespace {

using namespace merch_fixture;

MerchPrintFlags flags_of(std::initializer_list<int> fields) {
  MerchPrintFlags flags;
  flags.fill("N");
  for (int f : fields) flags[static_cast<std::size_t>(f)] = "Y";
  return flags;
}

MerchPrintFlags all_flags() {
  MerchPrintFlags flags;
  flags.fill("Y");
  return flags;
}

// The fixture's full item (every field filled), with a level C cost too
// dear for its total-cost column.
Item full_item() {
  Item item = golden_items()[0];
  item.unit_cost[2] = "1234.5";
  item.on_hand[2] = "1234";
  item.sales_dollars[2] = "12345.67";
  item.cost_of_goods[2] = "0";
  return item;
}

// The value each column prints for full_item on 01-02-1990.
TEST(MerchColumns, EachColumnPrintsItsValueAtItsWidth) {
  const MerchandiseRecord record = record_of(full_item());
  const MerchandiseFigures figures = merchandise_figures(record, day_number_of("01-02-1990"));
  const MerchLineBuilder builder(all_flags());
  const char* expected[merch_print_field_count + 1] = {
      "",
      "  MICROWAVE POPCORN XL",    // 1: no reorder mark (available 1282 > 12)
      "  AISLE 1 BIN 12 TOP S",    // 2: first 20 characters
      "  EA  ",                    // 3
      "  YES    ",                 // 4
      "  LIFO   ",                 // 5
      "  GREAT LAKES CANDY   ",    // 6
      "  SUNRISE SNACKS      ",    // 7
      "     1.50",                 // 8
      "     1.35",                 // 9
      "        12",                // 10
      "     1,500",                // 11
      "       10%",                // 12: the "%" is the template's own
      "        36",                // 13
      "         7",                // 14
      "  SEASONAL ITEM, ORDER",    // 15: first 20 characters
      "        24",                // 16
      "         0",                // 17
      "  12-01-1989",              // 18
      "  12-31-1989",              // 19
      "      2",                   // 20
      "     0.80",                 // 21
      "     0.77",                 // 22
      " 1,234.50",                 // 23
      "       20",                 // 24
      "        4",                 // 25
      "    1,234",                 // 26
      "    16.00",                 // 27: 0.80 x 20
      "     3.08",                 // 28: 0.77 x 4
      "%1,523,373.00",             // 29: 1234.5 x 1234 = 1523373, too wide for its template
      "      41%",                 // 30: (1.35 - 0.80) / 1.35 = 40.7 %
      "      43%",                 // 31: (1.35 - 0.77) / 1.35 = 42.96 %
      "  -91344%",                 // 32: (1.35 - 1234.5) / 1.35
      "    117",                   // 33
      "      9",                   // 34
      "  1,200",                   // 35
      "    157.95",                // 36
      "     12.15",                // 37
      " 12,345.67",                // 38
      "     82.50",                // 39
      "      6.93",                // 40
      "      0.00",                // 41
  };
  for (int field = 1; field <= merch_print_field_count; ++field) {
    std::string out;
    builder.append_column(field, record, figures, out);
    EXPECT_EQ(out, expected[field]) << "column " << field;
    if (field != 29) {
      EXPECT_EQ(static_cast<int>(out.size()), merch_column_widths[static_cast<std::size_t>(field)])
          << "column " << field;
    }
  }
}

TEST(MerchColumns, EdgeCasesOfTheCatalogue) {
  Item low;  // at its reorder point, not taxed, FIFO by a blank, no sale price
  low.description = "CANDY BAR";
  low.tax_flag = "N";
  low.costing_method = " ";
  low.minimum_on_hand = "10";
  low.on_hand = {"5", "3", "0"};
  low.quantity_on_order = "2";
  low.sale_price = "0";
  low.unit_cost = {"0.40", "0.35", "0.30"};
  const MerchandiseRecord record = record_of(low);
  const MerchandiseFigures figures = merchandise_figures(record, 0);
  const MerchLineBuilder builder(all_flags());
  const auto column = [&](int field) {
    std::string out;
    builder.append_column(field, record, figures, out);
    return out;
  };
  EXPECT_EQ(column(1), " *CANDY BAR           ");
  EXPECT_EQ(column(4), "  NO     ");
  EXPECT_EQ(column(5), "  FIFO   ");
  for (int field : {30, 31, 32}) EXPECT_EQ(column(field), "       0%") << field;
  EXPECT_EQ(column(20), "      0");  // no last sale date
  Item lower_case_tax = low;
  lower_case_tax.tax_flag = "y";
  const MerchandiseRecord r2 = record_of(lower_case_tax);
  std::string out;
  builder.append_column(4, r2, merchandise_figures(r2, 0), out);
  EXPECT_EQ(out, "  NO     ");
}

// The levels' total cost (27..29) and margins (30..32) print the short
// number text of the figure read back, whole numbers and fractions, large
// and small, alike.
TEST(MerchColumns, ComputedColumnsPrintTheirShortNumberTextReadBack) {
  struct Case {
    std::string cost, quantity, sale;
  };
  const Case cases[] = {
      {"12.50", "3", "20"},     {"0.40", "5", "0.50"},  {"999.99", "9999", "1"},
      {"1234.5", "8101", "9"},  {"-2.25", "4", "1"},    {"0.01", "7", "100"},
      {"99999", "999", "0.99"}, {"3.333", "3", "3.33"}, {"0", "0", "0"},
      {"5", "-3", "-5"},        {"123456", "99", "1"},  {"0.07", "0.3", "0.2"},
  };
  for (const Case& c : cases) {
    Item item = full_item();
    item.unit_cost = {c.cost, c.cost, c.cost};
    item.on_hand = {c.quantity, c.quantity, c.quantity};
    item.sale_price = c.sale;
    const MerchandiseRecord record = record_of(item);
    const MerchandiseFigures figures = merchandise_figures(record, 0);
    const MerchLineBuilder builder(all_flags());
    for (int field = 27; field <= 32; ++field) {
      const std::size_t level = static_cast<std::size_t>((field - 27) % 3);
      const float figure = field <= 29 ? figures.level_total_cost[level]
                                       : static_cast<float>(figures.profit_margin[level]);
      std::string out;
      builder.append_column(field, record, figures, out);
      EXPECT_EQ(out, print_using(merch_column(field).tmpl,
                                 {UsingValue::dbl(text_value(number_text(figure)))}))
          << c.cost << " x " << c.quantity << " field " << field;
    }
  }
}

// The same over many stock levels as the files hold them: costs in cents
// (some with a third decimal), quantities from 0 to 9999, so that the total
// costs take every width of short number text, below 1 and up to 10^7 and
// past it.
TEST(MerchColumns, TotalCostsOfManyLevelsPrintTheirShortNumberTextReadBack) {
  std::mt19937_64 random(1993);
  const MerchLineBuilder builder(all_flags());
  int failures = 0;
  for (int i = 0; i < 20'000; ++i) {
    const int places = static_cast<int>(random() % 4);
    const std::uint64_t cost_digits = random() % 10'000'000;
    std::string cost = std::to_string(cost_digits);
    if (places > 0) {
      cost.insert(0, static_cast<std::size_t>(places + 1) > cost.size()
                         ? static_cast<std::size_t>(places + 1) - cost.size()
                         : 0,
                  '0');
      cost.insert(cost.size() - static_cast<std::size_t>(places), ".");
    }
    if (cost.size() > 7) cost.resize(7);
    const std::string quantity = std::to_string(random() % 10'000);
    Item item = full_item();
    item.unit_cost = {cost, cost, cost};
    item.on_hand = {quantity, quantity, quantity};
    const MerchandiseRecord record = record_of(item);
    const MerchandiseFigures figures = merchandise_figures(record, 0);
    std::string out;
    builder.append_column(27, record, figures, out);
    const std::string want = print_using(
        merch_column(27).tmpl, {UsingValue::dbl(text_value(number_text(figures.level_total_cost[0])))});
    if (out != want && ++failures <= 10) {
      ADD_FAILURE() << cost << " x " << quantity << ": \"" << out << "\" not \"" << want << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(MerchColumns, LineIsTheItemNumberAndTheChosenColumnsInOrder) {
  const MerchandiseRecord record = record_of(full_item());
  const MerchandiseFigures figures = merchandise_figures(record, day_number_of("01-02-1990"));
  std::string line;
  MerchLineBuilder(flags_of({3})).item_line(1, record, figures, line);
  EXPECT_EQ(line, "18001  EA  ");
  MerchLineBuilder(flags_of({9, 3})).item_line(81999, record, figures, line);
  EXPECT_EQ(line, "99999  EA       1.35");
  // Item numbers above 99,999 carry the overflow mark.
  MerchLineBuilder(flags_of({3})).item_line(82000, record, figures, line);
  EXPECT_EQ(line, "%100000  EA  ");

  const MerchLineBuilder all(all_flags());
  Item plain = full_item();
  plain.unit_cost[2] = "1.00";  // every figure fits its template
  const MerchandiseRecord fits = record_of(plain);
  all.item_line(5, fits, merchandise_figures(fits, day_number_of("01-02-1990")), line);
  EXPECT_EQ(static_cast<int>(line.size()), 5 + merch_total_column_width(all_flags()));
  EXPECT_EQ(merch_total_column_width(all_flags()), 442);
}

TEST(MerchColumns, HeadingLinesFollowTheChosenColumns) {
  const MerchLineBuilder builder(flags_of({1, 3, 30}));
  EXPECT_EQ(builder.heading_line(0), " ITEM" + std::string(22, ' ') + "  MESR  PR MARG");
  EXPECT_EQ(builder.heading_line(1), "   NO  DESCRIPTION           UNIT  LEVEL A");
  EXPECT_EQ(builder.heading_line(2), "-----  " + std::string(20, '-') + "  ----  -------");
  const MerchLineBuilder all(all_flags());
  for (int k = 0; k < merch_heading_line_count; ++k) {
    EXPECT_EQ(static_cast<int>(all.heading_line(k).size()), 5 + 442) << k;
  }
}

TEST(MerchColumns, WidthsAddUpTheChosenColumns) {
  EXPECT_EQ(merch_total_column_width(flags_of({})), 0);
  EXPECT_EQ(merch_total_column_width(flags_of({1, 6, 15})), 66);
  EXPECT_EQ(merch_total_column_width(flags_of({1, 2, 6, 7, 15})), 110);
  EXPECT_EQ(merch_total_column_width(flags_of({15})), 22);  // its label says 37
}

}  // namespace
}  // namespace qvm
