// The one failure type of the report programs, and the control-flow events
// that leave a routine for the program's run loop.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvm {

// Classic run-time error codes that have their own cause text on the error
// screen, plus the ones the file and printer layers raise.
namespace error_code {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int subscript_out_of_range = 9;
inline constexpr int division_by_zero = 11;
inline constexpr int out_of_string_space = 14;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int bad_file_mode = 54;
inline constexpr int device_io_error = 57;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name = 64;
inline constexpr int device_unavailable = 68;
inline constexpr int disk_write_protect = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int too_many_files = 67;
inline constexpr int permission_denied = 75;  // the classic "path/file access error"
inline constexpr int path_not_found = 76;
}  // namespace error_code

// The classic name of a code in capitals ("FILE NOT FOUND"), empty for a code
// without one.
std::string_view error_code_name(int code);

// A failed file, printer, device or calculation. `place` is the number of the
// program step that failed (0 when the thrower does not know it; the run loop
// fills in the step it was in), `device` names the failing device of a device
// error, `file_name` the file being opened or read.
class BasicError : public std::runtime_error {
 public:
  BasicError(int code, std::string file_name = {}, std::string device = {}, int place = 0);

  int code() const noexcept { return code_; }
  int place() const noexcept { return place_; }
  const std::string& device() const noexcept { return device_; }
  const std::string& file_name() const noexcept { return file_name_; }
  void set_place(int place) noexcept { place_ = place; }

  // What the error screen, the error log and a headless run's last words
  // tell besides the code: the errno of the failing system call (0 when
  // none) and what was being done ("opening", "reading", "writing"); the
  // record number asked for, when one was (it may be 0 or negative: the bad
  // number itself); a written explanation of the thrower's own (empty when
  // none).
  int system_error() const noexcept { return system_error_; }
  const std::string& action() const noexcept { return action_; }
  bool has_record() const noexcept { return has_record_; }
  long record() const noexcept { return record_; }
  const std::string& explanation() const noexcept { return explanation_; }
  BasicError& set_system_error(int err, std::string action) {
    system_error_ = err;
    action_ = std::move(action);
    return *this;
  }
  BasicError& set_record(long record) noexcept {
    record_ = record;
    has_record_ = true;
    return *this;
  }
  BasicError& set_explanation(std::string text) {
    explanation_ = std::move(text);
    return *this;
  }
  // Where the failed run left what it changed, a line each ("incomplete
  // report kept: PRINTS/MOVLIST-....incomplete.prn"): the error screen, the
  // error log and a headless run's last words show them too.
  BasicError& add_note(std::string text) {
    notes_.push_back(std::move(text));
    return *this;
  }
  const std::vector<std::string>& notes() const noexcept { return notes_; }

 private:
  int code_;
  std::string file_name_;
  std::string device_;
  int place_;
  int system_error_ = 0;
  std::string action_;
  long record_ = 0;
  bool has_record_ = false;
  std::string explanation_;
  std::vector<std::string> notes_;
};

// What an operating-system call was doing when it failed; the same errno maps
// onto different classic codes for a file and for the printer.
enum class IoContext { open_for_reading, open_random, read, write, printer, serial };

// Maps an errno value onto the classic error code for that kind of operation.
//
//   errno                      files (open, read, write)    printer, serial
//   ENOENT                     53 file not found            68 device unavailable
//   ENOTDIR, ELOOP             76 path not found            68
//   ENAMETOOLONG               64 bad file name             68
//   EACCES, EPERM, EISDIR      75 path/file access error    75
//   EROFS                      70 disk write protect        70
//   ENOSPC, EDQUOT, EFBIG      61 disk full                 61 (a file or folder sink)
//   EIO                        72 disk media error          25 device fault
//   EPIPE                      57 device I/O error          25 device fault
//   ETIMEDOUT, EAGAIN, EBUSY   57                           24 device timeout
//   ENXIO, ENODEV              68 device unavailable        68
//   EMFILE, ENFILE             67 too many files            67
//   EBADF                      52 bad file number           52
//   ENOMEM                     7 out of memory              7
//   anything else              75 for an open, 57 else      57 device I/O error
//
// ENOENT is 53 also when a directory part of the name is missing, so that the
// error screen names the file the user has to look for.
int error_code_from_errno(int err, IoContext context);

// What an operation in `context` was doing, as the error line says it
// ("opening", "reading", "writing", "printing to").
std::string_view io_action(IoContext context);

// Throws BasicError for errno `err` in `context`, naming `file_name`, with
// the errno and the action recorded.
[[noreturn]] void throw_errno(int err, IoContext context, const std::string& file_name,
                              const std::string& device = {});

// Control-flow events. They are not failures: the run loop of a program catches
// them and acts (restart at the main screen, leave, start another program).

// Back to the program's restart point (Enter or Esc on the error screen, a key
// after Ctrl-C, an abandoned report).
struct RestartProgram {};

// Leave to the shell ("X" on the error or Ctrl-C screen).
struct ExitToSystem {};

// End this program and start `target` (a name such as "MENU.EXE" with the
// prefix the caller put in front of it).
struct StartProgram {
  std::string target;
};

// A headless run used up its key script: the program ends cleanly.
struct KeyScriptEnded {};

}  // namespace qvm
