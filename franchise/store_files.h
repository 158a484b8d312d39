// The store's master files as the franchise reports read them: the rental
// VCRs (PLAYERS.FIL), the customers of stores 1 to 4 (CUSTB-1.FIL ..
// CUSTB-4.FIL), the record counts of KEYS.FIL records 1, 4 and 7 to 10, and
// the distributor names of OPTIONS.DTA. The rental programs own these files;
// the reports interpret only the fields named here and never write them.
// FRPRINT and WKSUMM open every file the ordinary way (never shared), one at
// a time.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/files/record_file.h"

namespace qvm {

// ---------------------------------------------------------------- PLAYERS.FIL
// One rental VCR per 312-byte record, record numbers from 1. Only
// player_status is interpreted ("I" in the store or "O" out on rental count
// as a rental VCR); the other fields belong to the rental programs and are
// named by position.
inline constexpr std::string_view player_file_name = "PLAYERS.FIL";
inline constexpr int player_record_length = 312;
inline constexpr std::array<FieldSpec, 37> player_record_layout = packed_fields<37>(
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
static_assert(layout_length(player_record_layout) == player_record_length);

namespace player_field {
inline constexpr const FieldSpec& player_status = player_record_layout[21];  // field 22
static_assert(player_status.offset == 215);
}  // namespace player_field

struct PlayerRecord : FixedRecord<player_record_length> {
  std::string_view player_status() const { return field(player_field::player_status); }
  // In the store or out on rental: a VCR the monthly report counts.
  bool counts_as_rental_vcr() const {
    const std::string_view s = player_status();
    return s == "I" || s == "O";
  }
};

// ---------------------------------------------------------------- CUSTB-n.FIL
// One customer per 336-byte record, one file per store 1..4. Interpreted:
// member_flag ("0" is not a member) and membership_date (MM-DD-YYYY; a member
// counts while this date is on or after the last day of the report month, so
// it reads as the date the membership runs to).
inline constexpr int customer_store_count = 4;
inline constexpr int customer_record_length = 336;
inline constexpr std::array<FieldSpec, 36> customer_record_layout = packed_fields<36>(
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
static_assert(layout_length(customer_record_layout) == customer_record_length);

namespace customer_field {
inline constexpr const FieldSpec& member_flag = customer_record_layout[5];      // field 6
inline constexpr const FieldSpec& membership_date = customer_record_layout[7];  // field 8
static_assert(member_flag.offset == 61 && membership_date.offset == 72);
}  // namespace customer_field

struct CustomerRecord : FixedRecord<customer_record_length> {
  std::string_view member_flag() const { return field(customer_field::member_flag); }
  std::string_view membership_date() const { return field(customer_field::membership_date); }
};

// "CUSTB-" + n + ".FIL", n = 1..4.
std::string customer_file_name(int store);

// Open data_path + the file name with its record length, the ordinary way,
// after setting current_file_name to that full name for the error screen. The
// reports only read these files: a missing one is error 53 naming it (it is
// not created), and a count beyond its records fails at the first missing
// record with error 62.
RecordFile open_player_file(const std::string& data_path, std::string& current_file_name);
RecordFile open_customer_file(const std::string& data_path, int store,
                              std::string& current_file_name);

// ---------------------------------------------------------------- KEYS.FIL
// The record counts the monthly report works from: the second field of
// KEYS.FIL records 1 (MOVIES.FIL), 4 (PLAYERS.FIL) and 6 + n (CUSTB-n.FIL).
struct FranchiseRecordCounts {
  double movies = 0;
  double players = 0;
  std::array<double, customer_store_count + 1> customers{};  // [1..4]
};

// Opens data_path + "KEYS.FIL" the ordinary way, reads the counts and closes
// it again. A record past the end of the file counts 0.
FranchiseRecordCounts read_franchise_record_counts(const std::string& data_path,
                                                   std::string& current_file_name);

// ---------------------------------------------------------------- OPTIONS.DTA
// The names of distributors 0..25: values 79 to 104 of the 208 values of
// OPTIONS.DTA (code list 4), read straight from the file, so entry 0 is what
// the file holds there. A missing file raises error 53, a short one 62.
inline constexpr int distributor_count = 26;
std::array<std::string, distributor_count> read_distributor_names(const std::string& data_path,
                                                                  std::string& current_file_name);

}  // namespace qvm
