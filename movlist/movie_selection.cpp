#include "movlist/movie_selection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/files/record_file.h"
#include "common/screen/keyboard_codes.h"
#include "common/screen/session.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"
#include "common/values/memory_pages.h"
#include "common/values/print_using.h"
#include "movlist/movie_files.h"
#include "movlist/selected_copies.h"

namespace qvm {

namespace {

constexpr char wide_ref_mark = '~';
constexpr std::string_view base62_digits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr long largest_decimal_ref = 99'999;

// The value of each character as a base-62 digit, -1 for the others: a
// table, since the three ranges of digits mix in no order a branch could
// learn.
constexpr std::array<std::int8_t, 256> base62_values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t k = 0; k < base62_digits.size(); ++k) {
    values[static_cast<unsigned char>(base62_digits[k])] = static_cast<std::int8_t>(k);
  }
  return values;
}();
constexpr int base62_value(char c) { return base62_values[static_cast<unsigned char>(c)]; }
constexpr long largest_wide_ref = 62L * 62 * 62 * 62 - 1;

// Entries written or read per file access by the passes over SORT.HLD, and
// movie records read per file access by the selection pass.
constexpr long hold_block_entries = 4096;
constexpr long movie_block_records = 512;

// Title records read per file access when TITLES.FIL is held in memory, and
// the most a copy's five-digit title number can name.
constexpr long title_block_records = 4096;
constexpr long largest_title_number = 99'999;

// Ranges the sort's stack holds, as the in-file sort dimensioned it.
constexpr int sort_stack_size = 100;

// The records still to read or to place, shown on row 23 at column 18.
const UsingTemplate& progress_template() {
  static const UsingTemplate tmpl = UsingTemplate::parse("####");
  return tmpl;
}

void show_progress(Session& session, double remaining) {
  session.screen.locate(23, 18);
  session.screen.print(progress_template().format({UsingValue::dbl(remaining)}));
}

void show_row_23_notice(Session& session, std::string_view text) {
  Screen& screen = session.screen;
  screen.locate(23, 1);
  screen.color_pair(pair::warning);
  screen.print(text);
  screen.color_pair(pair::message);
}

// One look at the keyboard without waiting; Esc abandons the pass or sort.
void abandon_on_esc(Session& session) {
  const std::optional<Key> key = session.keyboard.check_key();
  if (key && *key == Key::character(key::esc)) throw RestartProgram{};
}

std::uint64_t big_endian_word(const char* bytes, int count) {
  std::uint64_t word = 0;
  for (int k = 0; k < 8; ++k) {
    word <<= 8;
    if (k < count) word |= static_cast<unsigned char>(bytes[k]);
  }
  return word;
}

void put_big_endian_word(std::uint64_t word, char* out, int count) {
  for (int k = 0; k < count; ++k) {
    out[k] = static_cast<char>((word >> (56 - 8 * k)) & 0xFF);
  }
}

// The selection flags as tables, made once per pass: true where a flag "N"
// drops the copy. Codes outside a list's 26 entries have no flag and drop
// nothing (a blank rent price code, whose character code gives -32, passes
// in this way).
class SelectionDrops {
 public:
  SelectionDrops(const MovieListOptions& options, const MovieListChoices& choices) {
    for (int list = 1; list <= selection_list_count; ++list) {
      for (int code = 0; code < selection_code_count; ++code) {
        codes_[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)] =
            options
                .selection_flags[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)] ==
            "N";
      }
    }
    // item_status and rent_price_code are one character: every character's
    // answer, as the tests on the field's text give it.
    for (int c = 0; c < 256; ++c) {
      const char status = static_cast<char>(c);
      const long store = whole_number(numeric_field_value(std::string_view(&status, 1)));
      status_[static_cast<std::size_t>(c)] =
          (status == 'I' && choices.drop_in) || (status == 'O' && choices.drop_out) ||
          (status == 'S' && choices.drop_sold) || (status == 'D' && choices.drop_damaged) ||
          (store >= 1 && store <= 9 && code(selection_list::store, store));
      price_[static_cast<std::size_t>(c)] = code(selection_list::price_code, c - 64);
    }
  }
  bool code(int list, long code_value) const {
    return code_value >= 0 && code_value < selection_code_count &&
           codes_[static_cast<std::size_t>(list)][static_cast<std::size_t>(code_value)];
  }
  bool status(char c) const { return status_[static_cast<unsigned char>(c)]; }
  bool price(char c) const { return price_[static_cast<unsigned char>(c)]; }

 private:
  std::array<std::array<bool, selection_code_count>, selection_list_count + 1> codes_{};
  std::array<bool, 256> status_{};
  std::array<bool, 256> price_{};
};

