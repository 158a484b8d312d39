// Record and line layouts of the store files that no program folder defines
// yet: PLAYERS.FIL, CUSTB-1.FIL..CUSTB-4.FIL, KEYS.FIL, FRANCH.DTA and the
// daily logs MM-DD-YY.LOG. The demo-store generator writes them from these
// tables. Each table moves to the folder of the program that reads the file
// (the franchise files to frprint/, KEYS.FIL to common/) when that program is
// built; until then this is the one copy. MERCH.FIL's layout is merlist's.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "common/record_file.h"

namespace qvm::demo_layouts {

// Builds {name, offset, width} entries from names and widths packed in order.
template <std::size_t N>
constexpr std::array<FieldSpec, N> packed_fields(const std::array<std::string_view, N>& names,
                                                 const std::array<int, N>& widths) {
  std::array<FieldSpec, N> fields{};
  int offset = 0;
  for (std::size_t i = 0; i < N; ++i) {
    fields[i] = FieldSpec{names[i], offset, widths[i]};
    offset += widths[i];
  }
  return fields;
}

template <std::size_t N>
constexpr int layout_length(const std::array<FieldSpec, N>& fields) {
  return fields[N - 1].offset + fields[N - 1].width;
}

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

// ---------------------------------------------------------------- PLAYERS.FIL
// One rental VCR per 312-byte record. The report programs interpret only
// player_status ("I" in the store or "O" out on rental count as a VCR); the
// other fields belong to the rental programs and are named by position.
inline constexpr int player_record_length = 312;
inline constexpr std::array<FieldSpec, 37> player_record_fields = packed_fields<37>(
    {"player_field_1",  "player_field_2",  "player_field_3",  "player_field_4",  "player_field_5",
     "player_field_6",  "player_field_7",  "player_field_8",  "player_field_9",  "player_field_10",
     "player_field_11", "player_field_12", "player_field_13", "player_field_14", "player_field_15",
     "player_field_16", "player_field_17", "player_field_18", "player_field_19", "player_field_20",
     "player_field_21", "player_status",   "player_field_23", "player_field_24", "player_field_25",
     "player_field_26", "player_field_27", "player_field_28", "player_field_29", "player_field_30",
     "player_field_31", "player_field_32", "player_field_33", "player_field_34", "player_field_35",
     "player_field_36", "player_field_37"},
    {20, 20, 2, 1,  2, 10, 7, 7, 1,  7, 7, 20, 20, 10, 7, 20, 10, 7, 20,
     10, 7,  1, 10, 8, 10, 4, 6, 10, 6, 6, 6,  3,  3,  3, 7,  7,  7});
static_assert(layout_length(player_record_fields) == player_record_length);
static_assert(player_record_fields[21].offset == 215);  // player_status, field 22

// ---------------------------------------------------------------- CUSTB-n.FIL
// One customer per 336-byte record, one file per store 1..4. The report
// programs interpret member_flag ("0" is not a member) and membership_date
// (MM-DD-YYYY; a member counts while this date is on or after the end of the
// report month, so it reads as the date the membership runs to).
inline constexpr int customer_record_length = 336;
inline constexpr std::array<FieldSpec, 36> customer_record_fields = packed_fields<36>(
    {"customer_field_1",  "customer_field_2",  "customer_field_3",  "customer_field_4",
     "customer_field_5",  "member_flag",       "customer_field_7",  "membership_date",
     "customer_field_9",  "customer_field_10", "customer_field_11", "customer_field_12",
     "customer_field_13", "customer_field_14", "customer_field_15", "customer_field_16",
     "customer_field_17", "customer_field_18", "customer_field_19", "customer_field_20",
     "customer_field_21", "customer_field_22", "customer_field_23", "customer_field_24",
     "customer_field_25", "customer_field_26", "customer_field_27", "customer_field_28",
     "customer_field_29", "customer_field_30", "customer_field_31", "customer_field_32",
     "customer_field_33", "customer_field_34", "customer_field_35", "customer_field_36"},
    {1, 10, 30, 10, 10, 1, 10, 10, 2,   3,  6,  6,  2,  7,  7, 7, 7, 3,
     3, 3,  3,  3,  3,  7, 7,  7,  100, 15, 10, 10, 10, 10, 4, 4, 4, 1});
static_assert(layout_length(customer_record_fields) == customer_record_length);
static_assert(customer_record_fields[5].offset == 61);  // member_flag, field 6
static_assert(customer_record_fields[7].offset == 72);  // membership_date, field 8
inline constexpr int customer_store_count = 4;

// ---------------------------------------------------------------- FRANCH.DTA
// Sequential text, one value per line, 14 lines.
enum class FranchiseLine : int {
  store_number = 1,
  store_city,
  store_state,
  royalty_percent,
  advertising_percent,
  last_month_members,
  last_month_movies,
  corporate_name,
  corporate_address,
  corporate_city,
  corporate_state,
  corporate_zip,
  last_month_vcrs,
  spare_line,
};
inline constexpr int franchise_line_count = 14;

// ---------------------------------------------------------------- MM-DD-YY.LOG
// One closing log per business day: sequential text, 50 lines of one number
// each. Lines 1..40 are the day's figures; 41..50 are not interpreted.
enum class DailyLogLine : int {
  movie_rental_sales = 1,
  vcr_rental_sales,
  membership_sales,
  new_merchandise_sales,
  used_merchandise_sales,
  blank_tape_sales,
  other_merchandise_sales,
  rent_to_own_payments,
  sales_tax,
  total_sales,
  cash_at_start,
  total_cash_to_account,
  refunds_returns,
  advertising_payouts,
  freight_postage,
  miscellaneous_payouts,
  operating_supplies,
  total_payouts,
  bank_deposits,
  closing_cash,
  total_cash_accounted,
  over_short,
  members_added,
  movies_added,
  vcrs_added,
  movies_rented,
  vcrs_rented,
  vcr_turndowns,
  vcr_reservations,
  movie_reservations,
  customer_transactions,
  business_visits,
  training_meetings,
  rent_to_own_sales,
  calls_made,
  new_merchandise_cost,
  used_merchandise_cost,
  blank_tape_cost,
  other_merchandise_cost,
  rent_to_own_cost,
};
inline constexpr int daily_log_figure_count = 40;
inline constexpr int daily_log_line_count = 50;

// ---------------------------------------------------------------- OPTIONS.DTA etc.
inline constexpr int option_list_count = 8;
inline constexpr int option_list_entries = 26;  // entries 0..25
inline constexpr int options_value_count = option_list_count * option_list_entries;  // 208
inline constexpr int company_line_count = 125;
inline constexpr int company_table_values = 20;  // 5 rows x 4 columns
inline constexpr int daily_value_count = 25;

}  // namespace qvm::demo_layouts
