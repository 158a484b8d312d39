// The KEYS.FIL records as the demo-store generator writes them, and the sizes
// of the configuration files it writes. MERCH.FIL's layout is merlist's;
// PLAYERS.FIL, CUSTB-n.FIL, FRANCH.DTA and the daily logs are laid out in
// franchise/.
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

// ---------------------------------------------------------------- OPTIONS.DTA etc.
inline constexpr int option_list_count = 8;
inline constexpr int option_list_entries = 26;  // entries 0..25
inline constexpr int options_value_count = option_list_count * option_list_entries;  // 208
inline constexpr int company_line_count = 125;
inline constexpr int company_table_values = 20;  // 5 rows x 4 columns
inline constexpr int daily_value_count = 25;

}  // namespace qvm::demo_layouts
