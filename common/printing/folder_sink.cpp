/*
 * Gives a report a new file of its own in a folder. open_folder_job makes the folder, claims an
 * unused .part name and hands the open descriptor to a FolderSink; the report's bytes go there,
 * and finish links the complete file to its final name. Both names come from job_file_name with
 * the time read once at opening, so only the attempt number changes while names are taken.
 */
#include "common/printing/job_sink_parts.h"

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qvm {

std::string job_file_name(std::string_view program_name, std::time_t when, int attempt,
                          std::string_view extension) {
  std::string name(program_name);
  // Only the last dot and what follows it goes: A.B.BAS gives A.B, and a name without a dot stays
  // whole.
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::tm local{};
  localtime_r(&when, &local);
  // The usual stamp has 16 characters. Six ints of at most 11 characters, two dashes and the end
  // byte come to 69, so no field value can overrun it.
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  name += stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + std::string(extension);
}

// "Stock List (2)" gives stock-list-2: a run of other characters becomes one dash, and no dash is
// left at either end. Without an ASCII letter or digit the result is empty.
std::string job_name_of(std::string_view report_name) {
  std::string name;
  for (const char c : report_name) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) && byte < 128) {
      name += static_cast<char>(std::tolower(byte));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

namespace detail {

namespace {

// The classic "file already exists", for a folder that has every job name of
// a second taken.
constexpr int file_already_exists = 58;

// One file per report in a folder: written as FINAL.part, linked to FINAL
// (the next free name when another job took it meanwhile) when complete.
class FolderSink : public TemporaryFileSink {
 public:
  FolderSink(PrintSystemCalls& calls, int fd, std::string temp_path, std::string prefix,
             std::string program_name, std::time_t when, int attempt, std::string extension,
             JobWait wait)
      : TemporaryFileSink(calls, fd, std::move(temp_path),
                          prefix + job_file_name(program_name, when, attempt, extension)),
        prefix_(std::move(prefix)),
        program_name_(std::move(program_name)),
        when_(when),
        attempt_(attempt),
        extension_(std::move(extension)),
        wait_(std::move(wait)) {}

  void write(std::string_view bytes) override {
    write_waiting(calls_, fd_, bytes, wait_, file_sink_code, temp_.path());
  }
  void finish() override {
    if (!close_job()) return;
    // The final name, never over an earlier report.
    for (int attempt = attempt_; attempt <= 10000; ++attempt) {
      const std::string path = prefix_ + job_file_name(program_name_, when_, attempt, extension_);
      // A link fails with EEXIST on a taken name, where a rename would replace the earlier report.
      // A second job of the same second can get X.prn.part after the first has become X.prn; it
      // then ends as X-2.prn.
      if (calls_.link_file(temp_.path().c_str(), path.c_str()) == 0) {
        where_ = path;
        temp_.remove();
        return;
      }
      if (errno == EEXIST) continue;
      // Saved first: drop may remove the file, and that call can change errno.
      const int err = errno;
      temp_.drop();
      raise_printer_error(file_sink_code(err), path);
    }
    temp_.drop();
    raise_printer_error(file_already_exists, where_);
  }

 private:
  std::string prefix_;
  std::string program_name_;
  std::time_t when_;
  int attempt_;
  std::string extension_;
  JobWait wait_;
};

void make_directories(PrintSystemCalls& calls, const std::string& path) {
  if (path.empty()) return;
  // For /a/b this makes /a, then /a/b; starting at 1 skips the empty name before a leading slash.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string prefix = path.substr(0, pos);
    if (calls.make_directory(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      raise_printer_error(file_sink_code(errno), path);
    }
  }
}

}  // namespace

std::unique_ptr<JobSink> open_folder_job(PrintSystemCalls& calls, const std::string& folder,
                                         std::string_view program_name, const JobWait& wait,
                                         const std::string& extension) {
  make_directories(calls, folder);
  const std::time_t when = calls.now();
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  // A temporary name of its own; the final name is taken when the report is
  // complete.
  for (int attempt = 1; attempt <= 10000; ++attempt) {
    const std::string temp =
        prefix + job_file_name(program_name, when, attempt, extension) + ".part";
    // O_EXCL lets just one job have the name; EEXIST sends another to the next number.
    const int fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::make_unique<FolderSink>(calls, fd, temp, prefix, std::string(program_name), when,
                                          attempt, extension, wait);
    }
    if (errno == EINTR) {
      // The loop's increment restores the number, as an interrupted open says nothing about the
      // name.
      --attempt;
      continue;
    }
    if (errno != EEXIST) raise_printer_error(file_sink_code(errno), temp);
  }
  raise_printer_error(file_already_exists, folder);
}

}  // namespace detail

}  // namespace qvm
