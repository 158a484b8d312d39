// What the print run needs of each copy the selection pass kept, read from
// MOVIES.FIL in that pass, so that the print run, which takes the copies in
// sort order, never goes back to the file. Only the fields the run reads are
// kept (movie_field_needs): text fields as their bytes, number fields as the
// digits and decimal count their text gives, in the whole bytes the field's
// width needs (a 7-character price in 4 bytes, 24 bits of digits and 3 of
// decimals). A number whose text is not plain digits is kept as its value
// beside them. Each record of the movie-number range has its place (a
// slot), at a fixed distance from the first, so that finding a copy by its
// record number is one multiplication and the print run can ask for it
// ahead.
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

  // Room for the slots of `records` records from the first one added, so
  // that the slots are not moved as they come.
  void reserve(long records);

  // Keeps what the run needs of `record` (158 bytes), MOVIES.FIL record
  // `record_number`. Records come in rising order; the same record again
  // (a copy entered a second time) is kept once.
  void add(long record_number, std::string_view record);

  // True when record `record_number` was kept; then entry.movie holds its
  // needed text fields (blanks elsewhere) and entry.movie_numbers its needed
  // numbers, exactly as read_movie_numbers gives them from the whole record.
  bool fill(long record_number, ListingEntry& entry) const;

  // Asks the processor for the slot of record `record_number` ahead of
  // fill: the print run takes the copies in sort order, all over memory.
  // Always inlined: a call of it has no effect the compiler can see, and
  // GCC drops such calls, prefetches and all.
  [[gnu::always_inline]] void prefetch(long record_number) const {
    const std::uint64_t place = static_cast<std::uint64_t>(record_number - first_record_);
    if (count_ == 0 || place >= slot_count_) return;
    const std::uint8_t* slot = slots_.data() + place * stride_;
    __builtin_prefetch(slot);
    __builtin_prefetch(slot + stride_ - 1);
  }

  // Bytes one record of the range takes (its slot).
  std::size_t bytes_per_copy() const { return stride_; }

  long copies() const { return count_; }
  // Bytes held, for the benchmark's figures.
  std::size_t bytes_held() const;

 private:
  // A number field in the slot: `bytes` bytes at `at`, the digits in the
  // low `digit_bits` (all ones: the value is in other_numbers_), the count
  // of decimals above them.
  struct KeptNumber {
    std::size_t field = 0;  // index in movie_record_layout
    FieldWordPlace place;   // in a whole record
    std::size_t at = 0;
    int bytes = 0;
    int digit_bits = 0;
    std::uint64_t digit_mask = 0;
    std::uint64_t decimal_mask = 0;
  };
  struct KeptText {
    std::size_t offset = 0;  // in the record
    std::size_t width = 0;
    std::size_t at = 0;      // in the slot
  };
  // Byte 0 of a slot: 1 when the record was kept.
  static constexpr std::size_t kept_mark = 0;

  // The texts of a number field take few values in most stores (prices,
  // counts): the last field words read and what they gave, by a hash of
  // the word, spare reading the same text again. A field whose texts miss
  // more often than they hit in its first words (a title number) stops
  // asking.
  static constexpr int memo_bits = 8;
  static constexpr std::uint64_t memo_valid = 1ULL << 63;  // in `packed`
  static constexpr long memo_trial_words = 4096;
  struct NumberMemo {
    std::uint64_t word = 0;
    std::uint64_t packed = 0;  // the slot value, with memo_valid
  };
  struct Memo {
    std::vector<NumberMemo> entries = std::vector<NumberMemo>(std::size_t{1} << memo_bits);
    long tries = 0;
    long misses = 0;
    bool on = true;
  };

  MovieFieldNeeds needs_;
  std::vector<KeptNumber> numbers_;
  std::vector<Memo> memos_;  // by number
  std::vector<KeptText> texts_;
  std::size_t stride_ = 1;

  long first_record_ = 0;  // of slot 0; set by the first add
  long last_added_ = 0;
  long count_ = 0;
  std::uint64_t slot_count_ = 0;
  std::vector<std::uint8_t> slots_;  // slot_count_ slots, and a word of room
  std::unordered_map<std::uint64_t, double> other_numbers_;  // place * 64 + number
};

// The most the kept values of one run may take. A run whose columns need
// more of each copy than this allows for its movie-number range reads
// MOVIES.FIL in windows when it prints instead (as in network mode), so that
// the run's memory stays bounded whatever the columns. With the titles held
// in memory beside them (at most 19.5 MB) the run stays within 64 MB.
inline constexpr std::size_t kept_values_budget = std::size_t{34} << 20;

// The kept values for a run over at most `records` copies, or none: in
// network mode (other stations may change copies before they print), and
// when they would take more than kept_values_budget.
std::optional<SelectedCopyValues> kept_values_for_run(const MovieFieldNeeds& needs,
                                                      bool network_mode, long records);

}  // namespace qvm
