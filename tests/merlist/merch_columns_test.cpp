#include "merlist/merch_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "common/files/record_file.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"
#include "tests/fixtures/merlist/merch_fixture.h"

namespace qvm {
namespace {

using namespace merch_fixture;

// Field numbers index the flags directly, so field 3 is flags[3] and the listed order is lost. The
// numbers are not range-checked here; callers must pass valid fields.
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
  // Three units at different levels keep the sums checkable: 20 + 4 + 1234 on hand plus the 24 of
  // column 16 give the 1282 available that column 1 compares with its minimum of 12.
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
  // Entry 0 is a filler, so that the index equals the field number.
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
    // append_column adds to the string it is given, so each column needs a fresh one for its own
    // width to be measured.
    std::string out;
    builder.append_column(field, record, figures, out);
    EXPECT_EQ(out, expected[field]) << "column " << field;
    // An overflowing number is printed in full behind a percent mark, which makes column 29 wider
    // than its template; it is left out of the width check.
    if (field != 29) {
      EXPECT_EQ(static_cast<int>(out.size()), merch_column_widths[static_cast<std::size_t>(field)])
          << "column " << field;
    }
  }
}

TEST(MerchColumns, EdgeCasesOfTheCatalogue) {
  // Available is 5 + 3 + 0 + 2 = 10, equal to the minimum of 10, and equality already earns the
  // reorder mark.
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
  // The mark replaces the second of the two leading blanks, so the column stays 22 wide.
  EXPECT_EQ(column(1), " *CANDY BAR           ");
  EXPECT_EQ(column(4), "  NO     ");
  EXPECT_EQ(column(5), "  FIFO   ");
  // A sale price of zero gives a margin of 0 instead of a division by zero.
  for (int field : {30, 31, 32}) EXPECT_EQ(column(field), "       0%") << field;
  EXPECT_EQ(column(20), "      0");  // no last sale date
  // Only a capital Y counts as taxed here; the lower-case letter prints as NO.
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
  // The item number is the record number plus 18000, and item_line replaces what the string held
  // before.
  MerchLineBuilder(flags_of({3})).item_line(1, record, figures, line);
  EXPECT_EQ(line, "18001  EA  ");
  // Columns come out in field order, 3 before 9, whatever order they were chosen in. Record 81999
  // gives 99999, the last number that fits five digits.
  MerchLineBuilder(flags_of({9, 3})).item_line(81999, record, figures, line);
  EXPECT_EQ(line, "99999  EA       1.35");
  // Item numbers above 99,999 carry the overflow mark.
  MerchLineBuilder(flags_of({3})).item_line(82000, record, figures, line);
  EXPECT_EQ(line, "%100000  EA  ");

  const MerchLineBuilder all(all_flags());
  Item plain = full_item();
  // Column 29 now needs 1.00 x 1234 = 1,234.00. Without this change the overflow would make the
  // line longer than the sum of the widths.
  plain.unit_cost[2] = "1.00";  // every figure fits its template
  const MerchandiseRecord fits = record_of(plain);
  all.item_line(5, fits, merchandise_figures(fits, day_number_of("01-02-1990")), line);
  // The 5 is the item number, which is not part of the column total.
  EXPECT_EQ(static_cast<int>(line.size()), 5 + merch_total_column_width(all_flags()));
  EXPECT_EQ(merch_total_column_width(all_flags()), 442);
}

// ---------------------------------------------------------------------------
// Whole lines against the formatted print of each column

