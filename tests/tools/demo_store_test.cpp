// The demo store: reproducible from its seed, self-consistent across files,
// and in the formats the report programs read.
#include "tools/demo_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/keys_file.h"
#include "common/files/seq_file.h"
#include "franchise/store_files.h"
#include "merlist/merch_file.h"
#include "movlist/movie_files.h"
#include "tools/demo_layouts.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
namespace dl = demo_layouts;
using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Binary mode keeps CR LF pairs as they are on disk. A file that cannot be opened reads as an
// empty string, so callers see no records or lines and get no exception.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The offset counts from zero and the blanks that pad the field stay in the result, so a
// comparison such as == "XX" must match the field's whole width. An offset past the end of the
// record throws.
std::string field(std::string_view record, const FieldSpec& layout_field) {
  return std::string(record.substr(static_cast<std::size_t>(layout_field.offset),
                                   static_cast<std::size_t>(layout_field.width)));
}

// Only trailing blanks go. An all-blank field becomes the empty string, which the tests take to
// mean that no value was stored.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Leading blanks are skipped by std::stol. A blank field or one filled with X throws and ends the
// test, so callers rule out deleted records before they read a number that deletion overwrites.
long whole(std::string_view text) { return std::stol(trimmed(std::string(text))); }

// Dollars with two decimals ("-3.00", "12.50") as whole cents.
long cents(const std::string& text) {
  const auto point = text.find('.');
  EXPECT_NE(point, std::string::npos) << text;
  // Both parts are read as whole numbers, which keeps the sums exact. It relies on there being
  // exactly two decimals: "12.50" gives 12 and 50, hence 1250, while "12.5" would give 1205.
  const long dollars = std::stol(text.substr(0, point));
  const long part = std::stol(text.substr(point + 1));
  // The sign comes from the text because the dollars can lose it: "-0.50" has dollars 0, and only
  // the leading minus makes the result -50.
  return text[0] == '-' ? dollars * 100 - part : dollars * 100 + part;
}

// Record n of the file, counted from 1, lands at index n - 1. A partial record at the end is
// dropped silently, so the tests that care about it compare the file size as well.
std::vector<std::string> records(const fs::path& path, int length) {
  const std::string bytes = read_bytes(path);
  std::vector<std::string> out;
  for (std::size_t at = 0; at + static_cast<std::size_t>(length) <= bytes.size();
       at += static_cast<std::size_t>(length))
    out.push_back(bytes.substr(at, static_cast<std::size_t>(length)));
  return out;
}

// Lines of a sequential file, each of which must end in CR LF.
std::vector<std::string> crlf_lines(const fs::path& path) {
  const std::string bytes = read_bytes(path);
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto end = bytes.find("\r\n", at);
    // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
    // break below leaves the loop. Without that break, end + 2 would wrap round and the loop would
    // start again near the beginning of the file.
    EXPECT_NE(end, std::string::npos) << path << " has a line without CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(at, end - at));
    // Steps over both the CR and the LF. The pair that ends the file therefore adds no empty line,
    // while an empty line in the middle is kept as "".
    at = end + 2;
  }
  return lines;
}

// Writes MM-DD-YYYY with leading zeros, ten characters and the terminator. It is the inverse of
// day_of, so dates can be compared as text with those in the files and the summary.
std::string date_of(sys_days d) {
  const year_month_day ymd{d};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()));
  return text;
}

// Reads fixed positions: month at 0, day at 3, year at 6. It does not check the date, so text from
// a data file goes through is_date_text first.
sys_days day_of(const std::string& mm_dd_yyyy) {
  return sys_days{year{std::stoi(mm_dd_yyyy.substr(6, 4))} /
                  month{static_cast<unsigned>(std::stoi(mm_dd_yyyy.substr(0, 2)))} /
                  day{static_cast<unsigned>(std::stoi(mm_dd_yyyy.substr(3, 2)))}};
}

bool is_date_text(const std::string& text) {
  // The length and the dashes are tested first so that the substr calls below stay within the
  // text.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  const year_month_day ymd{year{std::stoi(text.substr(6, 4))},
                           month{static_cast<unsigned>(std::stoi(text.substr(0, 2)))},
                           day{static_cast<unsigned>(std::stoi(text.substr(3, 2)))}};
  // The calendar decides, not just the ranges: "02-29-1991" has the right form but fails, because
  // 1991 is not a leap year.
  return ymd.ok();
}

