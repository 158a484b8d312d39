// The demo-store generator. Every figure comes from one seed through a small
// portable random generator and whole-cent integer arithmetic, so the same
// options give byte-identical files on every machine. Records are built in
// memory and written in large blocks, which keeps a million copies quick.
#include "tools/demo_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "common/files/keys_file.h"
#include "common/files/movie_master_files.h"
#include "franchise/daily_log.h"
#include "franchise/franchise_info.h"
#include "franchise/store_files.h"
#include "merlist/merch_file.h"
#include "tools/demo_layouts.h"

namespace qvm {
namespace {

namespace dl = demo_layouts;

// ------------------------------------------------------------ random numbers

// splitmix64: tiny, fast and the same on every platform (unlike the standard
// library's distributions).
class DemoRandom {
 public:
  explicit DemoRandom(std::uint64_t seed) : state_(seed) {}
  // An independent stream for one part of the store, so that the size of one
  // file does not shift the contents of another.
  DemoRandom stream(std::uint64_t part) const {
    // Mixing in part + 1 rather than part means that part 0 also changes the state. The method is
    // const and leaves state_ alone, so the streams do not depend on the order in which they are
    // asked for, only on the seed and the part number.
    DemoRandom mixer(state_ ^ (0x9e3779b97f4a7c15ULL * (part + 1)));
    return DemoRandom(mixer.next());
  }
  std::uint64_t next() {
    // The state moves on by a fixed odd step and the lines below scramble a copy of it, so the
    // sequence depends on state_ alone and wraps around modulo 2^64 without harm.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1 (n > 0).
  long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: between(4, 9) is 4 + below(6), so 4 to 9. high must not be less than
  // low, or below() would get zero or a negative number.
  long between(long low, long high) { return low + below(high - low + 1); }
  // One number is drawn whatever p is, so changing a percentage does not shift the numbers drawn
  // after it. percent(0) is never true and percent(100) is true each time.
  bool percent(long p) { return below(100) < p; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(below(static_cast<long>(N)))];
  }
  // An index chosen by integer weights.
  template <std::size_t N>
  int weighted(const std::array<int, N>& weights) {
    // The weights need not add up to 100, but their sum must be above zero because below() divides
    // by it.
    long total = std::accumulate(weights.begin(), weights.end(), 0L);
    long r = below(total);
    for (std::size_t i = 0; i < N; ++i) {
      // Walks through the weights until r falls inside one. With {50, 30, 20} and r = 65, the
      // first weight leaves 15, which is below 30, so the result is index 1. An entry with weight
      // 0 can never be chosen, since r is never negative here.
      if (r < weights[i]) return static_cast<int>(i);
      r -= weights[i];
    }
    // With weights of zero or more the loop has returned by now; this line only gives the function
    // a value on every path.
    return static_cast<int>(N - 1);
  }

 private:
  std::uint64_t state_;
};

// ------------------------------------------------------------ calendar

// Days since 1 January 1970 in the proleptic Gregorian calendar; only
// differences and conversions back are used.
long days_from_civil(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day becomes the last day of the year. That keeps it out of the month arithmetic below.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years, after which the calendar repeats. Taking off 399 first makes the division
  // round down for negative years too.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  // Day of the March-based year, from 0. (153 * m + 2) / 5 gives the days before month m with
  // March as 0: 31 for April, 61 for May.
  const long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves the zero point to 1 January 1970. For 03-15-1993 the
  // era is 4, yoe 393, doy 14 and doe 143554, so the result is 584388 + 143554 - 719468 = 8474.
  return era * 146097 + doe - 719468;
}

// A calendar date with month 1 to 12 and day 1 to 31, as civil_from_days returns it.
struct Civil {
  int year, month, day;
};

// The inverse of days_from_civil, going through the same March-based era, year and day. 8474 gives
// era 4 and doe 143554, then yoe 393 and doy 14, and so 03-15-1993.
Civil civil_from_days(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The divisions take the leap days out of doe before it is divided by 365, so that the last day
  // of a leap year does not count as the first day of the next one.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number with March as 0, the reverse of the 153-day formula in days_from_civil. Values 10
  // and 11 are January and February, which is why the year goes up by one for them below.
  const long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// 0 = Sunday .. 6 = Saturday.
int weekday(long day) { return static_cast<int>(((day % 7) + 11) % 7); }

// Century years are leap years only when they divide by 400: 2000 is one, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12. Entry 0 of the table only fills the place before January, so that a month
// number can be used as the index directly.
int month_length(int year, int month) {
  static constexpr std::array<int, 13> lengths{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : lengths[static_cast<std::size_t>(month)];
}

// Writes exactly two characters and no terminator. Only the last two digits of value count, so 5
// becomes "05", and a year has to be passed in two halves, as date_chars does.
void put_two_digits(char* out, int value) {
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// MM-DD-YYYY, the form of every date in the store's files.
std::array<char, 10> date_chars(long day) {
  // Returns a fixed array instead of a string, so that put_date can fill a record field without
  // building a string for each of the many records.
  const Civil c = civil_from_days(day);
  std::array<char, 10> out{};
  put_two_digits(&out[0], c.month);
  out[2] = '-';
  put_two_digits(&out[3], c.day);
  out[5] = '-';
  put_two_digits(&out[6], c.year / 100);
  put_two_digits(&out[8], c.year % 100);
  return out;
}

std::string date_text(long day) {
  const auto chars = date_chars(day);
  return {chars.data(), chars.size()};
}

// MM-DD-YY.LOG, the name the end-of-day routine gives a day's closing log.
long parse_today(const std::string& text) {
  // Any character that is not a digit makes the whole number -1. The range checks further down
  // reject that value, so a text such as "0a-15-1993" needs no check of its own.
  const auto digits = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  // The length has to be checked before digits() is called, because digits() indexes the text
  // without looking at its size.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') {
    throw std::invalid_argument("today must be a date MM-DD-YYYY, not \"" + text + "\"");
  }
  // The checks below run from left to right, and month is tested before month_length uses it as an
  // array index.
  const int month = digits(0, 2), day = digits(3, 2), year = digits(6, 4);
  if (month < 1 || month > 12 || year < 1950 || year > 2099 || day < 1 ||
      day > month_length(year, month)) {
    throw std::invalid_argument("today is not a calendar date from 1950 to 2099: " + text);
  }
  return days_from_civil(year, month, day);
}

// ------------------------------------------------------------ output

// A file written in large blocks with plain POSIX calls.
class BlockFile {
 public:
  // Creates the file or empties an existing one. If this fails the constructor throws, so a
  // BlockFile that exists has an open descriptor until close() is called.
  explicit BlockFile(std::filesystem::path path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) fail("cannot create");
    // The reserve covers a full block and some room to spare. new_record() flushes before a record
    // would pass the block size, so the buffer does not have to grow while records of ordinary
    // size are added.
    buffer_.reserve(block_size + 4096);
  }
  // The object owns the descriptor, and a copy would close it a second time.
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  // Only gives the descriptor back when an exception cuts the writing short. Bytes still in the
  // buffer are not written here, so a complete file needs a call to close().
  ~BlockFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The bytes go into the buffer first and the size is tested afterwards, so one large text may
  // pass the block size for a moment before it is flushed in one go.
  void append(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= block_size) flush();
  }
  // Room for one record of `length` blanks at the end of the buffer.
  char* new_record(int length) {
    // Flushing before the record is added keeps each record whole in the buffer while its fields
    // are being filled in.
    if (buffer_.size() + static_cast<std::size_t>(length) > block_size) flush();
    buffer_.append(static_cast<std::size_t>(length), ' ');
    // The pointer leads into the buffer and is good only until the next append(), new_record() or
    // close(). Callers therefore finish one record before they ask for the next.
    return buffer_.data() + buffer_.size() - length;
  }
  // Writes out the rest of the buffer and reports a failed close, which a destructor could not do.
  // It is called once, after the last record.
  void close() {
    flush();
    if (::close(fd_) != 0) {
      // The descriptor is marked as gone before fail() throws, so that the destructor does not
      // close it again.
      fd_ = -1;
      fail("cannot close");
    }
    fd_ = -1;
  }

 private:
  // 2^22 bytes, or 4 MiB, for each write.
  static constexpr std::size_t block_size = std::size_t{1} << 22;

  // write() may take only part of the buffer, so the loop goes on from the bytes already done. A
  // call broken off by a signal (EINTR) is tried again; any other error throws.
  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write");
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }
  // Reads errno, so it has to be called straight after the system call that failed, before
  // anything else can change it.
  [[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(),
                            std::string(what) + " " + path_.string());
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::string buffer_;
};

// Field writers: left-aligned, blank-padded (the record starts all blanks),
// cut at the field width.
void put(char* record, const FieldSpec& field, std::string_view text) {
  // Copies no terminator and leaves the rest of the field as it was. Writing a shorter text over a
  // field that is already filled would therefore leave the tail of the old one.
  std::memcpy(record + field.offset, text.data(),
              std::min(text.size(), static_cast<std::size_t>(field.width)));
}

// std::to_chars takes no notice of the locale, so no thousands separators can get in. As put()
// cuts on the right, a number too wide for its field would lose its last digits; values have to be
// kept narrow enough by the caller.
void put_number(char* record, const FieldSpec& field, long value) {
  std::array<char, 24> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  put(record, field,
      std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())));
}

