/*
 * Runs fixed-length record files against real files in a temporary folder and compares bytes on
 * disk, record counts and numeric error codes. Records are numbered from 1, so record n begins at
 * byte (n - 1) * length. Failures a real disk won't give on demand come from replacing entries in
 * record_file_system_calls(), a table shared by the whole process. The fixture puts that table
 * back after each of its tests, so a test that replaces an entry belongs on the fixture. The plain
 * tests at the end cover field layouts, block reads and number rounding with the table left alone.
 */
#include "common/files/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include "common/values/basic_error.h"
#include "tests/support/temp_dir.h"

namespace qvm {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

class RecordFileTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT, so a replaced call can't leak into the next test. It also
  // comes before temp_dir_ is destroyed, while the folder still exists to have its rights
  // restored.
  void TearDown() override {
    record_file_system_calls() = default_record_file_system_calls();
    // Rights a test took away come back, so that the folder can go.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Turns a thrown BasicError into its code, with 0 for an action that threw nothing. Other
  // exception types pass through and fail the test. The string behind file_name is written only on
  // a throw, so otherwise it keeps what the caller put there.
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
  // Must stay declared after temp_dir_: members are initialised in declaration order, and this one
  // reads the folder's path from it.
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
  // Nobody holds the other end of this FIFO, so a plain blocking open for reading alone would wait
  // for a writer and hang the test instead of failing it.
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
    // A missing parent folder gives the same 53 as a missing file, and the folder must not be
    // created on the way either.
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
      // O_RDONLY is zero on the usual platforms, so it can't be tested as a bit; the access mode
      // has to be masked out and compared. Read-only opens still reach the real call, so a file
      // that isn't there is reported as such.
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
  // The file is both absent and not creatable. Expecting 75 pins down which of the two reaches the
  // caller: the refusal must not be hidden by a later finding that the file doesn't exist.
  EXPECT_EQ(code_of([&] { RecordFile sort_hold(path("SORT.HLD"), 26); }, &named), 75);
  EXPECT_EQ(named, path("SORT.HLD"));
  // A master file that must exist is still simply not there.
  EXPECT_EQ(code_of([&] {
              RecordFile movies(path("MOVIES.FIL"), 158, OpenMode::ordinary,
                                MissingFile::must_exist);
            }),
            53);
  // Undone here and not left to TearDown, because the second half creates R.FIL in this folder and
  // opens it for writing.
  record_file_system_calls() = default_record_file_system_calls();
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);

  write_file(path("R.FIL"), "AAAABBBB");
  RecordFile records(path("R.FIL"), 4);
  // Eight bytes hold records 1 and 2. Number 0 lies below the first record and gives 63; record 3
  // would begin at byte 8, exactly the end of the file, and gives 62.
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
  // Record 2 begins at byte 4, the current end, so this write extends the file and pads BB to four
  // bytes. Record 3 is cut to CCCC, and the last write replaces record 1 in place without touching
  // what follows. The result is 12 bytes, or three records.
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
  // A partial last record counts: 6 bytes at length 4 make 2 records, not 1.
  EXPECT_EQ(records.record_count(), 2);

  struct Case {
    long record;
    int code;
  };
  // Record 3 would begin at byte 8, past the 6 bytes present, so it is the end of the file (62).
  // Zero and negative numbers are bad numbers (63). So is the largest long: its byte offset, (n -
  // 1) * 4, can't be represented, and it must be refused before that product is used.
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
  // A default-constructed object behaves like a closed one: reading gives 52, not a system error
  // from an invalid descriptor.
  RecordFile never_opened;
  EXPECT_EQ(code_of([&] { never_opened.read(1); }), 52);
}

