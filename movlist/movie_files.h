// The work files of the movie listing: the sort hold file SORT.HLD, the
// name of the column hold file REPHOLD.FIL, and the open files of one run
// (the movie master files of common/files/movie_master_files.h among them).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/file_lock.h"
#include "common/files/movie_master_files.h"
#include "common/files/record_file.h"

namespace qvm {

struct SharedState;
class KeysFile;

inline constexpr int sort_hold_record_length = 26;

inline constexpr std::string_view sort_hold_file_name = "SORT.HLD";
inline constexpr std::string_view column_hold_file_name = "REPHOLD.FIL";

// SORT.HLD, 2 fields.
inline constexpr std::array<FieldSpec, 2> sort_hold_record_layout{{
    {"sort_key", 0, 21},
    {"movie_record_ref", 21, 5},
}};

namespace sort_hold_field {
inline constexpr const FieldSpec& sort_key = sort_hold_record_layout[0];
inline constexpr const FieldSpec& movie_record_ref = sort_hold_record_layout[1];
}  // namespace sort_hold_field

// The sort key of the end mark written after the last selected record while
// sorting: the character 127 followed by 20 blanks.
inline const std::string sort_end_mark_key = std::string(1, '\x7f') + std::string(20, ' ');

// One SORT.HLD record.
struct SortHoldRecord : FixedRecord<sort_hold_record_length> {
  std::string_view sort_key() const { return field(sort_hold_field::sort_key); }
  // The key left-aligned and padded with blanks, or cut at 21 characters.
  void set_sort_key(std::string_view key) { set(sort_hold_field::sort_key, key); }
  std::string_view movie_record_ref_text() const {
    return field(sort_hold_field::movie_record_ref);
  }
  double movie_record_ref() const { return number(sort_hold_field::movie_record_ref); }
  // The record number as text without a leading blank, left-aligned.
  void set_movie_record_ref(long record_number);
  bool is_end_mark() const { return sort_key() == sort_end_mark_key; }
};

// The open movie files of one MOVLIST run. Each open sets current_file_name
// to the full name of the file (for the error screen) and follows the network
// rule: shared when state.network_mode(), ordinary otherwise. Reads and writes
// of a file that is not open raise error 52 (bad file number).
class MovieFiles {
 public:
  // data_path + "MOVIES.FIL", record length 158. Closes it first if open.
  // A missing master file is error 53 naming it; it is never created.
  void open_movie_file(const SharedState& state, std::string& current_file_name);
  // data_path + "TITLES.FIL", record length 195; missing: error 53.
  void open_title_file(const SharedState& state, std::string& current_file_name);
  // sort_path + "SORT.HLD", record length 26; the work file is created when
  // missing.
  void open_sort_hold_file(const SharedState& state, std::string& current_file_name);

  MovieRecord read_movie_record(long record_number) const;
  TitleRecord read_title_record(long record_number) const;
  void write_title_record(long record_number, const TitleRecord& record);
  SortHoldRecord read_sort_record(long record_number) const;
  void write_sort_record(long record_number, const SortHoldRecord& record);

  // SORT.HLD as this program left it after its last completed selection
  // and sort; sort_hold_is_ours() is true only while the file is still that
  // one (no other run has written it since).
  void remember_sort_hold(const SharedState& state);
  bool sort_hold_is_ours(const SharedState& state) const;

  const RecordFile& movie_file() const { return movie_file_; }
  const RecordFile& title_file() const { return title_file_; }
  const RecordFile& sort_hold_file() const { return sort_hold_file_; }

  void close_all();

 private:
  RecordFile movie_file_;
  RecordFile title_file_;
  RecordFile sort_hold_file_;
  std::optional<FileStamp> sort_hold_written_;
};

// The work files of one listing run, SORT.HLD (in sort_path) and
// REPHOLD.FIL (in data_path), locked against every other run, on this
// station or another, for as long as the object lives.
struct HoldFileLocks {
  ExclusiveFileLock sort_hold;
  ExclusiveFileLock column_hold;
};

// data_path + "REPHOLD.FIL".
std::string column_hold_path(const SharedState& state);

// Record counts kept for the run: movie_count (KEYS.FIL record 1) and
// title_count (record 2).
struct MovieRecordCounts {
  long movie_count = 0;
  long title_count = 0;
};

// Reads records 1 and 2 of the open KEYS.FIL (a record past its end counts
// 0). Each count must lie between 0 and the records of its file, which
// `files` holds open; any other raises error 63 naming KEYS.FIL and the record.
MovieRecordCounts read_record_counts(const KeysFile& keys, const MovieFiles& files);

}  // namespace qvm