// Whole cents as dollars with two decimals: 1995 -> "19.95", -125 -> "-1.25".
std::string money_text(long cents) {
  // The sign is written separately because whole / 100 is 0 for amounts under a dollar: -25 cents
  // has to come out as "-0.25".
  std::string text = cents < 0 ? "-" : "";
  const long whole = std::labs(cents);
  text += std::to_string(whole / 100);
  text += '.';
  // The two cent digits are written one by one to keep a leading zero: 5 cents gives "0.05".
  text += static_cast<char>('0' + whole % 100 / 10);
  text += static_cast<char>('0' + whole % 10);
  return text;
}

void put_money(char* record, const FieldSpec& field, long cents) {
  put(record, field, money_text(cents));
}

void put_date(char* record, const FieldSpec& field, long day) {
  const auto chars = date_chars(day);
  put(record, field, std::string_view(chars.data(), chars.size()));
}

// Sequential text: one value per line, CR LF. A value with a comma or with
// blanks at either end is quoted so that it reads back whole; the store's
// texts never hold a double quote.
void append_value(std::string& out, std::string_view value) {
  // There is no escape for a quote inside a quoted value here, so such a text is refused rather
  // than written in a form that reads back differently.
  if (value.find('"') != std::string_view::npos) {
    throw std::logic_error("demo value holds a double quote");
  }
  // A value such as SPRINGFIELD, ILLINOIS would otherwise be read back as two. An empty value is
  // not quoted and becomes a bare line end.
  const bool quoted = value.find(',') != std::string_view::npos ||
                      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (quoted) out += '"';
  out += value;
  if (quoted) out += '"';
  out += "\r\n";
}

// For the small text files that are put together in memory first. The call to close() is what gets
// the bytes to disk and reports a failure.
void write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  BlockFile file(path);
  file.append(bytes);
  file.close();
}

// ------------------------------------------------------------ code lists

// OPTIONS.DTA list 1: movie categories (also used for sub-categories).
constexpr std::array<std::string_view, 22> category_names{
    "ACTION", "ADVENTURE",    "ANIMATION", "CHILDREN", "CLASSICS", "COMEDY",
    "CULT",   "DOCUMENTARY",  "DRAMA",     "FAMILY",   "FANTASY",  "FOREIGN",
    "HORROR", "MARTIAL ARTS", "MUSICAL",   "MYSTERY",  "ROMANCE",  "SCIENCE FICTION",
    "SPORTS", "SUSPENSE",     "WAR",       "WESTERN"};
// Share of titles per category code 1..22.
constexpr std::array<int, 22> category_weights{12, 5, 3, 6, 4, 14, 1, 2, 14, 4, 3,
                                               2,  7, 2, 1, 3, 4,  6, 1, 3,  1, 1};
// These codes are positions in category_names counted from 1, since entry 0 of each options list
// means that nothing is assigned. Reordering the names means changing the four constants as well.
constexpr int category_children = 4;
constexpr int category_animation = 3;
constexpr int category_family = 10;
constexpr int category_documentary = 8;

// List 2: ratings.
constexpr std::array<std::string_view, 6> rating_names{"G", "PG",    "PG-13",
                                                       "R", "NC-17", "NOT RATED"};
// One weight per rating in the same order as the names. NC-17, code 5, comes up about twice in a
// hundred draws, and titles in the children's, animation and family categories do not use this
// table.
constexpr std::array<int, 6> rating_weights{8, 20, 22, 38, 2, 10};

// List 3: media types.
constexpr std::array<std::string_view, 4> media_names{"VHS", "BETA", "LASER DISC", "8MM VIDEO"};
// Same order as media_names. write_movies adds 1 to the index to get the code, so code 3 is the
// laser disc.
constexpr std::array<int, 4> media_weights{86, 7, 5, 2};

// List 4: distributors ("WHERE PURCHASED").
constexpr std::array<std::string_view, 13> distributor_names{
    "NORTHSTAR VIDEO", "COASTLINE DIST", "MIDWEST VIDEO", "SUMMIT FILMS",   "REDWOOD VIDEO",
    "PRAIRIE VIDEO",   "ATLAS DIST",     "HARBOR LIGHT",  "KEYSTONE VIDEO", "PINEWOOD TAPES",
    "METRO VIDEO",     "TAPE EXCHANGE",  "LOCAL PURCHASE"};
// Same order as distributor_names. Code 12 can be drawn from here and is also set directly for
// tapes bought used.
constexpr std::array<int, 13> distributor_weights{18, 14, 14, 10, 9, 8, 7, 5, 4, 3, 3, 3, 2};
constexpr int distributor_tape_exchange = 12;

// List 8: depreciation methods (the loader puts the same texts there).
constexpr std::array<std::string_view, 4> depreciation_names{
    "NOT FOR SALE", "FIXED AMOUNT", "LOWER DOLLAR AMOUNT", "LOWER PERCENTAGE"};
// Index + 1 is the method code that write_movies switches on to work out the sale price.
constexpr std::array<int, 4> depreciation_weights{40, 25, 20, 15};

// Rental price codes and what one rental costs (cents): A new releases, down
// to D for the old catalogue.
constexpr std::array<char, 4> price_codes{'A', 'B', 'C', 'D'};
// Same order as price_codes. The rentals in the daily logs are priced from this table too, and the
// first four values of DAILY.DTA repeat it as text, so a change here belongs there as well.
constexpr std::array<long, 4> rent_cents{300, 250, 199, 99};

// MERCH.FIL: the goods the store sells besides its rentals, with their unit,
// retail price and whether sales tax is due; the vendors they come from; and
// the suffixes of the later rounds of the list, variants of the same goods.
struct MerchandiseItem {
  std::string_view description;
  std::string_view unit;
  long retail;  // cents
  bool taxed;
};
constexpr std::array<MerchandiseItem, 24> merchandise_items{{
    {"MICROWAVE POPCORN", "EA", 150, true}, {"CANDY BAR", "EA", 75, true},
    {"SODA 12 OZ CAN", "EA", 75, true},     {"LICORICE ROPE", "EA", 50, true},
    {"CHEWING GUM", "PK", 35, true},        {"POTATO CHIPS", "BG", 99, true},
    {"BLANK TAPE T-120", "EA", 499, true},  {"BLANK TAPE 3 PACK", "PK", 1299, true},
    {"HEAD CLEANER", "EA", 999, true},      {"TAPE REWINDER", "EA", 1999, true},
    {"RF SWITCH", "EA", 699, true},         {"VIDEO CABLE 6 FT", "EA", 599, true},
    {"TAPE STORAGE CASE", "EA", 299, true}, {"UNIVERSAL REMOTE", "EA", 2499, true},
    {"VCR DUST COVER", "EA", 899, true},    {"GIFT CERTIFICATE", "EA", 1000, false},
    {"PREVIEWED MOVIE", "EA", 995, true},   {"SELL-THROUGH MOVIE", "EA", 1995, true},
    {"VCR 2-HEAD", "EA", 19995, true},      {"VCR 4-HEAD HI-FI", "EA", 29995, true},
    {"STORE T-SHIRT", "EA", 1200, true},    {"MOVIE POSTER", "EA", 500, true},
    {"BATTERIES AA 4 PK", "PK", 399, true}, {"POPCORN BOX 24 CT", "CS", 2400, true},
}};
constexpr std::array<std::string_view, 6> merchandise_vendors{
    "GREAT LAKES CANDY", "NORTHSTAR VIDEO", "ACME ELECTRONICS",
    "CITY WHOLESALE",    "SUNRISE SNACKS",  "MIDWEST VIDEO"};
constexpr std::array<std::string_view, 5> merchandise_variants{"", " MINT", " LARGE", " DELUXE",
                                                               " BULK"};

// ------------------------------------------------------------ word lists

constexpr std::array<std::string_view, 52> title_adjectives{
    "MIDNIGHT",  "LAST",     "SILENT",   "BROKEN",   "GOLDEN",   "SECOND",  "FINAL",   "DARK",
    "HIDDEN",    "WILD",     "LONG",     "CROOKED",  "DISTANT",  "FROZEN",  "BURNING", "HOLLOW",
    "IRON",      "SILVER",   "CRIMSON",  "LONELY",   "RESTLESS", "SAVAGE",  "QUIET",   "ENDLESS",
    "FORGOTTEN", "LUCKY",    "RUNAWAY",  "STOLEN",   "SECRET",   "DEADLY",  "FALLEN",  "RISING",
    "NORTHERN",  "SOUTHERN", "ELECTRIC", "DOUBLE",   "PAPER",    "VELVET",  "STEEL",   "SUMMER",
    "WINTER",    "AUTUMN",   "MOONLIT",  "BLUE",     "SCARLET",  "TWISTED", "BRAVE",   "CRAZY",
    "HAPPY",     "LITTLE",   "RAGGED",   "RIVERSIDE"};
constexpr std::array<std::string_view, 60> title_nouns{
    "HARBOR",   "ORCHARD",  "HIGHWAY", "NIGHT",      "SUMMER",   "WITNESS",  "PROMISE", "FRONTIER",
    "STRANGER", "KINGDOM",  "RIVER",   "MOUNTAIN",   "CITY",     "GARDEN",   "STORM",   "HEART",
    "SHADOW",   "ECHO",     "CIRCUS",  "DETECTIVE",  "HUNTER",   "CROSSING", "FORTUNE", "DIAMOND",
    "ENGINE",   "LEGACY",   "VOYAGE",  "MISSION",    "TARGET",   "TERMINAL", "COWBOY",  "MERMAID",
    "DRAGON",   "WEEKEND",  "HOLIDAY", "REUNION",    "VERDICT",  "CONTRACT", "SIGNAL",  "TIDE",
    "CANYON",   "DESERT",   "SKYLINE", "LIGHTHOUSE", "RAILROAD", "CARNIVAL", "MOTEL",   "BALLROOM",
    "ALIBI",    "FUGITIVE", "ROOKIE",  "PARTNER",    "SAINT",    "SPARROW",  "FALCON",  "WOLF",
    "TIGER",    "COMET",    "PLANET",  "ROBOT"};