// The value column `field` prints, as the formatted print takes it: a
// record field's text or its classic number, the tax flag and the costing
// method as words, the description behind the reorder mark, and the
// figures through their short number text read back.
std::string general_column(int field, const MerchandiseRecord& record,
                           const MerchandiseFigures& figures) {
  namespace mf = merch_field;
  const std::string_view tmpl = merch_column(field).tmpl;
  const auto text = [&](std::string_view value) {
    return print_using(tmpl, {UsingValue::text(value)});
  };
  const auto number = [&](const FieldSpec& layout) {
    return print_using(tmpl, {UsingValue::dbl(numeric_field_value(record.field(layout)))});
  };
  const auto figure = [&](float value) {
    return print_using(tmpl, {UsingValue::dbl(text_value(number_text(value)))});
  };
  const auto level = static_cast<std::size_t>((field - 21) % 3);
  switch (field) {
    case 1:
      return text(std::string(1, figures.reorder_mark) +
                  std::string(record.field(mf::description)));
    case 2:
      return text(record.field(mf::stocking_info));
    case 3:
      return text(record.field(mf::unit_of_measure));
    case 4:
      return text(record.field(mf::tax_flag) == "Y" ? "YES" : "NO");
    case 5:
      return text(record.field(mf::costing_method) == "L" ? "LIFO" : "FIFO");
    case 6:
      return text(record.field(mf::vendor_one));
    case 7:
      return text(record.field(mf::vendor_two));
    case 8:
      return number(mf::retail_price);
    case 9:
      return number(mf::sale_price);
    case 10:
      return number(mf::minimum_on_hand);
    case 11:
      return number(mf::maximum_on_hand);
    case 12:
      return number(mf::member_discount_pct);
    case 13:
      return number(mf::reorder_quantity);
    case 14:
      return number(mf::average_delivery_time);
    case 15:
      return text(record.field(mf::comments));
    case 16:
      return number(mf::quantity_on_order);
    case 17:
      return number(mf::quantity_back_ordered);
    case 18:
      return text(record.field(mf::last_receipt_date));
    case 19:
      return text(record.field(mf::last_sale_date));
    case 20:
      return figure(static_cast<float>(figures.days_since_last_sale));
    default:
      break;
  }
  if (field <= 23) return number(*mf::unit_cost[level]);
  if (field <= 26) return number(*mf::on_hand[level]);
  if (field <= 29) return figure(figures.level_total_cost[level]);
  if (field <= 32) return figure(static_cast<float>(figures.profit_margin[level]));
  if (field <= 35) return number(*mf::units_sold[level]);
  if (field <= 38) return number(*mf::sales_dollars[level]);
  return number(*mf::cost_of_goods[level]);
}

std::string general_line(const MerchPrintFlags& flags, long record_number,
                         const MerchandiseRecord& record, const MerchandiseFigures& figures) {
  std::string line =
      print_using(item_number_template,
                  {UsingValue::dbl(static_cast<double>(item_number_base + record_number))});
  for (int field = 1; field <= merch_print_field_count; ++field) {
    if (flags[static_cast<std::size_t>(field)] == "Y")
      line += general_column(field, record, figures);
  }
  return line;
}

// An item whose every column fits its template, for the cases to change.
MerchandiseRecord fitting_record() {
  Item item = full_item();
  item.unit_cost[2] = "1.00";
  return record_of(item);
}

