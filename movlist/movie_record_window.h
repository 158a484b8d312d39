// The movie records of one window of SORT.HLD's entries, read ahead from
// MOVIES.FIL in record-number order for the movie listing's print run.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/files/movie_master_files.h"
#include "common/files/record_file.h"

namespace qvm {

// The movie records of the entries of one window of the hold file, when
// the print run reads them from MOVIES.FIL (in network mode, where other
// stations may change copies while the listing prints, and when the hold
// file of an earlier run is printed again). The records of the window are
// read just before its entries print, in record-number order, records close
// to each other in one read: in title order the entries name records all
// over the file, and one read per entry would cost far more. A record the
// file does not hold is read when its entry comes, so that its error (past
// the end, no such record) is raised there, after the entries before it
// have been printed.
class MovieRecordWindow {
 public:
  MovieRecordWindow(const RecordFile& movies, bool read_ahead)
      : file_(movies), read_ahead_(read_ahead) {
    if (read_ahead_) blocks_.emplace(movies);
  }

  // The records of the window's entries, in print order.
  void prepare(const std::vector<long>& record_numbers);

  // The record of window entry `slot` into `out`.
  void read(std::size_t slot, std::string& out) {
    if (read_ahead_ && held_[slot]) {
      out.assign(bytes_, slot * movie_record_length, movie_record_length);
      return;
    }
    file_.read(record_numbers_[slot], out);
  }

 private:
  const RecordFile& file_;
  bool read_ahead_;
  std::optional<RecordBlocks> blocks_;
  std::vector<long> record_numbers_;
  std::vector<bool> held_;
  std::vector<std::size_t> order_;
  std::string bytes_;
  std::string chunk_;
};

}  // namespace qvm
