#include "movlist/movie_selection.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/basic_error.h"
#include "common/basic_text.h"
#include "common/dates.h"
#include "common/keyboard_codes.h"
#include "common/memory_pages.h"
#include "common/print_using.h"
#include "common/record_file.h"
#include "common/session.h"
#include "movlist/movie_files.h"
#include "movlist/selected_copies.h"

namespace qvm {

namespace {

constexpr char wide_ref_mark = '~';
constexpr std::string_view base62_digits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr long largest_decimal_ref = 99'999;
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

bool key_less(const HoldEntry& a, const HoldEntry& b) {
  if (a.key_words[0] != b.key_words[0]) return a.key_words[0] < b.key_words[0];
  if (a.key_words[1] != b.key_words[1]) return a.key_words[1] < b.key_words[1];
  return a.key_words[2] < b.key_words[2];
}

// A code field's selection flag: "N" drops the copy. Codes outside the
// list's 26 entries have no flag and drop nothing (a blank rent price code,
// whose character code gives -32, passes in this way).
bool flag_drops(const MovieListOptions& options, int list, double code_value) {
  const long code = whole_number(code_value);
  if (code < 0 || code >= selection_code_count) return false;
  return options.selection_flags[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)] ==
         "N";
}

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string code_letter(double code_value) {
  const long code = whole_number(code_value);
  // letter_of refuses what is no character code; keep huge values refused.
  return letter_of(code < -1000 || code > 1000 ? 1000 : static_cast<int>(code));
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
  std::string text(hold_ref_length, wide_ref_mark);
  long rest = record_number;
  for (int k = hold_ref_length - 1; k >= 1; --k) {
    text[static_cast<std::size_t>(k)] = base62_digits[static_cast<std::size_t>(rest % 62)];
    rest /= 62;
  }
  return text;
}

long hold_ref_record(std::string_view ref_text) {
  if (!ref_text.empty() && ref_text.front() == wide_ref_mark) {
    long value = 0;
    for (std::size_t k = 1; k < ref_text.size(); ++k) {
      const std::size_t digit = base62_digits.find(ref_text[k]);
      if (digit == std::string_view::npos) return 0;
      value = value * 62 + static_cast<long>(digit);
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

// A scan that has gone this many entries tries groups of entries at once.
constexpr long scan_steps_before_groups = 8;
constexpr long scan_group = 16;

// True when the first four key characters of entries from..from +
// scan_group - 1 all lie above (`above`) or all below the pivot's: those
// keys are then greater, or less, than the pivot's whatever their later
// characters.
bool group_decided(const std::uint32_t* prefixes, std::uint32_t pivot_prefix, bool above) {
#if defined(__SSE2__)
  // Unsigned order through the signed compare: flip the top bits.
  const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i pivot = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(pivot_prefix)), flip);
  __m128i all = _mm_set1_epi32(-1);
  for (long t = 0; t < scan_group; t += 4) {
    const __m128i value =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prefixes + t)), flip);
    all = _mm_and_si128(all, above ? _mm_cmpgt_epi32(value, pivot) : _mm_cmpgt_epi32(pivot, value));
  }
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  unsigned undecided = 0;
  for (long t = 0; t < scan_group; ++t) {
    undecided |= above ? prefixes[t] <= pivot_prefix : prefixes[t] >= pivot_prefix;
  }
  return undecided == 0;
#endif
}

}  // namespace

