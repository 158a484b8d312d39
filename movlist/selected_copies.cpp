#include "movlist/selected_copies.h"

#include <bit>
#include <cstring>

#include "common/record_file.h"

namespace qvm {

namespace {

// Bits that hold 0..value.
int bits_for(std::uint64_t value) { return static_cast<int>(std::bit_width(value)); }

std::uint64_t ones(int count) { return count >= 64 ? ~0ULL : (1ULL << count) - 1; }

}  // namespace

SelectedCopyValues::SelectedCopyValues(const MovieFieldNeeds& needs) : needs_(needs) {
  for (std::size_t k = 0; k < movie_field_count; ++k) {
    const FieldSpec& field = movie_record_layout[k];
    const auto width = static_cast<std::size_t>(field.width);
    if (needs.text[k]) {
      texts_.push_back({static_cast<std::size_t>(field.offset), width});
      text_bytes_ += width;
    }
    if (needs.number[k]) {
      // A field of w characters holds at most w digits (the quick path takes
      // up to 15): below 10^w, so all ones in the digit bits is never a
      // digit value and marks a number kept as its value.
      std::uint64_t largest = 9;
      for (std::size_t d = 1; d < std::min<std::size_t>(width, 15); ++d) largest = largest * 10 + 9;
      const PackedNumber packed{k, bits_for(largest), bits_for(std::min<std::size_t>(width, 15))};
      numbers_.push_back(packed);
      copy_bits_ += static_cast<std::uint64_t>(packed.digit_bits + packed.decimal_bits);
    }
  }
}

std::uint64_t SelectedCopyValues::bits_at(std::uint64_t position, int count) const {
  const std::size_t word = static_cast<std::size_t>(position / 64);
  const int shift = static_cast<int>(position % 64);
  std::uint64_t value = packed_[word] >> shift;
  if (shift + count > 64) value |= packed_[word + 1] << (64 - shift);
  return value & ones(count);
}

void SelectedCopyValues::put_bits(std::uint64_t position, int count, std::uint64_t value) {
  const std::size_t word = static_cast<std::size_t>(position / 64);
  const int shift = static_cast<int>(position % 64);
  packed_[word] |= value << shift;
  if (shift + count > 64) packed_[word + 1] |= value >> (64 - shift);
}

void SelectedCopyValues::reserve(long records) {
  if (records <= 0) return;
  const auto copies = static_cast<std::uint64_t>(records);
  packed_.reserve(static_cast<std::size_t>(copies * copy_bits_ / 64 + 2));
  text_.reserve(static_cast<std::size_t>(copies) * text_bytes_);
  kept_.reserve(static_cast<std::size_t>(copies / 64 + 1));
  before_.reserve(static_cast<std::size_t>(copies / 64 + 1));
}

void SelectedCopyValues::add(long record_number, std::string_view record) {
  if (count_ > 0 && record_number <= last_added_) return;
  if (count_ == 0) first_record_ = record_number;
  last_added_ = record_number;
  const auto bit = static_cast<std::uint64_t>(record_number - first_record_);
  const std::size_t word = static_cast<std::size_t>(bit / 64);
  while (kept_.size() <= word) {
    kept_.push_back(0);
    before_.push_back(static_cast<std::uint32_t>(count_));
  }
  kept_[word] |= 1ULL << (bit % 64);

  const auto copy = static_cast<std::uint64_t>(count_);
  ++count_;
  std::uint64_t position = copy * copy_bits_;
  // The words the copy's bits reach, and one more so that a read never
  // passes the end.
  const auto needed = static_cast<std::size_t>((position + copy_bits_) / 64 + 2);
  if (packed_.size() < needed) packed_.resize(needed);
  for (std::size_t n = 0; n < numbers_.size(); ++n) {
    const PackedNumber& packed = numbers_[n];
    const std::string_view text = field_text(record, movie_record_layout[packed.field]);
    std::uint64_t digits = 0;
    int decimals = 0;
    if (plain_field_number(text, digits, decimals)) {
      put_bits(position, packed.digit_bits, digits);
      put_bits(position + packed.digit_bits, packed.decimal_bits,
               static_cast<std::uint64_t>(decimals));
    } else {
      put_bits(position, packed.digit_bits, ones(packed.digit_bits));
      other_numbers_[copy * 64 + n] = numeric_field_value(text);
    }
    position += static_cast<std::uint64_t>(packed.digit_bits + packed.decimal_bits);
  }
  if (text_bytes_ > 0) {
    std::size_t at = text_.size();
    text_.resize(at + text_bytes_, ' ');
    for (const KeptText& kept : texts_) {
      const std::size_t available =
          record.size() > kept.offset ? std::min(kept.width, record.size() - kept.offset) : 0;
      std::memcpy(text_.data() + at, record.data() + kept.offset, available);
      at += kept.width;
    }
  }
}

}  // namespace qvm

namespace qvm {

bool SelectedCopyValues::fill(long record_number, ListingEntry& entry) const {
  if (count_ == 0 || record_number < first_record_ || record_number > last_added_) return false;
  const auto bit = static_cast<std::uint64_t>(record_number - first_record_);
  const std::size_t word = static_cast<std::size_t>(bit / 64);
  const std::uint64_t below = kept_[word] & ones(static_cast<int>(bit % 64));
  if ((kept_[word] >> (bit % 64) & 1) == 0) return false;
  const std::uint64_t copy = before_[word] + static_cast<std::uint64_t>(std::popcount(below));

  std::uint64_t position = copy * copy_bits_;
  for (std::size_t n = 0; n < numbers_.size(); ++n) {
    const PackedNumber& packed = numbers_[n];
    const std::uint64_t digits = bits_at(position, packed.digit_bits);
    double value = 0;
    if (digits == ones(packed.digit_bits)) {
      value = other_numbers_.at(copy * 64 + n);
    } else {
      value = plain_number_value(
          digits, static_cast<int>(bits_at(position + packed.digit_bits, packed.decimal_bits)));
    }
    entry.movie_numbers[packed.field] = value;
    position += static_cast<std::uint64_t>(packed.digit_bits + packed.decimal_bits);
  }
  std::string& bytes = entry.movie.bytes;
  bytes.assign(static_cast<std::size_t>(movie_record_length), ' ');
  const char* text = text_.data() + copy * text_bytes_;
  for (const KeptText& kept : texts_) {
    std::memcpy(bytes.data() + kept.offset, text, kept.width);
    text += kept.width;
  }
  return true;
}

void SelectedCopyValues::prefetch(long record_number) const {
  if (count_ == 0 || record_number < first_record_ || record_number > last_added_) return;
  const auto bit = static_cast<std::uint64_t>(record_number - first_record_);
  const std::size_t word = static_cast<std::size_t>(bit / 64);
  const std::uint64_t below = kept_[word] & ones(static_cast<int>(bit % 64));
  const std::uint64_t copy = before_[word] + static_cast<std::uint64_t>(std::popcount(below));
  __builtin_prefetch(&packed_[static_cast<std::size_t>(copy * copy_bits_ / 64)]);
  if (text_bytes_ > 0) __builtin_prefetch(text_.data() + copy * text_bytes_);
}

std::size_t SelectedCopyValues::bytes_held() const {
  return packed_.capacity() * sizeof(std::uint64_t) + text_.capacity() +
         kept_.capacity() * sizeof(std::uint64_t) + before_.capacity() * sizeof(std::uint32_t) +
         other_numbers_.size() * (sizeof(double) + sizeof(std::uint64_t) + 16);
}

}  // namespace qvm
