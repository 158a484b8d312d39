/*
 * Keeps, for each copy a pass over the movie records selects, just the fields its later use needs,
 * packed into fixed-size slots in one block of bytes. The constructor turns the list of needed
 * fields into a slot layout, which add and fill then both follow, one packing and the other
 * unpacking. Records must reach add in rising order, because the first one fixes which record slot
 * 0 stands for and because writing a number may clear bytes beyond it. Numbers that are not plain
 * digits go to a side map, and a marker in the slot sends fill there.
 */
#include "movlist/selected_copies.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/files/record_file.h"
#include "common/values/memory_pages.h"

namespace qvm {

namespace {

// A 64-bit shift by 64 is undefined in C++, so the full mask is its own case.
std::uint64_t ones(int count) { return count >= 64 ? ~0ULL : (1ULL << count) - 1; }

// The bytes of a slot a number field takes: a little-endian unsigned
// number of `bytes` bytes, read and written as one word (the slots have a
// word of room after the last).
std::uint64_t load_word(const std::uint8_t* at) {
  // Copied with memcpy since a field can start at any byte, with no alignment.
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Writes the `bytes` low bytes of `value`. On a little-endian machine as one
// word: the bytes past them get zeros, which is what they hold until their
// own field, text or slot is written (the numbers of a slot are written in
// rising order, then its texts; slots in rising order).
void store_bytes(std::uint8_t* at, int bytes, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
  } else {
    // Touches only the field's own bytes, low byte first, the order load_word restores with its
    // swap.
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
}

}  // namespace

SelectedCopyValues::SelectedCopyValues(const MovieFieldNeeds& needs) : needs_(needs) {
  // Byte 0 is the kept mark, so fields start at byte 1.
  std::size_t at = kept_mark + 1;
  for (std::size_t k = 0; k < movie_field_count; ++k) {
    if (!needs.number[k]) continue;
    // A field of w characters holds at most w digits (the quick path takes
    // up to 15): below 10^w, so all ones in the digit bits is never a digit
    // value and marks a number kept as its value.
    const auto width = static_cast<std::size_t>(movie_record_layout[k].width);
    // For a width of 5 the loop ends at 99999, which takes 17 bits; the marker is then 131071. The
    // decimal count, at most 5, takes 3 bits, and the 20 bits round up to 3 bytes.
    std::uint64_t largest = 9;
    for (std::size_t d = 1; d < std::min<std::size_t>(width, 15); ++d) largest = largest * 10 + 9;
    KeptNumber kept;
    kept.field = k;
    kept.place = field_word_place(movie_record_layout[k], movie_record_length);
    kept.at = at;
    kept.digit_bits = static_cast<int>(std::bit_width(largest));
    const int decimal_bits = static_cast<int>(std::bit_width(std::min<std::size_t>(width, 15)));
    kept.bytes = (kept.digit_bits + decimal_bits + 7) / 8;
    kept.digit_mask = ones(kept.digit_bits);
    kept.decimal_mask = ones(decimal_bits);
    numbers_.push_back(kept);
    memos_.emplace_back();
    at += static_cast<std::size_t>(kept.bytes);
  }
  // Texts are laid out behind the last number because a number is stored as a whole word and would
  // zero text already written after it.
  for (std::size_t k = 0; k < movie_field_count; ++k) {
    if (!needs.text[k]) continue;
    const FieldSpec& field = movie_record_layout[k];
    texts_.push_back(
        {static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width), at});
    at += static_cast<std::size_t>(field.width);
  }
  stride_ = at;
}

void SelectedCopyValues::reserve(long records) {
  if (records > 0) {
    slots_.reserve(static_cast<std::size_t>(records) * stride_ + sizeof(std::uint64_t));
  }
  prefer_large_pages(slots_.data(), slots_.capacity());
}

void SelectedCopyValues::add(long record_number, std::string_view record) {
  // Besides dropping repeats, this keeps record numbers from falling below slot 0 and stops a late
  // store from zeroing the start of a slot already filled.
  if (count_ > 0 && record_number <= last_added_) return;
  if (count_ == 0) first_record_ = record_number;
  last_added_ = record_number;
  const auto place = static_cast<std::uint64_t>(record_number - first_record_);
  // Records passed over get zeroed slots whose mark stays 0. With 100 added first and then 103,
  // place is 3, four slots exist and the middle two read as not kept.
  if (place >= slot_count_) {
    slot_count_ = place + 1;
    slots_.resize(slot_count_ * stride_ + sizeof(std::uint64_t), 0);
  }
  std::uint8_t* slot = slots_.data() + place * stride_;
  const bool whole_record = record.size() >= static_cast<std::size_t>(movie_record_length);
  for (std::size_t n = 0; n < numbers_.size(); ++n) {
    const KeptNumber& kept = numbers_[n];
    const FieldSpec& field = movie_record_layout[kept.field];
    PlainNumber number;
    if (whole_record && kept.place.one_load) {
      const std::uint64_t word = field_word_at(record.data(), kept.place);
      // Each field has its own memo, since the packed form depends on that field's digit_bits.
      Memo& memo = memos_[n];
      NumberMemo* remembered = nullptr;
      if (memo.on) {
        constexpr std::uint64_t mix = 0x9E3779B97F4A7C15ULL;
        // The top 8 bits of the product pick one of 256 entries; a clash simply overwrites the
        // older word. A packed value of 0 means an unused entry, so a field word of 0 cannot match
        // one by accident.
        remembered = &memo.entries[static_cast<std::size_t>((word * mix) >> (64 - memo_bits))];
        if (remembered->word == word && remembered->packed != 0) {
          store_bytes(slot + kept.at, kept.bytes, remembered->packed & ~memo_valid);
          continue;
        }
        ++memo.misses;
        if (++memo.tries == memo_trial_words && memo.misses * 2 > memo.tries) memo.on = false;
      }
      number = plain_word_number(word);
      // Only plain results are remembered. Fifteen digits and their decimal count take 54 bits at
      // most, leaving bit 63 free for memo_valid.
      if (number.plain && remembered != nullptr) {
        *remembered = {word, memo_valid | number.digits |
                                 static_cast<std::uint64_t>(number.decimals) << kept.digit_bits};
      }
    }
    // Reached when the field could not be taken as one word or that word was not plain; the
    // field's text is then read instead.
    if (!number.plain) {
      number.plain = plain_field_number(field_text(record, field), number.digits, number.decimals);
    }
    if (number.plain) {
      store_bytes(slot + kept.at, kept.bytes,
                  number.digits | static_cast<std::uint64_t>(number.decimals) << kept.digit_bits);
    } else {
      // The marker and the map entry are written together, which the lookup in fill relies on. The
      // key leaves room for 64 number fields per place.
      store_bytes(slot + kept.at, kept.bytes, kept.digit_mask);
      other_numbers_[place * 64 + n] = numeric_field_value(field_text(record, field));
    }
  }
  for (const KeptText& kept : texts_) {
    // A record that ends early gives blanks for the missing characters.
    const std::size_t available =
        record.size() > kept.offset ? std::min(kept.width, record.size() - kept.offset) : 0;
    std::memcpy(slot + kept.at, record.data() + kept.offset, available);
    std::memset(slot + kept.at + available, ' ', kept.width - available);
  }
  slot[kept_mark] = 1;
  ++count_;
}

bool SelectedCopyValues::fill(long record_number, ListingEntry& entry) const {
  // A record number below the first wraps to a huge unsigned place and fails the range test.
  const std::uint64_t place = static_cast<std::uint64_t>(record_number - first_record_);
  if (count_ == 0 || place >= slot_count_) return false;
  const std::uint8_t* slot = slots_.data() + place * stride_;
  if (slot[kept_mark] == 0) return false;
  for (std::size_t n = 0; n < numbers_.size(); ++n) {
    const KeptNumber& kept = numbers_[n];
    const std::uint64_t word = load_word(slot + kept.at);
    const std::uint64_t digits = word & kept.digit_mask;
    // The at lookup would throw if a marker had no map entry.
    entry.movie_numbers[kept.field] =
        digits == kept.digit_mask
            ? other_numbers_.at(place * 64 + n)
            : plain_number_value(digits,
                                 static_cast<int>(word >> kept.digit_bits & kept.decimal_mask));
  }
  std::string& bytes = entry.movie.bytes;
  // Full record length, so the texts go back at their original offsets.
  bytes.assign(static_cast<std::size_t>(movie_record_length), ' ');
  for (const KeptText& kept : texts_) {
    std::memcpy(bytes.data() + kept.offset, slot + kept.at, kept.width);
  }
  return true;
}

std::size_t SelectedCopyValues::bytes_held() const {
  // An estimate: each map entry counts as a flat 32 bytes, and the memo tables are left out.
  return slots_.capacity() + other_numbers_.size() * (sizeof(double) + sizeof(std::uint64_t) + 16);
}

std::optional<SelectedCopyValues> kept_values_for_run(const MovieFieldNeeds& needs,
                                                      bool network_mode, long records) {
  if (network_mode) return std::nullopt;
  std::optional<SelectedCopyValues> values(std::in_place, needs);
  const auto copies = static_cast<std::size_t>(std::max(records, 0L));
  // Dividing the budget avoids an overflow that multiplying could cause. At 40 bytes a slot, up to
  // 891289 records fit. No slots are reserved here.
  if (copies > kept_values_budget / std::max<std::size_t>(values->bytes_per_copy(), 1)) {
    return std::nullopt;
  }
  return values;
}

}  // namespace qvm
