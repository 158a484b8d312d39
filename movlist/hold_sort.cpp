// The sort of SORT.HLD: the entries in key order, as the in-file quicksort
// leaves them, on 8-byte entries carrying the rank of each key.
#include "movlist/movie_selection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "common/files/record_file.h"
#include "common/screen/session.h"
#include "common/values/basic_error.h"
#include "movlist/hold_file_parts.h"
#include "movlist/movie_files.h"

namespace qvm {

using hold_parts::abandon_on_esc;
using hold_parts::base62_value;
using hold_parts::hold_block_entries;
using hold_parts::largest_decimal_ref;
using hold_parts::show_progress;
using hold_parts::show_row_23_notice;
using hold_parts::wide_ref_mark;

namespace {

// Ranges the sort's stack holds, as the in-file sort dimensioned it.
constexpr int sort_stack_size = 100;

// The screen side of the sort: the places still to fill, and Esc.
class ScreenSortProgress final : public SortProgress {
 public:
  explicit ScreenSortProgress(Session& session) : session_(session) {}
  void placed(long remaining) override {
    show_progress(session_, static_cast<double>(remaining));
    abandon_on_esc(session_);
  }

 private:
  Session& session_;
};

}  // namespace

namespace {

// The entries block_partition tries at once for a run all on one side of
// the pivot (an ordered or nearly ordered hold file).
constexpr long scan_group = 16;

// One entry while the sort works on it, in 64 bits: the rank of its key
// among the distinct keys of the pass (equal keys, equal rank; a lower key,
// a lower rank) in the top 32 bits, and its place in the hold file before
// the sort in the low 31, with the top bit of those set once the entry has
// been a pivot (its reference is then written back normalised). Comparing
// ranks answers "key a < key b" as comparing the keys would, so the sort
// moves these 8 bytes where the in-file sort moves 26 and leaves them in
// the same order.
using RankedEntry = std::uint64_t;
constexpr RankedEntry pivot_flag = RankedEntry{1} << 31;
constexpr RankedEntry origin_bits = pivot_flag - 1;
// The most entries one sort takes: their places must fit the 31 bits.
constexpr long largest_sort_entries = static_cast<long>(origin_bits) - 2;

constexpr std::uint32_t rank_of_entry(RankedEntry entry) {
  return static_cast<std::uint32_t>(entry >> 32);
}
constexpr RankedEntry ranked_entry(std::uint32_t rank, long origin) {
  return RankedEntry{rank} << 32 | static_cast<RankedEntry>(origin);
}

// True when the keys of entries from..from + scan_group - 1 all rank above
// (`above`) or all below `pivot_rank`.
bool group_decided(const RankedEntry* entries, std::uint32_t pivot_rank, bool above) {
#if defined(__SSE2__)
  // Ranks stay below 2^31, so the signed compare orders them; they are the
  // odd 32-bit lanes of the entries.
  const __m128i pivot = _mm_set1_epi32(static_cast<int>(pivot_rank));
  __m128i all = _mm_set1_epi32(-1);
  for (long t = 0; t < scan_group; t += 2) {
    const __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + t));
    all = _mm_and_si128(all, above ? _mm_cmpgt_epi32(value, pivot) : _mm_cmpgt_epi32(pivot, value));
  }
  constexpr int rank_lanes = 0xF0F0;
  return (_mm_movemask_epi8(all) & rank_lanes) == rank_lanes;
#else
  unsigned undecided = 0;
  for (long t = 0; t < scan_group; ++t) {
    const std::uint32_t rank = rank_of_entry(entries[t]);
    undecided |= above ? rank <= pivot_rank : rank >= pivot_rank;
  }
  return undecided == 0;
#endif
}

// The partition of the in-file sort over e[left..right] around the rank of
// e[left], scan by scan, for the short ranges: i = left and j = right + 1
// on entry; on return the pivot is at i and j is where the last downward
// scan stopped. A scan never leaves the range by more than one place (the
// entries beyond it are the pivot's, or ranges of keys not greater or not
// less, or the end of the entries).
void partition(RankedEntry* e, long n, long left, long& i, long& j) {
  const RankedEntry pivot = e[left];
  const std::uint32_t pivot_rank = rank_of_entry(pivot);
  for (;;) {
    // Downward scan: the next entry below j whose key is not greater.
    do {
      --j;
    } while (j > 0 && rank_of_entry(e[j]) > pivot_rank);
    if (j == 0) break;
    if (i < j) {
      e[i] = e[j];
    } else {
      break;
    }
    // Upward scan: the next entry above i whose key is not less. Position
    // n + 1 is the end mark: the scan stops there.
    do {
      ++i;
    } while (i <= n && rank_of_entry(e[i]) < pivot_rank);
    if (i < j) {
      e[j] = e[i];
    } else {
      i = j;
      break;
    }
  }
  e[i] = pivot | pivot_flag;
}

