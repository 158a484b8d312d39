#include "common/printing/job_sink_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qvm::detail {

namespace {

// Every report appended to one file. A discarded job is cut back to the
// length the file had when the job began.
class FileSink : public JobSink {
 public:
  FileSink(PrintSystemCalls& calls, int fd, std::string where, JobWait wait)
      : calls_(calls), fd_(fd), where_(std::move(where)), wait_(std::move(wait)) {
    struct stat info {};
    if (calls_.file_status(fd_, &info) == 0) {
      start_length_ = info.st_size;
      guard_.arm_cut_back(fd_, start_length_);
    }
  }
  ~FileSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, where_);
  }
  void finish() override {
    guard_.disarm();
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && calls_.close(fd) != 0 && errno != EINTR) {
      raise_printer_error(file_sink_code(errno), where_);
    }
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    if (start_length_ >= 0) calls_.truncate_file(fd, start_length_);
    guard_.disarm();
    calls_.close(fd);
  }
  void mark_kept(const std::string& note) override {
    // Never cut back from now on.
    start_length_ = -1;
    guard_.keep("", kept_job_note(where_, note));
  }
  void keep_incomplete() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return;
    guard_.disarm();
    calls_.close(fd);
  }
  const std::string& where() const override { return where_; }

 private:
  PrintSystemCalls& calls_;
  int fd_;
  std::string where_;
  JobWait wait_;
  off_t start_length_ = -1;  // unknown: nothing to cut back to
  InterruptGuard guard_;
};

}  // namespace

std::unique_ptr<JobSink> open_file_job(PrintSystemCalls& calls, const std::string& file,
                                       JobWait wait) {
  for (;;) {
    // Without blocking: a FIFO in the file's place must not hold the
    // open; FileSink refuses what is not a regular file.
    const int fd =
        calls.open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat info {};
      if (calls.file_status(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        calls.close(fd);
        raise_printer_error(file_sink_code(S_ISDIR(info.st_mode) ? EISDIR : EINVAL), file);
      }
      return std::make_unique<FileSink>(calls, fd, file, std::move(wait));
    }
    if (errno != EINTR) raise_printer_error(file_sink_code(errno), file);
  }
}

}  // namespace qvm::detail