constexpr std::array<std::string_view, 26> title_plurals{
    "SHADOWS", "SECRETS", "GHOSTS",   "SONGS",    "STREETS", "DREAMS",   "WINGS",
    "RIDERS",  "ECHOES",  "SISTERS",  "BROTHERS", "LEGENDS", "ANGELS",   "SOLDIERS",
    "LIGHTS",  "BELLS",   "WHISPERS", "THIEVES",  "KINGS",   "WARRIORS", "VOICES",
    "SPIRITS", "DAYS",    "NIGHTS",   "HEROES",   "STARS"};
constexpr std::array<std::string_view, 30> title_places{
    "PINE HOLLOW",  "MAPLE STREET", "SILVER LAKE",   "RED CANYON",  "HARLOW COUNTY", "BLACKWATER",
    "NORTH RIDGE",  "EAGLE PASS",   "CEDAR FALLS",   "WILLOW BEND", "STONEBRIDGE",   "FOX HILL",
    "PARADISE BAY", "CRYSTAL CITY", "THE ISLAND",    "THE VALLEY",  "THE OLD MILL",  "THE BIG CITY",
    "ELM GROVE",    "MARS",         "THE MOON",      "CAMP WANOKA", "DEVIL'S GAP",   "LOST CREEK",
    "HAVEN POINT",  "THE BORDER",   "GRAND CENTRAL", "SHADY ACRES", "THE NORTH SEA", "ROUTE 9"};
// Each phrase ends in a blank, because make_title_name puts the place name directly behind it.
constexpr std::array<std::string_view, 9> title_phrases{
    "RETURN TO ", "ESCAPE FROM ", "NIGHT AT ",  "SHOWDOWN AT ", "TROUBLE IN ",
    "SUMMER AT ", "LOST IN ",     "MURDER IN ", "WEEKEND AT "};
// Each entry brings its own blank or colon and is joined to the name without a separator.
constexpr std::array<std::string_view, 8> title_sequels{
    " II", " III", " IV", " 2", " 3", " PART II", " PART THREE", ": THE SEQUEL"};
constexpr std::array<std::string_view, 30> first_names{
    "HARLAN", "MAGGIE", "DEXTER", "LUCY", "AMOS", "NELL", "RUBY",  "OWEN",  "CLARA", "WALT",
    "JOSIE",  "MILO",   "HATTIE", "GUS",  "ROSE", "EZRA", "VERA",  "CASEY", "BILLY", "MARTHA",
    "LEON",   "DORIS",  "FRANK",  "IRIS", "JACK", "NORA", "EDDIE", "GRACE", "SAM",   "TESS"};
// Two names carry code-page-437 letters (0x90 is E acute, 0x9A U umlaut),
// as the store's files hold them.
constexpr std::array<std::string_view, 40> surnames{
    "ABBOTT",     "BARLOW",    "CALLOWAY", "DEVEREAUX",    "ELLISON",  "HOLLIS",   "IVERS",
    "JESSUP",     "KESSLER",   "LANGSTON", "MERRIWEATHER", "NORCROSS", "OAKLEY",   "PRESCOTT",
    "QUINLAN",    "RAINES",    "SHERWOOD", "TALBOT",       "UPTON",    "VANCE",    "WHITLOCK",
    "YARBOROUGH", "ZELLER",    "MORAN",    "CASSIDY",      "DELANEY",  "FLETCHER", "HARDWICK",
    "LOCKHART",   "PEMBERTON", "REYES",    "SANTOS",       "STRAND",   "THORNE",   "WEBB",
    "DUPR\x90",   "M\x9aLLER", "OKAFOR",   "NAKAMURA",     "BRENNAN"};
constexpr std::array<std::string_view, 10> title_comment_texts{
    "WIDESCREEN EDITION", "CLOSED CAPTIONED", "DIRECTOR'S CUT", "STAFF PICK", "SUBTITLED",
    "AWARD WINNER",       "FAMILY FAVORITE",  "TWO TAPE SET",   "COLORIZED",  "ASK FOR THE POSTER"};

// ------------------------------------------------------------ the store model

// The largest record number a five-character copy list slot holds.
constexpr long max_listed_record = 99'999;

// Which days the store was open over the log period. Purchases, new members and daily logs all go
// by it, so that what happened on a day can be found in a log for that day.
struct Calendar {
  // The days here are day numbers as days_from_civil gives them. Today itself lies outside the log
  // range, since its day has not been closed yet.
  long today = 0;
  long first_log_day = 0;  // the 1st of the month three months before today's
  long last_log_day = 0;   // yesterday
  std::vector<bool> open;  // per day of the log range

  // Has to hold before a day is turned into an index of open, which starts at first_log_day. The
  // per-day counters of DemoStore are indexed the same way.
  bool in_range(long day) const { return day >= first_log_day && day <= last_log_day; }
  bool is_open(long day) const {
    return in_range(day) && open[static_cast<std::size_t>(day - first_log_day)];
  }
  // Inside the log range a purchase or a new member can only fall on a day the
  // store was open: move it to the next open day (or back, at the range end).
  long business_day(long day) const {
    // Days before the log range have no log to agree with and stay as they are.
    if (!in_range(day)) return day;
    for (long d = day; d <= last_log_day; ++d)
      if (is_open(d)) return d;
    for (long d = day; d >= first_log_day; --d)
      if (is_open(d)) return d;
    // Reached only when no day in the range was open; the day is then handed back unchanged.
    return day;
  }
};

// The fixed holidays are New Year's Day, 4 July and Christmas. The fourth Thursday of a month
// falls on the 22nd to the 28th, so the day of the month is enough to recognise it.
bool is_holiday(long day) {
  const Civil c = civil_from_days(day);
  const int wd = weekday(day);
  if ((c.month == 1 && c.day == 1) || (c.month == 7 && c.day == 4) ||
      (c.month == 12 && c.day == 25)) {
    return true;
  }
  // Thanksgiving, the fourth Thursday of November.
  return c.month == 11 && wd == 4 && c.day >= 22 && c.day <= 28;
}

// rng is a copy, so the draws made here do not touch the caller's stream.
Calendar make_calendar(long today, DemoRandom rng) {
  Calendar cal;
  cal.today = today;
  const Civil t = civil_from_days(today);
  int month = t.month - 3, year = t.year;
  // Steps back over the turn of the year. With today 03-15-1993 the month becomes 0, then 12 of
  // 1992, so the logs run from 12-01-1992 to 03-14-1993, 104 days.
  if (month < 1) {
    month += 12;
    year -= 1;
  }
  cal.first_log_day = days_from_civil(year, month, 1);
  cal.last_log_day = today - 1;
  for (long d = cal.first_log_day; d <= cal.last_log_day; ++d) {
    // Closed on holidays and on most Sundays.
    const bool closed = is_holiday(d) || (weekday(d) == 0 && !rng.percent(25));
    // One entry for each day of the range, in order, so that open[day - first_log_day] finds the
    // right one.
    cal.open.push_back(!closed);
  }
  return cal;
}

// Plan of one title, built up in steps: plan_titles sets the dates and codes, plan_copies sets
// wanted_copies, and write_movies fills listed, which write_titles then prints. Its index in
// titles_ plus 1 is the title number.
struct Title {
  long date_added = 0;
  bool deleted = false;
  // False for a few titles that stay in the file but own no copy, so that empty copy lists occur
  // too.
  bool gets_copies = true;
  int wanted_copies = 0;
  int category = 0;
  // 0 means that the title has no sub-category.
  int subcategory = 0;
  int rating = 0;
  std::vector<long> listed;  // MOVIES.FIL record numbers in the copy list
};

// One tape. After plan_copies has sorted copies_, the index plus 1 is the tape's record number in
// the movie file.
struct Copy {
  long purchase_day;
  int title;  // 0-based title index
  int k;      // copy number within the title
};

// Distinct indices 0..n-1, `count` of them, in ascending order.
std::vector<long> choose_indices(long n, long count, DemoRandom& rng) {
  std::vector<long> all(static_cast<std::size_t>(n));
  std::iota(all.begin(), all.end(), 0L);
  // Asking for more than there is gives all indices instead of running past the end.
  count = std::min(count, n);
  // A shuffle that stops after count steps: each step swaps a random one of the entries not yet
  // fixed into place i. No index can come up twice, and the first count entries are the choice.
  for (long i = 0; i < count; ++i) {
    std::swap(all[static_cast<std::size_t>(i)],
              all[static_cast<std::size_t>(rng.between(i, n - 1))]);
  }
  all.resize(static_cast<std::size_t>(count));
  std::sort(all.begin(), all.end());
  return all;
}

// About one in a hundred, at least one once there are ten.
long few_of(long n, long per_hundred) { return n >= 10 ? std::max(1L, n * per_hundred / 100) : 0; }

