/*
 * Reads and writes the fixed-length records of a file by number, record n starting at byte (n - 1)
 * * record length. RecordFile moves one record per call: record_offset checks the number, then a
 * loop carries on after short transfers through the replaceable call table. RecordBlocks is built
 * from an open RecordFile and moves runs of records over a second descriptor of its own.
 * RecordReadAhead serves records from such a block and otherwise asks its RecordFile, which it
 * holds by reference and which must outlive it.
 */
#include "common/files/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"

namespace qvm {

namespace {

int system_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t system_pread(int fd, void* buffer, size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
ssize_t system_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return ::pwrite(fd, buffer, count, offset);
}
int system_fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
int system_close(int fd) { return ::close(fd); }

constexpr RecordFileSystemCalls system_calls{system_open, system_pread, system_pwrite, system_fstat,
                                             system_close};

// The working copy that can be changed, while system_calls stays const for restoring it. Entries
// are looked up at each call, so a replaced one also affects files already open.
RecordFileSystemCalls calls_in_use = system_calls;

// Without blocking, so that a FIFO in a data file's place cannot hold the
// program, and refusing anything but a regular file (a FIFO, a folder, a
// device), with errno EISDIR or EINVAL.
int open_retrying(const std::string& path, int flags) {
  for (;;) {
    const int fd = calls_in_use.open_file(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return fd;
    struct stat info {};
    if (calls_in_use.file_status(fd, &info) == 0) {
      const mode_t kind = info.st_mode & S_IFMT;
      // A status without type bits passes as a regular file, and so does a failed status call;
      // only a known other kind is refused.
      if (kind != 0 && kind != S_IFREG) {
        calls_in_use.close_file(fd);
        errno = kind == S_IFDIR ? EISDIR : EINVAL;
        return -1;
      }
    }
    return fd;
  }
}

}  // namespace

// Runs `action`; a BasicError leaving it gets record number `n`.
template <typename Action>
void with_record(long n, Action action) {
  // Caught by reference and rethrown with a bare throw, so the same error object, now with its
  // record number, reaches the caller.
  try {
    action();
  } catch (BasicError& error) {
    error.set_record(n);
    throw;
  }
}

RecordFileSystemCalls& record_file_system_calls() { return calls_in_use; }
const RecordFileSystemCalls& default_record_file_system_calls() { return system_calls; }

RecordFile::RecordFile(const std::string& path, int record_length, OpenMode mode,
                       MissingFile missing)
    : path_(path), record_length_(record_length), mode_(mode) {
  // Checked before the open, so a bad length creates no file. record_count and record_offset later
  // divide by the length, so zero must not get through.
  if (record_length < 1) throw BasicError(error_code::bad_record_number, path);
  fd_ = open_retrying(path, missing == MissingFile::create ? O_RDWR | O_CREAT : O_RDWR);
  if (fd_ >= 0) return;
  const int refused = errno;
  if (mode == OpenMode::ordinary && (refused == EACCES || refused == EPERM || refused == EROFS)) {
    fd_ = open_retrying(path, O_RDONLY);
    if (fd_ >= 0) {
      // A nonzero value marks the file as read-only: write raises this errno without trying, and
      // RecordBlocks opens for reading too.
      refused_write_errno_ = refused;
      return;
    }
    // Not there and not to be created here: the refusal is the cause (a
    // read-only folder is 75 or 70, not 53), unless the file must exist.
    const int err = errno;
    throw_errno(err == ENOENT && missing == MissingFile::create ? refused : err,
                IoContext::open_random, path);
  }
  throw_errno(refused, IoContext::open_random, path);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      record_length_(other.record_length_),
      mode_(other.mode_),
      refused_write_errno_(std::exchange(other.refused_write_errno_, 0)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Without this test a self-assignment would close the very descriptor it is about to keep.
  if (this != &other) {
    close_quietly();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    record_length_ = other.record_length_;
    mode_ = other.mode_;
    refused_write_errno_ = std::exchange(other.refused_write_errno_, 0);
  }
  return *this;
}

RecordFile::~RecordFile() { close_quietly(); }

void RecordFile::close_quietly() noexcept {
  if (fd_ >= 0) calls_in_use.close_file(fd_);
  fd_ = -1;
  refused_write_errno_ = 0;
}

void RecordFile::close() {
  if (fd_ < 0) return;
  // Given up before the close, so that the destructor does not close the same number again if this
  // throws; by then it may belong to another file.
  const int fd = std::exchange(fd_, -1);
  refused_write_errno_ = 0;
  // On Linux the descriptor is gone even when close reports EINTR.
  if (calls_in_use.close_file(fd) != 0 && errno != EINTR) {
    throw_errno(errno, IoContext::write, path_);
  }
}

long RecordFile::record_count() const {
  if (fd_ < 0) throw BasicError(error_code::bad_file_number, path_);
  struct stat status {};
  if (calls_in_use.file_status(fd_, &status) != 0) throw_errno(errno, IoContext::read, path_);
  const off_t size = status.st_size;
  // Rounds up so that a cut last record counts: 250 bytes at length 100 give (250 + 99) / 100 = 3,
  // and an empty file gives 0.
  return static_cast<long>((size + record_length_ - 1) / record_length_);
}

off_t RecordFile::record_offset(long n) const {
  if (fd_ < 0) throw BasicError(error_code::bad_file_number, path_);
  constexpr off_t largest = std::numeric_limits<off_t>::max();
  // Dividing keeps the test itself from overflowing, and taking off one length first makes the
  // record's end fit in off_t as well as its start. Record 3 at length 128 passes and starts at 2
  // * 128 = 256.
  if (n < 1 || static_cast<off_t>(n - 1) > (largest - record_length_) / record_length_) {
    throw std::move(BasicError(error_code::bad_record_number, path_).set_record(n));
  }
  return static_cast<off_t>(n - 1) * record_length_;
}

void RecordFile::read(long n, std::string& out) const {
  const off_t offset = record_offset(n);
  // Blanks go in first, so whatever a short file does not supply is already right: with 30 of 100
  // bytes present, the last 70 stay blank.
  out.assign(static_cast<size_t>(record_length_), ' ');
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = calls_in_use.read_at(fd_, out.data() + done, out.size() - done,
                                             offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      with_record(n, [&] { throw_errno(errno, IoContext::read, path_); });
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done == 0) throw std::move(BasicError(error_code::input_past_end, path_).set_record(n));
}

std::string RecordFile::read(long n) const {
  std::string record;
  read(n, record);
  return record;
}

void RecordFile::write(long n, std::string_view record) {
  const off_t offset = record_offset(n);
  if (refused_write_errno_ != 0) {
    with_record(n, [&] { throw_errno(refused_write_errno_, IoContext::write, path_); });
  }
  // Exactly one record length is written, so the neighbours stay untouched: at length 5, "ABC"
  // gains two blanks and "ABCDEFG" becomes "ABCDE".
  std::string bytes(record.substr(0, static_cast<size_t>(record_length_)));
  bytes.resize(static_cast<size_t>(record_length_), ' ');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = calls_in_use.write_at(fd_, bytes.data() + done, bytes.size() - done,
                                              offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      with_record(n, [&] { throw_errno(errno, IoContext::write, path_); });
    }
    // A write that takes nothing and reports no error: the medium is full.
    if (put == 0) with_record(n, [&] { throw_errno(ENOSPC, IoContext::write, path_); });
    done += static_cast<size_t>(put);
  }
}

double field_number(std::string_view record, const FieldSpec& field) {
  return text_value(field_text(record, field));
}

// Replaces exactly the field's width, text first and then blanks, so later fields keep their
// place. At offset 4 and width 6, "AB" goes to bytes 4 and 5 and blanks to 6 through 9. A record
// too short for the field is lengthened first, because replace throws for a position past the end.
void set_field(std::string& record, const FieldSpec& field, std::string_view value) {
  const size_t end = static_cast<size_t>(field.offset + field.width);
  if (record.size() < end) record.resize(end, ' ');
  const size_t taken = std::min(value.size(), static_cast<size_t>(field.width));
  record.replace(static_cast<size_t>(field.offset), taken, value.substr(0, taken));
  record.replace(static_cast<size_t>(field.offset) + taken, field.width - taken,
                 field.width - taken, ' ');
}

// The first of two equal names wins. The reference points into the caller's table and is valid
// only as long as that table.
const FieldSpec& find_field(std::span<const FieldSpec> layout, std::string_view name) {
  for (const FieldSpec& field : layout) {
    if (field.name == name) return field;
  }
  throw std::out_of_range("no field named " + std::string(name));
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A value out of range gives -1, which
// looks the same as a true -1.
long rounded_whole_number(double value) {
  constexpr long long largest = 999'999'999'999'999;
  return static_cast<long>(
      whole_in_range(value, -largest, largest, WholeRounding::nearest_even).value_or(-1));
}

RecordBlocks::RecordBlocks(const RecordFile& file)
    : path_(file.path()), record_length_(file.record_length()) {
  if (!file.is_open()) throw BasicError(error_code::bad_file_number, path_);
  const RecordFileSystemCalls& calls = record_file_system_calls();
  // Follows the first open, since write access refused there would likely be refused again.
  // O_CREAT is left out, so a file removed meanwhile is an error and not a new empty file.
  const int flags = file.read_only() ? O_RDONLY : O_RDWR;
  do {
    fd_ = calls.open_file(path_.c_str(), flags | O_CLOEXEC, 0);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw_errno(errno, IoContext::open_random, path_);
}

RecordBlocks::~RecordBlocks() {
  if (fd_ >= 0) record_file_system_calls().close_file(fd_);
}

long RecordBlocks::read(long first, long count, std::string& out) const {
  if (first < 1 || count < 0) throw BasicError(error_code::bad_record_number, path_);
  out.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(record_length_));
  return read_into(first, count, out.data());
}

long RecordBlocks::read(long first, long count, PageAlignedBuffer& out) const {
  if (first < 1 || count < 0) throw BasicError(error_code::bad_record_number, path_);
  out.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(record_length_));
  return read_into(first, count, out.data());
}

long RecordBlocks::read_into(long first, long count, char* out) const {
  const std::size_t length = static_cast<std::size_t>(record_length_);
  const std::size_t size = static_cast<std::size_t>(count) * length;
  const off_t offset = static_cast<off_t>(first - 1) * record_length_;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = record_file_system_calls().read_at(fd_, out + done, size - done,
                                                           offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno, IoContext::read, path_);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // What the file does not hold reads as blanks.
  std::fill(out + done, out + size, ' ');
  // Rounds up for a cut record: asking for 5 records of length 100 with 250 bytes left returns 3,
  // bytes 250 to 499 being blank.
  return static_cast<long>((done + length - 1) / length);
}

void PageAlignedBuffer::Free::operator()(char* bytes) const noexcept { std::free(bytes); }

void PageAlignedBuffer::resize(std::size_t size) {
  // A request within the capacity reuses the allocation; growing drops the old bytes instead of
  // copying them.
  if (size > capacity_) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The size is made a multiple of the alignment for aligned_alloc: with 4096-byte pages, 5000
    // becomes 2 * 4096 = 8192.
    const std::size_t capacity = (size + page - 1) / page * page;
    void* bytes = std::aligned_alloc(page, capacity);
    if (bytes == nullptr) throw std::bad_alloc();
    bytes_.reset(static_cast<char*>(bytes));
    capacity_ = capacity;
  }
  size_ = size;
}

RecordReadAhead::RecordReadAhead(const RecordFile& file, bool network_mode, long block_records)
    : file_(file), block_records_(block_records > 0 ? block_records : 1) {
  if (!network_mode) blocks_.emplace(file);
}

void RecordReadAhead::read(long record_number, std::string& out) {
  if (blocks_ && record_number >= 1) {
    // The starting count of 0 covers no record, so the first call loads a block. With blocks of
    // 50, record 1 loads 1 to 50 and record 51 loads the next 50.
    if (record_number < block_first_ || record_number >= block_first_ + block_count_) {
      block_first_ = record_number;
      block_count_ = blocks_->read(record_number, block_records_, block_);
    }
    // Tested again because the load may have found nothing: for record 4 of a three-record file
    // the count is 0, and the single read below raises the error.
    if (record_number < block_first_ + block_count_) {
      const auto length = static_cast<std::size_t>(file_.record_length());
      const char* const record =
          block_.data() + static_cast<std::size_t>(record_number - block_first_) * length;
      // Over the record read before, a plain copy (assign takes care of
      // overlapping texts, which costs several times the copy).
      if (out.size() == length) {
        std::memcpy(out.data(), record, length);
      } else {
        out.assign(record, length);
      }
      return;
    }
  }
  file_.read(record_number, out);
}

// Unlike RecordFile::write, this neither pads nor cuts: the bytes go out as given, so their length
// should be a multiple of the record length.
void RecordBlocks::write(long first, std::string_view records) {
  if (first < 1) throw BasicError(error_code::bad_record_number, path_);
  const off_t offset = static_cast<off_t>(first - 1) * record_length_;
  std::size_t done = 0;
  while (done < records.size()) {
    const ssize_t put = record_file_system_calls().write_at(
        fd_, records.data() + done, records.size() - done, offset + static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno, IoContext::write, path_);
    }
    if (put == 0) throw_errno(ENOSPC, IoContext::write, path_);
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace qvm
