// MERCH.FIL, the store's master file of sales merchandise: one 277-byte
// record per stock item, item number = 18000 + record number. MERLIST only
// reads it; every record keeps its raw bytes.
//
// Also the figures the listing works out from one record: the quantities
// on hand and available, the reorder mark, the cost and profit margin of
// each stock level, the days since the last sale and the stock values the
// totals add up.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/files/record_file.h"

namespace qvm {

struct SharedState;
class KeysFile;

inline constexpr int merchandise_record_length = 277;
inline constexpr std::string_view merchandise_file_name = "MERCH.FIL";

// The item number of record n is item_number_base + n.
inline constexpr long item_number_base = 18000;

// unit_of_measure of a deleted item.
inline constexpr std::string_view deleted_item_mark = "XX";

// MERCH.FIL, 34 text fields in file order.
inline constexpr std::array<FieldSpec, 34> merchandise_record_layout{{
    {"description", 0, 20},
    {"stocking_info", 20, 30},
    {"unit_of_measure", 50, 2},
    {"tax_flag", 52, 1},
    {"costing_method", 53, 1},
    {"vendor_one", 54, 20},
    {"vendor_two", 74, 20},
    {"retail_price", 94, 7},
    {"sale_price", 101, 7},
    {"minimum_on_hand", 108, 4},
    {"maximum_on_hand", 112, 4},
    {"member_discount_pct", 116, 4},
    {"reorder_quantity", 120, 4},
    {"average_delivery_time", 124, 2},
    {"comments", 126, 30},
    {"last_receipt_date", 156, 10},
    {"last_sale_date", 166, 10},
    {"quantity_on_order", 176, 4},
    {"quantity_back_ordered", 180, 4},
    {"unit_cost_a", 184, 7},
    {"on_hand_a", 191, 4},
    {"unit_cost_b", 195, 7},
    {"on_hand_b", 202, 4},
    {"unit_cost_c", 206, 7},
    {"on_hand_c", 213, 4},
    {"units_sold_a", 217, 4},
    {"units_sold_b", 221, 4},
    {"units_sold_c", 225, 4},
    {"sales_dollars_a", 229, 8},
    {"sales_dollars_b", 237, 8},
    {"sales_dollars_c", 245, 8},
    {"cost_of_goods_a", 253, 8},
    {"cost_of_goods_b", 261, 8},
    {"cost_of_goods_c", 269, 8},
}};

// The merchandise fields by name (field number n is
// merchandise_record_layout[n - 1]). The stock levels and sales periods A,
// B and C are arrays indexed 0..2.
namespace merch_field {
inline constexpr const FieldSpec& description = merchandise_record_layout[0];
inline constexpr const FieldSpec& stocking_info = merchandise_record_layout[1];
inline constexpr const FieldSpec& unit_of_measure = merchandise_record_layout[2];
inline constexpr const FieldSpec& tax_flag = merchandise_record_layout[3];
inline constexpr const FieldSpec& costing_method = merchandise_record_layout[4];
inline constexpr const FieldSpec& vendor_one = merchandise_record_layout[5];
inline constexpr const FieldSpec& vendor_two = merchandise_record_layout[6];
inline constexpr const FieldSpec& retail_price = merchandise_record_layout[7];
inline constexpr const FieldSpec& sale_price = merchandise_record_layout[8];
inline constexpr const FieldSpec& minimum_on_hand = merchandise_record_layout[9];
inline constexpr const FieldSpec& maximum_on_hand = merchandise_record_layout[10];
inline constexpr const FieldSpec& member_discount_pct = merchandise_record_layout[11];
inline constexpr const FieldSpec& reorder_quantity = merchandise_record_layout[12];
inline constexpr const FieldSpec& average_delivery_time = merchandise_record_layout[13];
inline constexpr const FieldSpec& comments = merchandise_record_layout[14];
inline constexpr const FieldSpec& last_receipt_date = merchandise_record_layout[15];
inline constexpr const FieldSpec& last_sale_date = merchandise_record_layout[16];
inline constexpr const FieldSpec& quantity_on_order = merchandise_record_layout[17];
inline constexpr const FieldSpec& quantity_back_ordered = merchandise_record_layout[18];
inline constexpr std::array<const FieldSpec*, 3> unit_cost{
    &merchandise_record_layout[19], &merchandise_record_layout[21], &merchandise_record_layout[23]};
inline constexpr std::array<const FieldSpec*, 3> on_hand{
    &merchandise_record_layout[20], &merchandise_record_layout[22], &merchandise_record_layout[24]};
inline constexpr std::array<const FieldSpec*, 3> units_sold{
    &merchandise_record_layout[25], &merchandise_record_layout[26], &merchandise_record_layout[27]};
inline constexpr std::array<const FieldSpec*, 3> sales_dollars{
    &merchandise_record_layout[28], &merchandise_record_layout[29], &merchandise_record_layout[30]};
inline constexpr std::array<const FieldSpec*, 3> cost_of_goods{
    &merchandise_record_layout[31], &merchandise_record_layout[32], &merchandise_record_layout[33]};
}  // namespace merch_field

// One MERCH.FIL record as its 277 raw bytes. Numbers are the classic
// text-to-number value of their field (blank or non-numeric text is 0).
struct MerchandiseRecord : FixedRecord<merchandise_record_length> {
  // unit_of_measure "XX".
  bool is_deleted() const { return field(merch_field::unit_of_measure) == deleted_item_mark; }
  // tax_flag "Y" (upper case only; "y" is not taxed).
  bool is_taxed() const { return field(merch_field::tax_flag) == "Y"; }
  // costing_method "L"; anything else is FIFO.
  bool is_lifo() const { return field(merch_field::costing_method) == "L"; }

