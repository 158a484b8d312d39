#include "franchise/franchise_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/files/file_lock.h"
#include "common/files/seq_file.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"

namespace qvm {
namespace {

// FRPRINT and WKSUMM end a text at a run of 33 blanks; the fields of the
// store line are shorter than that, so this removes their trailing blanks.
constexpr int franchise_trim_run = 33;

}  // namespace

FranchiseInfo load_franchise_info(const std::string& file_name) {
  SeqReader file(file_name);
  FranchiseInfo info;
  for (std::string& value : info.lines) value = file.read_line();
  return info;
}

namespace {

// The file a save replaces: the target of a symbolic link (followed to the
// end), else the file itself. A link to nothing is a missing file.
std::string saved_file(const std::string& file_name) {
  std::error_code err;
  if (!std::filesystem::is_symlink(file_name, err)) return file_name;
  const std::filesystem::path target = std::filesystem::canonical(file_name, err);
  if (err) throw BasicError(error_code::file_not_found, file_name);
  return target.string();
}

// A read-only file or folder is the store's choice: refused, with the
// system's reason, before anything is written (write bits are looked at
// too, since the superuser may write where nobody should).
void check_writable(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  for (const std::string& p : {path, folder.string()}) {
    struct stat info {};
    if (::stat(p.c_str(), &info) != 0) continue;  // the write itself will say why
    if ((info.st_mode & 0222) == 0) throw_errno(EACCES, IoContext::write, path);
    if (::access(p.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) {
      throw_errno(errno, IoContext::write, path);
    }
  }
}

// Temporary files of saves that were killed before their rename
// (NAME.tmpXXXXXX beside the file): removed, so that none is left to pass
// for data. Called with the file locked, while no other save is under way.
void remove_stale_temporaries(const std::string& path) {
  const std::filesystem::path file(path);
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const std::string prefix = file.filename().string() + ".tmp";
  std::error_code err;
  for (const auto& entry : std::filesystem::directory_iterator(folder, err)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
      std::filesystem::remove(entry.path(), err);
    }
  }
}

void write_franchise_file(const std::string& path, const FranchiseInfo& info) {
  check_writable(path);
  SeqWriter file(path, SeqWriter::Mode::replace);
  for (const std::string& value : info.lines) file.write_line(value);
  file.close();
}

std::vector<int> lines_of(FranchisePart part) {
  switch (part) {
    case FranchisePart::store:
      return {1, 2, 3, 4, 5};
    case FranchisePart::totals:
      return {6, 7, 13};
    case FranchisePart::corporate:
      return {8, 9, 10, 11, 12};
  }
  return {};
}

}  // namespace

void save_franchise_info(const std::string& file_name, const FranchiseInfo& info) {
  const std::string path = saved_file(file_name);
  remove_stale_temporaries(path);
  write_franchise_file(path, info);
}

FranchiseInfo save_franchise_part(const std::string& file_name, const FranchiseInfo& info,
                                  FranchisePart part, const std::function<void()>& while_waiting) {
  const std::string path = saved_file(file_name);
  check_writable(path);
  ExclusiveFileLock lock;
  lock_waiting(&lock, &path, 1, while_waiting, LockedFile::replaced_by_rename);
  remove_stale_temporaries(path);
  FranchiseInfo merged = info;
  try {
    merged = load_franchise_info(path);
    for (int line : lines_of(part)) merged.line(line) = info.line(line);
  } catch (const BasicError& e) {
    if (e.code() != error_code::input_past_end) throw;
  }
  write_franchise_file(path, merged);
  return merged;
}

std::string send_to_line(const FranchiseInfo& info) {
  using L = FranchiseLine;
  return "Send to:  " + info[L::corporate_name] + "   " + info[L::corporate_address] + "   " +
         info[L::corporate_city] + ", " + info[L::corporate_state] + "  " + info[L::corporate_zip];
}

std::string store_line(std::string_view store_number, std::string_view city,
                       std::string_view state) {
  return "# " + std::string(store_number) + "  " + trim_text(city, franchise_trim_run) + ", " +
         trim_text(state, franchise_trim_run);
}

std::string store_line(const FranchiseInfo& info) {
  using L = FranchiseLine;
  return store_line(info[L::store_number], info[L::store_city], info[L::store_state]);
}

}  // namespace qvm
