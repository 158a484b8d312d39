/*
 * Checks the record files behind the movie listing: MOVIES.FIL, TITLES.FIL and SORT.HLD through
 * MovieFiles, and the record counts kept in KEYS.FIL. The fixture gives each test its own data and
 * sort folders and points a SharedState at them. A test usually writes raw bytes to disk, opens
 * the files through that state, reads or writes records by number, and compares the result with
 * literal bytes. Failures are checked by BASIC error code and by the file name the error carries.
 * A file has to be opened before its records are used, and a master file has to exist before it
 * can be opened.
 */
#include "movlist/movie_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/files/keys_file.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;

// A movie record written out piece by piece in file order, so that the test
// does not lean on the layout table it checks.
std::string sample_movie_bytes() {
  // The pieces must add up to 158 bytes, the length of one movie record. Padding is part of each
  // piece: " 59.95" and "89.95 " are both six bytes wide, one filled from the right and one from
  // the left, so the number readers meet blanks on either side.
  std::string bytes;
  bytes += "VH";               // media type
  bytes += "Y";                // stereo
  bytes += "B";                // rent price code
  bytes += " 3";               // distributor
  bytes += "01-15-1988";       // date purchased
  bytes += " 59.95";           // purchase price
  bytes += "89.95 ";           // retail price
  bytes += "2";                // depreciation method
  bytes += "  24.5";           // sale price
  bytes += "10    ";           // sale price floor
  bytes += "SHELF 12 LEFT  ";  // shelf comment
  bytes += "O";                // item status
  bytes += "rental13..";       // fields 13 to 17, owned by the rental programs
  bytes += "rent14..";
  bytes += "rental15..";
  bytes += "r16.";
  bytes += "rent17";
  bytes += "03-02-1991";  // date last rented
  bytes += "r19...";
  bytes += "r20...";
  bytes += "r21...";
  bytes += " 12";  // times rented a, b, c
  bytes += "  7";
  bytes += "101";
  bytes += " 123.45";  // dollars generated a, b, c
  bytes += "   6.00";
  bytes += "1234567";
  bytes += "   42";  // title number
  return bytes;
}

// Googletest builds a new fixture for each test, so open files, options and the current file name
// do not carry over from one test to the next.
class MovieFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart, and the test name
    // separates tests within one process.
    dir_ = fs::temp_directory_path() /
           ("qvm_movie_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by a run that died before TearDown is
    // removed first. Otherwise a test that expects a file to be missing could find an old one.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "sort");
    // The closing slash is required, because file names are appended to these paths by plain
    // string joining, here in data_file() and in the checks on SORT.HLD.
    state_.data_path = (dir_ / "data").string() + "/";
    state_.sort_path = (dir_ / "sort").string() + "/";
  }
  // Runs before files_ is destroyed, so files may still be open when the folder goes. POSIX
  // systems allow an open file to be removed.
  void TearDown() override { fs::remove_all(dir_); }

  std::string data_file(std::string_view name) const {
    return state_.data_path + std::string(name);
  }
  // Replaces the whole content. The stream truncates the existing file instead of making a new
  // one, so a reader that already has it open is still on the same file. The KEYS.FIL tests depend
  // on this when they rewrite it under an open KeysFile. The bytes are flushed when the stream is
  // destroyed on return.
  static void put_file(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  // A file that cannot be opened reads as an empty string here, so existence is tested separately
  // with fs::exists.
  static std::string file_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Runs the action and turns a BasicError into its code; 0 means that nothing was thrown. Other
  // exception types pass through and fail the test. The file name is written only when an error is
  // caught, so a string used for several calls keeps its earlier value after a call that succeeds.
  static int code_of(const std::function<void()>& action, std::string* file_name = nullptr) {
    try {
      action();
    } catch (const BasicError& error) {
      if (file_name) *file_name = error.file_name();
      return error.code();
    }
    return 0;
  }

  // MOVIES.FIL and TITLES.FIL of `movies` and `titles` blank records, open.
  void open_store_of(int movies, int titles) {
    // Record lengths are 158 bytes for movies and 195 for titles. With 40 and 12 records the files
    // are 6320 and 2340 bytes long, and those sizes are what the counts in KEYS.FIL are later held
    // against.
    put_file(data_file("MOVIES.FIL"), std::string(static_cast<std::size_t>(movies) * 158, ' '));
    put_file(data_file("TITLES.FIL"), std::string(static_cast<std::size_t>(titles) * 195, ' '));
    files_.open_movie_file(state_, current_file_name_);
    files_.open_title_file(state_, current_file_name_);
  }

  fs::path dir_;
  SharedState state_;
  std::string current_file_name_;
  MovieFiles files_;
};

