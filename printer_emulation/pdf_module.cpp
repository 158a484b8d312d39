// The PDF renderer module (qvm-pdf.so): PdfCanvas behind the plain C
// functions of pdf_module_interface.h, the one way the programs reach it.
// Nothing of this module's C++ runtime leaves it: every exception is caught
// at the functions' edge and handed back as a status and a text.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "printer_emulation/pdf_canvas.h"
#include "printer_emulation/pdf_module_interface.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {
namespace {

// The program's output refused bytes; its reason stays on the program's side.
struct OutputRefused {};

}  // namespace
}  // namespace qvm

struct QvmPdfDocument {
  // The character table as the program handed it over. The canvas looks
  // characters up through EmulationSettings' plain function, which reads the
  // table of the document whose call is running (table_in_use).
  std::array<std::string, 256> characters;
  std::optional<qvm::PdfCanvas> canvas;
  qvm::TextRun run;  // reused from run to run
  std::string error;
};

namespace qvm {
namespace {

thread_local const QvmPdfDocument* table_in_use = nullptr;

std::string table_character(std::uint8_t byte) { return table_in_use->characters[byte]; }

// Runs `action` on the document: its table in use, every failure a status.
template <typename Action>
int guarded(QvmPdfDocument* document, Action action) noexcept {
  const QvmPdfDocument* outer = table_in_use;
  table_in_use = document;
  int status = QVM_PDF_OK;
  try {
    document->error.clear();
    action();
  } catch (const OutputRefused&) {
    status = QVM_PDF_OUTPUT_FAILED;
  } catch (const std::exception& e) {
    status = QVM_PDF_FAILED;
    try {
      document->error = e.what();
    } catch (...) {
    }
  } catch (...) {
    status = QVM_PDF_FAILED;
  }
  if (status == QVM_PDF_FAILED && document->error.empty()) {
    try {
      document->error = "the PDF renderer failed";
    } catch (...) {
    }
  }
  table_in_use = outer;
  return status;
}

EmulationSettings emulation_settings(const QvmPdfSettings& from, bool has_table) {
  EmulationSettings settings;
  settings.paper = from.paper == QVM_PDF_PAPER_A4 ? PaperSize::a4 : PaperSize::letter;
  settings.margin_top = from.margin_top;
  settings.margin_left = from.margin_left;
  settings.profile = from.profile == QVM_PDF_PROFILE_B ? EmulatedProfile::b : EmulatedProfile::a;
  settings.long_lines = from.long_lines == QVM_PDF_LONG_LINES_CUT ? LongLines::cut : LongLines::wrap;
  settings.character = has_table ? &table_character : nullptr;
  return settings;
}

QvmPdfDocument* create() noexcept { return new (std::nothrow) QvmPdfDocument; }

int start(QvmPdfDocument* document, const QvmPdfSettings* settings, QvmPdfBytes title,
          QvmPdfWrite write, void* context) noexcept {
  return guarded(document, [&] {
    const bool has_table = settings->characters != nullptr;
    if (has_table) {
      for (std::size_t byte = 0; byte < document->characters.size(); ++byte) {
        const QvmPdfBytes& text = settings->characters[byte];
        document->characters[byte].assign(text.data, text.size);
      }
    }
    PdfOutput output = [write, context](std::string_view bytes) {
      if (write(context, bytes.data(), bytes.size()) != 0) throw OutputRefused{};
    };
    document->canvas.emplace(emulation_settings(*settings, has_table), std::move(output),
                             std::string(title.data, title.size));
  });
}

int draw(QvmPdfDocument* document, const QvmPdfRun* run) noexcept {
  return guarded(document, [&] {
    TextRun& text = document->run;
    text.x = run->x;
    text.line = run->line;
    text.style.cell = run->cell;
    text.style.height = run->height;
    text.style.bold = run->bold != 0;
    text.style.underline = run->underline != 0;
    text.bytes.assign(run->bytes.data, run->bytes.size);
    text.blanks_before = run->blanks_before;
    document->canvas.value().draw(text);
  });
}

int end_page(QvmPdfDocument* document) noexcept {
  return guarded(document, [&] { document->canvas.value().end_page(); });
}

int finish(QvmPdfDocument* document) noexcept {
  return guarded(document, [&] { document->canvas.value().finish(); });
}

const char* error(const QvmPdfDocument* document) noexcept { return document->error.c_str(); }

void destroy(QvmPdfDocument* document) noexcept {
  if (document == nullptr) return;
  const QvmPdfDocument* outer = table_in_use;
  table_in_use = document;
  delete document;
  table_in_use = outer;
}

constexpr QvmPdfRenderer renderer = {create, start, draw, end_page, finish, error, destroy};

}  // namespace
}  // namespace qvm

extern "C" __attribute__((visibility("default"))) const QvmPdfRenderer* qvm_pdf_renderer(
    int interface_version) {
  return interface_version == qvm::pdf_module_interface_version ? &qvm::renderer : nullptr;
}
