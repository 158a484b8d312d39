// What the print run needs of each copy the selection pass kept, read from
// MOVIES.FIL in that pass, so that the print run, which takes the copies in
// sort order, never goes back to the file. Only the fields the run reads are
// kept (movie_field_needs): text fields as their bytes, number fields as the
// digits and decimal count their text gives, packed to the bits the field's
// width needs (a 7-character price in 27 bits). A number whose text is not
// plain digits is kept as its value beside them. The copies are found by
// record number through a bitmap of the kept records with a count per 64.
//
// Outside network mode nobody else writes MOVIES.FIL during a run, so what
// the pass read is what the print would read again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "movlist/movie_columns.h"

namespace qvm {

class SelectedCopyValues {
 public:
  explicit SelectedCopyValues(const MovieFieldNeeds& needs);

  const MovieFieldNeeds& needs() const { return needs_; }

  // Room for `records` copies at most, so that the held bytes never move.
  void reserve(long records);

  // Keeps what the run needs of `record` (158 bytes), MOVIES.FIL record
  // `record_number`. Records come in rising order; the same record again
  // (a copy entered a second time) is kept once.
  void add(long record_number, std::string_view record);

  // True when record `record_number` was kept; then entry.movie holds its
  // needed text fields (blanks elsewhere) and entry.movie_numbers its needed
  // numbers, exactly as read_movie_numbers gives them from the whole record.
  bool fill(long record_number, ListingEntry& entry) const;

  // Asks the processor for the kept bits of record `record_number` ahead
  // of fill: the print run takes the copies in sort order, all over memory.
  void prefetch(long record_number) const;

  // Bytes one kept copy takes (packed numbers and texts).
  std::size_t bytes_per_copy() const { return (copy_bits_ + 7) / 8 + text_bytes_; }

  long copies() const { return count_; }
  // Bytes held, for the benchmark's figures.
  std::size_t bytes_held() const;

 private:
  struct PackedNumber {
    std::size_t field = 0;  // index in movie_record_layout
    int digit_bits = 0;
    int decimal_bits = 0;
  };
  struct KeptText {
    std::size_t offset = 0;  // in the record
    std::size_t width = 0;
  };

  std::uint64_t bits_at(std::uint64_t position, int count) const;
  void put_bits(std::uint64_t position, int count, std::uint64_t value);

  MovieFieldNeeds needs_;
  std::vector<PackedNumber> numbers_;
  std::vector<KeptText> texts_;
  std::size_t text_bytes_ = 0;  // per copy
  std::uint64_t copy_bits_ = 0;    // packed number bits per copy

  long first_record_ = 0;  // of the bitmap; 0 until the first add
  long last_added_ = 0;
  long count_ = 0;
  std::vector<std::uint64_t> kept_;     // bit r - first_record_
  std::vector<std::uint32_t> before_;  // copies kept before each bitmap word
  std::vector<std::uint64_t> packed_;
  std::string text_;
  std::unordered_map<std::uint64_t, double> other_numbers_;  // copy * 64 + number
};

// The most the kept values of one run may take. A run whose columns need
// more of each copy than this allows for its movie-number range reads
// MOVIES.FIL in windows when it prints instead (as in network mode), so that
// the run's memory stays bounded whatever the columns.
inline constexpr std::size_t kept_values_budget = std::size_t{28} << 20;

// The kept values for a run over at most `records` copies, or none: in
// network mode (other stations may change copies before they print), and
// when they would take more than kept_values_budget.
std::optional<SelectedCopyValues> kept_values_for_run(const MovieFieldNeeds& needs,
                                                      bool network_mode, long records);

}  // namespace qvm