void quicksort_hold_entries(std::vector<HoldEntry>& e, long n, SortProgress* progress) {
  if (static_cast<long>(e.size()) < n + 2) {
    throw BasicError(error_code::subscript_out_of_range, std::string(sort_hold_file_name));
  }
  // The first four key characters of every entry, moved with the entry:
  // the long scans of an ordered or nearly ordered hold file read these 4
  // bytes an entry.
  std::vector<std::uint32_t> w(static_cast<std::size_t>(n) + 2);
  for (long k = 1; k <= n + 1; ++k) {
    w[static_cast<std::size_t>(k)] =
        static_cast<std::uint32_t>(e[static_cast<std::size_t>(k)].key_words[0] >> 32);
  }
  auto move = [&](long to, long from) {
    e[static_cast<std::size_t>(to)] = e[static_cast<std::size_t>(from)];
    w[static_cast<std::size_t>(to)] = w[static_cast<std::size_t>(from)];
  };

  std::array<std::pair<long, long>, sort_stack_size + 1> stack{};
  long left = 1;
  long right = n;
  int depth = 0;
  long highest_placed = 0;
  for (;;) {
    // Partition left..right around the key of the entry at `left`, whose
    // place is free from now on.
    long i = left;
    long j = right + 1;
    HoldEntry pivot = e[static_cast<std::size_t>(left)];
    const std::uint32_t pivot_word = static_cast<std::uint32_t>(pivot.key_words[0] >> 32);
    for (;;) {
      // Downward scan: the next entry below j whose key is not greater.
      bool passed_start = false;
      for (long steps = 0;; ++steps) {
        --j;
        if (j == 0) {
          passed_start = true;
          break;
        }
        if (steps >= scan_steps_before_groups) {
          while (j >= scan_group && group_decided(&w[static_cast<std::size_t>(j - scan_group + 1)],
                                                  pivot_word, true)) {
            j -= scan_group;
          }
          if (j == 0) {
            passed_start = true;
            break;
          }
        }
        if (!key_less(pivot, e[static_cast<std::size_t>(j)])) break;
      }
      if (passed_start) break;
      if (i < j) {
        move(i, j);
      } else {
        break;
      }
      // Upward scan: the next entry above i whose key is not less. Position
      // n + 1 is the end mark: the scan stops there.
      for (long steps = 0;; ++steps) {
        ++i;
        if (steps >= scan_steps_before_groups) {
          while (i + scan_group - 1 <= n &&
                 group_decided(&w[static_cast<std::size_t>(i)], pivot_word, false)) {
            i += scan_group;
          }
        }
        if (i > n || !key_less(e[static_cast<std::size_t>(i)], pivot)) break;
      }
      if (i < j) {
        move(j, i);
      } else {
        i = j;
        break;
      }
    }
    // The pivot's reference goes back as the text of its value.
    const std::string ref =
        hold_ref_text(hold_ref_record(std::string_view(pivot.ref, hold_ref_length)));
    std::memset(pivot.ref, ' ', hold_ref_length);
    std::memcpy(pivot.ref, ref.data(), std::min<std::size_t>(ref.size(), hold_ref_length));
    e[static_cast<std::size_t>(i)] = pivot;
    w[static_cast<std::size_t>(i)] = pivot_word;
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

TitleReader::TitleReader(const MovieFiles& files, bool network_mode)
    : file_(files.title_file()), from_file_(network_mode) {}

std::string_view TitleReader::read(long title_number) {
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
  // its errors.
  file_.read(title_number, record_);
  return record_;
}

void TitleReader::prefetch(long title_number) const {
  if (title_number < 1 || title_number > held_) return;
  const char* record = titles_.data() + (title_number - 1) * title_record_length;
  __builtin_prefetch(record);
  __builtin_prefetch(record + title_record_length - 1);
}

long select_movies(Session& session, const MovieListOptions& options,
                   const MovieListChoices& choices, MovieFiles& files,
                   SelectedCopyValues* values) {
  const SharedState& state = session.state;
  long entry_count = 0;
  bool second_pass = false;
  files.open_movie_file(state, session.current_file_name);
  files.open_title_file(state, session.current_file_name);
  files.open_sort_hold_file(state, session.current_file_name);

  const double before_day = choices.added_before_day;
  const double after_day = choices.added_after_day;
  show_row_23_notice(session, "WAIT FOR LOADING         ");

  const long main_sort = choices.main_sort;
  const long sub_sort = choices.sub_sort;
  const bool in_sub_category_also = choices.in_sub_category_also;
  const long first = choices.first_movie - movie_number_base;
  const long last = choices.last_movie - movie_number_base;

  // The movie records come in blocks; a copy entered a second time is read
  // again on its own.
  RecordBlocks movies(files.movie_file());
  std::string movie_block;
  long block_first = 0;
  long block_count = 0;
  RecordBlocks hold(files.sort_hold_file());
  std::string pending;
  long pending_first = 1;
  auto flush_pending = [&] {
    hold.write(pending_first, pending);
    pending_first = entry_count + 1;
    pending.clear();
  };

  if (values != nullptr) {
    values->reserve(std::min(last, files.movie_file().record_count()) - first + 1);
  }
  TitleReader titles(files, state.network_mode());
  std::string movie_bytes;
  std::string_view movie;  // the record, in the block or in movie_bytes
  std::string_view title;
  std::string main_letter;
  std::string sub_letter;
  std::string key;
  SortHoldRecord entry;
  for (long r = first; r <= last; ++r) {
    if (r % 50 == 0) show_progress(session, static_cast<double>(last - r));
    bool read_again = false;
    do {
      abandon_on_esc(session);
      if (read_again) {
        files.movie_file().read(r, movie_bytes);
        movie = movie_bytes;
      } else {
        if (r < 1) throw BasicError(error_code::bad_record_number, files.movie_file().path());
        if (r >= block_first + block_count) {
          block_first = r;
          block_count = movies.read(r, std::min(movie_block_records, last - r + 1), movie_block);
          if (block_count == 0) {
            throw BasicError(error_code::input_past_end, files.movie_file().path());
          }
        }
        movie = std::string_view(movie_block)
                    .substr(static_cast<std::size_t>(r - block_first) * movie_record_length,
                            movie_record_length);
      }
      read_again = true;
      if (field_text(movie, movie_field::media_type_code) == deleted_mark) break;

      const std::string_view status = field_text(movie, movie_field::item_status);
      if ((status == "I" && choices.drop_in) || (status == "O" && choices.drop_out) ||
          (status == "S" && choices.drop_sold) || (status == "D" && choices.drop_damaged)) {
        break;
      }
      const long store = whole_number(numeric_field_value(status));
      if (store >= 1 && store <= 9 &&
          options.selection_flags[selection_list::store][static_cast<std::size_t>(store)] == "N") {
        break;
      }

      const double media_type =
          numeric_field_value(field_text(movie, movie_field::media_type_code));
      const std::string_view price_code = field_text(movie, movie_field::rent_price_code);
      const double price_code_number =
          price_code.empty() ? -64.0 : static_cast<unsigned char>(price_code.front()) - 64.0;
      if (flag_drops(options, selection_list::media_type, media_type) ||
          flag_drops(options, selection_list::price_code, price_code_number)) {
        break;
      }

      if (sub_sort == movie_sort::none) sub_letter.clear();
      if (main_sort == movie_sort::media_type) main_letter = code_letter(media_type);
      if (main_sort == movie_sort::rent_price_code) main_letter = trim_trailing_blanks(price_code);
      if (sub_sort == movie_sort::media_type) sub_letter = code_letter(media_type);
      if (sub_sort == movie_sort::rent_price_code) sub_letter = trim_trailing_blanks(price_code);

      title = titles.read(
          whole_number(numeric_field_value(field_text(movie, movie_field::title_number))));
      double category = numeric_field_value(field_text(title, title_field::category_code));
      double subcategory = numeric_field_value(field_text(title, title_field::subcategory_code));
      const double rating = numeric_field_value(field_text(title, title_field::rating_code));
      if (flag_drops(options, selection_list::rating, rating) ||
          flag_drops(options, selection_list::category, category)) {
        break;
      }

      const double added_day = date_day_number(field_text(title, title_field::date_added));
      if (added_day < after_day || added_day > before_day) break;

      // The second entry of a copy carries the sub-category in place of the
      // category. The mark is kept in every sort order, so that option 8
      // with a sub-category order kept from before enters such copies twice
      // also in title or movie-number order; only the letters depend on it.
      if (second_pass) {
        std::swap(category, subcategory);
        second_pass = false;
      } else if (in_sub_category_also &&
                 (main_sort == movie_sort::category || sub_sort == movie_sort::category) &&
                 subcategory >= 1) {
        second_pass = true;
      }
      if (main_sort == movie_sort::none || main_sort == movie_sort::item_number) {
        main_letter.clear();
        sub_letter.clear();
      } else {
        if (main_sort == movie_sort::category) main_letter = code_letter(category);
        if (main_sort == movie_sort::rating) main_letter = code_letter(rating);
        if (sub_sort == movie_sort::category) sub_letter = code_letter(category);
        if (sub_sort == movie_sort::rating) sub_letter = code_letter(rating);
      }

      if (values != nullptr) values->add(r, movie);
      ++entry_count;
      key.assign(main_letter)
          .append(sub_letter)
          .append(field_text(title, title_field::movie_title));
      entry.set_sort_key(key);
      set_field(entry.bytes, sort_hold_field::movie_record_ref, hold_ref_text(r));
      pending += entry.bytes;
      if (static_cast<long>(pending.size()) >= hold_block_entries * sort_hold_record_length) {
        flush_pending();
      }
    } while (second_pass);
  }
  if (!pending.empty()) flush_pending();
  return entry_count;
}

void sort_hold_file(Session& session, MovieFiles& files, long entry_count) {
  show_row_23_notice(session, "WAIT FOR SORTING");
  const long n = entry_count < 0 ? 0 : entry_count;

  // The end mark after the last entry; its reference stays as it is.
  SortHoldRecord end_mark;
  if (n + 1 <= files.sort_hold_file().record_count()) end_mark = files.read_sort_record(n + 1);
  end_mark.set_sort_key(sort_end_mark_key);
  files.write_sort_record(n + 1, end_mark);

  std::vector<HoldEntry> entries(static_cast<std::size_t>(n) + 2);
  RecordBlocks hold(files.sort_hold_file());
  std::string block;
  for (long first = 1; first <= n; first += hold_block_entries) {
    const long count = std::min(hold_block_entries, n - first + 1);
    if (hold.read(first, count, block) < count) {
      throw BasicError(error_code::input_past_end, files.sort_hold_file().path());
    }
    for (long k = 0; k < count; ++k) {
      entries[static_cast<std::size_t>(first + k)] =
          HoldEntry::from_record(std::string_view(block).substr(
              static_cast<std::size_t>(k) * sort_hold_record_length, sort_hold_record_length));
    }
  }
  entries[static_cast<std::size_t>(n) + 1] = HoldEntry::from_record(end_mark.bytes);

  ScreenSortProgress progress(session);
  quicksort_hold_entries(entries, n, &progress);

  for (long first = 1; first <= n; first += hold_block_entries) {
    const long count = std::min(hold_block_entries, n - first + 1);
    block.assign(static_cast<std::size_t>(count) * sort_hold_record_length, ' ');
    for (long k = 0; k < count; ++k) {
      entries[static_cast<std::size_t>(first + k)].to_record(
          block.data() + static_cast<std::size_t>(k) * sort_hold_record_length);
    }
    hold.write(first, block);
  }
}

}  // namespace qvm
