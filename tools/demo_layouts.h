// Record and line layouts of the store files that no program folder defines
// yet: MERCH.FIL and KEYS.FIL. The demo-store generator writes them from
// these tables. Each table moves to the folder of the program that reads the
// file (MERCH.FIL to merlist/, KEYS.FIL to common/) when that program is
// built; until then this is the one copy. PLAYERS.FIL, CUSTB-n.FIL,
// FRANCH.DTA and the daily logs are laid out in franchise/.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/record_file.h"

namespace qvm::demo_layouts {

// ---------------------------------------------------------------- KEYS.FIL
// 80-byte records of eight 10-byte text fields; field 2 holds the number of
// records in use of one data file.
inline constexpr int keys_record_length = 80;
inline constexpr std::array<FieldSpec, 8> keys_record_fields =
    packed_fields<8>({"key_field_1", "record_count", "key_field_3", "key_field_4", "key_field_5",
                      "key_field_6", "key_field_7", "key_field_8"},
                     {10, 10, 10, 10, 10, 10, 10, 10});
// Record numbers whose field 2 counts the records of a data file.
inline constexpr int keys_movies_record = 1;
inline constexpr int keys_titles_record = 2;
inline constexpr int keys_players_record = 4;
inline constexpr int keys_merchandise_record = 6;
// Customer file of store n (1..4) is counted in record 6 + n.
inline constexpr int keys_customers_record(int store) { return 6 + store; }
inline constexpr int keys_record_total = 10;

// ---------------------------------------------------------------- MERCH.FIL
// One sales item per 277-byte record; item number = 18000 + record number.
// unit_of_measure "XX" marks a deleted item.
inline constexpr int merchandise_record_length = 277;
inline constexpr std::array<FieldSpec, 34> merchandise_record_fields{{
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
static_assert(layout_length(merchandise_record_fields) == merchandise_record_length);

// ---------------------------------------------------------------- OPTIONS.DTA etc.
inline constexpr int option_list_count = 8;
inline constexpr int option_list_entries = 26;  // entries 0..25
inline constexpr int options_value_count = option_list_count * option_list_entries;  // 208
inline constexpr int company_line_count = 125;
inline constexpr int company_table_values = 20;  // 5 rows x 4 columns
inline constexpr int daily_value_count = 25;

}  // namespace qvm::demo_layouts