// Ranges at least this long are partitioned by block_partition.
constexpr long block_partition_least = 256;
// Entries classified at a time by block_partition.
constexpr int partition_block = 64;

// Where a partition leaves the pivot (i), and where the last downward scan
// stopped (j, which the progress follows).
struct PartitionEnd {
  long i;
  long j;
};

// The partition of the in-file sort over e[left..right] around the rank of
// e[left], with the result the scans give, found without a branch per
// entry. The scans pair the entries in a fixed way: the downward scan
// takes the entries of rank <= pivot from `right` down (r1 > r2 > ...),
// the upward scan those of rank >= pivot from left + 1 up (l1 < l2 < ...),
// and the moves go left <- r1 <- l1 <- r2 <- l2 ... until the scans meet.
// Entries between the two last places taken are never moved before they
// are read, so both kinds can be picked out in blocks of entries
// (classifying each entry without a branch) and taken from the blocks in
// order; a place beyond where the other scan already is ends the
// partition, as the crossing scans end it.
PartitionEnd block_partition(RankedEntry* e, long left, long right) {
  const RankedEntry pivot = e[left];
  const std::uint32_t pivot_rank = rank_of_entry(pivot);
  std::array<std::uint8_t, partition_block> up_places;    // offsets from up_base
  std::array<std::uint8_t, partition_block> down_places;  // offsets below down_base
  int up_count = 0, up_taken = 0, down_count = 0, down_taken = 0;
  long up_base = 0, down_base = 0;
  long up_next = left + 1;  // the next entry the upward side classifies
  long down_next = right;   // the next entry the downward side classifies
  long i = left;            // the free place on the left
  long j = right + 1;       // the free place on the right

  // The two sides' next entries (inlined: as calls they cost a tenth of
  // the sort). The next entry of rank <= pivot below down_next that lies
  // above i, or 0.
  auto next_down = [&]() __attribute__((always_inline))->long {
    for (;;) {
      if (down_taken < down_count) {
        const long place = down_base - down_places[static_cast<std::size_t>(down_taken++)];
        return place > i ? place : 0;
      }
      if (down_next <= i) return 0;
      // Groups all above the pivot hold nothing for this scan.
      while (down_next - scan_group + 1 > i &&
             group_decided(&e[down_next - scan_group + 1], pivot_rank, true)) {
        down_next -= scan_group;
      }
      const long count = std::min<long>(partition_block, down_next - i);
      if (count <= 0) return 0;
      down_base = down_next;
      down_count = 0;
      down_taken = 0;
      for (long k = 0; k < count; ++k) {
        down_places[static_cast<std::size_t>(down_count)] = static_cast<std::uint8_t>(k);
        down_count += rank_of_entry(e[down_next - k]) <= pivot_rank;
      }
      down_next -= count;
    }
  };
  // The next entry of rank >= pivot above up_next that lies below j, or 0.
  auto next_up = [&]() __attribute__((always_inline))->long {
    for (;;) {
      if (up_taken < up_count) {
        const long place = up_base + up_places[static_cast<std::size_t>(up_taken++)];
        return place < j ? place : 0;
      }
      if (up_next >= j) return 0;
      while (up_next + scan_group - 1 < j && group_decided(&e[up_next], pivot_rank, false)) {
        up_next += scan_group;
      }
      const long count = std::min<long>(partition_block, j - up_next);
      if (count <= 0) return 0;
      up_base = up_next;
      up_count = 0;
      up_taken = 0;
      for (long k = 0; k < count; ++k) {
        up_places[static_cast<std::size_t>(up_count)] = static_cast<std::uint8_t>(k);
        up_count += rank_of_entry(e[up_next + k]) >= pivot_rank;
      }
      up_next += count;
    }
  };

  long down = next_down();
  if (down == 0) {
    // Nothing above the pivot's place is not greater: it stays where it is.
    e[left] = pivot | pivot_flag;
    return {left, left};
  }
  j = down;
  for (;;) {
    e[i] = e[j];
    const long up = next_up();
    if (up == 0) {
      // The upward scan meets the free place on the right.
      e[j] = pivot | pivot_flag;
      return {j, j};
    }
    e[j] = e[up];
    i = up;
    down = next_down();
    if (down == 0) {
      // The downward scan stops at i when its entry (still there, moved
      // but not overwritten) equals the pivot, else just below it.
      const long stop = rank_of_entry(e[i]) > pivot_rank ? i - 1 : i;
      e[i] = pivot | pivot_flag;
      return {i, stop};
    }
    j = down;
  }
}