TEST_F(MovieFilesTest, ReadsMovieRecordByNumber) {
  const std::string sample = sample_movie_bytes();
  ASSERT_EQ(sample.size(), 158u);
  // The sample is record 2, starting at byte 158, between records of 'a' and 'c'. An offset wrong
  // by even one byte would pull in a neighbour's letter.
  put_file(data_file("MOVIES.FIL"), std::string(158, 'a') + sample + std::string(158, 'c'));

  files_.open_movie_file(state_, current_file_name_);
  EXPECT_EQ(current_file_name_, data_file("MOVIES.FIL"));
  const MovieRecord movie = files_.read_movie_record(2);
  EXPECT_EQ(movie.bytes, sample);
  EXPECT_FALSE(movie.is_deleted());
  EXPECT_EQ(movie.media_type_code(), "VH");
  EXPECT_TRUE(movie.is_stereo());
  EXPECT_EQ(movie.rent_price_code(), "B");
  EXPECT_EQ(movie.distributor_code(), 3);
  EXPECT_EQ(movie.date_purchased(), "01-15-1988");
  EXPECT_DOUBLE_EQ(movie.purchase_price(), 59.95);
  EXPECT_DOUBLE_EQ(movie.retail_price(), 89.95);
  EXPECT_EQ(movie.depreciation_method(), 2);
  EXPECT_DOUBLE_EQ(movie.sale_price(), 24.5);
  EXPECT_EQ(movie.sale_price_floor(), 10);
  EXPECT_EQ(movie.shelf_comment(), "SHELF 12 LEFT  ");
  EXPECT_EQ(movie.item_status(), "O");
  EXPECT_EQ(movie.date_last_rented(), "03-02-1991");
  EXPECT_EQ(movie.times_rented_a(), 12);
  EXPECT_EQ(movie.times_rented_b(), 7);
  EXPECT_EQ(movie.times_rented_c(), 101);
  EXPECT_DOUBLE_EQ(movie.dollars_generated_a(), 123.45);
  EXPECT_DOUBLE_EQ(movie.dollars_generated_b(), 6);
  // This amount fills all seven bytes of its field, with no blank or decimal point to mark where
  // it ends, so the field width alone must stop the number before the title number that follows.
  EXPECT_EQ(movie.dollars_generated_c(), 1234567);
  EXPECT_EQ(movie.title_number(), 42);
  EXPECT_EQ(files_.read_movie_record(3).bytes, std::string(158, 'c'));
}

TEST_F(MovieFilesTest, DeletedMarkIsXXInTheFirstCodeField) {
  struct Case {
    const char* first_field;
    bool deleted;
  };
  // Both letters must be capital X: lower case, or a single X with a blank on either side, leaves
  // the record in use.
  for (const Case& c : {Case{"XX", true}, Case{"xx", false}, Case{"X ", false}, Case{" X", false},
                        Case{"VH", false}}) {
    MovieRecord movie;
    movie.bytes = sample_movie_bytes();  // every other field filled
    movie.bytes.replace(0, 2, c.first_field);
    EXPECT_EQ(movie.is_deleted(), c.deleted) << c.first_field;

    TitleRecord title;
    title.bytes.assign(195, 'Q');
    // In a title record the mark stands at offset 35, behind the 35-byte name, while in a movie
    // record it stands at offset 0.
    title.bytes.replace(35, 2, c.first_field);
    EXPECT_EQ(title.is_deleted(), c.deleted) << c.first_field;
  }
  // XX at the start of a title's name is only a name.
  TitleRecord named;
  named.set(title_field::movie_title, "XX MARKS THE SPOT");
  EXPECT_FALSE(named.is_deleted());
}

TEST_F(MovieFilesTest, RemovedTitleIsAllX) {
  const TitleRecord removed = TitleRecord::removed();
  EXPECT_EQ(removed.bytes, std::string(195, 'X'));
  EXPECT_TRUE(removed.is_deleted());

  put_file(data_file("TITLES.FIL"), std::string(195 * 2, 'T'));
  files_.open_title_file(state_, current_file_name_);
  // Writing record 2 of 2 must replace bytes 195 to 389 only. The comparison of the whole file
  // also shows that record 1 is untouched and the file has not grown.
  files_.write_title_record(2, removed);
  EXPECT_EQ(file_bytes(data_file("TITLES.FIL")), std::string(195, 'T') + std::string(195, 'X'));
}

