#include "movlist/movie_record_window.h"

#include <algorithm>

namespace qvm {

namespace {

// Records between two wanted ones that are read along rather than starting
// a new read (a read costs about as much as copying this many records), and
// the most records one read takes.
constexpr long read_ahead_gap_records = 40;
constexpr long read_ahead_chunk_records = 8192;

}  // namespace

void MovieRecordWindow::prepare(const std::vector<long>& record_numbers) {
  record_numbers_ = record_numbers;
  if (!read_ahead_) return;
  const std::size_t count = record_numbers.size();
  held_.assign(count, false);
  bytes_.resize(count * movie_record_length);
  order_.resize(count);
  for (std::size_t k = 0; k < count; ++k) order_[k] = k;
  std::sort(order_.begin(), order_.end(),
            [&](std::size_t a, std::size_t b) { return record_numbers[a] < record_numbers[b]; });
  std::size_t k = 0;
  while (k < count && record_numbers[order_[k]] < 1) ++k;  // no such record: read when due
  while (k < count) {
    const long first = record_numbers[order_[k]];
    std::size_t end = k + 1;
    while (end < count &&
           record_numbers[order_[end]] - record_numbers[order_[end - 1]] <=
               read_ahead_gap_records &&
           record_numbers[order_[end]] - first < read_ahead_chunk_records) {
      ++end;
    }
    const long last = record_numbers[order_[end - 1]];
    const long got = blocks_->read(first, last - first + 1, chunk_);
    for (std::size_t m = k; m < end; ++m) {
      const std::size_t slot = order_[m];
      const long offset = record_numbers[slot] - first;
      if (offset >= got) continue;
      std::copy_n(chunk_.begin() + offset * movie_record_length, movie_record_length,
                  bytes_.begin() + static_cast<long>(slot) * movie_record_length);
      held_[slot] = true;
    }
    k = end;
  }
}

}  // namespace qvm
