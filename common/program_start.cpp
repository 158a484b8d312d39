/*
 * Replaces the running program with another and hands it the shared state in a file. start_program
 * finds the executable, writes the state, names the file in QVM_STATE, suspends the console and
 * calls execv. Nothing after execv runs when it succeeds; when it fails, the console is resumed,
 * the file and the variable are removed and a BasicError goes to the caller. A headless start that
 * is only recorded returns normally instead.
 */
#include "common/program_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <iostream>
#include <system_error>
#include <vector>

#include "common/basic_error.h"
#include "common/cp437.h"
#include "common/error_screen.h"
#include "common/shared_state.h"

namespace qvm {

// The folder goes first, so that a dot in a folder name is not taken for the extension:
// "/QVM/MOVLIST.EXE" becomes "MOVLIST.EXE", then "MOVLIST", then "movlist". A dot in first
// position is kept.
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

std::optional<std::filesystem::path> running_program_directory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self.parent_path();
}

}  // namespace

// A target with a slash is looked for in that folder alone, whose name keeps its case. A bare name
// is tried in the current folder, then beside the running executable.
std::optional<std::filesystem::path> find_program(std::string_view target) {
  const std::string text(target);
  const std::string name = executable_name_for(text);
  if (name.empty()) return std::nullopt;
  const auto slash = text.rfind('/');
  if (slash != std::string::npos) {
    // For a slash in first position substr would give an empty folder, and the path would become
    // relative.
    const std::string directory = slash == 0 ? "/" : text.substr(0, slash);
    const std::filesystem::path candidate = std::filesystem::path(directory) / name;
    if (is_executable_file(candidate)) return candidate;
    return std::nullopt;
  }
  const std::filesystem::path here = std::filesystem::path(".") / name;
  if (is_executable_file(here)) return here;
  if (const auto beside = running_program_directory()) {
    const std::filesystem::path candidate = *beside / name;
    if (is_executable_file(candidate)) return candidate;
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

  const std::optional<std::filesystem::path> executable = find_program(name);
  if (!executable) throw BasicError(error_code::file_not_found, name);

  // The process keeps its id across the start, so the started program's
  // hand-over file is named after its own id.
  const std::filesystem::path handover = handover_file_for(static_cast<long>(::getpid()));
  write_handover(session.state, handover);
  if (::setenv("QVM_STATE", handover.c_str(), 1) != 0) {
    // Saved at once, because removing the file can change errno.
    const int err = errno;
    std::filesystem::remove(handover);
    throw BasicError(error_code_from_errno(err, IoContext::open_for_reading), name);
  }

  session.console.suspend();
  std::string path = executable->string();
  std::vector<std::string> words = arguments;
  // These pointers lead into path and words, so neither may change before execv.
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
