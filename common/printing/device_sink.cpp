#include "common/printing/job_sink_parts.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qvm::detail {

namespace {

// A printer device, written as it stands: what it was sent is on the paper.
class DeviceSink : public JobSink {
 public:
  DeviceSink(PrintSystemCalls& calls, int fd, std::string where, JobWait wait)
      : calls_(calls), fd_(fd), where_(std::move(where)), wait_(std::move(wait)) {}
  ~DeviceSink() override { discard(); }

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, device_sink_code, where_);
  }
  void finish() override {
    guard_.disarm();
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && calls_.close(fd) != 0 && errno != EINTR) {
      raise_printer_error(device_sink_code(errno), where_);
    }
  }
  void discard() noexcept override {
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0) calls_.close(fd);
  }
  const std::string& where() const override { return where_; }
  bool keeps_what_it_was_sent() const override { return true; }
  // What it was sent is on the paper already; a signal only says so.
  void mark_kept(const std::string& note) override { guard_.keep("", kept_job_note(where_, note)); }

 private:
  PrintSystemCalls& calls_;
  int fd_;
  std::string where_;
  JobWait wait_;
  InterruptGuard guard_;
};

}  // namespace

std::unique_ptr<JobSink> open_device_job(PrintSystemCalls& calls, const std::string& device,
                                         JobWait wait) {
  for (;;) {
    // Non-blocking, so that a printer that takes nothing is waited for
    // with the keys alive and the time-out, never in the kernel.
    const int fd = calls.open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0) {
      return std::make_unique<DeviceSink>(calls, fd, device, std::move(wait));
    }
    if (errno != EINTR) raise_printer_error(device_sink_code(errno), device);
  }
}

}  // namespace qvm::detail