// Each kind of column, with the values that leave its usual way: too wide
// for the template ("%"), negative, zero, blank, not plain, at the limit of
// the template's width, needing commas; in a line of every column and in
// one where the changed column comes first, both written into one line
// buffer after another line.
TEST(MerchColumns, AwkwardValuesOfEachKindOfColumnPrintAsTheFormattedPrint) {
  namespace mf = merch_field;
  struct Case {
    const FieldSpec* layout;
    const char* text;
  };
  const Case cases[] = {
      // Prices (####.##): the limit, one past it, rounding, and texts that are not plain.
      {&mf::retail_price, "9999.99"},
      {&mf::retail_price, "10000"},
      {&mf::retail_price, "9999.995"},
      {&mf::retail_price, "-1.50"},
      {&mf::retail_price, "0"},
      {&mf::retail_price, ""},
      {&mf::retail_price, ".5"},
      {&mf::retail_price, "01.50"},
      {&mf::retail_price, "1.005"},
      {&mf::retail_price, "2.675"},
      {&mf::retail_price, "1 2.5"},
      {&mf::retail_price, "1E3"},
      {&mf::retail_price, "."},
      {&mf::retail_price, "12."},
      {&mf::sale_price, "  0.004"},
      {&mf::sale_price, "999.999"},
      {&mf::sale_price, "-0.001"},
      {&mf::sale_price, "12AB"},
      // Quantities (#######,): commas, the limit, leading zeros, decimals.
      {&mf::maximum_on_hand, "1000"},
      {&mf::maximum_on_hand, "9999"},
      {&mf::maximum_on_hand, "0007"},
      {&mf::maximum_on_hand, "-999"},
      {&mf::maximum_on_hand, "12.5"},
      {&mf::maximum_on_hand, "1E6"},
      {&mf::maximum_on_hand, "1E7"},
      {&mf::minimum_on_hand, "."},
      {&mf::minimum_on_hand, "5."},
      {&mf::minimum_on_hand, " 0 "},
      {&mf::quantity_on_order, "99.5"},
      // The discount (#######%) and the delivery time.
      {&mf::member_discount_pct, "100"},
      {&mf::member_discount_pct, "-5"},
      {&mf::average_delivery_time, "  "},
      {&mf::average_delivery_time, "9."},
      // Stock levels: costs (#####,.##), quantities (########,), and what they multiply to.
      {mf::unit_cost[0], "9999.99"},
      {mf::unit_cost[0], "0.0001"},
      {mf::unit_cost[0], "1234.5"},
      {mf::unit_cost[1], "-2.25"},
      {mf::unit_cost[1], "0.01"},
      {mf::on_hand[0], "9999"},
      {mf::on_hand[1], "-3"},
      {mf::on_hand[2], "0"},
      {mf::on_hand[2], "1E4"},
      // Sales (######,) and money of a period (######,.##).
      {mf::units_sold[0], "1000"},
      {mf::units_sold[1], "999"},
      {mf::units_sold[2], "-1"},
      {mf::units_sold[2], "1E6"},
      {mf::sales_dollars[0], "99999.99"},
      {mf::sales_dollars[0], "12345.67"},
      {mf::sales_dollars[1], "1000.00"},
      {mf::sales_dollars[2], "999999.9"},
      {mf::cost_of_goods[0], "0.005"},
      {mf::cost_of_goods[1], "-0.00"},
      // Texts and dates: blank, cut to the field, and what sets the figures.
      {&mf::description, ""},
      {&mf::stocking_info, "A LONG STOCKING TEXT, CUT TO 20"},
      {&mf::unit_of_measure, ""},
      {&mf::tax_flag, "y"},
      {&mf::costing_method, "L"},
      {&mf::last_sale_date, "01-02-1991"},
      {&mf::last_sale_date, "13-45-1989"},
      {&mf::last_sale_date, "01-02-89"},
      {&mf::comments, "SEASONAL"},
  };
  const MerchLineBuilder all(all_flags());
  LineBuffer line;
  for (const Case& c : cases) {
    MerchandiseRecord record = fitting_record();
    record.set(*c.layout, c.text);
    const MerchandiseFigures figures = merchandise_figures(record, day_number_of("01-02-1990"));
    SCOPED_TRACE(std::string(c.layout->name) + " [" + c.text + "]");
    all.item_line(5, fitting_record(), merchandise_figures(fitting_record(), 0), line);
    all.item_line(5, record, figures, line);
    EXPECT_EQ(line.view(), general_line(all_flags(), 5, record, figures));
    // The same field's column first, then one of each kind after it.
    for (int field = 1; field <= merch_print_field_count; ++field) {
      const MerchPrintFlags flags = flags_of({field, 3, 8, 10, 20, 27, 30});
      MerchLineBuilder(flags).item_line(81999, record, figures, line);
      ASSERT_EQ(line.view(), general_line(flags, 81999, record, figures)) << "column " << field;
    }
  }
}