TEST_F(MovieFilesTest, ReadPastTheEndIsInputPastEndNamingTheFile) {
  put_file(data_file("MOVIES.FIL"), sample_movie_bytes() + sample_movie_bytes());
  put_file(data_file("TITLES.FIL"), "");
  files_.open_movie_file(state_, current_file_name_);
  files_.open_title_file(state_, current_file_name_);
  std::string named;
  // Code 62 is BASIC's "Input past end". The file holds two records, so 3 is the first number
  // beyond it; for the empty title file that is already record 1.
  EXPECT_EQ(code_of([&] { files_.read_movie_record(3); }, &named), 62);
  EXPECT_EQ(named, data_file("MOVIES.FIL"));
  EXPECT_EQ(code_of([&] { files_.read_title_record(1); }, &named), 62);
  EXPECT_EQ(named, data_file("TITLES.FIL"));
  // Record numbers start at 1, so 0 is a bad record number (63) and not a read past the end.
  EXPECT_EQ(code_of([&] { files_.read_movie_record(0); }), 63);
  // A file never opened.
  EXPECT_EQ(code_of([&] { files_.read_sort_record(1); }), 52);
}

// A wrong data folder is reported, not filled with empty master files; the
// sort work file is the program's own and is created.
TEST_F(MovieFilesTest, MissingMasterFileIsFileNotFoundAndNotCreated) {
  std::string named;
  EXPECT_EQ(code_of([&] { files_.open_movie_file(state_, current_file_name_); }, &named), 53);
  EXPECT_EQ(named, data_file("MOVIES.FIL"));
  put_file(data_file("MOVIES.FIL"), sample_movie_bytes());
  files_.open_movie_file(state_, current_file_name_);
  EXPECT_EQ(code_of([&] { files_.open_title_file(state_, current_file_name_); }, &named), 53);
  EXPECT_EQ(named, data_file("TITLES.FIL"));
  // The current file name is set even though the open failed, so whoever reports the error can
  // tell which file was being opened.
  EXPECT_EQ(current_file_name_, data_file("TITLES.FIL"));
  EXPECT_FALSE(fs::exists(data_file("TITLES.FIL")));
  files_.open_sort_hold_file(state_, current_file_name_);
  EXPECT_TRUE(fs::exists(state_.sort_path + "SORT.HLD"));
}

TEST_F(MovieFilesTest, MissingDataDirectoryNamesTheFile) {
  state_.data_path = (dir_ / "gone").string() + "/";
  std::string named;
  EXPECT_EQ(code_of([&] { files_.open_movie_file(state_, current_file_name_); }, &named), 53);
  EXPECT_EQ(named, data_file("MOVIES.FIL"));
  EXPECT_EQ(current_file_name_, data_file("MOVIES.FIL"));
}

// Every byte value, control codes and CP437 graphics included, survives a
// read and a write back, and a changed field leaves the other bytes alone.
TEST_F(MovieFilesTest, TitleRecordsRoundTripByteForByte) {
  std::string original;
  // Because 7 has no factor in common with 256, any 256 bytes in a row hold each value once: 3,
  // 10, 17 and so on. The 585 bytes of three records therefore cover every value.
  for (int i = 0; i < 195 * 3; ++i) original += static_cast<char>((i * 7 + 3) % 256);
  put_file(data_file("TITLES.FIL"), original);
  files_.open_title_file(state_, current_file_name_);

  for (long n = 1; n <= 3; ++n) files_.write_title_record(n, files_.read_title_record(n));
  EXPECT_EQ(file_bytes(data_file("TITLES.FIL")), original);

  TitleRecord title = files_.read_title_record(2);
  title.set(title_field::copy_count, "4");
  files_.write_title_record(2, title);
  std::string expected = original;
  // Record 2 starts at 195 and its copy count is at offset 149, which makes byte 344. The pattern
  // has the value 107 there, not '4', so the write makes a visible change.
  expected[195 + 149] = '4';
  EXPECT_EQ(file_bytes(data_file("TITLES.FIL")), expected);
}