// The quicksort of the in-file sort over e[1..n] by rank: e[0] unused,
// e[n + 1] the end mark (never compared: the upward scan stops there).
// Marks every pivot with pivot_flag when it is placed.
void quicksort_ranked(RankedEntry* e, long n, SortProgress* progress) {
  std::array<std::pair<long, long>, sort_stack_size + 1> stack{};
  long left = 1;
  long right = n;
  int depth = 0;
  long highest_placed = 0;
  for (;;) {
    // Partition left..right around the key of the entry at `left`.
    long i = left;
    long j = right + 1;
    if (right - left >= block_partition_least) {
      const PartitionEnd end = block_partition(e, left, right);
      i = end.i;
      j = end.j;
    } else {
      partition(e, n, left, i, j);
    }
    ++depth;
    if (depth > sort_stack_size) {
      throw BasicError(error_code::subscript_out_of_range, std::string(sort_hold_file_name));
    }
    if (j > highest_placed) {
      highest_placed = j;
      if (progress != nullptr) progress->placed(n - highest_placed);
    }
    if (i - left < right - i) {
      stack[static_cast<std::size_t>(depth)] = {i + 1, right};
      right = i - 1;
    } else {
      stack[static_cast<std::size_t>(depth)] = {left, i - 1};
      left = i + 1;
    }
    while (left >= right) {
      if (depth == 0) return;
      std::tie(left, right) = stack[static_cast<std::size_t>(depth)];
      --depth;
    }
  }
}

// A sort key as three big-endian words, the third holding characters 17 to
// 21 in its top five bytes.
struct KeyWords {
  std::uint64_t word[3];
  bool operator==(const KeyWords&) const = default;
};

std::uint64_t big_endian_load(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// The key words of a 26-byte hold record (the reference bytes that share
// the third word's load are cut off).
KeyWords record_key_words(const char* record) {
  constexpr std::uint64_t last_characters = ~std::uint64_t{0} << (8 * (24 - sort_key_length));
  return {{big_endian_load(record), big_endian_load(record + 8),
           big_endian_load(record + 16) & last_characters}};
}

// The distinct keys of one sort and their ranks. Keys get an id as they
// are first seen (a hash table of ids over the keys); ranking then sorts
// the distinct keys once, which gives each id the number of distinct keys
// below it.
class KeyRanks {
 public:
  // The table grows with the distinct keys (a few a title, far fewer than
  // the entries), so that it stays small enough to stay in the caches.
  KeyRanks() : slots_(initial_slots, 0) {}

  std::uint32_t id_of(const KeyWords& key) {
    std::size_t slot = hash(key) & (slots_.size() - 1);
    for (;;) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) break;
      if (keys_[held - 1].key == key) return held - 1;
      slot = (slot + 1) & (slots_.size() - 1);
    }
    const auto id = static_cast<std::uint32_t>(keys_.size());
    keys_.push_back({key, id});
    slots_[slot] = id + 1;
    if (keys_.size() * 2 > slots_.size()) grow();
    return id;
  }

  // After all ids are given: rank(id) and key_of_rank(rank).
  void rank() {
    std::sort(keys_.begin(), keys_.end(), [](const Distinct& a, const Distinct& b) {
      if (a.key.word[0] != b.key.word[0]) return a.key.word[0] < b.key.word[0];
      if (a.key.word[1] != b.key.word[1]) return a.key.word[1] < b.key.word[1];
      return a.key.word[2] < b.key.word[2];
    });
    slots_.clear();
    slots_.shrink_to_fit();
    rank_of_id_.resize(keys_.size());
    for (std::size_t r = 0; r < keys_.size(); ++r) {
      rank_of_id_[keys_[r].id] = static_cast<std::uint32_t>(r);
    }
  }
  std::uint32_t rank(std::uint32_t id) const { return rank_of_id_[id]; }
  const KeyWords& key_of_rank(std::uint32_t rank) const { return keys_[rank].key; }
  std::size_t distinct() const { return keys_.size(); }

 private:
  static constexpr std::size_t initial_slots = 1024;

  struct Distinct {
    KeyWords key;
    std::uint32_t id;
  };

  static std::uint64_t hash(const KeyWords& key) {
    constexpr std::uint64_t mix = 0x9E3779B97F4A7C15ULL;
    std::uint64_t h = (key.word[0] ^ (key.word[1] * mix) ^ (key.word[2] >> 24) * (mix | 2)) * mix;
    return h ^ (h >> 29);
  }

  void grow() {
    std::vector<std::uint32_t> bigger(slots_.size() * 2, 0);
    for (const Distinct& distinct : keys_) {
      std::size_t slot = hash(distinct.key) & (bigger.size() - 1);
      while (bigger[slot] != 0) slot = (slot + 1) & (bigger.size() - 1);
      bigger[slot] = distinct.id + 1;
    }
    slots_ = std::move(bigger);
  }

  std::vector<std::uint32_t> slots_;  // id + 1, 0 when free
  std::vector<Distinct> keys_;        // by id until rank(), then by rank
  std::vector<std::uint32_t> rank_of_id_;
};