TEST_F(RecordFileTest, MovedFileKeepsWorking) {
  const std::string file = path("R.FIL");
  RecordFile first(file, 4);
  first.write(1, "ABCD");
  // Moving hands over the open file and its path and leaves the source closed. Construction and
  // assignment are separate code paths, so the file goes through both, the second time into an
  // object that never held one.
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
  // Three ways a path can fail: a folder on the way is missing (53), a plain file stands where a
  // folder is needed (76), or the name itself is a folder (75). The error carries the full path
  // that was asked for, not just the last part.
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
    // Refuses anything that asks for write access and lets read-only opens through, which is how a
    // read-only medium answers.
    if ((flags & O_ACCMODE) != O_RDONLY) {
      errno = EROFS;
      return -1;
    }
    return ::open(name, flags, mode);
  };

  // The ordinary mode falls back to reading when write access is refused, so the open succeeds and
  // read_only() becomes true. The refusal then shows up at the first write, as 70, with the file
  // unchanged.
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
    // Static so that the lambda can use it without a capture. The initialiser runs only once,
    // hence the separate assignment on each pass.
    static int injected = 0;
    injected = c.err;
    // The file was opened before this replacement, so the test also relies on the table being
    // consulted at each transfer and not copied when the file is opened.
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
    // Zero bytes written sets no errno. Code that simply tried again would loop for ever, so no
    // progress has to count as an error.
    return 0;
  };
  EXPECT_EQ(code_of([&] { records.write(2, "BBBB"); }), 61);

  // Put back between the two halves so that just one kind of call fails at a time.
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
    // The assignment flips the flag and then tests the new value. Starting from true, the first
    // call goes through, the second is interrupted, the third goes through, and so on. One flag
    // serves both lambdas, so the alternation carries on from the writes into the reads.
    if ((interrupt_next = !interrupt_next)) {
      errno = EINTR;
      return -1;
    }
    // With at most 2 bytes moved per call, a 6-byte record takes three successful transfers. The
    // caller must advance both buffer and offset by what was moved, or the bytes checked at the
    // end would be wrong.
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
  // Each entry is a name, an offset and a length: bytes 0-1, 2-7 and 8-11 of a 12-byte record.
  constexpr std::array<FieldSpec, 3> layout{{{"code", 0, 2}, {"price", 2, 6}, {"name", 8, 4}}};
  std::string record = "XX 12.50ABCD";
  EXPECT_EQ(field_text(record, layout[0]), "XX");
  EXPECT_EQ(field_text(record, layout[2]), "ABCD");
  // The price field holds a leading blank and then 12.50; the blank doesn't spoil the number. Text
  // that isn't a number, such as XX, reads as 0 and doesn't throw.
  EXPECT_DOUBLE_EQ(field_number(record, layout[1]), 12.5);
  EXPECT_DOUBLE_EQ(field_number(record, layout[0]), 0);

  // Values go in left-aligned and are padded or cut to the field's length: 7 becomes 7 and five
  // blanks, and 123 keeps only 12. Neighbouring fields must not move.
  set_field(record, layout[1], "7");
  EXPECT_EQ(record, "XX7     ABCD");
  set_field(record, layout[0], "123");
  EXPECT_EQ(record, "127     ABCD");

  // A field wholly beyond the record's end reads as empty. Setting it first grows the record with
  // blanks up to offset 8, then adds Z and three blanks, giving 12 bytes.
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
  // Filled with x beforehand so that a byte the read failed to set would show. Five records of 4
  // ask for 20 bytes but the file has 10; the result counts the 3 records that begin inside the
  // file, and the remaining 10 bytes must be blanks.
  std::string buffer(20, 'x');
  EXPECT_EQ(blocks.read(1, 5, buffer), 3);
  EXPECT_EQ(buffer, "AAAABBBBCC          ");
  buffer.assign(8, 'y');
  EXPECT_EQ(blocks.read(3, 2, buffer), 1);
  EXPECT_EQ(buffer, "CC      ");

  // The same reads into a page-aligned buffer, growing and shrinking.
  PageAlignedBuffer aligned;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // Sizes go from 20 bytes to 8, to 4, then to 16384, so the buffer is reused smaller and then has
  // to grow. The last row's contents are left to the checks after the loop, which see them because
  // no read follows it.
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
  // Byte 10 is where the file ends, so from there to the end of the buffer there may be nothing
  // but blanks.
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
  // Reads expected for the 30-byte file: a block of 10 takes it in one. A block of 0 turns reading
  // ahead off and costs one read per record, as does a network station whatever its block size.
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
    // Zeroed after the file is open, because the counter is static and still holds the previous
    // case's reads.
    reads = 0;
    std::string got;
    for (long n = 1; n <= 10; ++n) {
      pass.read(n, got);
      EXPECT_EQ(got, std::string(3, static_cast<char>('A' + n - 1))) << n;
    }
    EXPECT_EQ(reads, c.reads) << c.network << " " << c.block;
    // Comes after the count is compared, since looking for record 11 may cost further reads.
    EXPECT_EQ(code_of([&] { pass.read(11, got); }), error_code::input_past_end);
  }
}

TEST(WholeNumber, RoundsHalfToEvenAndRefusesWhatNoRecordNumberCanBe) {
  // Ties go to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Values too large, such as
  // 1e15, and NaN or infinity give -1, which no valid record number equals; 1e14 still passes.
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
