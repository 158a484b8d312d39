// KEYS.FIL, the record-count file: 80-byte records of eight 10-byte fields.
// Field 2 of record n holds, as decimal text, the number of records in use in
// one data file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/files/record_file.h"

namespace qvm {

inline constexpr std::string_view keys_file_name = "KEYS.FIL";
inline constexpr int keys_record_length = 80;

inline constexpr std::array<FieldSpec, 8> keys_record_layout{{
    {"key_field_1", 0, 10},
    {"key_field_2", 10, 10},
    {"key_field_3", 20, 10},
    {"key_field_4", 30, 10},
    {"key_field_5", 40, 10},
    {"key_field_6", 50, 10},
    {"key_field_7", 60, 10},
    {"key_field_8", 70, 10},
}};

// The field holding the record count.
inline constexpr const FieldSpec& keys_count_field = keys_record_layout[1];

// Which KEYS.FIL record counts which file.
namespace keys_record {
inline constexpr int movies = 1;       // MOVIES.FIL
inline constexpr int titles = 2;       // TITLES.FIL
inline constexpr int players = 4;      // PLAYERS.FIL
inline constexpr int merchandise = 6;  // MERCH.FIL
// CUSTB-n.FIL (n = 1..4) is counted by record customers_before + n.
inline constexpr int customers_before = 6;
}  // namespace keys_record

class KeysFile {
 public:
  // Sets current_file_name to data_path + "KEYS.FIL", closes the key file if
  // it is open and opens it with 80-byte records: shared when network_mode,
  // ordinary otherwise. A missing KEYS.FIL is created empty.
  void open(const std::string& data_path, bool network_mode, std::string& current_file_name);

  // Field 2 of `record` as a number; 0 for a record past the end of the file
  // (so an empty, newly created KEYS.FIL counts 0 everywhere). Record numbers
  // below 1 raise error 63; a file that is not open error 52.
  double record_count_of(int record) const;

  // record_count_of(record) as the number of records in use in a file that
  // holds `records_in_file` records: a whole number from 0 to
  // records_in_file (a fraction is cut). A count the file cannot hold
  // ("1E300", "-5", more records than the file has) raises error 63 (bad
  // record number) naming KEYS.FIL and the record, so that nothing is read or
  // shown from a damaged count.
  long count_within(int record, long records_in_file) const;

  bool is_open() const { return file_.is_open(); }
  const RecordFile& file() const { return file_; }
  void close() { file_.close(); }

 private:
  RecordFile file_;
};

}  // namespace qvm