std::string make_title_name(DemoRandom& rng, std::unordered_set<std::string>& used) {
  // Runs until a name is both short enough and new. The first twelve attempts use the plain
  // patterns, and later ones add a number.
  for (int attempt = 0;; ++attempt) {
    std::string name;
    // A long run of a big store exhausts the plain patterns; from then on a
    // plain name gets the number of a later instalment of its series.
    const bool numbered = attempt >= 12;
    // Patterns 0 to 7 in the order of the cases below. The weights add up to 100, so each is a
    // percentage.
    int pattern = rng.weighted(std::array<int, 8>{20, 20, 8, 14, 12, 10, 6, 10});
    // Pattern 7 already ends in a sequel mark, and a number after it would give a name like "DARK
    // RIVER II 5".
    if (numbered && pattern == 7) pattern = 0;
    switch (pattern) {
      case 0:
        name = std::string(rng.pick(title_adjectives)) + " " + std::string(rng.pick(title_nouns));
        break;
      case 1:
        name = "THE " + std::string(rng.pick(title_adjectives)) + " " +
               std::string(rng.pick(title_nouns));
        break;
      case 2:
        name = "THE " + std::string(rng.pick(title_nouns));
        break;
      case 3:
        name = std::string(rng.pick(title_plurals)) + " OF " + std::string(rng.pick(title_places));
        break;
      case 4:
        name = std::string(rng.pick(title_phrases)) + std::string(rng.pick(title_places));
        break;
      case 5:
        name = std::string(rng.pick(title_nouns)) + " OF THE " + std::string(rng.pick(title_nouns));
        break;
      case 6:
        name = std::string(rng.pick(first_names)) + "'S " + std::string(rng.pick(title_nouns));
        break;
      default:
        name = std::string(rng.pick(title_adjectives)) + " " + std::string(rng.pick(title_nouns)) +
               std::string(rng.pick(title_sequels));
        break;
    }
    // The range of numbers grows with each attempt: attempt 12 picks 2 or 3, attempt 20 picks 2 to
    // 11. However many names are taken, a free one is found in the end.
    if (numbered) name += " " + std::to_string(2 + rng.below(attempt - 10));
    // The length is tested first, so a name that is too long is not put into used. insert()
    // reports false when the name is already there, and the loop then tries again.
    if (name.size() <= 35 && used.insert(name).second) return name;
  }
}

std::string make_starring(DemoRandom& rng) {
  const std::string a = std::string(rng.pick(surnames));
  std::string b = std::string(rng.pick(surnames));
  while (b == a) b = std::string(rng.pick(surnames));
  // Three forms are tried, from the fullest to the shortest, against a limit of 20 characters: "H.
  // VANCE, L. WEBB" has 17 and is taken as it is.
  const std::string with_initials = std::string(1, rng.pick(first_names)[0]) + ". " + a + ", " +
                                    std::string(1, rng.pick(first_names)[0]) + ". " + b;
  if (with_initials.size() <= 20) return with_initials;
  // WHITLOCK and PRESCOTT would need 24 characters with initials but fit as "WHITLOCK, PRESCOTT",
  // which has 18. MERRIWEATHER and YARBOROUGH do not fit either way, so the first stands alone.
  if (a.size() + 2 + b.size() <= 20) return a + ", " + b;
  return a;
}

// ------------------------------------------------------------ the generator

class DemoStore {
 public:
  // Keeps a reference to options, which must outlive the object. rng_ is never drawn from
  // directly; each step takes its own numbered stream from it.
  DemoStore(const DemoStoreOptions& options, long today)
      : options_(options), rng_(options.seed), dir_(options.out_dir) {
    calendar_ = make_calendar(today, rng_.stream(1));
  }

  // The order matters. The plans come before the files; write_movies fills the copy lists for
  // write_titles; movies, players and customers leave the counts that the daily logs and the
  // franchise file use; and write_keys needs the record totals of all files before it.
  DemoStoreSummary run() {
    std::filesystem::create_directories(dir_);
    plan_titles();
    plan_copies();
    write_movies();
    write_titles();
    write_merchandise();
    write_players();
    write_customers();
    write_daily_logs();
    write_keys();
    write_options();
    write_company_and_daily();
    write_franchise();
    return summary_;
  }

