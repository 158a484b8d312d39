/*
 * Opens, reads, writes and closes the listing's two master files and its sort work file. The three
 * opens share one helper, and the record methods then go by record number through the handles it
 * filled, so an open has to come before them. The object also keeps a stamp of the sort file, by
 * which a later step can tell whether the sorted result on disk is still its own.
 */
#include "movlist/movie_files.h"

#include "common/files/keys_file.h"
#include "common/state/shared_state.h"

namespace qvm {

namespace {

// The key takes bytes 0 to 20 and the reference bytes 21 to 25, which makes 26; a width changed
// without the record length stops the build.
static_assert(layout_covers_record(sort_hold_record_layout, sort_hold_record_length));

void open_under_network_rule(RecordFile& file, const std::string& path, int record_length,
                             const SharedState& state, std::string& current_file_name,
                             MissingFile missing = MissingFile::create) {
  // Set before the open, so that if the open raises an error the error screen already names this
  // file.
  current_file_name = path;
  // The right side of the assignment below is built first, so without this close the old and new
  // handles would be open together.
  file.close();
  file = RecordFile(path, record_length, network_open_mode(state.network_mode()), missing);
}

}  // namespace

void SortHoldRecord::set_movie_record_ref(long record_number) {
  set_field(bytes, sort_hold_field::movie_record_ref, std::to_string(record_number));
}

void MovieFiles::open_movie_file(const SharedState& state, std::string& current_file_name) {
  open_under_network_rule(movie_file_, state.data_path + std::string(movie_file_name),
                          movie_record_length, state, current_file_name, MissingFile::must_exist);
}

void MovieFiles::open_title_file(const SharedState& state, std::string& current_file_name) {
  open_under_network_rule(title_file_, state.data_path + std::string(title_file_name),
                          title_record_length, state, current_file_name, MissingFile::must_exist);
}

void MovieFiles::open_sort_hold_file(const SharedState& state, std::string& current_file_name) {
  open_under_network_rule(sort_hold_file_, state.sort_path + std::string(sort_hold_file_name),
                          sort_hold_record_length, state, current_file_name);
}

MovieRecord MovieFiles::read_movie_record(long record_number) const {
  MovieRecord record;
  movie_file_.read(record_number, record.bytes);
  return record;
}

TitleRecord MovieFiles::read_title_record(long record_number) const {
  TitleRecord record;
  title_file_.read(record_number, record.bytes);
  return record;
}

void MovieFiles::write_title_record(long record_number, const TitleRecord& record) {
  title_file_.write(record_number, record.bytes);
}

SortHoldRecord MovieFiles::read_sort_record(long record_number) const {
  SortHoldRecord record;
  sort_hold_file_.read(record_number, record.bytes);
  return record;
}

void MovieFiles::write_sort_record(long record_number, const SortHoldRecord& record) {
  sort_hold_file_.write(record_number, record.bytes);
}

void MovieFiles::close_all() {
  movie_file_.close();
  title_file_.close();
  sort_hold_file_.close();
}

// Call this once the sort file is completely written, as a later write can change the stamp and
// make the file look foreign.
void MovieFiles::remember_sort_hold(const SharedState& state) {
  sort_hold_written_ = file_stamp(state.sort_path + std::string(sort_hold_file_name));
}

bool MovieFiles::sort_hold_is_ours(const SharedState& state) const {
  // Until a stamp has been remembered this is false without looking at the disk; close_all keeps
  // the stamp.
  return sort_hold_written_ &&
         file_stamp(state.sort_path + std::string(sort_hold_file_name)) == sort_hold_written_;
}

std::string column_hold_path(const SharedState& state) {
  return state.data_path + std::string(column_hold_file_name);
}

// Both master files must be open already, since their record counts are the upper limits.
MovieRecordCounts read_record_counts(const KeysFile& keys, const MovieFiles& files) {
  return {keys.count_within(keys_record::movies, files.movie_file().record_count()),
          keys.count_within(keys_record::titles, files.title_file().record_count())};
}

}  // namespace qvm