// Lines one after another in one line buffer, each value of a column in
// turn a small number (below 1,000 in its column's decimals) and one that is
// not, so that a line of small numbers follows lines of every other kind:
// no character of a line is left from the one before it.
TEST(MerchColumns, LinesAfterLinesOfOtherValuesPrintAsTheFormattedPrint) {
  namespace mf = merch_field;
  struct Case {
    const FieldSpec* layout;
    const char* wide;   // a value that is not a small number of its column
    const char* small;  // and one that is
  };
  const Case cases[] = {
      {&mf::retail_price, "1559.22", "174.75"},
      {&mf::sale_price, "-1.50", "1.50"},
      {&mf::minimum_on_hand, "1000", "999"},
      {&mf::maximum_on_hand, "12.5", "7"},
      {&mf::member_discount_pct, "-5", "5"},
      {&mf::average_delivery_time, "1E3", "12"},
      {&mf::quantity_back_ordered, "1 2", "0"},
      {mf::unit_cost[1], "12345.67", "0.01"},
      {mf::on_hand[2], "9999", "1"},
      {mf::units_sold[0], "1234", "123"},
      {mf::sales_dollars[2], "1559.22", "174.75"},
      {mf::cost_of_goods[1], "1.5", "1.50"},
      {mf::cost_of_goods[0], "999999.9", "0.00"},
      {&mf::unit_of_measure, "XY", "EA"},
      // Figures: costs whose totals are 1,000 and more, negative margins,
      // days of 1,000 and more.
      {mf::unit_cost[0], "100", "1"},
      {&mf::sale_price, "0.01", "1.35"},
      {&mf::last_sale_date, "01-02-1985", "12-31-1989"},
  };
  const MerchLineBuilder all(all_flags());
  const MerchLineBuilder some(flags_of({3, 9, 20, 27, 30, 38}));
  LineBuffer line;
  LineBuffer some_line;
  const double today = day_number_of("01-02-1990");
  long number = 1;
  const auto check = [&](const MerchandiseRecord& record, const std::string& what) {
    const MerchandiseFigures figures = merchandise_figures(record, today);
    all.item_line(number, record, figures, line);
    ASSERT_EQ(line.view(), general_line(all_flags(), number, record, figures)) << what;
    some.item_line(number, record, figures, some_line);
    ASSERT_EQ(some_line.view(), general_line(flags_of({3, 9, 20, 27, 30, 38}), number, record,
                                             figures))
        << what;
    ++number;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout->name));
    MerchandiseRecord record = fitting_record();
    record.set(*c.layout, c.small);
    check(record, "small");
    check(record, "small again");
    record.set(*c.layout, c.wide);
    check(record, "not small");
    record.set(*c.layout, c.small);
    check(record, "small after it");
    check(fitting_record(), "the fitting record");
  }
  // Item numbers of five digits and others, and another builder's line.
  MerchandiseRecord record = fitting_record();
  const MerchandiseFigures figures = merchandise_figures(record, today);
  for (const long n : {1L, 2L, 81999L, 82000L, 82001L, 81998L, -8001L, -7999L, 3L}) {
    all.item_line(n, record, figures, line);
    ASSERT_EQ(line.view(), general_line(all_flags(), n, record, figures)) << n;
  }
  some.item_line(4, record, figures, line);
  all.item_line(5, record, figures, line);
  EXPECT_EQ(line.view(), general_line(all_flags(), 5, record, figures));
  line.clear();
  line.append("OTHER TEXT");
  all.item_line(6, record, figures, line);
  EXPECT_EQ(line.view(), general_line(all_flags(), 6, record, figures));
}

// The figures of the days since the last sale, the levels' total costs and
// their margins, set as the file's numbers could make them: the largest
// that fit their templates and the first that do not, negative ones, zero,
// fractions, and those whose short number text is in exponent form.
TEST(MerchColumns, AwkwardFiguresPrintTheirShortNumberTextReadBack) {
  const MerchandiseRecord record = fitting_record();
  // A day after the last sale: every other figure fits its column, so that
  // each changed one is put into its place in a line of the others.
  const MerchandiseFigures base = merchandise_figures(record, day_number_of("01-02-1990"));
  const MerchLineBuilder all(all_flags());
  const double days[] = {0,     1,     999,     1000,     99999, 100000, -1,
                         -9999, -10000, 9999999, 10000000, 0.5,   1e9};
  const float costs[] = {0.0f,       -0.0f,       0.004f,    0.005f,  0.01f,   99999.99f,
                         99999.995f, 100000.0f,   1234.565f, 1e-5f,   1e-9f,   1e7f,
                         9999999.0f, 12345678.0f, -1.5f,     0.1f,    1.0e-4f, 9.9999995e-5f,
                         123.4565f,  2.675f,      8.075f,    999.995f,  999.99f, 1000.0f};
  const long margins[] = {0,        1,  999,      1000,     9999,     99999999,
                          9999999,  10000000, 12345678, -1, -9999999, -10000000};
  LineBuffer line;
  const auto check = [&](const MerchandiseFigures& figures, const std::string& what) {
    all.item_line(1, record, figures, line);
    EXPECT_EQ(line.view(), general_line(all_flags(), 1, record, figures)) << what;
  };
  for (double d : days) {
    MerchandiseFigures figures = base;
    figures.days_since_last_sale = d;
    check(figures, "days " + std::to_string(d));
  }
  for (float cost : costs) {
    for (std::size_t level = 0; level < 3; ++level) {
      MerchandiseFigures figures = base;
      figures.level_total_cost[level] = cost;
      check(figures, "cost " + std::to_string(cost) + " level " + std::to_string(level));
    }
  }
  for (long margin : margins) {
    for (std::size_t level = 0; level < 3; ++level) {
      MerchandiseFigures figures = base;
      figures.profit_margin[level] = margin;
      check(figures, "margin " + std::to_string(margin) + " level " + std::to_string(level));
    }
  }
}