// A key letter: a character code, or none (an empty letter).
constexpr int no_letter = -1;

// The letter of a code: the character 65 + code. letter_of refuses what is
// no character code, with its error; huge values stay refused.
int code_letter(long code) {
  if (code >= -65 && code <= 255 - 65) return static_cast<int>(code) + 65;
  return static_cast<unsigned char>(
      letter_of(code < -1000 || code > 1000 ? 1000 : static_cast<int>(code)).front());
}

// A code as the selection uses it: whole, and kept within +-1000, beyond
// which every code is refused as a letter and has no flag alike.
std::int16_t code_of(double value) {
  return static_cast<std::int16_t>(std::clamp(whole_number(value), -1000L, 1000L));
}

// The day number of a date field (day_number_of): when characters 1-2, 4-5
// and 7-10 are digits, month, day and year are their values, as the text
// number of each part gives them; any other text goes the general way.
double date_day_number(std::string_view text) {
  auto digits = [&](std::size_t from, std::size_t count, double& value) {
    value = 0;
    for (std::size_t k = from; k < from + count; ++k) {
      if (k >= text.size() || text[k] < '0' || text[k] > '9') return false;
      value = value * 10 + (text[k] - '0');
    }
    return true;
  };
  DateWork work;
  if (digits(0, 2, work.month) && digits(3, 2, work.day) && digits(6, 4, work.year)) {
    date_to_day_number(work);
    return work.day_number;
  }
  return day_number_of(text);
}

// The movie_record_ref texts of the rising record numbers of the pass: the
// text of the next record number is the last one's, counted up by one in
// its digits (decimal, or base 62 in the wide form), which spares the
// divisions of writing each number anew.
class HoldRefCounter {
 public:
  void at(long record_number, char* field) {
    if (record_number == last_ + 1 && last_ > largest_decimal_ref &&
        record_number <= largest_wide_ref) {
      int k = hold_ref_length - 1;
      while (text_[k] == base62_digits.back()) text_[k--] = base62_digits.front();
      text_[k] = base62_digits[static_cast<std::size_t>(base62_value(text_[k]) + 1)];
    } else if (record_number != last_) {
      put_hold_ref(record_number, text_);
    }
    last_ = record_number;
    std::memcpy(field, text_, hold_ref_length);
  }

 private:
  long last_ = -1;
  char text_[hold_ref_length] = {};
};

// Records ahead of the one the selection works on whose titles it asks
// the processor for.
constexpr long title_prefetch_distance = 24;

// The title numbers of the records of a block, where their fields read as
// plain numbers (0 for the others), to ask for the titles ahead: nothing
// is decided on them.
void read_block_titles(std::string_view block, long count, std::vector<long>& out) {
  out.resize(static_cast<std::size_t>(count));
  for (long k = 0; k < count; ++k) {
    const std::string_view record =
        block.substr(static_cast<std::size_t>(k) * movie_record_length, movie_record_length);
    const PlainNumber number = plain_word_number(field_word(record, movie_field::title_number));
    out[static_cast<std::size_t>(k)] =
        number.plain ? whole_number(plain_number_value(number.digits, number.decimals)) : 0;
  }
}

// What the selection takes from a copy's title: its codes, and whether
// its rating or category flag or its date added drops every copy of it.
// Outside network mode these are worked out once per title.
struct TitleFacts {
  std::int16_t category = 0;
  std::int16_t subcategory = 0;
  std::int16_t rating = 0;
  bool has_subcategory = false;  // subcategory_code reads 1 or more
  bool dropped = false;
  bool known = false;
};

