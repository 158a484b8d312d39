// How many KEYS.FIL records the demo-store generator writes, and the sizes
// of the configuration files it writes. MERCH.FIL's layout is merlist's;
// PLAYERS.FIL, CUSTB-n.FIL, FRANCH.DTA and the daily logs are laid out in
// franchise/.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/files/record_file.h"

namespace qvm::demo_layouts {

// ---------------------------------------------------------------- KEYS.FIL
// Laid out in common/files/keys_file.h; the generator writes this many records.
inline constexpr int keys_record_total = 10;

// ---------------------------------------------------------------- OPTIONS.DTA etc.
inline constexpr int option_list_count = 8;
inline constexpr int option_list_entries = 26;  // entries 0..25
inline constexpr int options_value_count = option_list_count * option_list_entries;  // 208
inline constexpr int company_line_count = 125;
inline constexpr int company_table_values = 20;  // 5 rows x 4 columns
inline constexpr int daily_value_count = 25;

}  // namespace qvm::demo_layouts