// Random records of every kind of field text the file may hold, with
// random figures, in random choices of columns: each line as the formatted
// print of its columns gives it, in one line buffer from line to line.
TEST(MerchColumns, RandomRecordsPrintAsTheFormattedPrintOfTheirColumns) {
  std::mt19937_64 random(19930615);
  const auto pick = [&](std::uint64_t n) { return random() % n; };
  // A number field's text: plain digits with or without a point, blanks
  // around them, and the texts that are not plain.
  const auto number_text_of = [&](int width) {
    static const char* const odd[] = {"", ".", "12.", "-1.5", "1 2", "1E3", "0", "00", "-0", "AB"};
    if (pick(8) == 0) return std::string(odd[pick(std::size(odd))]);
    std::string text;
    const int digits = 1 + static_cast<int>(pick(static_cast<std::uint64_t>(width)));
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + pick(pick(4) == 0 ? 2 : 10));
    if (pick(2) == 0) text.insert(pick(text.size() + 1), ".");
    if (pick(4) == 0) text.insert(0, std::string(pick(3), ' '));
    return text.substr(0, static_cast<std::size_t>(width));
  };
  const auto letters = [&](std::size_t length) {
    std::string text;
    for (std::size_t k = 0; k < length; ++k)
      text += static_cast<char>(pick(3) == 0 ? ' ' : 'A' + pick(26));
    return text;
  };
  const MerchLineBuilder all(all_flags());
  LineBuffer line;
  int failures = 0;
  for (int i = 0; i < 20'000; ++i) {
    MerchandiseRecord record;
    for (const FieldSpec& layout : merchandise_record_layout) {
      record.set(layout, letters(pick(static_cast<std::uint64_t>(layout.width) + 1)));
    }
    for (const FieldSpec* layout : merchandise_number_fields) {
      record.set(*layout, number_text_of(layout->width));
    }
    record.set(merch_field::tax_flag, pick(2) == 0 ? "Y" : "N");
    record.set(merch_field::costing_method, pick(2) == 0 ? "L" : "F");
    record.set(merch_field::last_sale_date,
               pick(4) == 0
                   ? ""
                   : "0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(10)) + "-1989");
    MerchandiseFigures figures = merchandise_figures(record, day_number_of("06-15-1993"));
    if (pick(4) == 0) {
      // Figures the numbers above seldom give.
      figures.level_total_cost[pick(3)] = static_cast<float>(
          static_cast<double>(random() % 2'000'000'000) /
          std::pow(10.0, static_cast<double>(pick(9))) * (pick(8) == 0 ? -1.0 : 1.0));
      figures.profit_margin[pick(3)] = static_cast<long>(random() % 200'000'000) - 20'000'000;
      figures.days_since_last_sale = static_cast<double>(static_cast<long>(pick(200'000)) - 20'000);
    }
    const long record_number = static_cast<long>(pick(1'000'000)) + 1;
    MerchPrintFlags flags = all_flags();
    const bool some = pick(4) == 0;
    if (some) {
      for (std::size_t f = 1; f < flags.size(); ++f) flags[f] = pick(2) == 0 ? "Y" : "N";
      MerchLineBuilder(flags).item_line(record_number, record, figures, line);
    } else {
      all.item_line(record_number, record, figures, line);
    }
    const std::string want = general_line(flags, record_number, record, figures);
    if (line.view() != want && ++failures <= 5) {
      ADD_FAILURE() << "record " << i << ":\n" << line.view() << "\nnot\n" << want;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(MerchColumns, HeadingLinesFollowTheChosenColumns) {
  const MerchLineBuilder builder(flags_of({1, 3, 30}));
  // Field 1 has no text in the first heading line, yet its 22 blanks must be there to keep the
  // later headings above their columns.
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
  // These text columns are 22 wide each, two blanks and 20 characters: 3 x 22 = 66, and five of
  // them make 110.
  EXPECT_EQ(merch_total_column_width(flags_of({1, 6, 15})), 66);
  EXPECT_EQ(merch_total_column_width(flags_of({1, 2, 6, 7, 15})), 110);
  EXPECT_EQ(merch_total_column_width(flags_of({15})), 22);  // its label says 37
}

}  // namespace
}  // namespace qvm