// True when a reference field is the text of its value (put_hold_ref
// gives it back), as the selection pass writes every reference; `value` is
// then that value. The sort then carries the value in place of the entry's
// place, and a pivot's normalised reference is the same text.
bool normal_ref(const char* ref, long& value) {
  int digits = 0;
  long number = 0;
  while (digits < hold_ref_length && ref[digits] >= '0' && ref[digits] <= '9') {
    number = number * 10 + (ref[digits] - '0');
    ++digits;
  }
  int blanks = digits;
  while (blanks < hold_ref_length && ref[blanks] == ' ') ++blanks;
  if (digits > 0 && blanks == hold_ref_length && (ref[0] != '0' || digits == 1)) {
    value = number;
    return true;
  }
  // The wide form: four base-62 digits are a unique text of values up to
  // largest_wide_ref; it is the normal form above largest_decimal_ref.
  if (ref[0] != wide_ref_mark) return false;
  number = 0;
  for (int k = 1; k < hold_ref_length; ++k) {
    const int digit = base62_value(ref[k]);
    if (digit < 0) return false;
    number = number * 62 + digit;
  }
  value = number;
  return number > largest_decimal_ref;
}

// The ranked sort of n entries whose keys and references `key_of(k)` and
// `ref_of(k)` give for k = 1..n (key_of called once each, in rising k,
// before any ref_of); `put(k, key, ref)` receives the entry that ends at
// place k, in rising k. Keys go through KeyRanks. When every reference is
// the text of its value, the entries carry the value; otherwise their
// place before the sort, by which the reference is fetched at the end.
template <typename KeyOf, typename RefOf, typename Put>
void ranked_sort(long n, SortProgress* progress, KeyOf key_of, RefOf ref_of, Put put) {
  if (n > largest_sort_entries) {
    throw BasicError(error_code::subscript_out_of_range, std::string(sort_hold_file_name));
  }
  const auto count = static_cast<std::size_t>(std::max(n, 0L));
  std::vector<RankedEntry> entries(count + 2);
  KeyRanks ranks;
  for (long k = 1; k <= n; ++k) {
    entries[static_cast<std::size_t>(k)] = ranked_entry(ranks.id_of(key_of(k)), k);
  }
  ranks.rank();
  bool normal_refs = true;
  for (long k = 1; k <= n; ++k) {
    RankedEntry& entry = entries[static_cast<std::size_t>(k)];
    long value = 0;
    if (normal_refs && !normal_ref(ref_of(k), value)) {
      // The entries so far carry values: give them their places instead.
      normal_refs = false;
      for (long m = 1; m < k; ++m) {
        RankedEntry& earlier = entries[static_cast<std::size_t>(m)];
        earlier = ranked_entry(rank_of_entry(earlier), m);
      }
    }
    entry = ranked_entry(ranks.rank(rank_of_entry(entry)), normal_refs ? value : k);
  }
  if (n >= 1) quicksort_ranked(entries.data(), n, progress);
  for (long k = 1; k <= n; ++k) {
    const RankedEntry entry = entries[static_cast<std::size_t>(k)];
    const auto payload = static_cast<long>(entry & origin_bits);
    char ref[hold_ref_length];
    if (normal_refs) {
      put_hold_ref(payload, ref);
    } else {
      std::memcpy(ref, ref_of(payload), hold_ref_length);
      // A pivot's reference goes back as the text of its value.
      if ((entry & pivot_flag) != 0) {
        put_hold_ref(hold_ref_record(std::string_view(ref, hold_ref_length)), ref);
      }
    }
    put(k, ranks.key_of_rank(rank_of_entry(entry)), ref);
  }
}

}  // namespace

