#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "printer_emulation/pdf_renderer.h"

namespace qvm {

namespace {

// The folder of the running program's file, its links resolved (an
// installed command in bin is a link to the program folder).
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The module's entry, or the reason it could not be loaded. The module
// stays loaded for the rest of the run.
struct LoadedModule {
  PdfModuleEntry entry = nullptr;
  std::string failure;
};

LoadedModule load_module() {
  LoadedModule loaded;
  std::string tried;
  for (const std::string& candidate : pdf_module_candidates(program_folder())) {
    if (::access(candidate.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + candidate;
      continue;
    }
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      loaded.failure =
          "cannot load the PDF renderer " + candidate + ": " + (reason ? reason : "unknown reason");
      return loaded;
    }
    void* entry = ::dlsym(handle, pdf_module_entry);
    if (entry == nullptr) {
      loaded.failure = "the PDF renderer " + candidate + " has no " + pdf_module_entry;
      return loaded;
    }
    loaded.entry = reinterpret_cast<PdfModuleEntry>(entry);
    return loaded;
  }
  loaded.failure = std::string("the PDF renderer ") + pdf_module_file + " is not installed (" +
                   (tried.empty() ? "no program folder" : "looked for " + tried) + ")";
  return loaded;
}

}  // namespace

std::vector<std::string> pdf_module_candidates(const std::string& program_dir) {
  if (program_dir.empty()) return {};
  const std::string up = program_dir + "/..";
  return {program_dir + "/" + pdf_module_file, up + "/lib/qvm-reports/" + pdf_module_file,
          up + "/lib/" + pdf_module_file};
}

std::unique_ptr<PdfDocumentCanvas> open_pdf_document(const EmulationSettings& settings,
                                                     PdfOutput output, const std::string& title) {
  static std::once_flag once;
  static LoadedModule module;
  std::call_once(once, [] { module = load_module(); });
  if (module.entry == nullptr) throw std::runtime_error(module.failure);
  return std::unique_ptr<PdfDocumentCanvas>(module.entry(settings, std::move(output), title));
}

}  // namespace qvm