TEST_F(MovieFilesTest, TitleFieldsAndCopyList) {
  TitleRecord title;
  title.set(title_field::movie_title, "CASABLANCA");
  title.set(title_field::rating_code, " 1");
  title.set(title_field::category_code, "12");
  title.set(title_field::year_made, "1942");
  title.set(title_field::date_added, "05-01-1989");
  // The last 46 bytes are one digit for the copy count and nine slots of five bytes. The slots mix
  // left and right alignment, a full-width number and one entry that is not a number.
  title.bytes.replace(149, 46,
                      "3"
                      "12   "
                      "   13"
                      "40   "
                      "99999"
                      "JUNK!"
                      "77   "
                      "1    "
                      "2    "
                      "3    ");
  ASSERT_EQ(title.bytes.size(), 195u);
  EXPECT_EQ(title.movie_title(), "CASABLANCA                         ");
  EXPECT_EQ(title.rating_code(), " 1");
  EXPECT_EQ(title.category_code(), 12);
  EXPECT_EQ(title.year_made(), 1942);
  EXPECT_EQ(title.date_added(), "05-01-1989");
  EXPECT_EQ(title.copy_slot(2), "   13");
  EXPECT_EQ(title.copy_slot(9), "3    ");
  // Slots are numbered 1 to 9; a number past the last slot gives an empty string, not an error.
  EXPECT_EQ(title.copy_slot(10), "");

  struct Case {
    const char* count;
    std::vector<long> copies;
  };
  // The count decides how many slots are read from the front, whatever the later ones hold: "3"
  // gives 12, 13, 40 and ignores 99999. A blank or "-" counts as zero. With "9", the slot "JUNK!"
  // becomes 0 and keeps its place in the list instead of being dropped.
  for (const Case& c : {Case{"3", {12, 13, 40}}, Case{"0", {}}, Case{" ", {}}, Case{"-", {}},
                        Case{"1", {12}}, Case{"9", {12, 13, 40, 99999, 0, 77, 1, 2, 3}}}) {
    title.set(title_field::copy_count, c.count);
    EXPECT_EQ(title.copy_records(), c.copies) << "count " << c.count;
  }
}

TEST_F(MovieFilesTest, SortHoldRecordsLiveBehindTheSortPath) {
  files_.open_sort_hold_file(state_, current_file_name_);
  EXPECT_EQ(current_file_name_, state_.sort_path + "SORT.HLD");

  SortHoldRecord first;
  // The key field is 21 bytes wide, so the text is cut after "CASABLANCA " and "AND MORE" is lost.
  // The reference follows in five bytes, aligned left, which makes a record of 26 bytes.
  first.set_sort_key("DRAMA     CASABLANCA AND MORE");
  first.set_movie_record_ref(1234);
  EXPECT_EQ(first.bytes, "DRAMA     CASABLANCA 1234 ");
  EXPECT_EQ(first.movie_record_ref(), 1234);

  SortHoldRecord end;
  end.set_sort_key(sort_end_mark_key);
  end.set_movie_record_ref(7);
  EXPECT_TRUE(end.is_end_mark());
  EXPECT_FALSE(first.is_end_mark());

  files_.write_sort_record(1, first);
  files_.write_sort_record(2, end);
  // The end mark's key is the single byte 7F padded with 20 blanks to the full 21. That byte is
  // higher than any printable ASCII character.
  EXPECT_EQ(file_bytes(state_.sort_path + "SORT.HLD"),
            "DRAMA     CASABLANCA 1234 "
            "\x7f" +
                std::string(20, ' ') + "7    ");
  EXPECT_EQ(files_.read_sort_record(1).sort_key(), "DRAMA     CASABLANCA ");
  EXPECT_EQ(files_.read_sort_record(2).movie_record_ref_text(), "7    ");
  EXPECT_FALSE(fs::exists(data_file("SORT.HLD")));
}

TEST_F(MovieFilesTest, SharedOpenOnlyForNetbiosExactly) {
  struct Case {
    const char* option;
    OpenMode mode;
  };
  // The option is compared exactly: lower case or one trailing blank already means an ordinary
  // open.
  for (const Case& c : {Case{"NETBIOS", OpenMode::shared}, Case{"netbios", OpenMode::ordinary},
                        Case{"NETBIOS ", OpenMode::ordinary}, Case{"", OpenMode::ordinary}}) {
    // Empty files are enough, since opening does not need a record, but they must exist because
    // the master files are not created.
    put_file(data_file("MOVIES.FIL"), "");
    put_file(data_file("TITLES.FIL"), "");
    state_.option_texts[option_entry::network] = c.option;
    // From the second pass on, files_ still has these files open from the pass before, so opening
    // again has to take up the new mode.
    files_.open_movie_file(state_, current_file_name_);
    files_.open_title_file(state_, current_file_name_);
    files_.open_sort_hold_file(state_, current_file_name_);
    KeysFile keys;
    keys.open(state_.data_path, state_.network_mode(), current_file_name_);
    EXPECT_EQ(files_.movie_file().mode(), c.mode) << '"' << c.option << '"';
    EXPECT_EQ(files_.title_file().mode(), c.mode) << '"' << c.option << '"';
    EXPECT_EQ(files_.sort_hold_file().mode(), c.mode) << '"' << c.option << '"';
    EXPECT_EQ(keys.file().mode(), c.mode) << '"' << c.option << '"';
  }
}