// Drops the century from the date: 12-25-1990 becomes "12-25-" plus "90" plus ".LOG", that is
// 12-25-90.LOG.
std::string log_name(sys_days d) {
  const std::string t = date_of(d);
  return t.substr(0, 6) + t.substr(8, 2) + ".LOG";
}

// Gives each test a folder of its own for the stores it makes, and removes it afterwards whether
// the test passes or fails.
class DemoStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test name keeps
    // the tests within one program apart.
    root_ = fs::temp_directory_path() /
            ("demo_store_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left. The folder is not created
    // here, which lets RefusesBadOptions check that a refused call made nothing.
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The name becomes a folder under root_, so one test can hold several stores side by side.
  // Options not set here keep their defaults, and a test changes them on the returned copy.
  DemoStoreOptions options(const std::string& name, long copies = 300, std::uint64_t seed = 11) {
    DemoStoreOptions o;
    o.out_dir = root_ / name;
    o.copies = copies;
    o.seed = seed;
    // The range of logs then spans Thanksgiving, Christmas and New Year.
    o.today = "01-10-1991";
    return o;
  }

  // The record number counts from 1, as the keys_record constants do. at() throws if KEYS.FIL is
  // too short, instead of reading beyond the vector.
  long keys_count(const fs::path& dir, int record) {
    const auto keys = records(dir / "KEYS.FIL", keys_record_length);
    return whole(field(keys.at(static_cast<std::size_t>(record - 1)), keys_count_field));
  }

  fs::path root_;
};

// Stores a and b share seed 11 and differ only in their folder, so the output may not depend on
// the folder's name. Store c differs from them in its seed, 12, as well.
TEST_F(DemoStoreTest, SameSeedGivesSameBytesAndAnotherSeedOthers) {
  make_demo_store(options("a"));
  make_demo_store(options("b"));
  make_demo_store(options("c", 300, 12));
  std::set<std::string> names_a, names_b;
  for (const auto& entry : fs::directory_iterator(root_ / "a"))
    names_a.insert(entry.path().filename().string());
  for (const auto& entry : fs::directory_iterator(root_ / "b"))
    names_b.insert(entry.path().filename().string());
  // The sets of names must agree before the bytes are compared, since the loop below walks only
  // the names of store a and would miss an extra file in b.
  ASSERT_EQ(names_a, names_b);
  for (const std::string& name : names_a)
    EXPECT_EQ(read_bytes(root_ / "a" / name), read_bytes(root_ / "b" / name)) << name;

  for (const char* name : {"MOVIES.FIL", "TITLES.FIL", "MERCH.FIL", "CUSTB-1.FIL"})
    EXPECT_NE(read_bytes(root_ / "a" / name), read_bytes(root_ / "c" / name)) << name;
  std::set<std::string> names_c;
  for (const auto& entry : fs::directory_iterator(root_ / "c"))
    names_c.insert(entry.path().filename().string());
  // The two seeds are not assumed to be open on the same days, so this picks the first log name
  // that both stores have before comparing contents.
  const auto shared_log = std::find_if(names_a.begin(), names_a.end(), [&](const std::string& n) {
    return n.ends_with(".LOG") && names_c.count(n) == 1;
  });
  ASSERT_NE(shared_log, names_a.end());
  EXPECT_NE(read_bytes(root_ / "a" / *shared_log), read_bytes(root_ / "c" / *shared_log));
}

