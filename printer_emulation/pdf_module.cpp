// The entry of the PDF renderer module (qvm-pdf.so): the one place that
// makes a PdfCanvas for the programs, which load the module only when a job
// is printed as PDF (printer_emulation/pdf_renderer.h).
#include <string>
#include <utility>

#include "printer_emulation/pdf_canvas.h"
#include "printer_emulation/pdf_renderer.h"

namespace qvm {
namespace {

class PdfDocument final : public PdfDocumentCanvas {
 public:
  PdfDocument(const EmulationSettings& settings, PdfOutput output, const std::string& title)
      : canvas_(settings, std::move(output), title) {}
  void draw(const TextRun& run) override { canvas_.draw(run); }
  void end_page() override { canvas_.end_page(); }
  void finish() override { canvas_.finish(); }

 private:
  PdfCanvas canvas_;
};

}  // namespace
}  // namespace qvm

extern "C" __attribute__((visibility("default"))) qvm::PdfDocumentCanvas* qvm_open_pdf_document(
    const qvm::EmulationSettings& settings, qvm::PdfOutput output, const std::string& title) {
  return new qvm::PdfDocument(settings, std::move(output), title);
}
