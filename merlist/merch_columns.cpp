#include "merlist/merch_columns.h"

#include <cmath>

#include "common/values/basic_text.h"

namespace qvm {

namespace {

// Entry 0 unused. Text columns (between backslashes) cut or fill their text
// to the template's width; number columns print the field's value.
constexpr std::array<MerchColumn, merch_print_field_count + 1> catalogue{{
    {{"", "", ""}, ""},
    {{"                      ", "  DESCRIPTION         ", "  --------------------"},
     " \\                   \\"},
    {{"                      ", "  STOCKING INFORMATION", "  --------------------"},
     "  \\                  \\"},
    {{"  MESR", "  UNIT", "  ----"}, "  \\  \\"},
    {{"         ", "  TAX Y/N", "  -------"}, "  \\     \\"},
    {{"  COSTING", "  METHOD ", "  -------"}, "  \\     \\"},
    {{"                      ", "  VENDOR ONE          ", "  --------------------"},
     "  \\                  \\"},
    {{"                      ", "  VENDOR TWO          ", "  --------------------"},
     "  \\                  \\"},
    {{"   RETAIL", "    PRICE", "  -------"}, "  ####.##"},
    {{"     SALE", "    PRICE", "  -------"}, "  ####.##"},
    {{"   MINIMUM", "  QUANTITY", "  --------"}, "  #######,"},
    {{"   MAXIMUM", "  QUANTITY", "  --------"}, "  #######,"},
    {{"    MEMBER", "  DISCOUNT", "  --------"}, "  #######%"},
    {{"  RE-ORDER", "  QUANTITY", "  --------"}, "  #######,"},
    {{"   AVERAGE", "  DELIV TM", "  --------"}, "  #######,"},
    {{"                      ", "  COMMENTS            ", "  --------------------"},
     "  \\                  \\"},
    {{"  QUANTITY", "  ON ORDER", "  --------"}, "  #######,"},
    {{"  QUANTITY", "  BACK ORD", "  --------"}, "  #######,"},
    {{"        LAST", "  RECEV DATE", "  ----------"}, "  \\        \\"},
    {{"        LAST", "   SALE DATE", "  ----------"}, "  \\        \\"},
    {{"  SINCE", "   SALE", "  -----"}, "  #####"},
    {{"     COST", "  LEVEL A", "  -------"}, "#####,.##"},
    {{"     COST", "  LEVEL B", "  -------"}, "#####,.##"},
    {{"     COST", "  LEVEL C", "  -------"}, "#####,.##"},
    {{"  ON HAND", "  LEVEL A", "  -------"}, "########,"},
    {{"  ON HAND", "  LEVEL B", "  -------"}, "########,"},
    {{"  ON HAND", "  LEVEL C", "  -------"}, "########,"},
    {{"  TOT CST", "  LEVEL A", "  -------"}, "#####,.##"},
    {{"  TOT CST", "  LEVEL B", "  -------"}, "#####,.##"},
    {{"  TOT CST", "  LEVEL C", "  -------"}, "#####,.##"},
    {{"  PR MARG", "  LEVEL A", "  -------"}, "########_%"},
    {{"  PR MARG", "  LEVEL B", "  -------"}, "########_%"},
    {{"  PR MARG", "  LEVEL C", "  -------"}, "########_%"},
    {{"   SOLD", "  PER A", "  -----"}, "######,"},
    {{"   SOLD", "  PER B", "  -----"}, "######,"},
    {{"   SOLD", "  PER C", "  -----"}, "######,"},
    {{"   DOLLARS", "  PERIOD A", "  --------"}, "######,.##"},
    {{"   DOLLARS", "  PERIOD B", "  --------"}, "######,.##"},
    {{"   DOLLARS", "  PERIOD C", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD A", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD B", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD C", "  --------"}, "######,.##"},
}};

constexpr bool headings_as_wide_as_columns() {
  for (int field = 1; field <= merch_print_field_count; ++field) {
    for (std::string_view line : catalogue[static_cast<std::size_t>(field)].heading) {
      if (static_cast<int>(line.size()) != merch_column_widths[static_cast<std::size_t>(field)])
        return false;
    }
  }
  return true;
}
static_assert(headings_as_wide_as_columns());

// A computed figure goes to its column the way the listing has always
// printed it: turned into its short number text, and that text read back.
// A whole number of at most seven digits reads back as itself (its text is
// its digits), so only the others make the round trip.
double through_number_text(float value) {
  if (value == std::trunc(value) && std::fabs(value) < 1e7f) return value == 0 ? 0.0 : value;
  return text_value(number_text(value));
}

// A computed figure that is positive and below 10^7 is its short number
// text's 7 significant digits, `digits` with `decimals` of them after the
// point: the text's value is those digits, so the column prints them as they
// stand (write_decimal) in place of the round trip. False for the others
// (negative, zero, or in exponent form), which go through_number_text.
bool short_text_digits(float value, std::uint64_t& digits, int& decimals) {
  if (!(value > 0) || !std::isfinite(value)) return false;
  const SignificantDigits d = significant_digits(value, single_digits);
  decimals = 6 - d.exponent;
  if (d.zero || decimals < 0 || decimals > 14) return false;
  digits = 0;
  for (int k = 0; k < d.count; ++k) digits = digits * 10 + static_cast<std::uint64_t>(d.digits[k] - '0');
  return true;
}

}  // namespace

const MerchColumn& merch_column(int field) {
  if (field < 1 || field > merch_print_field_count) return catalogue[0];
  return catalogue[static_cast<std::size_t>(field)];
}

int merch_total_column_width(const MerchPrintFlags& flags) {
  int total = 0;
  for (std::size_t field = 1; field <= merch_print_field_count; ++field) {
    if (flags[field] == "Y") total += merch_column_widths[field];
  }
  return total;
}

MerchLineBuilder::MerchLineBuilder(const MerchPrintFlags& flags)
    : item_column_(item_number_template) {
  columns_.reserve(merch_print_field_count + 1);
  for (int field = 0; field <= merch_print_field_count; ++field) {
    columns_.emplace_back(merch_column(field).tmpl);
    if (field >= 1 && flags[static_cast<std::size_t>(field)] == "Y")
      chosen_[chosen_count_++] = field;
  }
}

std::string MerchLineBuilder::heading_line(int k) const {
  const auto index = static_cast<std::size_t>(k);
  std::string line(item_number_heading[index]);
  for (int i = 0; i < chosen_count_; ++i) line += merch_column(chosen_[i]).heading[index];
  return line;
}

void MerchLineBuilder::item_line(long record_number, const MerchandiseRecord& record,
                                 const MerchandiseFigures& figures, LineBuffer& line) const {
  line.clear();
  item_column_.write_number(line, static_cast<double>(item_number_base + record_number));
  for (int i = 0; i < chosen_count_; ++i) append_column(chosen_[i], record, figures, line);
}

void MerchLineBuilder::item_line(long record_number, const MerchandiseRecord& record,
                                 const MerchandiseFigures& figures, std::string& line) const {
  LineBuffer buffer;
  item_line(record_number, record, figures, buffer);
  line.assign(buffer.view());
}

void MerchLineBuilder::append_column(int field, const MerchandiseRecord& record,
                                     const MerchandiseFigures& figures, std::string& line) const {
  LineBuffer buffer;
  append_column(field, record, figures, buffer);
  line += buffer.view();
}

void MerchLineBuilder::append_column(int field, const MerchandiseRecord& record,
                                     const MerchandiseFigures& figures, LineBuffer& line) const {
  namespace mf = merch_field;
  const UsingField& column = columns_[static_cast<std::size_t>(
      field >= 1 && field <= merch_print_field_count ? field : 0)];
  const auto text = [&](std::string_view value) { column.write_text(line, value); };
  const auto number = [&](double value) { column.write_number(line, value); };
  const auto computed = [&](float value) {
    std::uint64_t digits = 0;
    int decimals = 0;
    if (value != std::trunc(value) && short_text_digits(value, digits, decimals)) {
      return column.write_decimal(line, digits, decimals);
    }
    number(through_number_text(value));
  };
  // A number field whose text is plain digits (and a point) is printed from
  // those digits as they stand; any other text through its value.
  const auto value = [&](const FieldSpec& layout) {
    if (layout.width <= word_field_width &&
        static_cast<std::size_t>(layout.offset + layout.width) <= record.bytes.size()) {
      const PlainNumber plain = plain_word_number(field_word(record.bytes, layout));
      if (plain.plain) return column.write_decimal(line, plain.digits, plain.decimals);
    }
    number(record.value(layout));
  };
  switch (field) {
    case 1: {
      char marked[21];
      marked[0] = figures.reorder_mark;
      const std::string_view description = record.field(mf::description);
      description.copy(marked + 1, 20);
      return text(std::string_view(marked, 1 + description.size()));
    }
    case 2:
      return text(record.field(mf::stocking_info));
    case 3:
      return text(record.field(mf::unit_of_measure));
    case 4:
      return text(record.is_taxed() ? "YES" : "NO");
    case 5:
      return text(record.is_lifo() ? "LIFO" : "FIFO");
    case 6:
      return text(record.field(mf::vendor_one));
    case 7:
      return text(record.field(mf::vendor_two));
    case 8:
      return value(mf::retail_price);
    case 9:
      return value(mf::sale_price);
    case 10:
      return value(mf::minimum_on_hand);
    case 11:
      return value(mf::maximum_on_hand);
    case 12:
      return value(mf::member_discount_pct);
    case 13:
      return value(mf::reorder_quantity);
    case 14:
      return value(mf::average_delivery_time);
    case 15:
      return text(record.field(mf::comments));
    case 16:
      return value(mf::quantity_on_order);
    case 17:
      return value(mf::quantity_back_ordered);
    case 18:
      return text(record.field(mf::last_receipt_date));
    case 19:
      return text(record.field(mf::last_sale_date));
    case 20:
      return number(through_number_text(static_cast<float>(figures.days_since_last_sale)));
    default:
      break;
  }
  const auto level = static_cast<std::size_t>((field - 21) % 3);
  if (field <= 23) return value(*mf::unit_cost[level]);
  if (field <= 26) return value(*mf::on_hand[level]);
  if (field <= 29) return computed(figures.level_total_cost[level]);
  if (field <= 32) {
    return number(through_number_text(static_cast<float>(figures.profit_margin[level])));
  }
  if (field <= 35) return value(*mf::units_sold[level]);
  if (field <= 38) return value(*mf::sales_dollars[level]);
  if (field <= merch_print_field_count) return value(*mf::cost_of_goods[level]);
}

}  // namespace qvm
