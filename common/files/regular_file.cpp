/*
 * Opens, reads and writes whole files by path, refusing anything but a regular file. Failures come
 * back as a return value with a text in `problem`, not as exceptions. Reading and writing both
 * start from open_regular_file, which checks the kind before and after the open and hands over a
 * descriptor that its caller must close.
 */
#include "common/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvm {

std::string file_kind_text(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

namespace {

int open_retrying(const char* path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Refuses what is not a regular file; closes `fd` then.
bool check_regular(int fd, std::string& problem) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved because strerror and close may change errno before the caller sees it.
    const int err = errno;
    problem = std::strerror(err);
    ::close(fd);
    errno = err;
    return false;
  }
  if (S_ISREG(info.st_mode)) return true;
  problem = "is " + file_kind_text(info.st_mode) + ", not a file";
  ::close(fd);
  errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  return false;
}

}  // namespace

int open_regular_file(const std::string& path, int flags, mode_t mode, std::string& problem) {
  // A look before the open names what is there (a FIFO opened for writing
  // without a reader would only say "no such device"), and keeps O_TRUNC
  // away from anything but a regular file; the check after the open holds
  // against a file swapped in between.
  struct stat before {};
  // A failed stat is not reported here: the file may be missing and about to be created, and
  // otherwise the open gives the reason.
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
    problem = "is " + file_kind_text(before.st_mode) + ", not a file";
    errno = S_ISDIR(before.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  const int fd = open_retrying(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    const int err = errno;
    problem = std::strerror(err);
    errno = err;
    return -1;
  }
  if (!check_regular(fd, problem)) return -1;
  const int status = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was needed only for the open, so that a FIFO could not hold it up; the other
  // status flags are written back as read.
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool read_regular_file(const std::string& path, std::string& content, std::string& problem) {
  const int fd = open_regular_file(path, O_RDONLY, 0, problem);
  if (fd < 0) return false;
  // Cleared only after a successful open, so a file that cannot be opened leaves the old content
  // alone.
  content.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      content.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      problem = std::strerror(errno);
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

bool write_regular_file(const std::string& path, const std::string& content,
                        std::string& problem) {
  const int fd = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, problem);
  if (fd < 0) return false;
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in for a stale value.
      problem = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    // A short write goes on where it stopped: if 4096 of 10000 bytes were taken, 5904 are left.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at the close, so its result decides success too.
  if (::close(fd) != 0) {
    problem = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace qvm
