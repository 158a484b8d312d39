#include "common/files/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "tests/support/every_text.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

class RecordFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    record_file_system_calls() = default_record_file_system_calls();
    // Rights a test took away come back, so that the folder can go.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static int code_of(const std::function<void()>& action, std::string* file_name = nullptr) {
    try {
      action();
    } catch (const BasicError& error) {
      if (file_name) *file_name = error.file_name();
      return error.code();
    }
    return 0;
  }

  test_support::TempDir temp_dir_{"qvm-record-file"};
  const fs::path dir_ = temp_dir_.path();
};

TEST_F(RecordFileTest, MissingFileIsCreatedEmpty) {
  const std::string file = path("KEYS.FIL");
  RecordFile records(file, 80);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(records.record_count(), 0);
  EXPECT_FALSE(records.read_only());
}

// A master file that must exist is 53 naming it, in either open mode, and
// nothing is left behind; one that is there opens as usual.
// A FIFO or a folder in a data file's place is refused at once, naming
// the file: it never holds the open.
TEST_F(RecordFileTest, AFifoOrAFolderInAFilesPlaceIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("MOVIES.FIL").c_str(), 0600), 0);
  fs::create_directories(path("TITLES.FIL"));
  for (const char* name : {"MOVIES.FIL", "TITLES.FIL"}) {
    SCOPED_TRACE(name);
    std::string file;
    EXPECT_NE(
        code_of([&] { RecordFile f(path(name), 158, OpenMode::ordinary, MissingFile::must_exist); },
                &file),
        0);
    EXPECT_EQ(file, path(name));
  }
}

TEST_F(RecordFileTest, FileThatMustExistIsNotCreated) {
  for (const OpenMode mode : {OpenMode::ordinary, OpenMode::shared}) {
    const std::string file = path("MOVIES.FIL");
    std::string named;
    EXPECT_EQ(
        code_of([&] { RecordFile records(file, 158, mode, MissingFile::must_exist); }, &named), 53);
    EXPECT_EQ(named, file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(code_of([&] {
                RecordFile records(path("NOWHERE/MOVIES.FIL"), 158, mode, MissingFile::must_exist);
              }),
              53);
    EXPECT_FALSE(fs::exists(dir_ / "NOWHERE"));
  }
  write_file(path("MOVIES.FIL"), "ABCD");
  RecordFile present(path("MOVIES.FIL"), 4, OpenMode::ordinary, MissingFile::must_exist);
  EXPECT_EQ(present.read(1), "ABCD");
}

// A work file that cannot be created in a folder that refuses writing is
// the refusal (75), not FILE NOT FOUND; read errors carry the record number.
TEST_F(RecordFileTest, RefusedCreationIsAccessErrorAndReadErrorsNameTheRecord) {
  if (::geteuid() == 0) {
    // Root writes into a read-only folder anyway; refuse the write instead.
    record_file_system_calls().open_file = [](const char* name, int flags, mode_t mode) {
      if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
      }
      return ::open(name, flags, mode);
    };
  } else {
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
  }
  std::string named;
  EXPECT_EQ(code_of([&] { RecordFile sort_hold(path("SORT.HLD"), 26); }, &named), 75);
  EXPECT_EQ(named, path("SORT.HLD"));
  // A master file that must exist is still simply not there.
  EXPECT_EQ(code_of([&] {
              RecordFile movies(path("MOVIES.FIL"), 158, OpenMode::ordinary,
                                MissingFile::must_exist);
            }),
            53);
  record_file_system_calls() = default_record_file_system_calls();
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);

  write_file(path("R.FIL"), "AAAABBBB");
  RecordFile records(path("R.FIL"), 4);
  for (const long n : {0L, 3L}) {
    try {
      records.read(n);
      ADD_FAILURE() << "record " << n << " was read";
    } catch (const BasicError& error) {
      EXPECT_EQ(error.code(), n == 0 ? 63 : 62);
      EXPECT_TRUE(error.has_record());
      EXPECT_EQ(error.record(), n);
    }
  }
}

TEST_F(RecordFileTest, ReadsRecordsByNumber) {
  const std::string file = path("R.FIL");
  write_file(file,
             "AAAA"
             "BBBB"
             "CCCC");
  RecordFile records(file, 4);
  EXPECT_EQ(records.record_count(), 3);
  EXPECT_EQ(records.read(1), "AAAA");
  EXPECT_EQ(records.read(3), "CCCC");
  EXPECT_EQ(records.read(2), "BBBB");
}

