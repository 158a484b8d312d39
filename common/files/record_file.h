// Fixed-length random-access files (records numbered from 1), records held
// as their raw bytes and read and written field by field, and block access
// for the passes that walk a file from end to end. The fields' layouts are
// in field_layout.h, their number readings in field_numbers.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/files/field_layout.h"
#include "common/files/field_numbers.h"

namespace qvm {

// How a random-access file is opened. Shared: read-write, other stations may
// open and write the same file at the same time, no locks are taken.
enum class OpenMode { ordinary, shared };

// What an open does when the file is not there: the classic random open
// creates it (KEYS.FIL, the work files); a master file the program only reads,
// or that must already exist, is 53 FILE NOT FOUND naming it instead, so that a
// wrong data folder is reported and not filled with empty files.
enum class MissingFile { create, must_exist };

// Chooses the open mode of a data file: shared when network_mode is on.
constexpr OpenMode network_open_mode(bool network_mode) {
  return network_mode ? OpenMode::shared : OpenMode::ordinary;
}

// The operating-system calls a RecordFile makes. They all go through this one
// table so that a test can make any of them fail; the default entries call
// the system directly.
struct RecordFileSystemCalls {
  int (*open_file)(const char* path, int flags, mode_t mode);
  ssize_t (*read_at)(int fd, void* buffer, size_t count, off_t offset);
  ssize_t (*write_at)(int fd, const void* buffer, size_t count, off_t offset);
  int (*file_status)(int fd, struct stat* status);
  int (*close_file)(int fd);
};

// The table the system calls go through; a test replaces entries and puts
// the defaults back afterwards.
RecordFileSystemCalls& record_file_system_calls();
const RecordFileSystemCalls& default_record_file_system_calls();

// A record file: the classic random-access file.
//
// Opening: a missing file is created (mode 0666 less the umask), unless the
// open says it must exist (MissingFile::must_exist: error 53). Both modes
// open read-write; the difference is that an ordinary open of a file that
// may only be read (permission, read-only medium) falls back to reading, so
// that listings still work from read-only media; a write to such a file then
// fails with the code of the refused read-write open (75 or 70). A shared
// open insists on read-write. No locks are taken in either mode.
//
// Reading: record n of a file that ends inside it (a file cut short) reads
// the bytes present with the rest as blanks; a record that begins at or past
// the end raises error 62. Record numbers below 1 (or too large to be a file
// position) raise error 63. Every failure names the file.
class RecordFile {
 public:
  RecordFile() = default;
  // Opens `path` with records of `record_length` bytes; a missing file is
  // created, as the classic random open does, or is error 53 when `missing`
  // is must_exist. Failures raise BasicError.
  RecordFile(const std::string& path, int record_length, OpenMode mode = OpenMode::ordinary,
             MissingFile missing = MissingFile::create);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  bool is_open() const { return fd_ >= 0; }
  // True when an ordinary open fell back to reading only.
  bool read_only() const { return refused_write_errno_ != 0; }
  OpenMode mode() const { return mode_; }
  const std::string& path() const { return path_; }
  int record_length() const { return record_length_; }
  // Records in the file now; a partial last record counts.
  long record_count() const;

  // Reads record n (1-based) into `out` (record_length bytes). A record past
  // the end of the file raises error 62 naming the file.
  void read(long n, std::string& out) const;
  std::string read(long n) const;
  // Writes record n (1-based); the record is padded with blanks or cut to the
  // record length. Writing past the end extends the file.
  void write(long n, std::string_view record);

  // Closes the file (nothing when not open); a failing close raises the
  // mapped error, as it can mean lost writes on a network drive.
  void close();

 private:
  void close_quietly() noexcept;
  off_t record_offset(long n) const;

  int fd_ = -1;
  std::string path_;
  int record_length_ = 0;
  OpenMode mode_ = OpenMode::ordinary;
  int refused_write_errno_ = 0;
};

// The numeric value of a field of a record held as text (numeric_field_value).
double field_number(std::string_view record, const FieldSpec& field);
// Writes `value` into the field, padded with blanks or cut to its width.
void set_field(std::string& record, const FieldSpec& field, std::string_view value);

// A fixed-width record held as its raw bytes (blanks when new), read and
// written field by field; bytes no field names are carried through untouched.
template <int Length>
struct FixedRecord {
  static constexpr int length = Length;
  std::string bytes = std::string(static_cast<std::size_t>(Length), ' ');

