/*
 * Turns errno values into printer error codes, raises the error under the name the user knows,
 * looks after a job's temporary file and writes bytes to a descriptor that may be busy. A
 * TemporaryJobFile is armed against signals from its construction until done, and its present_
 * flag decides whether there is still a file to remove or rename. write_waiting loops over partial
 * writes and leaves the time-out to a WaitClock.
 */
#include "common/printing/job_sink_parts.h"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/values/basic_error.h"

namespace qvm::detail {

// ---------------------------------------------------------------------------
// Error codes

int file_sink_code(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error_code::disk_full;
    case EROFS:
      return error_code::disk_write_protect;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EINVAL:  // not a regular file
      return error_code::permission_denied;
    case ENOENT:
    case ENOTDIR:
      return error_code::path_not_found;
    case EIO:
      return error_code::disk_media_error;
    default:
      return error_code::device_io_error;
  }
}

int device_sink_code(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
      return error_code::device_unavailable;
    case ENOSPC:
      return error_code::out_of_paper;
    case ETIMEDOUT:
    case EAGAIN:
      return error_code::device_timeout;
    default:
      return error_code::device_fault;
  }
}

[[noreturn]] void raise_printer_error(int code, const std::string& where, int err,
                                      const std::string& explanation) {
  // A job is written under a temporary name until it is complete; the user
  // knows it by the name it was to have.
  std::string target = where;
  for (const std::string_view temporary : {".prn.part", ".pdf.part"}) {
    if (target.size() > temporary.size() &&
        std::string_view(target).substr(target.size() - temporary.size()) == temporary) {
      // Five characters are ".part": JOB.prn.part is reported as JOB.prn.
      target.resize(target.size() - 5);
    }
  }
  BasicError error(code, target, target);
  // By default err is whatever errno holds at the call, perhaps left over from something else. It
  // is passed on as the reason only when one of the two mappings turns it into this very code;
  // otherwise 0 is.
  const bool from_errno =
      err != 0 && (file_sink_code(err) == code || device_sink_code(err) == code);
  error.set_system_error(from_errno ? err : 0, "printing to");
  if (!explanation.empty()) error.set_explanation(explanation);
  throw error;
}

std::string incomplete_job_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot in a folder's name is no extension: in out.d/JOB the slash is at 5 and the dot at 3, so
  // the result is out.d/JOB.incomplete. A dot right after the slash does not count either.
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!has_extension) return path + ".incomplete";
  return path.substr(0, dot) + ".incomplete" + path.substr(dot);
}

TemporaryJobFile::TemporaryJobFile(PrintSystemCalls& calls, std::string path)
    : calls_(calls), path_(std::move(path)) {
  guard_.arm_temp_file(path_);
}

void TemporaryJobFile::mark_kept(const std::string& where, const std::string& note) {
  kept_ = true;
  const std::string kept = incomplete_job_name(where);
  guard_.keep(kept, kept_job_note(kept, note));
}

void TemporaryJobFile::done() noexcept {
  present_ = false;
  guard_.disarm();
}

void TemporaryJobFile::remove() noexcept {
  // The file goes before done disarms the slot, so a signal between the two still finds the path
  // to remove.
  if (present_) calls_.remove_file(path_.c_str());
  done();
}

std::string TemporaryJobFile::keep_incomplete(const std::string& where) noexcept {
  if (!present_) return where;
  // With present_ cleared, a later remove, such as the one discard makes, leaves the kept file
  // alone. A second call returns its argument unchanged, so the name is not given .incomplete
  // twice.
  done();
  const std::string kept = incomplete_job_name(where);
  return calls_.rename_file(path_.c_str(), kept.c_str()) == 0 ? kept : path_;
}

std::string kept_job_note(const std::string& where, const std::string& note) {
  std::string line = "incomplete report kept: " + where;
  if (!note.empty()) line += "; " + note;
  return line;
}

// ---------------------------------------------------------------------------
// Waiting for a sink

namespace {

constexpr int wait_step_ms = 100;

}  // namespace

void write_waiting(PrintSystemCalls& calls, int fd, std::string_view bytes, const JobWait& wait,
                   int (*code_of)(int), const std::string& where,
                   const std::function<void()>& check_reader) {
  WaitClock clock(calls, wait, where);
  while (!bytes.empty()) {
    const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only a part: of 4096 bytes with 1000 taken, 3096 stay for the next round,
      // with a fresh time-out.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      clock.progress();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Asked before the wait, so a reader that has gone raises at once and not after the
      // time-out.
      if (check_reader) check_reader();
      calls.poll_writable(fd, wait_step_ms);
      clock.turn();
      continue;
    }
    // A write that returns 0 sets no errno, so EIO stands in for the reason; trying again could
    // loop without end.
    if (n == 0) raise_printer_error(code_of(EIO), where);
    raise_printer_error(code_of(errno), where);
  }
}

}  // namespace qvm::detail