TEST_F(RecordFileTest, WritePadsOrCutsAndExtendsTheFile) {
  const std::string file = path("R.FIL");
  write_file(file, "AAAA");
  RecordFile records(file, 4);
  records.write(2, "BB");
  records.write(3, "CCCCCC");
  records.write(1, "ZZZZ");
  EXPECT_EQ(read_file(file),
            "ZZZZ"
            "BB  "
            "CCCC");
  EXPECT_EQ(records.record_count(), 3);
}

TEST_F(RecordFileTest, BadRecordNumbersAndReadsPastTheEnd) {
  const std::string file = path("R.FIL");
  write_file(file,
             "AAAA"
             "BB");  // the second record is cut short
  RecordFile records(file, 4);
  // A record that begins inside the file reads what is there, padded.
  EXPECT_EQ(records.read(2), "BB  ");
  EXPECT_EQ(records.record_count(), 2);

  struct Case {
    long record;
    int code;
  };
  for (const Case& c : {Case{3, 62}, Case{1000, 62}, Case{0, 63}, Case{-1, 63},
                        Case{std::numeric_limits<long>::max(), 63}}) {
    std::string named;
    EXPECT_EQ(code_of([&] { records.read(c.record); }, &named), c.code) << c.record;
    EXPECT_EQ(named, file) << c.record;
  }
  EXPECT_EQ(code_of([&] { records.write(0, "X"); }), 63);
}

TEST_F(RecordFileTest, ClosedFileIsBadFileNumber) {
  RecordFile records(path("R.FIL"), 4);
  records.close();
  EXPECT_FALSE(records.is_open());
  EXPECT_EQ(code_of([&] { records.read(1); }), 52);
  EXPECT_EQ(code_of([&] { records.write(1, "A"); }), 52);
  RecordFile never_opened;
  EXPECT_EQ(code_of([&] { never_opened.read(1); }), 52);
}

TEST_F(RecordFileTest, MovedFileKeepsWorking) {
  const std::string file = path("R.FIL");
  RecordFile first(file, 4);
  first.write(1, "ABCD");
  RecordFile second(std::move(first));
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(second.read(1), "ABCD");
  RecordFile third;
  third = std::move(second);
  EXPECT_EQ(third.read(1), "ABCD");
  EXPECT_EQ(third.path(), file);
}

TEST_F(RecordFileTest, OpenFailuresNameTheFile) {
  struct Case {
    std::string name;
    int code;
  };
  fs::create_directories(dir_ / "SUB");
  write_file(path("PLAIN"), "x");
  for (const Case& c :
       {Case{"NOWHERE/KEYS.FIL", 53}, Case{"PLAIN/KEYS.FIL", 76}, Case{"SUB", 75}}) {
    std::string named;
    EXPECT_EQ(code_of([&] { RecordFile records(path(c.name), 80); }, &named), c.code) << c.name;
    EXPECT_EQ(named, path(c.name));
  }
}

// A file on a read-only medium: opening it for writing is refused with EROFS.
TEST_F(RecordFileTest, OrdinaryOpenOfReadOnlyMediumListsButRefusesWrites) {
  const std::string file = path("R.FIL");
  write_file(file, "AAAA");
  record_file_system_calls().open_file = [](const char* name, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
      errno = EROFS;
      return -1;
    }
    return ::open(name, flags, mode);
  };

  RecordFile ordinary(file, 4, OpenMode::ordinary);
  EXPECT_TRUE(ordinary.read_only());
  EXPECT_EQ(ordinary.read(1), "AAAA");
  std::string named;
  EXPECT_EQ(code_of([&] { ordinary.write(1, "BBBB"); }, &named), 70);
  EXPECT_EQ(named, file);
  EXPECT_EQ(read_file(file), "AAAA");

  // A shared open insists on reading and writing.
  EXPECT_EQ(code_of([&] { RecordFile shared(file, 4, OpenMode::shared); }), 70);
}