 private:
  long title_total() const {
    // 0 asks for a number worked out from the copies, rounded up: 200 copies give 67 titles, 1
    // copy gives 1 and none gives none. The cap keeps title numbers within five digits.
    if (options_.titles > 0) return options_.titles;
    return std::min(99'999L, (options_.copies + 2) / 3);
  }

  void plan_titles() {
    DemoRandom rng = rng_.stream(2);
    const long n = title_total();
    const long today = calendar_.today;
    // The catalogue reaches back about eight years.
    const long catalogue_start = today - 8 * 365;
    std::vector<long> added(static_cast<std::size_t>(n));
    for (auto& day : added) {
      // One title in ten is a recent release, bought in the last four months.
      day = rng.percent(10) ? rng.between(today - 120, today - 1)
                            : rng.between(catalogue_start, today - 1);
      // The result stays before today, as the log range ends yesterday. Without this step a title
      // could arrive on a day that has no log.
      day = calendar_.business_day(day);
    }
    // Sorting first makes title numbers rise with the date a title was added.
    std::sort(added.begin(), added.end());
    titles_.resize(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
      Title& t = titles_[static_cast<std::size_t>(i)];
      t.date_added = added[static_cast<std::size_t>(i)];
      // The + 1 turns the index into the code used in OPTIONS.DTA, where entry 0 is kept for "NONE
      // ASSIGNED".
      t.category = rng.weighted(category_weights) + 1;
      const bool kids = t.category == category_children || t.category == category_animation ||
                        t.category == category_family;
      // Codes 1 and 2 are G and PG, the only ratings these categories get.
      t.rating = kids ? static_cast<int>(rng.between(1, 2)) : rng.weighted(rating_weights) + 1;
      if (rng.percent(15)) {
        t.subcategory = rng.weighted(category_weights) + 1;
        // Moves on to the next category when both are the same; the modulo takes 22 back to 1, so
        // the result stays within 1 to 22.
        if (t.subcategory == t.category) t.subcategory = t.category % 22 + 1;
      }
    }
    // few_of gives none below ten titles, at least one from ten on, and 2 for 250. This choice and
    // the next are made separately, so one title can be in both.
    for (long i : choose_indices(n, few_of(n, 1), rng))
      titles_[static_cast<std::size_t>(i)].deleted = true;
    for (long i : choose_indices(n, few_of(n, 3), rng))
      titles_[static_cast<std::size_t>(i)].gets_copies = false;
  }

  // The same 120 days that plan_titles uses for recent releases and write_movies for price code A.
  bool is_new_release(const Title& t) const { return t.date_added >= calendar_.today - 120; }

  // How many copies each title gets: new releases several, the catalogue one
  // to three, adjusted so that the total is exactly the copies asked for.
  void plan_copies() {
    DemoRandom rng = rng_.stream(3);
    std::vector<long> stocked;
    for (long i = 0; i < static_cast<long>(titles_.size()); ++i) {
      const Title& t = titles_[static_cast<std::size_t>(i)];
      // A deleted title gets no copies, so no tape points to a title record that has been removed.
      if (!t.deleted && t.gets_copies) stocked.push_back(i);
    }
    const long wanted = options_.copies;
    // With more titles than copies, only as many titles as there are copies keep a place. From
    // here on stocked is never larger than wanted, which is what lets the trimming below reach the
    // exact total with at least one copy for each title.
    if (static_cast<long>(stocked.size()) > wanted) {
      std::vector<long> keep;
      for (long i : choose_indices(static_cast<long>(stocked.size()), wanted, rng))
        keep.push_back(stocked[static_cast<std::size_t>(i)]);
      stocked = keep;
    }
    long total = 0;
    for (long i : stocked) {
      Title& t = titles_[static_cast<std::size_t>(i)];
      // New releases start with 4 to 9 copies, the others with 1 (half of them), 2 or 3. These are
      // first guesses, and total is then brought to wanted.
      t.wanted_copies = is_new_release(t) ? static_cast<int>(rng.between(4, 9))
                                          : 1 + rng.weighted(std::array<int, 3>{50, 30, 20});
      total += t.wanted_copies;
    }
    // Trim or top up one copy at a time on random titles; a pool of the
    // titles that can still change keeps this quick.
    std::vector<long> pool;
    const auto refill = [&](auto can_change) {
      pool.clear();
      for (long i : stocked)
        if (can_change(titles_[static_cast<std::size_t>(i)])) pool.push_back(i);
    };
    // Changes one random title of the pool by step until the total fits or no title can change any
    // more.
    const auto take = [&](auto can_change, int step) {
      while (total != wanted && !pool.empty()) {
        const auto slot = static_cast<std::size_t>(rng.below(static_cast<long>(pool.size())));
        Title& t = titles_[static_cast<std::size_t>(pool[slot])];
        t.wanted_copies += step;
        total += step;
        // A title that has reached its limit is overwritten by the last entry of the pool and the
        // pool shortened. That takes constant time, and the order of the pool does not matter
        // because slots are drawn at random.
        if (!can_change(t)) {
          pool[slot] = pool.back();
          pool.pop_back();
        }
      }
    };
    // Stopping at one copy cannot leave total too high, because stocked holds at most wanted
    // titles.
    if (total > wanted) {
      const auto above_one = [](const Title& t) { return t.wanted_copies > 1; };
      refill(above_one);
      take(above_one, -1);
    } else if (total < wanted) {
      // A copy list names at most nine copies; only a store bigger than nine
      // copies for every title gets more than that.
      const auto below_nine = [](const Title& t) { return t.wanted_copies < 9; };
      refill(below_nine);
      take(below_nine, +1);
      // With this test no title ever leaves the pool, so the second round ends only when the total
      // is right, or at once if the pool is empty.
      const auto any = [](const Title&) { return true; };
      refill(any);
      take(any, +1);
    }

    copies_.reserve(static_cast<std::size_t>(wanted));
    for (long i : stocked) {
      const Title& t = titles_[static_cast<std::size_t>(i)];
      // About two thirds of the copies arrive with the title: 4 of 6, 2 of 3. The max() keeps a
      // single copy in the first batch, since 1 * 2 / 3 is 0.
      const int first_batch = std::max(1, t.wanted_copies * 2 / 3);
      for (int k = 0; k < t.wanted_copies; ++k) {
        long day = t.date_added;
        // Later copies were bought when the title proved popular.
        if (k >= first_batch && t.date_added < calendar_.today - 1) {
          // Up to 400 days after the title was added but no later than yesterday. Every copy is
          // therefore at least one day old, which the rental figures in write_movies build on.
          day = calendar_.business_day(
              rng.between(t.date_added, std::min(calendar_.today - 1, t.date_added + 400)));
        }
        copies_.push_back(Copy{day, static_cast<int>(i), k});
      }
    }
    // Record numbers follow the order of purchase, as the rental programs
    // append each new tape. A copy list slot holds record numbers up to
    // 99999 only, so a store bigger than that has the first copy of every
    // title in the low records and the further copies after them; otherwise
    // most titles would list no copy at all.
    const bool first_copies_first = wanted > max_listed_record;
    // The title and copy number settle equal dates, and no two copies share both, so the order is
    // fully determined. std::sort alone promises nothing about the order of equal elements.
    std::sort(copies_.begin(), copies_.end(), [first_copies_first](const Copy& a, const Copy& b) {
      if (first_copies_first && (a.k > 0) != (b.k > 0)) return b.k > 0;
      if (a.purchase_day != b.purchase_day) return a.purchase_day < b.purchase_day;
      if (a.title != b.title) return a.title < b.title;
      return a.k < b.k;
    });
  }

  // MOVIES.FIL: a record per planned copy, in record-number order, about one
  // in a hundred of them deleted.
  void write_movies() {
    DemoRandom rng = rng_.stream(4);
    const long n = static_cast<long>(copies_.size());
    std::vector<bool> deleted(static_cast<std::size_t>(n), false);
    for (long i : choose_indices(n, few_of(n, 1), rng)) deleted[static_cast<std::size_t>(i)] = true;

    added_per_day_.assign(calendar_.open.size(), 0);
    BlockFile file(dir_ / std::string(movie_file_name));
    for (long r = 1; r <= n; ++r) {
      const Copy& copy = copies_[static_cast<std::size_t>(r - 1)];
      Title& title = titles_[static_cast<std::size_t>(copy.title)];
      char* rec = file.new_record(movie_record_length);
      put_media(rec, rng);
      const int code = put_rent_price_code(rec, title, rng);
      const long cost = put_purchase(rec, copy, code, rng);
      put_sale_terms(rec, title, cost, rng);
      put_shelf(rec, title, code, rng);
      const int status = put_status_and_rentals(rec, copy, code, rng);
      put_number(rec, movie_field::title_number, copy.title + 1);
      if (deleted[static_cast<std::size_t>(r - 1)]) {
        put(rec, movie_field::media_type_code, deleted_mark);
        ++summary_.deleted_movies;
      } else {
        count_live_copy(r, copy, title, status);
      }
    }
    file.close();
    summary_.movie_records = n;
  }

  // The media type, and the stereo flag (every laser disc is stereo).
  static void put_media(char* rec, DemoRandom& rng) {
    using namespace movie_field;
    const int media = rng.weighted(media_weights) + 1;
    put_number(rec, media_type_code, media);
    put(rec, stereo_flag, media == 3 || rng.percent(40) ? "Y" : "N");
  }

  // The price code follows the title's age, with the odd exception. Returns
  // its index in price_codes (0 for A .. 3 for D).
  int put_rent_price_code(char* rec, const Title& title, DemoRandom& rng) const {
    const long age = calendar_.today - title.date_added;
    int code = age < 120 ? 0 : age < 365 ? 1 : age < 3 * 365 ? 2 : 3;
    if (rng.percent(10)) code = static_cast<int>(rng.below(4));
    put(rec, movie_field::rent_price_code,
        std::string_view(&price_codes[static_cast<std::size_t>(code)], 1));
    return code;
  }

  // Where and when the copy was bought, what it cost (returned, in cents)
  // and its retail price, both by price code. A copy of an older title is
  // now and then a used tape from the tape exchange, at half the cost.
  static long put_purchase(char* rec, const Copy& copy, int code, DemoRandom& rng) {
    using namespace movie_field;
    const bool used_tape = code >= 2 && rng.percent(8);
    int distributor = used_tape ? distributor_tape_exchange : rng.weighted(distributor_weights) + 1;
    if (rng.percent(2)) distributor = 0;  // NONE ASSIGNED
    put_number(rec, distributor_code, distributor);
    put_date(rec, date_purchased, copy.purchase_day);

    static constexpr std::array<std::array<long, 4>, 4> cost_choices{{{5995, 6495, 6995, 7995},
                                                                      {2495, 3995, 4995, 5995},
                                                                      {1495, 1995, 2495, 2995},
                                                                      {795, 995, 1495, 1995}}};
    static constexpr std::array<long, 4> retail_of_code{8995, 5995, 2995, 1995};
    long cost = rng.pick(cost_choices[static_cast<std::size_t>(code)]);
    if (used_tape) cost = cost / 2 / 100 * 100 + 95;
    put_money(rec, purchase_price, cost);
    put_money(rec, retail_price, retail_of_code[static_cast<std::size_t>(code)]);
    return cost;
  }

  // The depreciation method, and the sale price and its floor it gives: a
  // fixed price, or the cost brought down as the title ages.
  void put_sale_terms(char* rec, const Title& title, long cost, DemoRandom& rng) const {
    using namespace movie_field;
    const long age = calendar_.today - title.date_added;
    const int method = rng.weighted(depreciation_weights) + 1;
    put_number(rec, depreciation_method, method);
    long sale = 0, floor_cents = 0;
    switch (method) {
      case 2:
        sale = rng.pick(std::array<long, 3>{995, 1495, 1995});
        break;
      case 3:
        floor_cents = 495;
        sale = std::max(floor_cents, cost - 1000 * std::min(4L, age / 180));
        break;
      case 4:
        floor_cents = 500;
        sale = std::max(floor_cents, cost * (100 - 10 * std::min(6L, age / 120)) / 100);
        break;
      default:
        break;
    }
    put_money(rec, sale_price, sale);
    put_money(rec, sale_price_floor, floor_cents);
  }

  // Where the copy stands in the store: behind the counter, in the kids'
  // corner, on the new-release wall or on a shelf.
  static void put_shelf(char* rec, const Title& title, int code, DemoRandom& rng) {
    std::string shelf;
    if (title.rating == 5) {
      shelf = "BEHIND COUNTER";
    } else if (title.category == category_children || title.category == category_animation) {
      shelf = "KIDS CORNER " + std::to_string(rng.between(1, 9));
    } else if (code == 0) {
      shelf = "NEW WALL " + std::to_string(rng.between(1, 24));
    } else {
      shelf = "SHELF " + std::string(1, static_cast<char>('A' + rng.below(12))) + "-" +
              std::to_string(rng.between(1, 40));
    }
    put(rec, movie_field::shelf_comment, shelf);
  }

  // Where the copy is: mostly in the store or out, a few sold, damaged or
  // at one of the other stores (2 to 4); then its rentals in the three
  // periods, the day it was last rented and what the rentals took in.
  // Returns the status's index (0 for "I", 1 for "O", ...).
  int put_status_and_rentals(char* rec, const Copy& copy, int code, DemoRandom& rng) const {
    using namespace movie_field;
    const long today = calendar_.today;
    const long since_bought = today - copy.purchase_day;
    static constexpr std::array<std::string_view, 7> statuses{"I", "O", "S", "D", "2", "3", "4"};
    const int status = rng.weighted(code == 0 ? std::array<int, 7>{45, 50, 0, 1, 2, 1, 1}
                                              : std::array<int, 7>{66, 23, 4, 2, 2, 2, 1});
    put(rec, item_status, statuses[static_cast<std::size_t>(status)]);

    const long price = rent_cents[static_cast<std::size_t>(code)];
    const long turns = std::max(1L, since_bought / 4);  // at best a rental every four days
    const long rents_c = std::min(999L, rng.between(0, std::min(turns, 120L)));
    const long rents_b = std::min(999L, rng.between(0, std::min(turns, 60L)));
    long rents_a = std::min(999L, rng.between(0, std::min(turns, 25L)));
    if (status == 1) rents_a = std::max(rents_a, 1L);  // out now, so rented this period
    if (status == 1) {
      put_date(rec, date_last_rented,
               today - rng.between(1, std::min(5L, std::max(1L, since_bought))));
    } else if (rents_a + rents_b + rents_c > 0 && since_bought > 0) {
      put_date(rec, date_last_rented, copy.purchase_day + rng.between(0, since_bought - 1));
    }
    put_number(rec, times_rented_a, rents_a);
    put_number(rec, times_rented_b, rents_b);
    put_number(rec, times_rented_c, rents_c);
    put_money(rec, dollars_generated_a, rents_a * price);
    put_money(rec, dollars_generated_b, rents_b * price);
    put_money(rec, dollars_generated_c, rents_c * price);
    return status;
  }

  // A copy that is not deleted: its title's copy list names it where a slot
  // can, and it counts in the movies of the store before this month (in or
  // out) and in the movies added on its day of the log range.
  void count_live_copy(long r, const Copy& copy, Title& title, int status) {
    // A copy list slot holds five characters and there are nine slots.
    if (r <= max_listed_record && title.listed.size() < static_cast<std::size_t>(copy_slot_count)) {
      title.listed.push_back(r);
    } else {
      ++summary_.unlisted_copies;
    }
    if (status <= 1 && copy.purchase_day < month_start(calendar_.today)) {
      ++movies_before_this_month_;
    }
    if (calendar_.in_range(copy.purchase_day))
      ++added_per_day_[static_cast<std::size_t>(copy.purchase_day - calendar_.first_log_day)];
  }

  // First day of the month that day falls in; one less is the last day of the month before.
  static long month_start(long day) {
    const Civil c = civil_from_days(day);
    return days_from_civil(c.year, c.month, 1);
  }

  void write_titles() {
    using namespace title_field;
    DemoRandom rng = rng_.stream(5);
    std::unordered_set<std::string> used_names;
    used_names.reserve(titles_.size() * 2);
    const std::string removed(title_record_length, 'X');
    BlockFile file(dir_ / std::string(title_file_name));
    for (const Title& t : titles_) {
      // The name is drawn for deleted titles too, so that deleting one does
      // not rename the others.
      const std::string name = make_title_name(rng, used_names);
      char* rec = file.new_record(title_record_length);
      if (t.deleted) {
        // A removed title has an X in every position of its record. The record itself stays, so
        // the numbers of the titles behind it still match those stored with the tapes.
        std::memcpy(rec, removed.data(), removed.size());
        ++summary_.deleted_titles;
        continue;
      }
      put(rec, movie_title, name);
      put_number(rec, rating_code, t.rating);
      put_number(rec, category_code, t.category);
      put_number(rec, subcategory_code, t.subcategory);
      if (t.subcategory > 0) ++summary_.titles_with_subcategory;

      const bool kids = t.category == category_children || t.category == category_animation;
      // About one title in a hundred has no run time, and further down the same goes for the year,
      // so that blank fields occur in the data.
      if (!rng.percent(1))
        put_number(rec, run_time, kids ? rng.between(70, 95) : rng.between(82, 165));
      const int year_added = civil_from_days(t.date_added).year;
      if (!rng.percent(1)) {
        // A new release was made in the year it was added or the year before. For the others the
        // product of two draws is mostly small and at most 11 * 5 = 55 years.
        const long made = is_new_release(t)
                              ? year_added - rng.below(2)
                              : year_added - std::min(rng.below(12) * rng.below(6), 60L);
        put_number(rec, year_made, std::max(1915L, made));
      }
      if (t.category != category_documentary) put(rec, starring, make_starring(rng));
      if (rng.percent(12)) put(rec, title_comments, rng.pick(title_comment_texts));
      put_date(rec, date_added, t.date_added);

      // The upper limits grow from period to period: 30, 60 and 90 for a new release, 4, 8 and 12
      // for the others, with the limit itself not reached.
      const long wait = is_new_release(t) ? 30 : 4;
      put_number(rec, requested_but_out_a, rng.below(wait));
      put_number(rec, requested_but_out_b, rng.below(wait * 2));
      put_number(rec, requested_but_out_c, rng.below(wait * 3));
      const std::array<const FieldSpec*, 3> scores{&rating_score_a, &rating_score_b,
                                                   &rating_score_c};
      const std::array<const FieldSpec*, 3> responses{&rating_responses_a, &rating_responses_b,
                                                      &rating_responses_c};
      const long taste = rng.between(1, 5);  // what customers think of it
      for (std::size_t p = 0; p < 3; ++p) {
        const long cards = rng.percent(30) ? 0 : rng.between(1, 25);
        long total = 0;
        // Each card gives the title's taste or one point to either side, kept within 1 to 5. With
        // taste 5, draws of +1, 0 and -1 add 5, 5 and 4, so 14 points on 3 cards. No cards means 0
        // for both fields.
        for (long c = 0; c < cards; ++c) total += std::clamp(taste + rng.between(-1, 1), 1L, 5L);
        put_number(rec, *scores[p], total);
        put_number(rec, *responses[p], cards);
      }

      // The number of tapes the list names, not of tapes owned: deleted ones and those without a
      // slot are not in it.
      put_number(rec, copy_count, static_cast<long>(t.listed.size()));
      for (std::size_t k = 0; k < t.listed.size(); ++k) {
        // The copy list is one field cut into equal slots, so slot k starts k slot widths after
        // the beginning of the list. Slots that are not used stay blank.
        const FieldSpec slot{"copy_slot", copy_list.offset + static_cast<int>(k) * copy_slot_width,
                             copy_slot_width};
        put_number(rec, slot, t.listed[k]);
      }
      // Also true for a title whose tapes are all deleted or did not fit into the list. Deleted
      // titles have left the loop before this point and are not counted.
      if (t.listed.empty()) ++summary_.titles_without_copies;
    }
    file.close();
    summary_.title_records = static_cast<long>(titles_.size());
  }

  long merchandise_total() const {
    if (options_.merchandise >= 0) return options_.merchandise;
    return options_.copies == 0 ? 0 : std::max(20L, options_.copies / 10);
  }

  // MERCH.FIL: the item list over and over, about two in a hundred items
  // deleted.
  void write_merchandise() {
    DemoRandom rng = rng_.stream(6);
    const long n = merchandise_total();
    std::vector<bool> deleted(static_cast<std::size_t>(n), false);
    for (long i : choose_indices(n, few_of(n, 2), rng)) deleted[static_cast<std::size_t>(i)] = true;
    BlockFile file(dir_ / "MERCH.FIL");
    for (long r = 1; r <= n; ++r) {
      const auto kind =
          static_cast<std::size_t>((r - 1) % static_cast<long>(merchandise_items.size()));
      const long round = (r - 1) / static_cast<long>(merchandise_items.size());
      const MerchandiseItem& item = merchandise_items[kind];
      char* rec = file.new_record(merchandise_record_length);
      const bool is_deleted = deleted[static_cast<std::size_t>(r - 1)];
      put_item_names(rec, item, kind, round, r, is_deleted);
      if (is_deleted) ++summary_.deleted_merchandise;
      const long sale_cents = put_item_terms(rec, item, rng);
      put_item_stock_rules(rec, rng);
      put_stock_levels(rec, item, rng);
      put_item_sales(rec, item, sale_cents, rng);
    }
    file.close();
    summary_.merchandise_records = n;
  }

  // Item r's description, where it is stocked and its unit ("XX" marks a
  // deleted item). Later rounds of the item list are variants of the same
  // goods; the suffix is kept whole and the description shortened to make
  // room.
  static void put_item_names(char* rec, const MerchandiseItem& item, std::size_t kind, long round,
                             long r, bool deleted) {
    const FieldSpec& description = merch_field::description;
    std::string suffix;
    if (round > 0) {
      suffix = round < static_cast<long>(merchandise_variants.size())
                   ? std::string(merchandise_variants[static_cast<std::size_t>(round)])
                   : " #" + std::to_string(round);
    }
    const std::size_t room = static_cast<std::size_t>(description.width) - suffix.size();
    put(rec, description, std::string(item.description.substr(0, room)) + suffix);
    put(rec, merch_field::stocking_info,
        "AISLE " + std::to_string(1 + kind % 4) + " BIN " + std::to_string(r % 50 + 1));
    put(rec, merch_field::unit_of_measure, deleted ? "XX" : item.unit);
  }

  // The tax flag, the costing method, the vendors, and the retail and sale
  // prices; returns the sale price in cents.
  static long put_item_terms(char* rec, const MerchandiseItem& item, DemoRandom& rng) {
    namespace mf = merch_field;
    put(rec, mf::tax_flag, item.taxed ? "Y" : "N");
    put(rec, mf::costing_method, rng.percent(30) ? "L" : "F");
    put(rec, mf::vendor_one, rng.pick(merchandise_vendors));
    if (rng.percent(40)) put(rec, mf::vendor_two, rng.pick(merchandise_vendors));
    put_money(rec, mf::retail_price, item.retail);
    const long sale_cents = rng.percent(20) ? item.retail * 9 / 10 : item.retail;
    put_money(rec, mf::sale_price, sale_cents);
    return sale_cents;
  }

  // The stock rules (quantities on hand, member discount, reorders), the
  // comment, the days of the last receipt and sale, and what is on order.
  void put_item_stock_rules(char* rec, DemoRandom& rng) const {
    namespace mf = merch_field;
    const long today = calendar_.today;
    const long min_qty = rng.between(0, 12);
    put_number(rec, mf::minimum_on_hand, min_qty);
    put_number(rec, mf::maximum_on_hand, min_qty + rng.between(6, 48));
    put_number(rec, mf::member_discount_pct, rng.pick(std::array<long, 4>{0, 0, 5, 10}));
    put_number(rec, mf::reorder_quantity, rng.between(6, 36));
    put_number(rec, mf::average_delivery_time, rng.between(2, 14));
    if (rng.percent(10)) put(rec, mf::comments, "SEASONAL ITEM");
    put_date(rec, mf::last_receipt_date, today - rng.between(1, 90));
    // A tenth of the items has never sold.
    if (!rng.percent(10)) put_date(rec, mf::last_sale_date, today - rng.between(1, 60));
    put_number(rec, mf::quantity_on_order, rng.percent(25) ? rng.between(6, 24) : 0);
    put_number(rec, mf::quantity_back_ordered, rng.percent(5) ? rng.between(1, 6) : 0);
  }

  // The three stock levels, each with its unit cost and quantity on hand.
  static void put_stock_levels(char* rec, const MerchandiseItem& item, DemoRandom& rng) {
    long unit_cents = item.retail * rng.between(45, 70) / 100;
    for (std::size_t level = 0; level < 3; ++level) {
      // Older stock levels were bought a little cheaper; some are empty.
      const long qty = level == 0 || rng.percent(50) ? rng.between(0, 30) : 0;
      put_money(rec, *merch_field::unit_cost[level], unit_cents);
      put_number(rec, *merch_field::on_hand[level], qty);
      unit_cents = unit_cents * 96 / 100;
    }
  }

  // The units sold in the three periods, their sales and their cost.
  static void put_item_sales(char* rec, const MerchandiseItem& item, long sale_cents,
                             DemoRandom& rng) {
    const long first_cost = item.retail * 55 / 100;
    for (std::size_t period = 0; period < 3; ++period) {
      // At most 80 a period, so that a demo store's period sales stay within
      // the totals page's $99,999.99.
      const long sold = rng.between(0, item.retail > 10000 ? 4 : 80);
      put_number(rec, *merch_field::units_sold[period], sold);
      put_money(rec, *merch_field::sales_dollars[period], sold * sale_cents);
      put_money(rec, *merch_field::cost_of_goods[period], sold * first_cost);
    }
  }

  void write_players() {
    static constexpr std::array<std::string_view, 4> models{"VHS 2-HEAD", "VHS 4-HEAD HI-FI",
                                                            "BETA HI-FI", "VHS PORTABLE"};
    DemoRandom rng = rng_.stream(7);
    // One player for 150 copies but at least six, and none in an empty store.
    const long n = options_.copies == 0 ? 0 : std::max(6L, options_.copies / 150);
    const FieldSpec& model = player_record_layout[0];
    const FieldSpec& serial = player_record_layout[1];
    const FieldSpec& status = player_field::player_status;
    BlockFile file(dir_ / "PLAYERS.FIL");
    for (long r = 1; r <= n; ++r) {
      char* rec = file.new_record(player_record_length);
      put(rec, model, rng.pick(models));
      // Record numbers are 37 apart and the random part is at most 29, so no two serial numbers
      // can meet: record 1 lies in 4100037 to 4100066, record 2 starts at 4100074.
      put(rec, serial, "SN" + std::to_string(4'100'000 + r * 37 + rng.below(30)));
      // In the store, out on rental, in for repair or sold off.
      static constexpr std::array<std::string_view, 4> statuses{"I", "O", "R", "S"};
      const int s = rng.weighted(std::array<int, 4>{50, 38, 7, 5});
      put(rec, status, statuses[static_cast<std::size_t>(s)]);
      // Players in the store or out on rental. The daily logs limit their VCR rentals by this
      // count and the franchise file reports it, so this file has to be written before those.
      if (s <= 1) ++vcrs_in_or_out_;
    }
    file.close();
    summary_.player_records = n;
  }

  void write_customers() {
    DemoRandom rng = rng_.stream(8);
    const FieldSpec& number = customer_record_layout[1];
    const FieldSpec& name = customer_record_layout[2];
    const FieldSpec& member_flag = customer_field::member_flag;
    const FieldSpec& joined = customer_record_layout[6];
    const FieldSpec& membership_date = customer_field::membership_date;
    // Must hold one entry for each store, as it is indexed by store number less 1.
    static constexpr std::array<long, 4> share{60, 20, 12, 8};  // percent of customers per store
    const long total = options_.customers > 0 ? options_.customers : options_.copies / 4;
    const long today = calendar_.today;
    const long previous_month_end = month_start(today) - 1;
    joined_per_day_.assign(calendar_.open.size(), 0);
    summary_.customer_records.clear();
    for (int store = 1; store <= customer_store_count; ++store) {
      // Rounded down for each store but at least one customer. 200 copies mean 50 customers, split
      // into 30, 10, 6 and 4. A store without copies has none, even if a number of customers was
      // asked for.
      const long n = options_.copies == 0
                         ? 0
                         : std::max(1L, total * share[static_cast<std::size_t>(store - 1)] / 100);
      BlockFile file(dir_ / ("CUSTB-" + std::to_string(store) + ".FIL"));
      for (long r = 1; r <= n; ++r) {
        char* rec = file.new_record(customer_record_length);
        // The millions give the store and the rest the record: the 15th customer of store 2 is
        // 2000015.
        put_number(rec, number, store * 1'000'000L + r);
        put(rec, name, std::string(rng.pick(surnames)) + ", " + std::string(rng.pick(first_names)));
        // A tenth are customers without a membership.
        const bool member = !rng.percent(10);
        put(rec, member_flag, member ? "1" : "0");
        // Between yesterday and six years ago, moved to an open day if it lies in the log range,
        // so that a log exists to count the new member.
        const long join_day = calendar_.business_day(today - rng.between(1, 6 * 365));
        put_date(rec, joined, join_day);
        // Memberships run a year or two; most members renew, so their date
        // moves on a year at a time until it lies ahead.
        long expires = join_day + (rng.percent(70) ? 365 : 730);
        while (expires < today && rng.percent(75)) expires += 365;
        put_date(rec, membership_date, expires);
        // Customers without a membership are left out, because this count becomes the members
        // added and the membership sales of that day's log.
        if (member && calendar_.in_range(join_day))
          ++joined_per_day_[static_cast<std::size_t>(join_day - calendar_.first_log_day)];
        // Members as the last monthly report would have counted them: joined by the end of last
        // month and not expired before that day.
        if (member && join_day <= previous_month_end && expires >= previous_month_end)
          ++members_last_month_;
      }
      file.close();
      summary_.customer_records.push_back(n);
    }
  }

  // One closing log per open day. Every total is the sum of its parts, in
  // whole cents: total sales = lines 1..9 (receipts and the tax collected),
  // cash to account for = cash at start + total sales, pay-outs = lines
  // 13..17, cash accounted for = deposits + closing cash + pay-outs, and
  // over/short = accounted for - to account for. The drawer starts every day
  // with the same float and is counted back to it at closing.
  void write_daily_logs() {
    using L = DailyLogLine;
    DemoRandom rng = rng_.stream(9);
    constexpr long drawer_float = 15000;
    // A busy neighbourhood store tops out at a few hundred rentals a day.
    const long base_rentals = std::clamp(options_.copies / 16, 8L, 360L);
    static constexpr std::array<long, 7> busy_percent{90, 70, 70, 80, 90, 140, 150};  // Sun..Sat
    for (long day = calendar_.first_log_day; day <= calendar_.last_log_day; ++day) {
      const std::size_t index = static_cast<std::size_t>(day - calendar_.first_log_day);
      if (!calendar_.open[index]) {
        summary_.closed_dates.push_back(date_text(day));
        continue;
      }
      std::array<long, daily_log_line_count + 1> v{};  // v[line], cents or counts
      const auto at = [&](L line) -> long& { return v[static_cast<std::size_t>(line)]; };
      const long rentals = base_rentals * busy_percent[static_cast<std::size_t>(weekday(day))] /
                           100 * rng.between(80, 120) / 100;
      for (long i = 0; i < rentals; ++i)
        at(L::movie_rental_sales) +=
            rent_cents[static_cast<std::size_t>(rng.weighted(std::array<int, 4>{35, 25, 25, 15}))];
      at(L::movies_rented) = rentals;
      at(L::vcrs_rented) = rng.between(0, std::max(1L, vcrs_in_or_out_ / 2));
      at(L::vcr_rental_sales) = at(L::vcrs_rented) * 995;
      at(L::members_added) = joined_per_day_[index];
      at(L::membership_sales) = at(L::members_added) * 1000;
      if (rng.percent(12))
        at(L::new_merchandise_sales) = rng.percent(30) ? 24995 : 1995 * rng.between(1, 3);
      at(L::used_merchandise_sales) = 995 * (rng.percent(40) ? rng.between(1, 4) : 0);
      at(L::blank_tape_sales) = 499 * rng.between(0, 6);
      at(L::other_merchandise_sales) = 75 * rng.between(rentals / 8, rentals / 3 + 1);
      if (rng.percent(15)) at(L::rent_to_own_payments) = 2500 * rng.between(1, 2);
      long taxable = 0;
      for (int line = 1; line <= 8; ++line) taxable += v[static_cast<std::size_t>(line)];
      at(L::sales_tax) = (taxable * 625 + 5000) / 10000;  // 6.25 %
      for (int line = 1; line <= 9; ++line) at(L::total_sales) += v[static_cast<std::size_t>(line)];
      at(L::cash_at_start) = drawer_float;
      at(L::total_cash_to_account) = at(L::cash_at_start) + at(L::total_sales);

      if (rng.percent(20)) at(L::refunds_returns) = 300 * rng.between(1, 3);
      if (rng.percent(4)) at(L::advertising_payouts) = 2500;
      if (rng.percent(6)) at(L::freight_postage) = rng.between(300, 1800);
      if (rng.percent(10)) at(L::miscellaneous_payouts) = rng.between(100, 1500);
      if (rng.percent(8)) at(L::operating_supplies) = rng.between(500, 4000);
      for (int line = 13; line <= 17; ++line)
        at(L::total_payouts) += v[static_cast<std::size_t>(line)];
      // A quiet day pays nothing out of a drawer that took in so little.
      if (at(L::total_payouts) * 2 > at(L::total_sales)) {
        for (int line = 13; line <= 18; ++line) v[static_cast<std::size_t>(line)] = 0;
      }
      // Most days balance; some are a little over or short.
      const long over_short = rng.percent(70) ? 0 : rng.between(-500, 300);
      at(L::closing_cash) = drawer_float;
      at(L::bank_deposits) =
          at(L::total_cash_to_account) - at(L::total_payouts) - drawer_float + over_short;
      at(L::total_cash_accounted) =
          at(L::bank_deposits) + at(L::closing_cash) + at(L::total_payouts);
      at(L::over_short) = at(L::total_cash_accounted) - at(L::total_cash_to_account);

      at(L::movies_added) = added_per_day_[index];
      at(L::vcrs_added) = rng.percent(3) ? 1 : 0;
      at(L::vcr_turndowns) = rng.between(0, 3);
      at(L::vcr_reservations) = rng.between(0, 4);
      at(L::movie_reservations) = rng.between(0, 10);
      at(L::customer_transactions) = rentals * 10 / 22 + rng.between(0, 5);
      at(L::business_visits) = rng.between(0, 2);
      at(L::training_meetings) = rng.percent(5) ? 1 : 0;
      at(L::rent_to_own_sales) = rng.percent(4) ? 1 : 0;
      at(L::calls_made) = rng.between(0, 15);
      at(L::new_merchandise_cost) = at(L::new_merchandise_sales) * 70 / 100;
      at(L::used_merchandise_cost) = at(L::used_merchandise_sales) * 40 / 100;
      at(L::blank_tape_cost) = at(L::blank_tape_sales) / 2;
      at(L::other_merchandise_cost) = at(L::other_merchandise_sales) * 45 / 100;
      at(L::rent_to_own_cost) = at(L::rent_to_own_payments) / 2;

      std::string text;
      for (int line = 1; line <= daily_log_line_count; ++line) {
        const bool count =
            line >= static_cast<int>(L::members_added) && line <= static_cast<int>(L::calls_made);
        const long value = v[static_cast<std::size_t>(line)];
        append_value(text, line > daily_log_figure_count ? "0"
                           : count                       ? std::to_string(value)
                                                         : money_text(value));
      }
      write_whole_file(dir_ / daily_log_name(date_text(day)), text);
      summary_.log_dates.push_back(date_text(day));
    }
    summary_.first_log_date = date_text(calendar_.first_log_day);
    summary_.last_log_date = date_text(calendar_.last_log_day);
  }

  void write_keys() {
    // Indexed by record number, with element 0 unused. A record with no count assigned below is
    // written as 0.
    std::array<long, dl::keys_record_total + 1> counts{};
    counts[keys_record::movies] = summary_.movie_records;
    counts[keys_record::titles] = summary_.title_records;
    counts[keys_record::players] = summary_.player_records;
    counts[keys_record::merchandise] = summary_.merchandise_records;
    for (int store = 1; store <= customer_store_count; ++store)
      counts[static_cast<std::size_t>(keys_record::customers_before + store)] =
          summary_.customer_records[static_cast<std::size_t>(store - 1)];
    BlockFile file(dir_ / "KEYS.FIL");
    for (int r = 1; r <= dl::keys_record_total; ++r) {
      char* rec = file.new_record(keys_record_length);
      put_number(rec, keys_count_field, counts[static_cast<std::size_t>(r)]);
    }
    file.close();
  }

  void write_options() {
    // Indexed by list and entry, with list 0 unused, and all entries start empty.
    std::array<std::array<std::string, dl::option_list_entries>, dl::option_list_count + 1> lists;
    const auto fill = [&](int list, const auto& names) {
      // names[i] goes to entry i + 1. The generator adds the same 1 when it draws a code, so the
      // codes in the movie and title records point to the right text.
      for (std::size_t i = 0; i < names.size(); ++i)
        lists[static_cast<std::size_t>(list)][i + 1] = names[i];
    };
    fill(1, category_names);
    fill(2, rating_names);
    fill(3, media_names);
    fill(4, distributor_names);
    fill(8, depreciation_names);
    // Entry 0 of every list reads "NONE ASSIGNED"; the store leaves the
    // entries it does not use empty, and lists 5 to 7 belong to the rental
    // programs.
    for (int list = 1; list <= dl::option_list_count; ++list)
      lists[static_cast<std::size_t>(list)][0] = "NONE ASSIGNED";
    std::string text;
    // The order of the values is all that tells a reader what they are, so the empty entries are
    // written too: 8 lists of 26 make 208 lines.
    for (int list = 1; list <= dl::option_list_count; ++list)
      for (const std::string& entry : lists[static_cast<std::size_t>(list)])
        append_value(text, entry);
    write_whole_file(dir_ / "OPTIONS.DTA", text);
  }

  void write_company_and_daily() {
    std::array<std::string, dl::company_line_count + 1> lines;
    lines[1] = "REELTIME VIDEO OF SPRINGFIELD";
    lines[2] = "1815 WEST MAIN STREET";
    lines[3] = "SPRINGFIELD, ILLINOIS 62704";
    lines[4] = "(217) 555-0142";
    std::string text;
    for (int i = 1; i <= dl::company_line_count; ++i)
      append_value(text, lines[static_cast<std::size_t>(i)]);
    for (int i = 0; i < dl::company_table_values; ++i) append_value(text, "");
    write_whole_file(dir_ / "COMPANY.DTA", text);

    // DAILY.DTA: what the store charges, as its end-of-day routine uses it
    // (rentals A to D, a VCR rental, a membership, the tax percentage and
    // the drawer float); the rest is left empty.
    static constexpr std::array<std::string_view, 8> daily{"3.00", "2.50",  "1.99", "0.99",
                                                           "9.95", "10.00", "6.25", "150.00"};
    text.clear();
    // The list is filled up with empty values to its full count of 25. The eight prices repeat as
    // text the amounts that write_movies and write_daily_logs use in cents, so the two should be
    // changed together.
    for (int i = 0; i < dl::daily_value_count; ++i)
      append_value(text,
                   i < static_cast<int>(daily.size()) ? daily[static_cast<std::size_t>(i)] : "");
    write_whole_file(dir_ / "DAILY.DTA", text);
  }

  void write_franchise() {
    using F = FranchiseLine;
    FranchiseInfo info;
    // The fields are stored as text, the percentages too, so "6.5" is written as it stands here.
    info[F::store_number] = "1042";
    info[F::store_city] = "SPRINGFIELD";
    info[F::store_state] = "ILLINOIS";
    info[F::royalty_percent] = "6.5";
    info[F::advertising_percent] = "2";
    // What last month's report counted: the members, movies and VCRs of the
    // store as they stood at the end of last month.
    info[F::last_month_members] = std::to_string(members_last_month_);
    info[F::last_month_movies] = std::to_string(movies_before_this_month_);
    info[F::corporate_name] = "REELTIME VIDEO INC.";
    info[F::corporate_address] = "4400 COMMERCE PARKWAY STE 200";
    info[F::corporate_city] = "INDIANAPOLIS";
    info[F::corporate_state] = "INDIANA";
    info[F::corporate_zip] = "46204";
    info[F::last_month_vcrs] = std::to_string(vcrs_in_or_out_);
    info[F::spare_line] = "0";
    save_franchise_info((dir_ / franchise_file_name).string(), info);
  }

  // A reference, not a copy. make_demo_store builds and runs the object in one statement, so its
  // options are still there the whole time.
  const DemoStoreOptions& options_;
  DemoRandom rng_;
  std::filesystem::path dir_;
  Calendar calendar_;
  std::vector<Title> titles_;
  std::vector<Copy> copies_;
  std::vector<long> added_per_day_;   // live copies bought per day of the log range
  std::vector<long> joined_per_day_;  // members joined per day of the log range
  long movies_before_this_month_ = 0;
  long members_last_month_ = 0;
  long vcrs_in_or_out_ = 0;
  DemoStoreSummary summary_;
};

}  // namespace