  double value(const FieldSpec& layout_field) const;
};

// The number fields of MERCH.FIL (the prices, quantities, costs and period
// sales), and where each is read from a record in one word.
inline constexpr std::array<const FieldSpec*, 24> merchandise_number_fields{
    &merch_field::retail_price,          &merch_field::sale_price,
    &merch_field::minimum_on_hand,       &merch_field::maximum_on_hand,
    &merch_field::member_discount_pct,   &merch_field::reorder_quantity,
    &merch_field::average_delivery_time, &merch_field::quantity_on_order,
    &merch_field::quantity_back_ordered, merch_field::unit_cost[0],
    merch_field::on_hand[0],             merch_field::unit_cost[1],
    merch_field::on_hand[1],             merch_field::unit_cost[2],
    merch_field::on_hand[2],             merch_field::units_sold[0],
    merch_field::units_sold[1],          merch_field::units_sold[2],
    merch_field::sales_dollars[0],       merch_field::sales_dollars[1],
    merch_field::sales_dollars[2],       merch_field::cost_of_goods[0],
    merch_field::cost_of_goods[1],       merch_field::cost_of_goods[2]};

// An item's number fields, each read once from its record (FieldNumber:
// the value, and the digits of a plain text), for the figures, the totals
// and the columns alike. Indexed by the field; only the number fields are
// read, and only their entries are looked at (the columns, the totals and
// the data file's rows take number fields alone).
struct MerchandiseNumbers {
  std::array<FieldNumber, merchandise_record_layout.size()> fields{};

  MerchandiseNumbers() = default;
  // Every entry left unfilled, for read_merchandise_numbers to fill the
  // number fields' (a pass over the records stores nothing in the entries
  // of the other fields, which nobody reads).
  explicit MerchandiseNumbers(LeftUnfilled);

