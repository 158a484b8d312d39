// Exclusive locks on work files that stations of a network share (MOVLIST's
// SORT.HLD and REPHOLD.FIL): open-file-description locks, which belong to the
// open file rather than the process and which network file systems pass on
// to the server, so that two runs on two stations never write one work file
// at the same time.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

namespace qvm {

// What identifies one version of a file: a file rewritten by another run has
// another size or modification time (or is another file).
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` as it is now; none when it cannot be seen.
std::optional<FileStamp> file_stamp(const std::string& path);

// What is locked. A work file is made when missing. A store file that each
// save replaces by a rename (FRANCH.DTA) must exist, and the lock holds only
// once it is on the file the name names now: a lock taken on a file another
// run has just renamed over is taken again on the new one.
enum class LockedFile { work_file, replaced_by_rename };

class ExclusiveFileLock {
 public:
  ExclusiveFileLock() = default;
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
  ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
  ~ExclusiveFileLock() { unlock(); }

  // One try at the lock on the whole of `path` (made when missing, like the
  // random-access open that follows). True when it is held now; false when
  // another open file holds it. A file system that keeps no locks counts as
  // held (the run goes on as the classic one did). A file that cannot be
  // opened raises BasicError with the random-access open's code.
  bool try_lock(const std::string& path, LockedFile kind = LockedFile::work_file);
  void unlock() noexcept;
  bool held() const { return fd_ >= 0; }

 private:
  // Opens `path` (with O_CREAT when `create` is it) and tries the lock once.
  bool open_and_lock(const std::string& path, int create);
  int fd_ = -1;
};

// Takes the lock on each of `paths` in order, waiting while another run
// holds one of them: `while_waiting` is called about every tenth of a second
// until it is free (it may throw to give up the wait; no lock is kept then).
// Locks are always taken in the same order, so two runs cannot hold one
// each and wait for the other.
void lock_waiting(ExclusiveFileLock* locks, const std::string* paths, int count,
                  const std::function<void()>& while_waiting,
                  LockedFile kind = LockedFile::work_file);

}  // namespace qvm
