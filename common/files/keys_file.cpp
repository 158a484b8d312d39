/*
 * Reads record counts out of KEYS.FIL: open has to come first, and count_within narrows what
 * record_count_of returns to a count the caller's data file can hold.
 */
#include "common/files/keys_file.h"

#include "common/values/basic_error.h"
#include "common/values/checked_whole.h"

namespace qvm {

void KeysFile::open(const std::string& data_path, bool network_mode,
                    std::string& current_file_name) {
  // Set before the open, so the name already points at KEYS.FIL if the open throws.
  current_file_name = data_path + std::string(keys_file_name);
  file_.close();
  file_ = RecordFile(current_file_name, keys_record_length, network_open_mode(network_mode));
}

double KeysFile::record_count_of(int record) const {
  if (!file_.is_open()) throw BasicError(error_code::bad_file_number, file_.path());
  if (record < 1) throw BasicError(error_code::bad_record_number, file_.path());
  if (record > file_.record_count()) return 0;
  return field_number(file_.read(record), keys_count_field);
}

long KeysFile::count_within(int record, long records_in_file) const {
  // With 40 records in the file, "12.7" gives 12 and "41" throws.
  const auto count = whole_in_range(record_count_of(record), 0, records_in_file);
  if (!count) {
    throw BasicError(error_code::bad_record_number,
                     file_.path() + " record " + std::to_string(record));
  }
  return static_cast<long>(*count);
}

}  // namespace qvm