// Every random-access file holds exactly the records KEYS.FIL counts, each of
// its full length, and the counts are those the generator reports.
TEST_F(DemoStoreTest, KeysCountTheRecordsOfEveryFile) {
  // No copies at all, a single one and an ordinary number: the empty store must still have its
  // files, each of zero length.
  for (long copies : {0L, 1L, 300L}) {
    SCOPED_TRACE(copies);
    const DemoStoreOptions o = options("store" + std::to_string(copies), copies);
    const DemoStoreSummary s = make_demo_store(o);
    // KEYS.FIL has the same number of records whatever the size of the store, because the other
    // files are found by fixed record numbers in it.
    ASSERT_EQ(fs::file_size(o.out_dir / "KEYS.FIL"),
              static_cast<std::uintmax_t>(dl::keys_record_total * keys_record_length));
    // Ties a file to the length of its records, to the KEYS.FIL record that counts them and to the
    // count in the summary, so that all of them can be checked against each other.
    struct Case {
      std::string file;
      int length;
      int keys_record;
      long reported;
    };
    const std::vector<Case> cases{
        {"MOVIES.FIL", movie_record_length, keys_record::movies, s.movie_records},
        {"TITLES.FIL", title_record_length, keys_record::titles, s.title_records},
        {"MERCH.FIL", merchandise_record_length, keys_record::merchandise,
         s.merchandise_records},
        {"PLAYERS.FIL", player_record_length, keys_record::players, s.player_records},
        {"CUSTB-1.FIL", customer_record_length, keys_record::customers_before + 1,
         s.customer_records.at(0)},
        {"CUSTB-2.FIL", customer_record_length, keys_record::customers_before + 2,
         s.customer_records.at(1)},
        {"CUSTB-3.FIL", customer_record_length, keys_record::customers_before + 3,
         s.customer_records.at(2)},
        {"CUSTB-4.FIL", customer_record_length, keys_record::customers_before + 4,
         s.customer_records.at(3)},
    };
    for (const Case& c : cases) {
      const long count = keys_count(o.out_dir, c.keys_record);
      EXPECT_EQ(count, c.reported) << c.file;
      // The exact size also catches a partial last record, which records() would drop without a
      // word.
      EXPECT_EQ(fs::file_size(o.out_dir / c.file), static_cast<std::uintmax_t>(count * c.length))
          << c.file;
    }
    EXPECT_EQ(s.movie_records, copies);
    // One title for every three copies, rounded up: 0 copies give 0 titles, 1 gives (1 + 2) / 3 =
    // 1, and 300 give 302 / 3 = 100.
    EXPECT_EQ(s.title_records, (copies + 2) / 3);
  }
  {
    // --customers sets the customers of the four stores together.
    DemoStoreOptions o = options("customers", 300);
    o.customers = 1000;
    const DemoStoreSummary s = make_demo_store(o);
    // The total is split 60, 20, 12 and 8 percent over the stores in order, and the parts add up
    // to the 1000 asked for.
    EXPECT_EQ(s.customer_records, (std::vector<long>{600, 200, 120, 80}));
    EXPECT_EQ(keys_count(o.out_dir, keys_record::customers_before + 1), 600);
  }
  // --merchandise sets MERCH.FIL's size on its own.
  for (long items : {0L, 7L, 1234L}) {
    // The copies stay at 30 throughout, so the count of items can come only from the option. An
    // explicit 0 must give an empty file.
    DemoStoreOptions o = options("items" + std::to_string(items), 30);
    o.merchandise = items;
    const DemoStoreSummary s = make_demo_store(o);
    EXPECT_EQ(s.merchandise_records, items);
    EXPECT_EQ(keys_count(o.out_dir, keys_record::merchandise), items);
    EXPECT_EQ(fs::file_size(o.out_dir / "MERCH.FIL"),
              static_cast<std::uintmax_t>(items * merchandise_record_length));
  }
}