TitleFacts title_facts(std::string_view title, const SelectionDrops& drops, double after_day,
                       double before_day) {
  TitleFacts facts;
  facts.category = code_of(field_value(title, title_field::category_code));
  const double subcategory = field_value(title, title_field::subcategory_code);
  facts.subcategory = code_of(subcategory);
  facts.rating = code_of(field_value(title, title_field::rating_code));
  facts.has_subcategory = subcategory >= 1;
  facts.dropped = drops.code(selection_list::rating, facts.rating) ||
                  drops.code(selection_list::category, facts.category);
  if (!facts.dropped) {
    const double added_day = date_day_number(field_text(title, title_field::date_added));
    facts.dropped = added_day < after_day || added_day > before_day;
  }
  facts.known = true;
  return facts;
}

// MOVIES.FIL as the selection pass reads it: a block of records at a time,
// with the title number of each where it reads as a plain number.
class MovieBlocks {
 public:
  explicit MovieBlocks(const RecordFile& movies) : file_(movies), blocks_(movies) {}

  bool holds(long r) const { return r < first_ + count_; }
  // Records r.. up to `last`, as many as a block takes. A record past the
  // file's end is input past its end.
  void read_from(long r, long last) {
    first_ = r;
    count_ = blocks_.read(r, std::min(movie_block_records, last - r + 1), block_);
    if (count_ == 0) throw BasicError(error_code::input_past_end, file_.path());
    read_block_titles(block_, count_, titles_);
  }
  // Record r of the block, and its plain title number (0 where the field is
  // no plain number).
  std::string_view record(long r) const {
    return std::string_view(block_).substr(
        static_cast<std::size_t>(r - first_) * movie_record_length, movie_record_length);
  }
  long title_of(long r) const { return titles_[static_cast<std::size_t>(r - first_)]; }
  // The plain title number of the record title_prefetch_distance records on
  // from r; 0 when the block does not hold that record.
  long title_ahead(long r) const {
    const long ahead = r - first_ + title_prefetch_distance;
    return ahead < count_ ? titles_[static_cast<std::size_t>(ahead)] : 0;
  }

 private:
  const RecordFile& file_;
  RecordBlocks blocks_;
  std::string block_;
  std::vector<long> titles_;
  long first_ = 0;
  long count_ = 0;
};

// What the selection takes of the copies' titles (title_facts). Outside
// network mode the titles are in memory and do not change during the pass:
// what the selection takes of each is worked out once.
class KnownTitles {
 public:
  KnownTitles(const SelectionDrops& drops, double after_day, double before_day)
      : drops_(drops), after_day_(after_day), before_day_(before_day) {}

  // The facts of title `title_number`, whose bytes are `title`.
  TitleFacts facts(const TitleReader& titles, long title_number, std::string_view title) {
    if (!titles.holds(title_number)) return title_facts(title, drops_, after_day_, before_day_);
    if (known_.empty()) known_.resize(static_cast<std::size_t>(titles.held()) + 1);
    TitleFacts& known = known_[static_cast<std::size_t>(title_number)];
    if (!known.known) known = title_facts(title, drops_, after_day_, before_day_);
    return known;
  }
  // Asks the processor for the facts of a title ahead of their turn.
  // Always inlined, as TitleReader::prefetch is.
  [[gnu::always_inline]] void prefetch(long title_number) const {
    if (title_number >= 1 && static_cast<std::size_t>(title_number) < known_.size()) {
      __builtin_prefetch(&known_[static_cast<std::size_t>(title_number)]);
    }
  }

 private:
  const SelectionDrops& drops_;
  const double after_day_;
  const double before_day_;
  std::vector<TitleFacts> known_;  // by title number, once the titles are held
};