TEST_F(RecordFileTest, FailingSystemCallsGiveTheirCodes) {
  const std::string file = path("R.FIL");
  write_file(file, "AAAA");
  RecordFile records(file, 4);

  struct Case {
    int err;
    int code;
  };
  for (const Case& c : {Case{ENOSPC, 61}, Case{EDQUOT, 61}, Case{EIO, 72}, Case{EROFS, 70}}) {
    static int injected = 0;
    injected = c.err;
    record_file_system_calls().write_at = [](int, const void*, size_t, off_t) -> ssize_t {
      errno = injected;
      return -1;
    };
    std::string named;
    EXPECT_EQ(code_of([&] { records.write(2, "BBBB"); }, &named), c.code) << c.err;
    EXPECT_EQ(named, file);
  }

  // A write that stores nothing and reports nothing is a full disk too.
  record_file_system_calls().write_at = [](int, const void*, size_t, off_t) -> ssize_t {
    return 0;
  };
  EXPECT_EQ(code_of([&] { records.write(2, "BBBB"); }), 61);

  record_file_system_calls() = default_record_file_system_calls();
  record_file_system_calls().read_at = [](int, void*, size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(code_of([&] { records.read(1); }), 72);
  record_file_system_calls() = default_record_file_system_calls();
  EXPECT_EQ(read_file(file), "AAAA");
}

TEST_F(RecordFileTest, InterruptedAndShortTransfersAreCompleted) {
  const std::string file = path("R.FIL");
  RecordFile records(file, 6);
  // Every call is interrupted once, then moves at most two bytes.
  static bool interrupt_next = true;
  record_file_system_calls().write_at = [](int fd, const void* buffer, size_t count,
                                           off_t offset) -> ssize_t {
    if ((interrupt_next = !interrupt_next)) {
      errno = EINTR;
      return -1;
    }
    return ::pwrite(fd, buffer, std::min<size_t>(count, 2), offset);
  };
  record_file_system_calls().read_at = [](int fd, void* buffer, size_t count,
                                          off_t offset) -> ssize_t {
    if ((interrupt_next = !interrupt_next)) {
      errno = EINTR;
      return -1;
    }
    return ::pread(fd, buffer, std::min<size_t>(count, 2), offset);
  };
  records.write(1, "ABCDEF");
  records.write(2, "GHIJKL");
  EXPECT_EQ(records.read(2), "GHIJKL");
  record_file_system_calls() = default_record_file_system_calls();
  EXPECT_EQ(read_file(file), "ABCDEFGHIJKL");
}

TEST(RecordFields, TextNumberAndSet) {
  constexpr std::array<FieldSpec, 3> layout{{{"code", 0, 2}, {"price", 2, 6}, {"name", 8, 4}}};
  std::string record = "XX 12.50ABCD";
  EXPECT_EQ(field_text(record, layout[0]), "XX");
  EXPECT_EQ(field_text(record, layout[2]), "ABCD");
  EXPECT_DOUBLE_EQ(field_number(record, layout[1]), 12.5);
  EXPECT_DOUBLE_EQ(field_number(record, layout[0]), 0);

  set_field(record, layout[1], "7");
  EXPECT_EQ(record, "XX7     ABCD");
  set_field(record, layout[0], "123");
  EXPECT_EQ(record, "127     ABCD");

  std::string short_record = "AB";
  EXPECT_EQ(field_text(short_record, layout[2]), "");
  set_field(short_record, layout[2], "Z");
  EXPECT_EQ(short_record, "AB      Z   ");

  EXPECT_EQ(find_field(layout, "price").offset, 2);
  EXPECT_THROW(find_field(layout, "missing"), std::out_of_range);
}

TEST(RecordBlocks, RecordsBeyondTheFileReadAsBlanksWhateverTheBufferHeld) {
  TempDir dir;
  const std::string path = (dir / "BLOCKS.FIL").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "AAAABBBBCC";  // two records of 4 and half of a third
  }
  RecordFile file(path, 4);
  RecordBlocks blocks(file);
  std::string buffer(20, 'x');
  EXPECT_EQ(blocks.read(1, 5, buffer), 3);
  EXPECT_EQ(buffer, "AAAABBBBCC          ");
  buffer.assign(8, 'y');
  EXPECT_EQ(blocks.read(3, 2, buffer), 1);
  EXPECT_EQ(buffer, "CC      ");

  // The same reads into a page-aligned buffer, growing and shrinking.
  PageAlignedBuffer aligned;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  for (const auto& [first, count, held, bytes] :
       {std::tuple{1L, 5L, 3L, "AAAABBBBCC          "}, std::tuple{3L, 2L, 1L, "CC      "},
        std::tuple{2L, 1L, 1L, "BBBB"}, std::tuple{1L, 4096L, 3L, ""}}) {
    EXPECT_EQ(blocks.read(first, count, aligned), held) << first << " " << count;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.data()) % page, 0u);
    EXPECT_EQ(aligned.size(), static_cast<std::size_t>(count) * 4);
    if (*bytes) {
      EXPECT_EQ(aligned.view(), bytes);
    }
  }
  EXPECT_EQ(aligned.view().substr(0, 12), "AAAABBBBCC  ");
  EXPECT_EQ(aligned.view().find_first_not_of(' ', 10), std::string_view::npos);
  file.close();
}

