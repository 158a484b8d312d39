#include "movlist/title_removal_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "common/files/seq_file.h"
#include "common/values/basic_error.h"

namespace qvm {

namespace {

std::string time_of_day() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace

std::string station_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "?";
  return name;
}

TitleRemovalLog::TitleRemovalLog(std::string path, std::string station)
    : path_(std::move(path)), station_(std::move(station)) {}

TitleRemovalLog::~TitleRemovalLog() {
  if (fd_ >= 0) ::close(fd_);
}

void TitleRemovalLog::open() {
  if (fd_ >= 0) return;
  constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool made = false;
  for (;;) {
    fd_ = ::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd_ >= 0) {
      made = true;
      break;
    }
    if (errno == EEXIST) fd_ = ::open(path_.c_str(), flags);
    if (fd_ >= 0 || (errno != EINTR && errno != ENOENT)) break;
  }
  if (fd_ < 0) throw_errno(errno, IoContext::write, path_);
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(std::exchange(fd_, -1));
    throw_errno(err, IoContext::write, path_);
  }
  // The folder's entry of a log just made, on disk: without it a crash
  // could lose the whole log with the titles it names.
  if (made) sync_directory_of(path_);
}

std::optional<std::string> TitleRemovalLog::last_line_of_this_station() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string tail;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    // An entry is a listing line of at most 131 characters and its stamp.
    constexpr off_t tail_bytes = 1024;
    const off_t from = info.st_size > tail_bytes ? info.st_size - tail_bytes : 0;
    tail.resize(static_cast<std::size_t>(info.st_size - from));
    const ssize_t n = ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  if (tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\r\n") != 0) return std::nullopt;
  tail.resize(tail.size() - 2);
  const std::size_t start = tail.rfind("\r\n");
  const std::string entry = start == std::string::npos ? tail : tail.substr(start + 2);
  // "MM-DD-YYYY  HH:MM:SS" and the station between two pairs of blanks.
  const std::string station = "  " + station_ + "  ";
  constexpr std::size_t stamp_length = 20;
  if (entry.size() < stamp_length + station.size() ||
      entry.compare(stamp_length, station.size(), station) != 0) {
    return std::nullopt;
  }
  return entry.substr(stamp_length + station.size());
}

void TitleRemovalLog::append(std::string_view date, std::string_view line) {
  open();
  std::string entry;
  entry.reserve(date.size() + station_.size() + line.size() + 20);
  entry.append(date).append("  ").append(time_of_day()).append("  ").append(station_);
  entry.append("  ").append(line).append("\r\n");
  // A part of an entry that a full disk cut short is taken back, so that
  // the log names only the titles whose entries are whole.
  struct stat before {};
  const bool length_known = ::fstat(fd_, &before) == 0;
  const auto fail = [&](int err) {
    if (length_known) (void)!::ftruncate(fd_, before.st_size);
    throw_errno(err, IoContext::write, path_);
  };
  std::string_view rest = entry;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      fail(EIO);
    } else if (errno != EINTR) {
      fail(errno);
    }
  }
  if (::fdatasync(fd_) != 0) fail(errno);
  written_ = true;
}

}  // namespace qvm