  std::string_view field(const FieldSpec& layout_field) const {
    return field_text(bytes, layout_field);
  }
  double number(const FieldSpec& layout_field) const { return field_number(bytes, layout_field); }
  void set(const FieldSpec& layout_field, std::string_view value) {
    set_field(bytes, layout_field, value);
  }
};

// Looks a field up by name in a layout table; throws std::out_of_range for an
// unknown name (a programming fault, not a user error).
const FieldSpec& find_field(std::span<const FieldSpec> layout, std::string_view name);

// A file number or code as a whole number, the way the classic conversion
// rounds it (half to even). Values beyond any record number give -1, which
// the record files refuse as a bad record number.
long rounded_whole_number(double value);
inline long whole_number(double value) {
  // A whole value, what the fields mostly hold, is its own rounding.
  if (value >= -2'147'483'648.0 && value <= 2'147'483'647.0) {
    const auto whole = static_cast<long>(value);
    if (static_cast<double>(whole) == value) return whole;
  }
  return rounded_whole_number(value);
}


// A read buffer whose bytes start at a page boundary. The kernel copies
// from the page cache into it at full speed; into an address just past a
// page boundary (16 bytes past, as a large allocation of the C library gives)
// some processors copy several times slower. Its bytes are not initialised.
class PageAlignedBuffer {
 public:
  char* data() noexcept { return bytes_.get(); }
  const char* data() const noexcept { return bytes_.get(); }
  std::size_t size() const noexcept { return size_; }
  // Keeps the bytes only when the buffer does not grow past its capacity.
  void resize(std::size_t size);
  std::string_view view() const noexcept { return {bytes_.get(), size_}; }

 private:
  struct Free {
    void operator()(char* bytes) const noexcept;
  };
  std::unique_ptr<char, Free> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Block access to an open record file for the passes that walk it from end
// to end (MOVIES.FIL in the selection pass; SORT.HLD when the selection
// writes its entries, the sort loads and stores them and the print run reads
// them): one file access per block of records instead of one per record.
// Opens the file's path a second time, through the same system-call table as
// the record files, so failures give the same classic codes naming the file.
class RecordBlocks {
 public:
  explicit RecordBlocks(const RecordFile& file);
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;
  ~RecordBlocks();

  // Reads records first..first + count - 1 into `out` and returns how many
  // of them the file holds; a last record cut short is filled with blanks.
  // The caller raises error 62 for a record it needs beyond those.
  long read(long first, long count, std::string& out) const;
  // The same into a page-aligned buffer (a pass over a large file).
  long read(long first, long count, PageAlignedBuffer& out) const;
  // Writes whole records from record `first` on.
  void write(long first, std::string_view records);

  const std::string& path() const { return path_; }
  int record_length() const { return record_length_; }

 private:
  // Reads `count` records from `first` on into `out`, blanks for what the
  // file does not hold, and returns how many it holds.
  long read_into(long first, long count, char* out) const;

  std::string path_;
  int record_length_;
  int fd_ = -1;
};

// A pass over a record file in rising record order, reading ahead a block
// of records at a time (one file access per block instead of one per
// record; the memory held stays that one block). In network mode other
// stations may change records while the pass runs, so each record is read
// from the file when its turn comes. A record the file does not hold is read
// when its turn comes too, so that its error (past the end, no such record)
// is raised there, after the records before it.
class RecordReadAhead {
 public:
  RecordReadAhead(const RecordFile& file, bool network_mode, long block_records);

  // Record `record_number` into `out`; the numbers rise from call to call.
  void read(long record_number, std::string& out);

 private:
  const RecordFile& file_;
  std::optional<RecordBlocks> blocks_;
  long block_records_;
  PageAlignedBuffer block_;
  long block_first_ = 0;
  long block_count_ = 0;
};

}  // namespace qvm