// A lone station reads a pass a block at a time; a network station reads
// each record at its turn; a record past the file's end is its error at its
// turn, after every record before it was read.
TEST_F(RecordFileTest, ReadAheadReadsBlocksAloneAndEachRecordOnANetwork) {
  const std::string file = path("AHEAD.FIL");
  {
    std::ofstream out(file, std::ios::binary);
    for (char c = 'A'; c <= 'J'; ++c) out << std::string(3, c);  // 10 records of 3
  }
  static int reads = 0;
  record_file_system_calls().read_at = [](int fd, void* buffer, size_t count,
                                          off_t offset) -> ssize_t {
    ++reads;
    return ::pread(fd, buffer, count, offset);
  };
  struct Case {
    bool network;
    long block;
    int reads;  // for the ten records
  };
  // Blocks of 4: records 1-4, 5-8 and 9-10, whose short read asks once more.
  const Case cases[] = {{false, 4, 4}, {false, 10, 1}, {false, 0, 10}, {true, 4, 10}};
  for (const auto& c : cases) {
    RecordFile records(file, 3);
    RecordReadAhead pass(records, c.network, c.block);
    reads = 0;
    std::string got;
    for (long n = 1; n <= 10; ++n) {
      pass.read(n, got);
      EXPECT_EQ(got, std::string(3, static_cast<char>('A' + n - 1))) << n;
    }
    EXPECT_EQ(reads, c.reads) << c.network << " " << c.block;
    EXPECT_EQ(code_of([&] { pass.read(11, got); }), error_code::input_past_end);
  }
}

TEST(NumericFieldValue, GivesTheClassicValueOfEveryText) {
  const char* texts[] = {"",
                         "     ",
                         "0",
                         "12",
                         "  12  ",
                         "1 2",
                         "89.95",
                         "1234.5",
                         ".5",
                         "12.",
                         ".",
                         "007",
                         "0.1",
                         "99999.99",
                         "1.2.3",
                         "-5",
                         "+7",
                         "1E3",
                         "12AB",
                         "XX",
                         "\t3",
                         "3\n",
                         "2.345",
                         "123456789012345",
                         "1234567890123456",
                         "0.000001",
                         "1234567890123.456",
                         "123456789012345678901234",
                         "9999999",
                         "  1 2 . 5 ",
                         "1234567890.12345",
                         "12345678901234.5",
                         "   .   ",
                         "1.2 .3",
                         "12\x80",
                         "12345678901234567890.5"};
  for (const char* text : texts) {
    EXPECT_EQ(numeric_field_value(text), text_value(text)) << "[" << text << "]";
  }
}

