// A print job rendered as a PDF document: the printer emulation and the PDF
// canvas together. Bytes go in as the report prints them; each page is
// written to the output as soon as it leaves the emulated printer.
#pragma once

#include <string>
#include <string_view>

#include "printer_emulation/pdf_canvas.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {

class PdfPrinter {
 public:
  // Failures of `output` come out of feed and finish unchanged.
  PdfPrinter(const EmulationSettings& settings, PdfOutput output, const std::string& title = {})
      : canvas_(settings, std::move(output), title), emulator_(settings, canvas_) {}

  void feed(std::string_view bytes) { emulator_.feed(bytes); }
  // The last page and the rest of the document.
  void finish() {
    emulator_.finish();
    canvas_.finish();
  }
  long pages() const { return emulator_.pages(); }

 private:
  PdfCanvas canvas_;
  PrinterEmulator emulator_;
};

}  // namespace qvm
