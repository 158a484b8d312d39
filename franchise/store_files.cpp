/*
 * Opens the rental programs' files for the reports and reads record counts and distributor names
 * out of them. The caller's current_file_name is set to the full name before a file is opened, or
 * handed to the open itself for KEYS.FIL, so each call overwrites it. The record files go back to
 * the caller open, while counts and names come back as plain values.
 */
#include "franchise/store_files.h"

#include "common/files/keys_file.h"
#include "common/files/seq_file.h"

namespace qvm {
namespace {

// OPTIONS.DTA: 8 lists of 26 values; list 4 holds the distributors.
constexpr int options_value_count = 208;
// Three lists of 26 come first, so list 4 starts at value 3 * 26 + 1 = 79 and ends at 104.
constexpr int first_distributor_value = 79;

}  // namespace

std::string customer_file_name(int store) { return "CUSTB-" + std::to_string(store) + ".FIL"; }

RecordFile open_player_file(const std::string& data_path, std::string& current_file_name) {
  current_file_name = data_path + std::string(player_file_name);
  return RecordFile(current_file_name, player_record_length, OpenMode::ordinary,
                    MissingFile::must_exist);
}

RecordFile open_customer_file(const std::string& data_path, int store,
                              std::string& current_file_name) {
  current_file_name = data_path + customer_file_name(store);
  return RecordFile(current_file_name, customer_record_length, OpenMode::ordinary,
                    MissingFile::must_exist);
}

FranchiseRecordCounts read_franchise_record_counts(const std::string& data_path,
                                                   std::string& current_file_name) {
  KeysFile keys;
  keys.open(data_path, /*network_mode=*/false, current_file_name);
  FranchiseRecordCounts counts;
  counts.movies = keys.record_count_of(keys_record::movies);
  counts.players = keys.record_count_of(keys_record::players);
  // Slot 0 stays 0 so that the store number is the index; store 1 takes KEYS.FIL record 7, store 4
  // record 10.
  for (int store = 1; store <= customer_store_count; ++store)
    counts.customers[static_cast<std::size_t>(store)] =
        keys.record_count_of(keys_record::customers_before + store);
  keys.close();
  return counts;
}

std::array<std::string, distributor_count> read_distributor_names(const std::string& data_path,
                                                                  std::string& current_file_name) {
  current_file_name = data_path + "OPTIONS.DTA";
  SeqReader file(current_file_name);
  std::array<std::string, distributor_count> names;
  // Reads on past value 104 to the last one, so a file cut short anywhere raises its error even
  // when the names were all there.
  for (int value = 1; value <= options_value_count; ++value) {
    std::string text = file.read_value();
    const int entry = value - first_distributor_value;
    if (entry >= 0 && entry < distributor_count) names[static_cast<std::size_t>(entry)] = text;
  }
  return names;
}

}  // namespace qvm