// All limits are checked before anything is created, so a bad option throws std::invalid_argument
// and leaves no directory or file behind.
DemoStoreSummary make_demo_store(const DemoStoreOptions& options) {
  if (options.out_dir.empty()) throw std::invalid_argument("no output directory given");
  if (options.copies < 0 || options.copies > demo_store_max_copies) {
    throw std::invalid_argument("copies must be from 0 to " +
                                std::to_string(demo_store_max_copies));
  }
  // A title number is five characters wide.
  if (options.titles < 0 || options.titles > 99'999) {
    throw std::invalid_argument("titles must be from 0 (about copies / 3) to 99999");
  }
  if (options.customers < 0 || options.customers > demo_store_max_customers) {
    throw std::invalid_argument("customers must be from 0 (copies / 4) to " +
                                std::to_string(demo_store_max_customers));
  }
  // -1 is allowed here because 0 is a real request for no merchandise, unlike titles and
  // customers, where 0 asks for a derived number.
  if (options.merchandise < -1 || options.merchandise > demo_store_max_merchandise) {
    throw std::invalid_argument("merchandise must be from -1 (copies / 10) to " +
                                std::to_string(demo_store_max_merchandise));
  }
  // Throws for a text that is not a date in range, still before the first file is touched.
  const long today = parse_today(options.today);
  return DemoStore(options, today).run();
}

}  // namespace qvm
