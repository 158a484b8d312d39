#include "common/files/seq_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/files/regular_file.h"
#include "common/values/basic_error.h"

namespace qvm {
namespace {

constexpr char ctrl_z = 26;
constexpr std::size_t flush_threshold = 64 * 1024;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void close_quietly(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

void sync_directory_of(const std::string& file_name) {
  std::filesystem::path dir = std::filesystem::path(file_name).parent_path();
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// ---------------------------------------------------------------------------
// Reading

SeqReader::SeqReader(std::string file_name) : file_name_(std::move(file_name)) {
  // Without blocking: a FIFO in the file's place must not hold the program.
  const int fd = ::open(file_name_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) throw BasicError(error_code::file_not_found, file_name_);
    throw_errno(err, IoContext::open_for_reading, file_name_);
  }
  // Only a regular file is read: not a folder, a FIFO or a device.
  struct stat info {};
  int refused = 0;
  if (::fstat(fd, &info) != 0) {
    refused = errno;
  } else if (!S_ISREG(info.st_mode)) {
    refused = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (refused != 0) {
    ::close(fd);
    throw_errno(refused, IoContext::open_for_reading, file_name_);
  }
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      bytes_.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      throw_errno(err, IoContext::read, file_name_);
    }
  }
  ::close(fd);
  const std::size_t eof_mark = bytes_.find(ctrl_z);
  end_ = eof_mark == std::string::npos ? bytes_.size() : eof_mark;
}

void SeqReader::fail_past_end() const { throw BasicError(error_code::input_past_end, file_name_); }

bool SeqReader::at_line_end() const { return pos_ < end_ && is_line_end(bytes_[pos_]); }

void SeqReader::skip_line_end() {
  if (pos_ >= end_) return;
  if (bytes_[pos_] == '\r') {
    ++pos_;
    if (pos_ < end_ && bytes_[pos_] == '\n') ++pos_;
  } else if (bytes_[pos_] == '\n') {
    ++pos_;
  }
}

std::string SeqReader::read_value() {
  if (at_end()) fail_past_end();
  while (pos_ < end_ && bytes_[pos_] == ' ') ++pos_;

  std::string value;
  if (pos_ < end_ && bytes_[pos_] == '"') {
    ++pos_;
    const std::size_t start = pos_;
    while (pos_ < end_ && bytes_[pos_] != '"' && !is_line_end(bytes_[pos_])) ++pos_;
    value.assign(bytes_, start, pos_ - start);
    if (pos_ < end_ && bytes_[pos_] == '"') ++pos_;
    // Whatever follows the closing quote up to the separator is not part of
    // the value.
    while (pos_ < end_ && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
  } else {
    const std::size_t start = pos_;
    while (pos_ < end_ && bytes_[pos_] != ',' && !is_line_end(bytes_[pos_])) ++pos_;
    std::size_t stop = pos_;
    while (stop > start && bytes_[stop - 1] == ' ') --stop;
    value.assign(bytes_, start, stop - start);
  }

  if (pos_ < end_ && bytes_[pos_] == ',') {
    ++pos_;
  } else {
    skip_line_end();
  }
  return value;
}

std::string SeqReader::read_line() {
  if (at_end()) fail_past_end();
  const std::size_t start = pos_;
  while (pos_ < end_ && !is_line_end(bytes_[pos_])) ++pos_;
  std::string line(bytes_, start, pos_ - start);
  skip_line_end();
  return line;
}

// ---------------------------------------------------------------------------
// Writing

SeqWriter::SeqWriter(std::string file_name, Mode mode, std::optional<mode_t> permissions)
    : file_name_(std::move(file_name)), mode_(mode), permissions_(permissions) {
  if (mode_ == Mode::replace) {
    std::vector<char> pattern(file_name_.begin(), file_name_.end());
    const std::string suffix = ".tmpXXXXXX";
    pattern.insert(pattern.end(), suffix.begin(), suffix.end());
    pattern.push_back('\0');
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) throw_errno(errno, IoContext::write, file_name_);
    temp_name_ = pattern.data();
    return;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= mode_ == Mode::append ? O_APPEND : O_TRUNC;
  // A regular file only, opened without blocking (a FIFO without a reader
  // would hold the open).
  std::string problem;
  fd_ = open_regular_file(file_name_, flags, permissions_.value_or(0666), problem);
  if (fd_ < 0) throw_errno(errno, IoContext::write, file_name_);
  if (permissions_ && ::fchmod(fd_, *permissions_) != 0) {
    const int err = errno;
    discard();
    throw_errno(err, IoContext::write, file_name_);
  }
}

SeqWriter::~SeqWriter() {
  if (fd_ < 0) return;
  if (mode_ == Mode::replace) {
    discard();
    return;
  }
  try {
    flush_buffer();
  } catch (...) {
    // Nothing can be reported from here; close() is the checked way out.
  }
  discard();
}

void SeqWriter::discard() noexcept {
  close_quietly(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) {
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
  }
}

void SeqWriter::write_text(std::string_view text) {
  if (fd_ < 0) throw BasicError(error_code::bad_file_number, file_name_);
  buffer_.append(text);
  if (buffer_.size() >= flush_threshold) flush_buffer();
}

void SeqWriter::write_line(std::string_view text) {
  write_text(text);
  write_text("\r\n");
}

void SeqWriter::write_values(std::span<const std::string> values) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    for (char c : values[i]) line += c == '"' ? '\'' : c;
    line += '"';
  }
  write_line(line);
}

void SeqWriter::flush_buffer() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      const int err = errno;
      buffer_.erase(0, done);
      throw_errno(err, IoContext::write, file_name_);
    }
  }
  buffer_.clear();
}

void SeqWriter::close() {
  if (fd_ < 0) return;
  try {
    flush_buffer();
    if (mode_ == Mode::replace) {
      mode_t mode = 0;
      struct stat old {};
      if (permissions_) {
        mode = *permissions_;
      } else if (::stat(file_name_.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
      } else {
        mode = 0666 & ~current_umask();
      }
      if (::fchmod(fd_, mode) != 0) throw_errno(errno, IoContext::write, file_name_);
      if (::fsync(fd_) != 0) throw_errno(errno, IoContext::write, file_name_);
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw_errno(errno, IoContext::write, file_name_);
    if (mode_ == Mode::replace) {
      if (::rename(temp_name_.c_str(), file_name_.c_str()) != 0) {
        throw_errno(errno, IoContext::write, file_name_);
      }
      temp_name_.clear();
      sync_directory_of(file_name_);
    }
  } catch (...) {
    discard();
    throw;
  }
}

void replace_file(const std::string& file_name, std::string_view bytes,
                  std::optional<mode_t> permissions) {
  SeqWriter writer(file_name, SeqWriter::Mode::replace, permissions);
  writer.write_text(bytes);
  writer.close();
}

}  // namespace qvm
