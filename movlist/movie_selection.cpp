#include "movlist/movie_selection.h"

#include <algorithm>
#include <array>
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
#include "movlist/hold_file_parts.h"
#include "movlist/movie_files.h"
#include "movlist/selected_copies.h"

namespace qvm {

using hold_parts::abandon_on_esc;
using hold_parts::base62_digits;
using hold_parts::base62_value;
using hold_parts::hold_block_entries;
using hold_parts::largest_decimal_ref;
using hold_parts::show_progress;
using hold_parts::show_row_23_notice;
using hold_parts::wide_ref_mark;

namespace {

constexpr long largest_wide_ref = 62L * 62 * 62 * 62 - 1;

// Movie records read per file access by the selection pass.
constexpr long movie_block_records = 512;

// Title records read per file access when TITLES.FIL is held in memory, and
// the most a copy's five-digit title number can name.
constexpr long title_block_records = 4096;
constexpr long largest_title_number = 99'999;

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

}  // namespace qvm