  const FieldNumber& operator[](const FieldSpec& field) const {
    return fields[static_cast<std::size_t>(&field - merchandise_record_layout.data())];
  }
  double value(const FieldSpec& field) const { return (*this)[field].value; }
};

// What the listing works out from one record (all from the numeric values
// of the fields).
struct MerchandiseFigures {
  MerchandiseFigures() = default;
  // The numbers left unfilled (MerchandiseNumbers), for merchandise_figures
  // to read.
  explicit MerchandiseFigures(LeftUnfilled) : numbers(left_unfilled) {}

  MerchandiseNumbers numbers;     // the record's number fields, read once
  double total_on_hand = 0;       // on_hand_a + on_hand_b + on_hand_c
  double available_quantity = 0;  // total_on_hand + on order + back ordered
  char reorder_mark = ' ';        // "*" when available <= minimum_on_hand
  // unit_cost_x * on_hand_x, single precision.
  std::array<float, 3> level_total_cost{};
  // Whole percentages, ((sale - cost) / sale) * 100 rounded, an exact half
  // away from zero (12.5 -> 13, -12.5 -> -13); 0 unless both the sale price
  // and the level's cost are at least 0.01.
  std::array<long, 3> profit_margin{};
  // today - last_sale_date in days; 0 when the date field, without its
  // trailing blanks, is shorter than 10 characters.
  double days_since_last_sale = 0;
  // Stock values for the totals, double precision: retail_price,
  // sale_price and the levels' unit costs times the quantities on hand.
  double retail_value = 0;
  double sale_value = 0;
  double cost_value = 0;
};

MerchandiseFigures merchandise_figures(const MerchandiseRecord& record, double today_number);

// The record's number fields (merchandise_number_fields).
void read_merchandise_numbers(const MerchandiseRecord& record, MerchandiseNumbers& numbers);

// The profit margin of one stock level (see MerchandiseFigures).
long profit_margin(double sale_price, double unit_cost);

// Days from a MM-DD-YYYY date field to today; 0 for no date.
double days_since(std::string_view date_field, double today_number);

// MERCH.FIL of one MERLIST run, opened for reading records.
class MerchandiseFile {
 public:
  // Closes the file when open, sets current_file_name to data_path +
  // "MERCH.FIL" and opens it with 277-byte records: shared when
  // network_mode, ordinary otherwise. Every call opens it afresh. A missing
  // file is error 53 (it is not created).
  void open_merchandise_file(const SharedState& state, std::string& current_file_name);

  // Record n (1-based) into `record`; a record past the end of the file is
  // error 62 naming the file, a file that is not open error 52.
  void read_merchandise_record(long record_number, MerchandiseRecord& record) const;

  const RecordFile& file() const { return file_; }
  bool is_open() const { return file_.is_open(); }
  void close() { file_.close(); }

 private:
  RecordFile file_;
};

// The records of a pass over MERCH.FIL in increasing record order, each
// read once. In network mode other stations may change items while the
// listing prints, so each record is read from the file when its turn comes.
// Otherwise nobody else writes MERCH.FIL during the run, and the records are
// read ahead a block of merchandise_read_ahead at a time, about 256 KB (one
// file access per block instead of one per item; the memory held stays that
// one block). A
// record the file does not hold is read when its turn comes, so that its
// error (past the end, no such record) is raised there, after the items
// before it.
inline constexpr long merchandise_read_ahead = 262'144 / merchandise_record_length;

class MerchandisePass {
 public:
  MerchandisePass(const MerchandiseFile& merch, bool network_mode);

  // Record n into `record`; n rises from call to call.
  void read(long record_number, MerchandiseRecord& record);

 private:
  RecordReadAhead records_;
};

// merchandise_count: field 2 of KEYS.FIL record 6 as a whole number (0 for
// a key file without that record; a negative count counts 0). A count above
// `records_in_file`, the records MERCH.FIL holds (a damaged "1E300" among
// them), raises error 63 naming KEYS.FIL and the record, so that the form
// never offers item numbers the file does not have.
long read_merchandise_count(const KeysFile& keys, long records_in_file);

}  // namespace qvm