TEST(WholeNumber, RoundsHalfToEvenAndRefusesWhatNoRecordNumberCanBe) {
  struct Case {
    double value;
    long expected;
  };
  const Case cases[] = {{0, 0},
                        {2.5, 2},
                        {3.5, 4},
                        {-2.5, -2},
                        {1.49, 1},
                        {99999, 99999},
                        {1e14, 100000000000000L},
                        {1e15, -1},
                        {-1e15, -1},
                        {std::numeric_limits<double>::quiet_NaN(), -1},
                        {std::numeric_limits<double>::infinity(), -1}};
  for (const Case& c : cases) EXPECT_EQ(whole_number(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace qvm

namespace qvm {
namespace {

// The word reading gives what the character-by-character one gives, or
// leaves the text to it: over every text of up to six characters from
// digits, blank, point and characters no number holds, and over eight.
TEST(PlainWordNumber, AgreesWithTheCharacterReadingOrLeavesTheTextToIt) {
  const std::string alphabet = "059 .-A\x90";
  std::size_t taken = 0;
  auto check = [&](const std::string& text) {
    const std::uint64_t word = field_word(text, FieldSpec{"f", 0, static_cast<int>(text.size())});
    std::uint64_t expected_digits = 0;
    int expected_decimals = 0;
    const bool plain = plain_field_number(text, expected_digits, expected_decimals);
    const PlainNumber number = plain_word_number(word);
    if (number.plain) {
      ++taken;
      ASSERT_TRUE(plain) << "[" << text << "]";
      EXPECT_EQ(number.digits, expected_digits) << "[" << text << "]";
      EXPECT_EQ(number.decimals, expected_decimals) << "[" << text << "]";
      // Where its characters stand: the first and the last that is not blank.
      const std::size_t first = text.find_first_not_of(' ');
      if (first == std::string::npos) {
        EXPECT_GT(number.first, number.last) << "[" << text << "]";
      } else {
        EXPECT_EQ(number.first, first) << "[" << text << "]";
        EXPECT_EQ(number.last, text.find_last_not_of(' ')) << "[" << text << "]";
      }
    } else if (plain) {
      // Only a blank inside the number is left to the character reading.
      const std::size_t first = text.find_first_not_of(' ');
      const std::size_t last = text.find_last_not_of(' ');
      EXPECT_NE(text.substr(first, last - first + 1).find(' '), std::string::npos)
          << "[" << text << "]";
    }
  };
  test_support::for_every_text(alphabet, 6, check);
  for (const char* text : {"12345678", "1234567.", ".1234567", "99999999", " 1234.56", "       1",
                           "0.000001", "        ", "1234 678", "12345678"}) {
    check(text);
  }
  EXPECT_GT(taken, 1000u);
}

// The field reading takes a field where the record holds 8 bytes from its
// start, 8 bytes up to its end, or neither (a short record), and gives
// numeric_field_value of the field's text.
TEST(FieldValue, ReadsAFieldWhereverItSitsInTheRecord) {
  struct Case {
    std::string record;
    FieldSpec field;
  };
  const Case cases[] = {
      {"19.95 xxxxxxxx", {"start", 0, 6}},
      {"xxxxxxxx  7.5", {"end", 8, 5}},
      {"12", {"short", 0, 2}},
      {"ab3.", {"inside short", 2, 2}},
      {"x-5x", {"not plain", 1, 2}},
      {"xxxxxxxx1 2", {"blank inside", 8, 3}},
      {"12345678901", {"wide", 0, 11}},
      {"123", {"past the end", 2, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_value(c.record, c.field), numeric_field_value(field_text(c.record, c.field)))
        << c.field.name;
  }
  EXPECT_EQ(field_value("xxxxxxxx  7.5", {"end", 8, 5}), 7.5);
  EXPECT_EQ(field_value("ab3.", {"inside short", 2, 2}), 3);
}

}  // namespace
}  // namespace qvm

namespace qvm {
namespace {

// What a reading of one field gave, member by member; the value as its bits.
std::string field_number_text(const FieldNumber& n) {
  char text[160];
  std::snprintf(text, sizeof text,
                "value %016llx digits %llu decimals %d plain %d first %d last %d word %016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(n.value)),
                static_cast<unsigned long long>(n.plain.digits), n.plain.decimals,
                n.plain.plain ? 1 : 0, n.plain.first, n.plain.last,
                static_cast<unsigned long long>(n.word));
  return text;
}

// Two fields read as a pair at the places the template names, beside each
// read by field_number_of: where the pair reading says it read both, both
// are what field_number_of gives, bit for bit; it says so exactly when the
// word reading takes both texts.
template <int OffsetA, int WidthA, int OffsetB, int WidthB>
struct PairRig {
  static constexpr FieldSpec a{"a", OffsetA, WidthA};
  static constexpr FieldSpec b{"b", OffsetB, WidthB};
  static constexpr int record_length = std::max(OffsetA, OffsetB) + 16;

  // True when the pair reading read both fields.
  static bool check(std::string_view text_a, std::string_view text_b) {
    std::string record(record_length, 'x');  // the bytes around the fields are no blanks
    set_field(record, a, text_a);
    set_field(record, b, text_b);
    FieldNumber read_a{left_unfilled};
    FieldNumber read_b{left_unfilled};
    WordPairCheck pair_check;
    read_word_pair(field_pair_words<OffsetA, WidthA, OffsetB, WidthB>(record.data()), read_a,
                   read_b, pair_check);
    const FieldNumber want_a = field_number_of(record, a);
    const FieldNumber want_b = field_number_of(record, b);
    const bool words_plain = plain_word_number(field_word(record, a)).plain &&
                             plain_word_number(field_word(record, b)).plain;
    const std::string where =
        "[" + std::string(text_a) + "] [" + std::string(text_b) + "] " + std::to_string(WidthA) +
        "+" + std::to_string(WidthB);
    EXPECT_EQ(pair_check.all_plain(), words_plain) << where;
    if (pair_check.all_plain()) {
      EXPECT_EQ(field_number_text(read_a), field_number_text(want_a)) << where;
      EXPECT_EQ(field_number_text(read_b), field_number_text(want_b)) << where;
    }
    return pair_check.all_plain();
  }
};

// Both fields of every load the pairs make: side by side, neighbours of 8
// in one 16-byte load, neighbours of 4 in one of 8, and narrow fields.
using SideBySide = PairRig<3, 7, 20, 7>;
using EightsInOneLoad = PairRig<5, 8, 13, 8>;
using FoursInOneLoad = PairRig<2, 4, 6, 4>;
using NarrowAndWide = PairRig<30, 2, 9, 8>;
using OneAndFour = PairRig<0, 1, 17, 4>;

// Four fields of 4 read as a quad, beside each read by field_number_of, as
// PairRig checks two: in one 16-byte load, and as two loads of two
// neighbours and of two apart.
template <int Offset0, int Offset1, int Offset2, int Offset3>
struct QuadRig {
  static constexpr std::array<FieldSpec, 4> fields{{{"0", Offset0, 4},
                                                    {"1", Offset1, 4},
                                                    {"2", Offset2, 4},
                                                    {"3", Offset3, 4}}};
  static constexpr int record_length = std::max({Offset0, Offset1, Offset2, Offset3}) + 16;

  static bool check(const std::array<std::string_view, 4>& texts) {
    std::string record(record_length, 'x');
    for (std::size_t k = 0; k < 4; ++k) set_field(record, fields[k], texts[k]);
    std::array<FieldNumber, 4> read{FieldNumber(left_unfilled), FieldNumber(left_unfilled),
                                    FieldNumber(left_unfilled), FieldNumber(left_unfilled)};
    WordPairCheck quad_check;
    read_word_quad(field_quad_chars<Offset0, Offset1, Offset2, Offset3>(record.data()), read[0],
                   read[1], read[2], read[3], quad_check);
    bool words_plain = true;
    std::string where;
    for (std::size_t k = 0; k < 4; ++k) {
      words_plain = words_plain && plain_word_number(field_word(record, fields[k])).plain;
      where += "[" + std::string(texts[k]) + "] ";
    }
    EXPECT_EQ(quad_check.all_plain(), words_plain) << where;
    if (quad_check.all_plain()) {
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(field_number_text(read[k]),
                  field_number_text(field_number_of(record, fields[k])))
            << where << "field " << k;
      }
    }
    return quad_check.all_plain();
  }
};
using FourInOneLoad = QuadRig<3, 7, 11, 15>;
using TwoAndTwoApart = QuadRig<20, 24, 1, 11>;

void check_every_quad(std::string_view a, std::string_view b, std::string_view c,
                      std::string_view d) {
  FourInOneLoad::check({a, b, c, d});
  TwoAndTwoApart::check({a, b, c, d});
}

void check_every_load(std::string_view text_a, std::string_view text_b) {
  check_every_quad(text_a.substr(0, 4), "12", text_b.substr(0, 4), " .5");
  check_every_quad("7", text_b.substr(0, 4), "", text_a.substr(0, 4));
  SideBySide::check(text_a, text_b);
  EightsInOneLoad::check(text_a, text_b);
  FoursInOneLoad::check(text_a.substr(0, 4), text_b.substr(0, 4));
  NarrowAndWide::check(text_a.substr(0, 2), text_b);
  OneAndFour::check(text_a.substr(0, 1), text_b.substr(0, 4));
}

TEST(WordPairs, AwkwardTextsReadAsTheFieldReadingReadsThem) {
  const char* const texts[] = {
      "",         "       ",  "  .5",     "7.",       ".",        "..",       "1 2",
      "-3",       "1E5",      "0012",     "00000000", "99999999", "9999999.", ".9999999",
      "12.34.5",  " 1234.56", "19.95   ", "  7",      "7  ",      "+4",       "1,000",
      "\x01" "5", "5\x7f",    "\xb0" "1", "1\t",      "5/",       ":",        "  0.0  ",
      "1234 678", "12345678", "0.000001", "   .   ", "1.5E",     "D2",       "$12.00",
  };
  for (const char* a : texts) {
    for (const char* b : {"0", "19.95", "", "1 2"}) {
      check_every_load(a, b);
      check_every_load(b, a);
    }
  }
  // The fields the pair reading leaves to the field reading.
  EXPECT_FALSE(SideBySide::check("1 2", "5"));
  EXPECT_FALSE(SideBySide::check("5", "-3"));
  EXPECT_FALSE(SideBySide::check("1.2.", "5"));
  EXPECT_FALSE(SideBySide::check("5", "1E5"));
  EXPECT_TRUE(SideBySide::check("  .5", "7."));
}

// Every text of up to eight characters of digits, blanks and points (all
// the patterns of runs and points, every digit in every place), and of up
// to five with characters no plain number holds.
TEST(WordPairs, EveryPatternOfDigitsBlanksAndPoints) {
  std::size_t read = 0;
  test_support::for_every_text("06 .", 8, [&](const std::string& text) {
    std::string partner = text;
    std::reverse(partner.begin(), partner.end());
    read += EightsInOneLoad::check(text, partner) ? 1 : 0;
    SideBySide::check(text.substr(0, 7), partner.substr(1));
    if (text.size() <= 4) {
      check_every_quad(text, partner, "0", text);
      check_every_quad(partner, "", text, "9.");
    }
  });
  EXPECT_GT(read, 1000u);
  test_support::for_every_text("19 .-\x01\xb9", 5, [](const std::string& text) {
    check_every_load(text, "42.5");
    check_every_load("8", text);
  });
}

// Seeded random texts, mostly of what the files hold, some with anything.
TEST(WordPairs, RandomFieldTextsReadBitForBit) {
  std::mt19937_64 random(1993);
  const std::string plain_chars = "0123456789 .";
  auto random_text = [&](int width) {
    std::string text;
    const int length = static_cast<int>(random() % static_cast<unsigned>(width + 1));
    const int kind = static_cast<int>(random() % 8);
    for (int k = 0; k < length; ++k) {
      if (kind == 0) {
        text += static_cast<char>(random() % 256);
      } else if (kind == 1) {
        text += plain_chars[random() % plain_chars.size()];
      } else {
        text += static_cast<char>('0' + random() % 10);
      }
    }
    if (kind >= 2 && length > 1 && random() % 2 == 0) {
      text[random() % static_cast<unsigned>(length)] = '.';
    }
    if (kind >= 4) text = std::string(random() % 3, ' ') + text;
    return text.substr(0, static_cast<std::size_t>(width));
  };
  int read = 0;
  for (int i = 0; i < 100'000; ++i) {
    read += SideBySide::check(random_text(7), random_text(7)) ? 1 : 0;
    read += EightsInOneLoad::check(random_text(8), random_text(8)) ? 1 : 0;
    read += FoursInOneLoad::check(random_text(4), random_text(4)) ? 1 : 0;
    read += NarrowAndWide::check(random_text(2), random_text(8)) ? 1 : 0;
    const std::string quad[4] = {random_text(4), random_text(4), random_text(4), random_text(4)};
    read += FourInOneLoad::check({quad[0], quad[1], quad[2], quad[3]}) ? 1 : 0;
    read += TwoAndTwoApart::check({quad[3], quad[1], quad[0], quad[2]}) ? 1 : 0;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(read, 100'000);
}

}  // namespace
}  // namespace qvm
