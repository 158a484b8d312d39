/*
 * Finds the PDF renderer module on disk, loads it at run time and puts its plain C functions
 * behind the PdfDocumentCanvas interface. open_pdf_document loads the module once per process, and
 * each call after that makes a ModuleDocument on the shared function table. Settings, title and
 * runs go in as plain data; PDF bytes come back through a static callback while a module call is
 * still running. The status of start, draw, end_page and finish goes through check, which turns a
 * failure back into a C++ exception.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printer_emulation/pdf_module_interface.h"
#include "printer_emulation/pdf_renderer.h"

namespace qvm {

namespace {

// The folder of the running program's file, its links resolved (an
// installed command in bin is a link to the program folder).
std::string program_folder() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length. On
  // failure the folder is empty, and pdf_module_candidates then offers no place to look.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The module's functions, or the reason it could not be loaded. The module
// stays loaded for the rest of the run.
struct LoadedModule {
  // Null exactly when failure holds a text.
  const QvmPdfRenderer* renderer = nullptr;
  std::string failure;
};

// The first candidate that exists decides the outcome: if it cannot be loaded or used, that is the
// failure reported, and later candidates are not tried in its place.
LoadedModule load_module() {
  LoadedModule loaded;
  std::string tried;
  for (const std::string& candidate : pdf_module_candidates(program_folder())) {
    if (::access(candidate.c_str(), F_OK) != 0) {
      tried += (tried.empty() ? "" : ", ") + candidate;
      continue;
    }
    // RTLD_NOW resolves the module's symbols here, so a missing library function is reported as a
    // load failure and not met halfway through a job. RTLD_LOCAL keeps its symbols out of the
    // lookups of other libraries, which matters because it brings its own C++ runtime.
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
    loaded.renderer =
        reinterpret_cast<QvmPdfRendererEntry>(entry)(pdf_module_interface_version);
    if (loaded.renderer == nullptr) {
      loaded.failure = "the PDF renderer " + candidate +
                       " belongs to another version of the programs (it has no interface " +
                       std::to_string(pdf_module_interface_version) + ")";
    }
    return loaded;
  }
  // Reached only when no candidate exists. An empty list of tried paths means the program's folder
  // could not be found out.
  loaded.failure = std::string("the PDF renderer ") + pdf_module_file + " is not installed (" +
                   (tried.empty() ? "no program folder" : "looked for " + tried) + ")";
  return loaded;
}

// Points into the text without copying it, so the text must outlive the module call that gets the
// result.
QvmPdfBytes bytes_of(std::string_view text) { return {text.data(), text.size()}; }

// A document of the module, on the program's side: the settings and runs
// handed over as plain data, the output behind a C callback. An exception
// of the output is kept here while the module unwinds its own call, and
// raised again once the call is back.
class ModuleDocument final : public PdfDocumentCanvas {
 public:
  ModuleDocument(const QvmPdfRenderer& renderer, const EmulationSettings& settings,
                 PdfOutput output, const std::string& title)
      : renderer_(renderer), output_(std::move(output)), document_(renderer.create()) {
    if (document_ == nullptr) throw std::bad_alloc();
    // texts owns the bytes that table points to. Both must last until start returns; the module
    // copies the entries into its own strings there.
    std::array<std::string, 256> texts;
    std::array<QvmPdfBytes, 256> table{};
    if (settings.character != nullptr) {
      for (std::size_t byte = 0; byte < texts.size(); ++byte) {
        texts[byte] = settings.character(static_cast<std::uint8_t>(byte));
        table[byte] = bytes_of(texts[byte]);
      }
    }
    QvmPdfSettings plain{};
    plain.paper = settings.paper == PaperSize::a4 ? QVM_PDF_PAPER_A4 : QVM_PDF_PAPER_LETTER;
    plain.margin_top = settings.margin_top;
    plain.margin_left = settings.margin_left;
    plain.profile = settings.profile == EmulatedProfile::b ? QVM_PDF_PROFILE_B : QVM_PDF_PROFILE_A;
    plain.long_lines =
        settings.long_lines == LongLines::cut ? QVM_PDF_LONG_LINES_CUT : QVM_PDF_LONG_LINES_WRAP;
    plain.characters = settings.character != nullptr ? table.data() : nullptr;
    try {
      // The module keeps `this` as the callback's context, so the object must stay at one address;
      // that is why copying is deleted below.
      check(renderer_.start(document_, &plain, bytes_of(title), &ModuleDocument::write, this));
    } catch (...) {
      // The destructor does not run when a constructor throws, so the document is released by
      // hand.
      renderer_.destroy(document_);
      throw;
    }
  }
  ~ModuleDocument() override { renderer_.destroy(document_); }
  ModuleDocument(const ModuleDocument&) = delete;
  ModuleDocument& operator=(const ModuleDocument&) = delete;

  void draw(const TextRun& run) override {
    QvmPdfRun plain{};
    plain.x = run.x;
    plain.line = run.line;
    plain.cell = run.style.cell;
    plain.height = run.style.height;
    plain.bold = run.style.bold ? 1 : 0;
    plain.underline = run.style.underline ? 1 : 0;
    plain.bytes = bytes_of(run.bytes);
    plain.blanks_before = run.blanks_before;
    check(renderer_.draw(document_, &plain));
  }
  void end_page() override { check(renderer_.end_page(document_)); }
  void finish() override { check(renderer_.finish(document_)); }

 private:
  // No exception may pass through the module's frames. The output's exception is stored and 1
  // returned; the module ends its call with QVM_PDF_OUTPUT_FAILED, and check raises the stored
  // exception again.
  static int write(void* context, const char* bytes, std::size_t size) noexcept {
    auto* self = static_cast<ModuleDocument*>(context);
    try {
      self->output_(std::string_view(bytes, size));
      return 0;
    } catch (...) {
      self->output_error_ = std::current_exception();
      return 1;
    }
  }

  void check(int status) {
    if (status == QVM_PDF_OK) return;
    // The exchange empties the slot, so a later failure cannot raise an old exception again.
    if (status == QVM_PDF_OUTPUT_FAILED && output_error_)
      std::rethrow_exception(std::exchange(output_error_, nullptr));
    if (status == QVM_PDF_OUTPUT_FAILED) throw std::runtime_error("PDF: the output failed");
    // The exception copies the text, which the module clears at the next call on the document.
    throw std::runtime_error(renderer_.error(document_));
  }

  const QvmPdfRenderer& renderer_;
  PdfOutput output_;
  std::exception_ptr output_error_;
  QvmPdfDocument* document_;
};

}  // namespace

// For the program folder /opt/qvm the second place is /opt/qvm/../lib/qvm-reports/qvm-pdf.so.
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
  // A failed load is remembered too: later calls raise the same text without searching again, so a
  // module installed meanwhile is found only after a restart. Threads that arrive during the load
  // wait for it.
  std::call_once(once, [] { module = load_module(); });
  if (module.renderer == nullptr) throw std::runtime_error(module.failure);
  return std::make_unique<ModuleDocument>(*module.renderer, settings, std::move(output), title);
}

}  // namespace qvm