TEST_F(MovieFilesTest, RecordCountsFromKeysFile) {
  open_store_of(40, 12);
  KeysFile keys;
  keys.open(state_.data_path, state_.network_mode(), current_file_name_);
  EXPECT_EQ(current_file_name_, data_file("KEYS.FIL"));
  EXPECT_TRUE(fs::exists(data_file("KEYS.FIL")));  // created when missing
  // The new KEYS.FIL has no records yet, and a count whose record is missing reads as 0 instead of
  // raising "Input past end".
  MovieRecordCounts counts = read_record_counts(keys, files_);
  EXPECT_EQ(counts.movie_count, 0);
  EXPECT_EQ(counts.title_count, 0);

  // Field 1 takes the first ten bytes of the 80-byte record, so the count starts at offset 10.
  // Blanks fill the rest, and an empty argument gives a record with a blank count.
  auto keys_record = [](const std::string& second_field) {
    std::string record = "FIELD ONE " + second_field;
    record.resize(80, ' ');
    return record;
  };
  put_file(data_file("KEYS.FIL"), keys_record("37        "));
  counts = read_record_counts(keys, files_);
  EXPECT_EQ(counts.movie_count, 37);
  EXPECT_EQ(counts.title_count, 0);  // record 2 is past the end

  put_file(data_file("KEYS.FIL"), keys_record("37        ") + keys_record("  1 2     ") +
                                      keys_record("") + keys_record("") + keys_record("") +
                                      keys_record("250"));
  counts = read_record_counts(keys, files_);
  EXPECT_EQ(counts.title_count, 12);  // blanks inside a number are ignored
  // The lambda above shares the name keys_record, but lookup before a double colon ignores
  // variables, so this still names the constant. The sixth record written holds its 250.
  EXPECT_EQ(keys.record_count_of(keys_record::merchandise), 250);
  EXPECT_EQ(keys.record_count_of(3), 0);
  EXPECT_EQ(code_of([&] { keys.record_count_of(0); }), 63);
}

TEST_F(MovieFilesTest, DamagedKeysFileCountsAreRefusedNamingTheRecord) {
  open_store_of(40, 12);
  KeysFile keys;
  keys.open(state_.data_path, state_.network_mode(), current_file_name_);
  auto keys_record = [](const std::string& second_field) {
    std::string record = "FIELD ONE " + second_field;
    record.resize(80, ' ');
    return record;
  };
  // Each count is checked against the number of records its file holds, 40 and 12, with the limit
  // itself accepted. "1D30" must be read with D as an exponent mark: if reading stopped at the D,
  // the count would be 1 and would pass.
  const struct {
    const char* movies;
    const char* titles;
    int bad_record;  // 0: accepted
  } cases[] = {
      {"40", "12", 0},        // every record in use
      {"39.9", "0", 0},       // a fraction is cut
      {"1E300", "12", 1},     // beyond any count
      {"1D30", "12", 1},
      {"-5", "12", 1},
      {"41", "12", 1},        // more than MOVIES.FIL holds
      {"40", "13", 2},        // more than TITLES.FIL holds
      {"40", "-1E300", 2},
  };
  for (const auto& c : cases) {
    put_file(data_file("KEYS.FIL"), keys_record(c.movies) + keys_record(c.titles));
    // Declared inside the loop, so a name left by an earlier case cannot satisfy the check for
    // this one.
    std::string named;
    const int code = code_of([&] { read_record_counts(keys, files_); }, &named);
    if (c.bad_record == 0) {
      EXPECT_EQ(code, 0) << c.movies << " " << c.titles;
      continue;
    }
    EXPECT_EQ(code, 63) << c.movies << " " << c.titles;
    // The error names the record as well as the file, for example "KEYS.FIL record 2" at the end
    // of the path for a bad title count.
    EXPECT_EQ(named, data_file("KEYS.FIL") + " record " + std::to_string(c.bad_record))
        << c.movies << " " << c.titles;
  }
}

}  // namespace
}  // namespace qvm