void quicksort_hold_entries(std::vector<HoldEntry>& e, long n, SortProgress* progress) {
  if (static_cast<long>(e.size()) < n + 2) {
    throw BasicError(error_code::subscript_out_of_range, std::string(sort_hold_file_name));
  }
  const std::vector<HoldEntry> before(e.begin(), e.begin() + std::max(n, 0L) + 1);
  ranked_sort(
      n, progress,
      [&](long k) {
        const HoldEntry& entry = before[static_cast<std::size_t>(k)];
        return KeyWords{{entry.key_words[0], entry.key_words[1], entry.key_words[2]}};
      },
      [&](long k) { return before[static_cast<std::size_t>(k)].ref; },
      [&](long k, const KeyWords& key, const char* ref) {
        HoldEntry& entry = e[static_cast<std::size_t>(k)];
        std::copy(std::begin(key.word), std::end(key.word), entry.key_words);
        std::memcpy(entry.ref, ref, hold_ref_length);
      });
}

void sort_hold_file(Session& session, MovieFiles& files, long entry_count) {
  show_row_23_notice(session, "WAIT FOR SORTING");
  const long n = entry_count < 0 ? 0 : entry_count;

  // The end mark after the last entry; its reference stays as it is.
  SortHoldRecord end_mark;
  if (n + 1 <= files.sort_hold_file().record_count()) end_mark = files.read_sort_record(n + 1);
  end_mark.set_sort_key(sort_end_mark_key);
  files.write_sort_record(n + 1, end_mark);

  // The entries are read in blocks as their keys are ranked; the references
  // wait in their places before the sort.
  RecordBlocks hold(files.sort_hold_file());
  std::string block;
  long block_first = 1;
  long block_count = 0;
  std::string refs(static_cast<std::size_t>(n) * hold_ref_length, ' ');
  auto key_of = [&](long k) {
    if (k >= block_first + block_count) {
      block_first = k;
      block_count = std::min(hold_block_entries, n - k + 1);
      if (hold.read(k, block_count, block) < block_count) {
        throw BasicError(error_code::input_past_end, files.sort_hold_file().path());
      }
    }
    const char* record =
        block.data() + static_cast<std::size_t>(k - block_first) * sort_hold_record_length;
    std::memcpy(refs.data() + static_cast<std::size_t>(k - 1) * hold_ref_length,
                record + sort_key_length, hold_ref_length);
    return record_key_words(record);
  };
  auto ref_of = [&](long k) {
    return refs.data() + static_cast<std::size_t>(k - 1) * hold_ref_length;
  };
  std::string sorted;
  long sorted_first = 1;
  auto put = [&](long k, const KeyWords& key, const char* ref) {
    char record[sort_hold_record_length + 3];
    for (int w = 0; w < 3; ++w) {
      std::uint64_t word = key.word[w];
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      std::memcpy(record + 8 * w, &word, sizeof word);
    }
    std::memcpy(record + sort_key_length, ref, hold_ref_length);
    sorted.append(record, sort_hold_record_length);
    if (k == n ||
        static_cast<long>(sorted.size()) >= hold_block_entries * sort_hold_record_length) {
      hold.write(sorted_first, sorted);
      sorted_first = k + 1;
      sorted.clear();
    }
  };
  ScreenSortProgress progress(session);
  ranked_sort(n, &progress, key_of, ref_of, put);
}

}  // namespace qvm