// Copies name live titles, titles list live copies of themselves, and the
// store has the cases the listings treat specially.
TEST_F(DemoStoreTest, CopiesAndTitlesReferToEachOther) {
  const DemoStoreOptions o = options("store", 600);
  const DemoStoreSummary s = make_demo_store(o);
  const auto movies = records(o.out_dir / "MOVIES.FIL", movie_record_length);
  const auto titles = records(o.out_dir / "TITLES.FIL", title_record_length);
  // KEYS.FIL is read by plain record number here, 1 for movies and 2 for titles. The sizes must
  // agree before the record numbers below are used as indexes.
  ASSERT_EQ(static_cast<long>(movies.size()), keys_count(o.out_dir, 1));
  ASSERT_EQ(static_cast<long>(titles.size()), keys_count(o.out_dir, 2));

  long deleted_movies = 0, deleted_titles = 0, without_copies = 0, with_subcategory = 0;
  std::map<long, long> live_copies_of;  // title number -> live copies naming it
  for (std::size_t r = 0; r < movies.size(); ++r) {
    const std::string& m = movies[r];
    // A deleted copy is marked only by XX in its media type. Its title number stays readable and
    // must still name a title that is not deleted, so this check comes before the test for
    // deletion.
    const long t = whole(field(m, movie_field::title_number));
    // Both bounds are asserted because t - 1 indexes the titles in the next check.
    ASSERT_GE(t, 1) << "movie " << r + 1;
    ASSERT_LE(t, static_cast<long>(titles.size())) << "movie " << r + 1;
    EXPECT_NE(field(titles[static_cast<std::size_t>(t - 1)], title_field::rating_code), "XX")
        << "movie " << r + 1 << " names a deleted title";
    if (field(m, movie_field::media_type_code) == "XX") {
      ++deleted_movies;
    } else {
      ++live_copies_of[t];
    }
  }
  // Shared by all titles, so a copy listed by two titles is caught as well as one listed twice by
  // the same title.
  std::set<long> listed_anywhere;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string& t = titles[i];
    const long number = static_cast<long>(i) + 1;
    if (field(t, title_field::rating_code) == "XX") {
      // A deleted title is overwritten with X from end to end, unlike a deleted copy. None of its
      // numbers can be read, hence the continue.
      EXPECT_EQ(t, std::string(title_record_length, 'X')) << "title " << number;
      ++deleted_titles;
      continue;
    }
    const long count = whole(field(t, title_field::copy_count));
    ASSERT_GE(count, 0);
    ASSERT_LE(count, copy_slot_count);
    // The count stops at the number of slots even when a title has more live copies. A title that
    // no live copy names gets 0 from the map, which must match a stored count of 0.
    EXPECT_EQ(count, std::min<long>(live_copies_of[number], copy_slot_count)) << "title " << number;
    if (count == 0) ++without_copies;
    // Subcategory 0 means that none is assigned.
    if (whole(field(t, title_field::subcategory_code)) >= 1) ++with_subcategory;
    const std::string slots = field(t, title_field::copy_list);
    for (long k = 0; k < copy_slot_count; ++k) {
      // Each slot is five characters wide, so the third one (k = 2) starts at character 10 of the
      // list.
      const std::string slot = trimmed(slots.substr(static_cast<std::size_t>(k * 5), 5));
      // Slots in use come first without gaps, and the ones from count onwards must be blank.
      // std::stol below would throw on a blank slot.
      if (k >= count) {
        EXPECT_EQ(slot, "") << "title " << number << " slot " << k + 1;
        continue;
      }
      const long r = std::stol(slot);
      ASSERT_GE(r, 1);
      ASSERT_LE(r, static_cast<long>(movies.size()));
      const std::string& m = movies[static_cast<std::size_t>(r - 1)];
      EXPECT_NE(field(m, movie_field::media_type_code), "XX") << "title " << number;
      EXPECT_EQ(whole(field(m, movie_field::title_number)), number);
      EXPECT_TRUE(listed_anywhere.insert(r).second) << "movie record " << r << " listed twice";
    }
  }
  // The summary is compared with a recount from the files, not trusted as it stands.
  EXPECT_EQ(deleted_movies, s.deleted_movies);
  EXPECT_EQ(deleted_titles, s.deleted_titles);
  EXPECT_EQ(without_copies, s.titles_without_copies);
  EXPECT_EQ(with_subcategory, s.titles_with_subcategory);
  // Guards the checks above: if the generator stopped making one of these cases, they would pass
  // without testing anything.
  EXPECT_GT(deleted_movies, 0);
  EXPECT_GT(deleted_titles, 0);
  EXPECT_GT(without_copies, 0);
  EXPECT_GT(with_subcategory, 0);
}

