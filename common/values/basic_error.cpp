/*
 * Turns failures into classic numbered errors. The errno and the operation under way select a
 * code, the code selects a name from a fixed table, and both number and name go into the text that
 * what() returns. throw_errno runs that whole path, then attaches the raw errno and the action,
 * which stay beside the message instead of in it. Nothing here keeps changing state, so results
 * depend on the arguments alone.
 */
#include "common/values/basic_error.h"

#include <cerrno>
#include <string>
#include <utility>

namespace qvm {

namespace {

struct CodeName {
  int code;
  std::string_view name;
};

// The names are string literals, so a view handed out by error_code_name stays valid for the whole
// run.
constexpr CodeName code_names[] = {
    {5, "ILLEGAL FUNCTION CALL"},   {6, "OVERFLOW"},
    {7, "OUT OF MEMORY"},           {11, "DIVISION BY ZERO"},
    {13, "TYPE MISMATCH"},          {14, "OUT OF STRING SPACE"},
    {24, "DEVICE TIMEOUT"},         {25, "DEVICE FAULT"},
    {27, "OUT OF PAPER"},           {52, "BAD FILE NUMBER"},
    {53, "FILE NOT FOUND"},         {54, "BAD FILE MODE"},
    {57, "DEVICE I/O ERROR"},       {61, "DISK FULL"},
    {62, "INPUT PAST END"},         {63, "BAD RECORD NUMBER"},
    {64, "BAD FILE NAME"},          {67, "TOO MANY FILES"},
    {68, "DEVICE UNAVAILABLE"},     {70, "DISK WRITE PROTECT"},
    {71, "DISK NOT READY"},         {72, "DISK MEDIA ERROR"},
    {75, "PATH/FILE ACCESS ERROR"}, {76, "PATH NOT FOUND"},
};

// Empty parts are left out: code 53 with file "A.DAT" and no device gives "error 53 (FILE NOT
// FOUND) in A.DAT", and a code missing from the table shows its number alone.
std::string error_message(int code, const std::string& file_name, const std::string& device) {
  std::string message = "error " + std::to_string(code);
  const std::string_view name = error_code_name(code);
  if (!name.empty()) {
    message += " (";
    message += name;
    message += ")";
  }
  if (!device.empty()) message += " on " + device;
  if (!file_name.empty()) message += " in " + file_name;
  return message;
}

bool is_device(IoContext context) {
  return context == IoContext::printer || context == IoContext::serial;
}

bool is_open(IoContext context) {
  return context == IoContext::open_for_reading || context == IoContext::open_random;
}

}  // namespace

std::string_view error_code_name(int code) {
  for (const CodeName& entry : code_names) {
    if (entry.code == code) return entry.name;
  }
  return {};
}

// The base class is initialised first, so the message is built from both strings before they are
// moved into the members. `place` is not part of the text, which lets set_place change it later
// without making what() stale.
BasicError::BasicError(int code, std::string file_name, std::string device, int place)
    : std::runtime_error(error_message(code, file_name, device)),
      code_(code),
      file_name_(std::move(file_name)),
      device_(std::move(device)),
      place_(place) {}

int error_code_from_errno(int err, IoContext context) {
  const bool device = is_device(context);
  switch (err) {
    case ENOENT:
      return device ? error_code::device_unavailable : error_code::file_not_found;
    case ENOTDIR:
    case ELOOP:
      return device ? error_code::device_unavailable : error_code::path_not_found;
    case ENAMETOOLONG:
      return device ? error_code::device_unavailable : error_code::bad_file_name;
    case EACCES:
    case EPERM:
    case EISDIR:
      return error_code::permission_denied;
    case EROFS:
      return error_code::disk_write_protect;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return error_code::disk_full;
    case EIO:
      return device ? error_code::device_fault : error_code::disk_media_error;
    case EPIPE:
      return device ? error_code::device_fault : error_code::device_io_error;
    case ETIMEDOUT:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both macros have the same value, a second label would be a duplicate case and fail to
    // compile.
    case EWOULDBLOCK:
#endif
    case EBUSY:
      return device ? error_code::device_timeout : error_code::device_io_error;
    case ENXIO:
    case ENODEV:
      return error_code::device_unavailable;
    case EMFILE:
    case ENFILE:
      return error_code::too_many_files;
    case EBADF:
      return error_code::bad_file_number;
    case ENOMEM:
      return error_code::out_of_memory;
    default:
      // An errno not listed above, such as EINVAL, becomes 75 in open_random but 57 in read.
      if (!device && is_open(context)) return error_code::permission_denied;
      return error_code::device_io_error;
  }
}

std::string_view io_action(IoContext context) {
  switch (context) {
    case IoContext::open_for_reading:
      return "opening for reading";
    case IoContext::open_random:
      return "opening";
    case IoContext::read:
      return "reading";
    case IoContext::write:
      return "writing";
    case IoContext::printer:
      return "printing to";
    case IoContext::serial:
      return "signalling";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new context is not handled.
  return {};
}

void throw_errno(int err, IoContext context, const std::string& file_name,
                 const std::string& device) {
  // `err` is a copy, so an allocation here that alters errno cannot change the recorded value. The
  // place stays 0 for a catcher to fill in.
  BasicError error(error_code_from_errno(err, context), file_name, device);
  error.set_system_error(err, std::string(io_action(context)));
  throw error;
}

}  // namespace qvm