// The key letters of the entries in the chosen sort orders: set from the
// copy's media type and rent price code, then from its title's category and
// rating. A letter that no order sets stays as the copy before left it.
class SortLetters {
 public:
  SortLetters(long main_sort, long sub_sort) : main_sort_(main_sort), sub_sort_(sub_sort) {}

  void take_copy_codes(long media_type, char price_code) {
    // The rent price code with its trailing blank removed.
    const int price_letter = price_code == ' ' ? no_letter : static_cast<unsigned char>(price_code);
    if (sub_sort_ == movie_sort::none) sub_ = no_letter;
    if (main_sort_ == movie_sort::media_type) main_ = code_letter(media_type);
    if (main_sort_ == movie_sort::rent_price_code) main_ = price_letter;
    if (sub_sort_ == movie_sort::media_type) sub_ = code_letter(media_type);
    if (sub_sort_ == movie_sort::rent_price_code) sub_ = price_letter;
  }
  void take_title_codes(long category, long rating) {
    if (main_sort_ == movie_sort::none || main_sort_ == movie_sort::item_number) {
      main_ = no_letter;
      sub_ = no_letter;
    } else {
      if (main_sort_ == movie_sort::category) main_ = code_letter(category);
      if (main_sort_ == movie_sort::rating) main_ = code_letter(rating);
      if (sub_sort_ == movie_sort::category) sub_ = code_letter(category);
      if (sub_sort_ == movie_sort::rating) sub_ = code_letter(rating);
    }
  }
  int main_letter() const { return main_; }
  int sub_letter() const { return sub_; }

 private:
  const long main_sort_;
  const long sub_sort_;
  int main_ = no_letter;
  int sub_ = no_letter;
};

// The category an entry is sorted under: the title's. A copy whose title has
// a sub-category is entered a second time, under the sub-category, when
// `enters_sub_category` (option 8 with a category order): its first entry
// sets `second_entry`, and the second one clears it. The mark is kept in
// every sort order, so that option 8 with a sub-category order kept from
// before enters such copies twice also in title or movie-number order; only
// the letters depend on it.
long entry_category(const TitleFacts& facts, bool enters_sub_category, bool& second_entry) {
  if (second_entry) {
    second_entry = false;
    return facts.subcategory;
  }
  if (enters_sub_category && facts.has_subcategory) second_entry = true;
  return facts.category;
}

// SORT.HLD as the selection pass writes it: entries 1.. in blocks.
class HoldEntryWriter {
 public:
  explicit HoldEntryWriter(const RecordFile& hold)
      : hold_(hold),
        pending_(static_cast<std::size_t>(hold_block_entries) * sort_hold_record_length, ' ') {}

  // The next entry: sort_key (the letters and the title, cut to the
  // field), then the reference of MOVIES.FIL record r.
  void add(const SortLetters& letters, std::string_view title, long r) {
    ++entries_;
    char* out = pending_.data() + pending_count_ * sort_hold_record_length;
    int at = 0;
    if (letters.main_letter() != no_letter) out[at++] = static_cast<char>(letters.main_letter());
    if (letters.sub_letter() != no_letter) out[at++] = static_cast<char>(letters.sub_letter());
    const std::string_view title_text = field_text(title, title_field::movie_title);
    const std::size_t taken =
        std::min(title_text.size(), static_cast<std::size_t>(sort_key_length - at));
    std::memcpy(out + at, title_text.data(), taken);
    std::memset(out + at + taken, ' ', static_cast<std::size_t>(sort_key_length - at) - taken);
    ref_text_.at(r, out + sort_key_length);
    if (++pending_count_ == hold_block_entries) flush();
  }
  // Writes the entries still waiting.
  void finish() {
    if (pending_count_ > 0) flush();
  }
  long entries() const { return entries_; }

 private:
  void flush() {
    hold_.write(pending_first_,
                std::string_view(pending_).substr(
                    0, static_cast<std::size_t>(pending_count_) * sort_hold_record_length));
    pending_first_ = entries_ + 1;
    pending_count_ = 0;
  }

