#include "common/runtime/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iostream>
#include <system_error>
#include <vector>

#include "common/runtime/error_screen.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/cp437.h"

namespace qvm {

std::string executable_name_for(std::string_view program_name) {
  std::string name(program_name);
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

namespace {

bool is_executable_file(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(file.c_str(), X_OK) == 0;
}

// Owned by this user or by root, and writable by nobody else.
bool only_ours_to_write(const struct stat& info) {
  return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & 022) == 0;
}

// A program file nobody but this user (or root) can change: the file itself,
// and its folder, where another user could otherwise put a file of their
// own in its place (a folder anyone may write keeps others' files apart only
// with the sticky bit, and then only files owned by us are taken anyway).
bool safe_to_start(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !only_ours_to_write(info)) return false;
  struct stat folder {};
  const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
  if (::stat(parent.c_str(), &folder) != 0) return false;
  const bool others_may_write = (folder.st_mode & 022) != 0;
  return !others_may_write || (folder.st_mode & S_ISVTX) != 0;
}

std::optional<std::filesystem::path> running_program_directory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self.parent_path();
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view target,
                                                  std::string_view program_path,
                                                  std::string* refused) {
  const std::string text(target);
  const std::string name = executable_name_for(text);
  if (name.empty()) return std::nullopt;
  std::vector<std::filesystem::path> candidates;
  const auto slash = text.rfind('/');
  if (slash != std::string::npos) {
    const std::string directory = slash == 0 ? "/" : text.substr(0, slash);
    candidates.push_back(std::filesystem::path(directory) / name);
  } else {
    // A bare name: beside the running program, then in program_path. Never
    // the current directory as such: a folder the user happens to be in may
    // hold a file anyone put there.
    if (const auto beside = running_program_directory()) candidates.push_back(*beside / name);
    if (!program_path.empty()) candidates.push_back(std::filesystem::path(program_path) / name);
  }
  for (const auto& candidate : candidates) {
    if (!is_executable_file(candidate)) continue;
    if (safe_to_start(candidate)) return candidate;
    if (refused != nullptr && refused->empty()) *refused = candidate.string();
  }
  return std::nullopt;
}

std::filesystem::path handover_file_for(long pid) {
  return private_run_directory() / ("handover-" + std::to_string(pid) + ".json");
}

void start_program(Session& session, std::string_view target, HeadlessStart headless,
                   const std::vector<std::string>& arguments) {
  ProgramStep step(session, place::program_start);
  const std::string name(target);
  if (session.console.headless() && headless == HeadlessStart::record) {
    std::cerr << "start: " << cp437_to_utf8(name) << std::endl;
    return;
  }

  std::string refused;
  const std::optional<std::filesystem::path> executable =
      find_program(name, session.state.program_path, &refused);
  // A program file another user may write is not started: the classic
  // path/file access error, naming it.
  if (!executable && !refused.empty()) throw BasicError(error_code::permission_denied, refused);
  if (!executable) throw BasicError(error_code::file_not_found, name);

  // The process keeps its id across the start, so the started program's
  // hand-over file is named after its own id.
  const std::filesystem::path handover = handover_file_for(static_cast<long>(::getpid()));
  write_handover(session.state, handover);
  if (::setenv("QVM_STATE", handover.c_str(), 1) != 0) {
    const int err = errno;
    std::filesystem::remove(handover);
    throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), name);
  }

  session.console.suspend();
  std::string path = executable->string();
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{path.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  // Still here: the file is there but would not start.
  const int err = errno;
  session.console.resume();
  std::error_code ignored;
  std::filesystem::remove(handover, ignored);
  ::unsetenv("QVM_STATE");
  throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), name);
}

}  // namespace qvm
