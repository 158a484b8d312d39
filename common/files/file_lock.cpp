#include "common/files/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "common/values/basic_error.h"

namespace qvm {

std::optional<FileStamp> file_stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

ExclusiveFileLock::ExclusiveFileLock(ExclusiveFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFileLock& ExclusiveFileLock::operator=(ExclusiveFileLock&& other) noexcept {
  if (this != &other) {
    unlock();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool ExclusiveFileLock::try_lock(const std::string& path, LockedFile kind) {
  if (fd_ >= 0) return true;
  if (kind == LockedFile::work_file) return open_and_lock(path, O_CREAT);
  // Another run may rename its new file over the one locked here between
  // the open and the lock: then the lock is taken again, on the new one.
  for (;;) {
    if (!open_and_lock(path, 0)) return false;
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd_, &locked) != 0 || ::stat(path.c_str(), &named) != 0 ||
        (locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)) {
      return true;
    }
    unlock();
  }
}

bool ExclusiveFileLock::open_and_lock(const std::string& path, int create) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | create | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw_errno(errno, IoContext::open_random, path);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however long the file grows
  whole.l_pid = 0;  // required for open-file-description locks
  int result = -1;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    fd_ = fd;
    return true;
  }
  const int err = errno;
  if (err == EAGAIN || err == EACCES) {
    ::close(fd);
    return false;
  }
  // No locks on this file system (ENOLCK, EINVAL): nothing to wait for.
  fd_ = fd;
  return true;
}

void ExclusiveFileLock::unlock() noexcept {
  // Closing the last descriptor of the open file releases its lock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

void lock_waiting(ExclusiveFileLock* locks, const std::string* paths, int count,
                  const std::function<void()>& while_waiting, LockedFile kind) {
  try {
    for (int k = 0; k < count; ++k) {
      while (!locks[k].try_lock(paths[k], kind)) {
        if (while_waiting) while_waiting();
        const timespec step{0, 100 * 1000 * 1000};
        ::nanosleep(&step, nullptr);
      }
    }
  } catch (...) {
    for (int k = 0; k < count; ++k) locks[k].unlock();
    throw;
  }
}

}  // namespace qvm