  RecordBlocks hold_;
  std::string pending_;
  long pending_count_ = 0;
  long pending_first_ = 1;
  long entries_ = 0;
  HoldRefCounter ref_text_;
};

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

std::string hold_ref_text(long record_number) {
  if (record_number <= largest_decimal_ref) return std::to_string(record_number);
  if (record_number > largest_wide_ref) {
    throw BasicError(error_code::bad_record_number, std::string(sort_hold_file_name));
  }
  std::string text(hold_ref_length, ' ');
  put_hold_ref(record_number, text.data());  // the wide form
  return text;
}

void put_hold_ref(long record_number, char* field) {
  if (record_number > largest_decimal_ref && record_number <= largest_wide_ref) {
    field[0] = wide_ref_mark;
    long rest = record_number;
    for (int k = hold_ref_length - 1; k >= 1; --k) {
      field[k] = base62_digits[static_cast<std::size_t>(rest % 62)];
      rest /= 62;
    }
    return;
  }
  if (record_number >= 0 && record_number <= largest_decimal_ref) {
    char digits[hold_ref_length];
    int count = 0;
    long rest = record_number;
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0);
    for (int k = 0; k < hold_ref_length; ++k) field[k] = k < count ? digits[count - 1 - k] : ' ';
    return;
  }
  const std::string text = hold_ref_text(record_number);
  std::memset(field, ' ', hold_ref_length);
  std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), hold_ref_length));
}

long hold_ref_record(std::string_view ref_text) {
  if (!ref_text.empty() && ref_text.front() == wide_ref_mark) {
    long value = 0;
    for (std::size_t k = 1; k < ref_text.size(); ++k) {
      const int digit = base62_value(ref_text[k]);
      if (digit < 0) return 0;
      value = value * 62 + digit;
    }
    return value;
  }
  // The decimal form as the sort writes it: digits, then blanks.
  std::size_t k = 0;
  long value = 0;
  while (k < ref_text.size() && k < 15 && ref_text[k] >= '0' && ref_text[k] <= '9') {
    value = value * 10 + (ref_text[k] - '0');
    ++k;
  }
  if (k > 0) {
    while (k < ref_text.size() && ref_text[k] == ' ') ++k;
    if (k == ref_text.size()) return value;
  }
  return whole_number(text_value(ref_text));
}

HoldEntry HoldEntry::from_record(std::string_view record) {
  char bytes[sort_hold_record_length];
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, record.data(), std::min(record.size(), sizeof bytes));
  HoldEntry entry{};
  entry.key_words[0] = big_endian_word(bytes, 8);
  entry.key_words[1] = big_endian_word(bytes + 8, 8);
  entry.key_words[2] = big_endian_word(bytes + 16, sort_key_length - 16);
  std::memcpy(entry.ref, bytes + sort_key_length, hold_ref_length);
  return entry;
}

void HoldEntry::to_record(char* out) const {
  put_big_endian_word(key_words[0], out, 8);
  put_big_endian_word(key_words[1], out + 8, 8);
  put_big_endian_word(key_words[2], out + 16, sort_key_length - 16);
  std::memcpy(out + sort_key_length, ref, hold_ref_length);
}

std::string HoldEntry::key() const {
  char record[sort_hold_record_length];
  to_record(record);
  return std::string(record, sort_key_length);
}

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

TitleReader::TitleReader(const MovieFiles& files, bool network_mode)
    : file_(files.title_file()), from_file_(network_mode) {}

std::string_view TitleReader::read(long title_number, long movie_record) {
  if (!from_file_ && !loaded_) {
    loaded_ = true;
    RecordBlocks blocks(file_);
    const long records = std::min(file_.record_count(), largest_title_number);
    titles_.reserve(static_cast<std::size_t>(records) * title_record_length);
    prefer_large_pages(titles_.data(), titles_.capacity());
    std::string block;
    for (long first = 1; first <= records; first += title_block_records) {
      const long got =
          blocks.read(first, std::min(title_block_records, records - first + 1), block);
      titles_.append(block, 0, static_cast<std::size_t>(got) * title_record_length);
      if (got < title_block_records) break;
    }
    held_ = static_cast<long>(titles_.size() / title_record_length);
  }
  if (title_number >= 1 && title_number <= held_) {
    return std::string_view(titles_).substr(
        static_cast<std::size_t>(title_number - 1) * title_record_length, title_record_length);
  }
  // Past what is held (or in network mode): the record file's own read and
  // its errors, which then name the copy that holds the number.
  try {
    file_.read(title_number, record_);
  } catch (BasicError& error) {
    if (movie_record > 0 && error.explanation().empty()) {
      error.set_explanation("from " + std::string(movie_file_name) + " record " +
                            std::to_string(movie_record));
    }
    throw;
  }
  return record_;
}

