// A print job rendered as a PDF document: the printer emulation and the PDF
// canvas together (the canvas from the PDF renderer module, loaded on first
// use). Bytes go in as the report prints them; each page is written to the
// output as soon as it leaves the emulated printer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "printer_emulation/pdf_renderer.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {

class PdfPrinter {
 public:
  // Failures of `output` come out of feed and finish unchanged; a renderer
  // that cannot be loaded or started raises std::runtime_error.
  PdfPrinter(const EmulationSettings& settings, PdfOutput output, const std::string& title = {})
      : canvas_(open_pdf_document(settings, std::move(output), title)),
        emulator_(settings, *canvas_) {}

  void feed(std::string_view bytes) { emulator_.feed(bytes); }
  // The last page and the rest of the document.
  void finish() {
    emulator_.finish();
    canvas_->finish();
  }
  long pages() const { return emulator_.pages(); }

 private:
  std::unique_ptr<PdfDocumentCanvas> canvas_;
  PrinterEmulator emulator_;
};

}  // namespace qvm
