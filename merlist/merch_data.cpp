/*
 * Writes the merchandise listing as data files beside the printed pages, driven by the same 41
 * column flags. A run first opens the item file, which writes the header row, then adds one row
 * per item. Both steps walk columns 1 to 41 and skip those not flagged "Y", so they must get the
 * same flags for cells to stay under their headings. Values come from the record's text or from
 * figures already worked out for the item; nothing is computed again here. The totals go to a
 * second file, independent of the flags.
 */
#include "merlist/merch_data.h"

#include <array>
#include <string>
#include <string_view>

#include "common/printing/printing.h"

namespace qvm {

namespace {

namespace mf = merch_field;

// The data names of columns 1..41 (column 1, the description, is preceded
// by its re-order mark as a column of its own).
constexpr std::array<std::string_view, merch_print_field_count + 1> column_names{
    "",
    "description",
    "stocking_info",
    "unit_of_measure",
    "taxed",
    "costing_method",
    "vendor_one",
    "vendor_two",
    "retail_price",
    "sale_price",
    "minimum_quantity",
    "maximum_quantity",
    "member_discount_pct",
    "reorder_quantity",
    "average_delivery_time",
    "comments",
    "quantity_on_order",
    "quantity_back_ordered",
    "last_receipt_date",
    "last_sale_date",
    "days_since_sale",
    "unit_cost_a",
    "unit_cost_b",
    "unit_cost_c",
    "on_hand_a",
    "on_hand_b",
    "on_hand_c",
    "total_cost_a",
    "total_cost_b",
    "total_cost_c",
    "profit_margin_a",
    "profit_margin_b",
    "profit_margin_c",
    "units_sold_a",
    "units_sold_b",
    "units_sold_c",
    "sales_dollars_a",
    "sales_dollars_b",
    "sales_dollars_c",
    "cost_of_goods_a",
    "cost_of_goods_b",
    "cost_of_goods_c"};

// The record field a column shows as it stands (a text or a number), or
// none for a column worked out from the record.
const FieldSpec* shown_field(int field) {
  // Built once, on the first call. Entries left null (1, 4, 5, 20 and 27 to 32) send the row
  // writer to its own branches for those columns.
  static const std::array<const FieldSpec*, merch_print_field_count + 1> fields = [] {
    std::array<const FieldSpec*, merch_print_field_count + 1> f{};
    f[2] = &mf::stocking_info;
    f[3] = &mf::unit_of_measure;
    f[6] = &mf::vendor_one;
    f[7] = &mf::vendor_two;
    f[8] = &mf::retail_price;
    f[9] = &mf::sale_price;
    f[10] = &mf::minimum_on_hand;
    f[11] = &mf::maximum_on_hand;
    f[12] = &mf::member_discount_pct;
    f[13] = &mf::reorder_quantity;
    f[14] = &mf::average_delivery_time;
    f[15] = &mf::comments;
    f[16] = &mf::quantity_on_order;
    f[17] = &mf::quantity_back_ordered;
    f[18] = &mf::last_receipt_date;
    f[19] = &mf::last_sale_date;
    // Columns stand in groups of three, one per level or period: level 1 fills 22, 25, 34, 37 and
    // 40.
    for (std::size_t level = 0; level < 3; ++level) {
      f[21 + level] = mf::unit_cost[level];
      f[24 + level] = mf::on_hand[level];
      f[33 + level] = mf::units_sold[level];
      f[36 + level] = mf::sales_dollars[level];
      f[39 + level] = mf::cost_of_goods[level];
    }
    return f;
  }();
  return fields[static_cast<std::size_t>(field)];
}

// A backslash in a print template marks a string field, so the column's template decides between
// text and number.
bool is_text_column(int field) {
  return merch_column(field).tmpl.find('\\') != std::string_view::npos;
}

}  // namespace

// Returns null when the printer opens no file, so the caller must test the result before adding
// rows.
DataFile* open_merch_data_file(PrinterPort& printer, const MerchPrintFlags& flags) {
  DataFile* data = printer.open_data_file(".csv");
  if (data == nullptr) return nullptr;
  data->value("item_number");
  for (int field = 1; field <= merch_print_field_count; ++field) {
    if (flags[static_cast<std::size_t>(field)] != "Y") continue;
    // Column 1 takes two cells, here and in each row.
    if (field == 1) data->value("reorder");
    data->value(column_names[static_cast<std::size_t>(field)]);
  }
  data->end_row();
  return data;
}

void add_merch_data_row(DataFile& data, const MerchPrintFlags& flags, long record_number,
                        const MerchandiseRecord& record, const MerchandiseFigures& figures) {
  data.number(static_cast<double>(item_number_base + record_number));
  for (int field = 1; field <= merch_print_field_count; ++field) {
    if (flags[static_cast<std::size_t>(field)] != "Y") continue;
    // Only meaningful for columns 27 to 32, where it gives 0 to 2: column 28 gives 7 % 3 = 1.
    // Below 21 the remainder can be negative and the converted index huge, but no branch taken
    // there uses it.
    const auto level = static_cast<std::size_t>((field - 21) % 3);
    if (const FieldSpec* shown = shown_field(field)) {
      if (!is_text_column(field)) {
        // The date conversion is tried on every text column, but its result counts only for 18 and
        // 19. An empty result falls through to the field's own text, so an unconverted date is
        // still shown.
        data.number(figures.numbers.value(*shown));
      } else if (const std::string iso = data_date(record.field(*shown).substr(0, 10));
                 field >= 18 && field <= 19 && !iso.empty()) {
        data.value(iso);
      } else {
        data.text(record.field(*shown));
      }
    } else if (field == 1) {
      // A blank mark still writes an empty cell, which keeps the description under its heading.
      data.value(figures.reorder_mark == '*' ? "*" : "");
      data.text(record.field(mf::description));
    } else if (field == 4) {
      data.value(record.is_taxed() ? "YES" : "NO");
    } else if (field == 5) {
      data.value(record.is_lifo() ? "LIFO" : "FIFO");
    } else if (field == 20) {
      data.number(figures.days_since_last_sale);
    } else if (field <= 29) {
      // Columns 21 to 26 were taken by the record field branch, so only 27 to 29 arrive here and
      // 30 to 32 go on to the margins.
      data.number(figures.level_total_cost[level]);
    } else {
      data.number(static_cast<double>(figures.profit_margin[level]));
    }
  }
  data.end_row();
}

void add_merch_totals_file(PrinterPort& printer, const MerchListTotals& totals) {
  DataFile* data = printer.open_data_file("-totals.csv");
  if (data == nullptr) return;
  data->header({"name", "value"});
  const char* const periods[] = {"a", "b", "c"};
  // The order must match the first index of period_sums; row 1 with period 2 is written as
  // "sales_dollars_c".
  const char* const rows[] = {"units_sold", "sales_dollars", "cost_of_goods"};
  for (std::size_t row = 0; row < 3; ++row) {
    for (std::size_t period = 0; period < 3; ++period) {
      data->value(std::string(rows[row]) + "_" + periods[period]);
      data->number(totals.period_sums[row][period]).end_row();
    }
  }
  data->value("retail_value").number(totals.retail_value).end_row();
  data->value("sale_value").number(totals.sale_value).end_row();
  data->value("cost_value").number(totals.cost_value).end_row();
  data->value("units_on_hand").number(totals.units_on_hand).end_row();
}

}  // namespace qvm