long select_movies(Session& session, const MovieListOptions& options,
                   const MovieListChoices& choices, MovieFiles& files, SelectedCopyValues* values) {
  const SharedState& state = session.state;
  files.open_movie_file(state, session.current_file_name);
  files.open_title_file(state, session.current_file_name);
  files.open_sort_hold_file(state, session.current_file_name);
  show_row_23_notice(session, "WAIT FOR LOADING         ");

  const long first = choices.first_movie - movie_number_base;
  const long last = choices.last_movie - movie_number_base;
  const bool enters_sub_category =
      choices.in_sub_category_also &&
      (choices.main_sort == movie_sort::category || choices.sub_sort == movie_sort::category);
  // The movie records come in blocks; a copy entered a second time is read
  // again on its own, into movie_bytes.
  MovieBlocks movies(files.movie_file());
  std::string movie_bytes;
  HoldEntryWriter hold(files.sort_hold_file());
  if (values != nullptr) {
    values->reserve(std::min(last, files.movie_file().record_count()) - first + 1);
  }
  TitleReader titles(files, state.network_mode());
  const SelectionDrops drops(options, choices);
  KnownTitles known_titles(drops, choices.added_after_day, choices.added_before_day);
  SortLetters letters(choices.main_sort, choices.sub_sort);
  bool second_entry = false;
  for (long r = first; r <= last; ++r) {
    if (r % 50 == 0) show_progress(session, static_cast<double>(last - r));
    bool read_again = false;
    do {
      abandon_on_esc(session);
      std::string_view movie;  // the record, in the block or in movie_bytes
      if (read_again) {
        files.movie_file().read(r, movie_bytes);
        movie = movie_bytes;
      } else {
        if (r < 1) throw BasicError(error_code::bad_record_number, files.movie_file().path());
        if (!movies.holds(r)) movies.read_from(r, last);
        movie = movies.record(r);
        // The titles of the copies a few records on are asked for now: in
        // random title order each is a read from anywhere in memory.
        const long ahead = movies.title_ahead(r);
        titles.prefetch(ahead);
        known_titles.prefetch(ahead);
      }
      const bool from_block = !read_again;
      read_again = true;
      // Both reads give whole records (blanks past a file's end).
      const char* bytes = movie.data();
      if (field_text(movie, movie_field::media_type_code) == deleted_mark) break;
      if (drops.status(bytes[movie_field::item_status.offset])) break;

      const long media_type = whole_number(field_value(movie, movie_field::media_type_code));
      const char price_code = bytes[movie_field::rent_price_code.offset];
      if (drops.code(selection_list::media_type, media_type) || drops.price(price_code)) break;
      letters.take_copy_codes(media_type, price_code);

      // The block's reading of the title number where it was plain.
      const long block_title = from_block ? movies.title_of(r) : 0;
      const long title_number = block_title > 0
                                    ? block_title
                                    : whole_number(field_value(movie, movie_field::title_number));
      const std::string_view title = titles.read(title_number, r);
      const TitleFacts facts = known_titles.facts(titles, title_number, title);
      if (facts.dropped) break;
      letters.take_title_codes(entry_category(facts, enters_sub_category, second_entry),
                               facts.rating);

      if (values != nullptr) values->add(r, movie);
      hold.add(letters, title, r);
    } while (second_entry);
  }
  hold.finish();
  return hold.entries();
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