// A store bigger than the copy list slots can address: the slots hold record
// numbers up to 99999 only, yet nearly every title still lists a copy, and
// every slot names a live copy of its own title.
TEST_F(DemoStoreTest, CopyListsOfABigStoreNameReachableCopies) {
  DemoStoreOptions o = options("big", 150'000);
  // Set explicitly, since the usual one title per three copies would give 50,000. There are now
  // 7.5 copies to a title on average.
  o.titles = 20'000;
  const DemoStoreSummary s = make_demo_store(o);
  // Copies from record 100,000 onwards do not fit the five characters of a slot, so some have to
  // stay unlisted.
  EXPECT_GT(s.unlisted_copies, 0);
  // Fewer than 2,000 of the 20,000 titles may end up with an empty list.
  EXPECT_LT(s.titles_without_copies, o.titles / 10);
  const auto movies = records(o.out_dir / "MOVIES.FIL", movie_record_length);
  const auto titles = records(o.out_dir / "TITLES.FIL", title_record_length);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string& t = titles[i];
    if (field(t, title_field::rating_code) == "XX") continue;
    const long count = whole(field(t, title_field::copy_count));
    const std::string slots = field(t, title_field::copy_list);
    for (long k = 0; k < count; ++k) {
      const long r = std::stol(slots.substr(static_cast<std::size_t>(k * 5), 5));
      ASSERT_LE(r, 99'999);
      const std::string& m = movies.at(static_cast<std::size_t>(r - 1));
      // ASSERT stops at the first wrong slot, where EXPECT could print a failure for each of many
      // thousands.
      ASSERT_EQ(whole(field(m, movie_field::title_number)), static_cast<long>(i) + 1);
      ASSERT_NE(field(m, movie_field::media_type_code), "XX");
    }
  }
}

// The codes in the master files name entries that OPTIONS.DTA fills, and the
// dates are real dates before today.
TEST_F(DemoStoreTest, CodesAndDatesDecode) {
  const DemoStoreOptions o = options("store", 1500);
  make_demo_store(o);
  SeqReader options_file((o.out_dir / "OPTIONS.DTA").string());
  // Nine lists so that the list numbers 1 to 8 serve as indexes directly; list 0 stays empty.
  std::vector<std::vector<std::string>> lists(9);
  // The reader only moves forward, so the values must be taken list by list, 26 to each, which
  // makes 8 * 26 = 208.
  for (int list = 1; list <= 8; ++list)
    for (int entry = 0; entry < 26; ++entry)
      lists[static_cast<std::size_t>(list)].push_back(options_file.read_value());
  // Entry 0 does not count as a name, so callers that allow code 0 test for it themselves. The
  // range is checked first because the code is then used as an index.
  const auto named = [&](int list, long code) {
    return code >= 1 && code <= 25 &&
           !lists[static_cast<std::size_t>(list)][static_cast<std::size_t>(code)].empty();
  };
  const sys_days today = day_of(o.today);
  std::set<std::string> statuses;
  for (const std::string& m : records(o.out_dir / "MOVIES.FIL", movie_record_length)) {
    if (field(m, movie_field::media_type_code) == "XX") continue;
    EXPECT_TRUE(named(3, whole(field(m, movie_field::media_type_code)))) << m;
    const long distributor = whole(field(m, movie_field::distributor_code));
    EXPECT_TRUE(distributor == 0 || named(4, distributor)) << m;
    const long method = whole(field(m, movie_field::depreciation_method));
    EXPECT_TRUE(method >= 1 && method <= 4) << m;
    EXPECT_NE(std::string("ABCD").find(field(m, movie_field::rent_price_code)), std::string::npos)
        << m;
    const std::string status = field(m, movie_field::item_status);
    EXPECT_NE(std::string("IOSD234").find(status), std::string::npos) << m;
    statuses.insert(status);
    const std::string bought = field(m, movie_field::date_purchased);
    ASSERT_TRUE(is_date_text(bought)) << m;
    EXPECT_LT(day_of(bought), today);
    // Blank means that the copy has not been rented. A date, when there is one, lies between the
    // purchase and the day before today.
    const std::string rented = trimmed(field(m, movie_field::date_last_rented));
    if (!rented.empty()) {
      ASSERT_TRUE(is_date_text(rented)) << m;
      EXPECT_LT(day_of(rented), today);
      EXPECT_GE(day_of(rented), day_of(bought));
    }
    EXPECT_EQ(trimmed(field(m, movie_record_layout[12])), "") << "a field the rental programs own";
  }
  // The check above admits seven status characters, so a set of seven means that each of them
  // turned up at least once.
  EXPECT_EQ(statuses.size(), 7u) << "every kind of status occurs";
  for (const std::string& t : records(o.out_dir / "TITLES.FIL", title_record_length)) {
    if (field(t, title_field::rating_code) == "XX") continue;
    EXPECT_TRUE(named(1, whole(field(t, title_field::category_code)))) << t;
    // A subcategory is looked up in list 1, the same list as the category, while the rating uses
    // list 2.
    const long sub = whole(field(t, title_field::subcategory_code));
    EXPECT_TRUE(sub == 0 || named(1, sub)) << t;
    EXPECT_TRUE(named(2, whole(field(t, title_field::rating_code)))) << t;
    EXPECT_NE(trimmed(field(t, title_field::movie_title)), "");
    const std::string added = field(t, title_field::date_added);
    ASSERT_TRUE(is_date_text(added)) << t;
    EXPECT_LT(day_of(added), today);
  }
}

// The configuration files hold their counts of values in the sequential form,
// one value a line, so that FRPRINT's reading of OPTIONS.DTA by lines and the
// loaders' reading by values agree.
TEST_F(DemoStoreTest, ConfigurationFilesHoldTheirValues) {
  const DemoStoreOptions o = options("store");
  make_demo_store(o);
  struct Case {
    const char* file;
    int values;
  };
  for (const Case c : {Case{"OPTIONS.DTA", 208}, Case{"COMPANY.DTA", 145}, Case{"DAILY.DTA", 25},
                       Case{"FRANCH.DTA", 14}}) {
    SCOPED_TRACE(c.file);
    SeqReader reader((o.out_dir / c.file).string());
    std::vector<std::string> values;
    while (!reader.at_end()) values.push_back(reader.read_value());
    // The same number must come out when reading by values and when reading by lines. Two values
    // on one line, or a line break inside a value, would make the two counts differ.
    EXPECT_EQ(static_cast<int>(values.size()), c.values);
    EXPECT_EQ(static_cast<int>(crlf_lines(o.out_dir / c.file).size()), c.values);
  }
  const auto options_lines = crlf_lines(o.out_dir / "OPTIONS.DTA");
  SeqReader reader((o.out_dir / "OPTIONS.DTA").string());
  // Equality with the raw line also means that no value in OPTIONS.DTA is written in quotes,
  // because read_value removes them and a plain line reader does not.
  for (const std::string& line : options_lines) EXPECT_EQ(reader.read_value(), line);
  // Entry 0 of the first four lists, at indexes 0, 26, 52 and 78.
  for (int list = 0; list < 4; ++list) EXPECT_EQ(options_lines[list * 26], "NONE ASSIGNED");
  EXPECT_EQ(options_lines[78], "NONE ASSIGNED");  // distributor 0; FRPRINT reads 79..104
  EXPECT_NE(options_lines[79], "");

  // Each read_value moves on to the next value, so these three checks must keep the order of the
  // file.
  SeqReader company((o.out_dir / "COMPANY.DTA").string());
  EXPECT_NE(company.read_value(), "");  // the company name heads every report
  EXPECT_EQ(company.read_value(), "1815 WEST MAIN STREET");
  EXPECT_EQ(company.read_value(), "SPRINGFIELD, ILLINOIS 62704");  // quoted: holds a comma

  const auto franchise = crlf_lines(o.out_dir / "FRANCH.DTA");
  const long store = std::stol(franchise[0]);
  EXPECT_TRUE(store >= 1 && store <= 9999);
  // Line numbers count from 1. Converting to a number and back must give the same text, which
  // rules out leading zeros, blanks and decimals: "007" would come back as "7".
  for (int line : {6, 7, 13})
    EXPECT_EQ(std::to_string(std::stol(franchise[static_cast<std::size_t>(line - 1)])),
              franchise[static_cast<std::size_t>(line - 1)]);
}

// A log for every open day of the last three months, none for closed days;
// each log's totals are the sums of their parts, and the movies it says were
// added are the copies bought that day.
TEST_F(DemoStoreTest, DailyLogsCoverOpenDaysAndAddUp) {
  const DemoStoreOptions o = options("store");
  const DemoStoreSummary s = make_demo_store(o);
  // With today at 01-10-1991 the logs begin on the first day of the month three months back and
  // end on the day before today.
  EXPECT_EQ(s.first_log_date, "10-01-1990");
  EXPECT_EQ(s.last_log_date, "01-09-1991");
  const std::set<std::string> open(s.log_dates.begin(), s.log_dates.end());
  const std::set<std::string> closed(s.closed_dates.begin(), s.closed_dates.end());
  for (const char* holiday : {"11-22-1990", "12-25-1990", "01-01-1991"})
    EXPECT_TRUE(closed.count(holiday)) << holiday;

  // Counts live copies by purchase date, for comparison with the movies added in each log.
  std::map<std::string, long> bought_on;
  for (const std::string& m : records(o.out_dir / "MOVIES.FIL", movie_record_length))
    if (field(m, movie_field::media_type_code) != "XX")
      ++bought_on[field(m, movie_field::date_purchased)];

  long closed_sundays = 0;
  // Walks the calendar and not the list of logs, so a day missing from both of the summary's lists
  // is noticed.
  for (sys_days d = day_of(s.first_log_date); d <= day_of(s.last_log_date);
       d += std::chrono::days{1}) {
    const std::string date = date_of(d);
    const bool has_log = fs::exists(o.out_dir / log_name(d));
    // Each count is 0 or 1, so unequal counts mean that the day is in exactly one of the two sets.
    ASSERT_NE(open.count(date), closed.count(date)) << date;
    EXPECT_EQ(has_log, open.count(date) == 1) << date;
    const bool sunday = std::chrono::weekday{d} == std::chrono::Sunday;
    if (!has_log) {
      closed_sundays += sunday ? 1 : 0;
      const bool holiday = date == "11-22-1990" || date == "12-25-1990" || date == "01-01-1991";
      EXPECT_TRUE(sunday || holiday) << date << " closed on a working day";
      // Looking up a date without purchases adds it with 0, which does not disturb the later
      // checks.
      EXPECT_EQ(bought_on[date], 0) << "copies bought on closed day " << date;
      continue;
    }
    const auto lines = crlf_lines(o.out_dir / log_name(d));
    // Must stop the test on failure, because the lines are indexed without a bounds check from
    // here on.
    ASSERT_EQ(lines.size(), 50u) << date;
    const auto money = [&](int line) { return cents(lines[static_cast<std::size_t>(line - 1)]); };
    long receipts = 0, payouts = 0;
    for (int line = 1; line <= 9; ++line) receipts += money(line);
    for (int line = 13; line <= 17; ++line) payouts += money(line);
    EXPECT_EQ(money(10), receipts) << date;
    EXPECT_EQ(money(12), money(11) + money(10)) << date;
    EXPECT_EQ(money(18), payouts) << date;
    EXPECT_EQ(money(21), money(19) + money(20) + money(18)) << date;
    EXPECT_EQ(money(22), money(21) - money(12)) << date;
    EXPECT_GT(money(19), 0) << date;
    EXPECT_GT(std::stol(lines[25]), 0) << date << ": no movies rented";
    EXPECT_EQ(std::stol(lines[23]), bought_on[date]) << date << ": movies added";
  }
  // Not every Sunday has to be closed, but at least one must be, or the closed-day branch would
  // have been tried on holidays alone.
  EXPECT_GT(closed_sundays, 0);
  // Neither today nor the day before the range, 09-30-1990, may have a log.
  EXPECT_FALSE(fs::exists(o.out_dir / log_name(day_of(o.today))));
  EXPECT_FALSE(fs::exists(o.out_dir / log_name(day_of(s.first_log_date) - std::chrono::days{1})));
}

TEST_F(DemoStoreTest, RefusesBadOptions) {
  // In order: empty, a month of one digit, month 13, 29 February in a common year, slashes, a year
  // of two digits, and a year that is too early.
  for (const char* today :
       {"", "1-10-1991", "13-01-1991", "02-29-1991", "01/10/1991", "01-10-91", "01-10-1949"}) {
    DemoStoreOptions o = options("bad");
    o.today = today;
    EXPECT_THROW(make_demo_store(o), std::invalid_argument) << today;
  }
  // The options are made afresh before each case, so only one of them is wrong at a time and the
  // exception can be put down to it.
  DemoStoreOptions o = options("bad");
  o.copies = -1;
  EXPECT_THROW(make_demo_store(o), std::invalid_argument);
  o = options("bad");
  o.titles = 100'000;
  EXPECT_THROW(make_demo_store(o), std::invalid_argument);
  o = options("bad");
  // One more than the largest number accepted, which pins the limit itself.
  o.customers = demo_store_max_customers + 1;
  EXPECT_THROW(make_demo_store(o), std::invalid_argument);
  o = options("bad");
  o.merchandise = -2;
  EXPECT_THROW(make_demo_store(o), std::invalid_argument);
  o = options("");
  // options("") still yields a path under root_, so the folder has to be cleared to become truly
  // empty.
  o.out_dir.clear();
  EXPECT_THROW(make_demo_store(o), std::invalid_argument);
  // The cases with a folder all use the name "bad", so this one check shows that the options are
  // refused before anything is written.
  EXPECT_FALSE(fs::exists(root_ / "bad"));
}

}  // namespace
}  // namespace qvm
