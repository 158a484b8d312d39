// The PDF renderer as the programs reach it. The canvas that writes PDF pages
// (PdfCanvas, with fontconfig and zlib) lives in a module of its own,
// qvm-pdf.so, loaded the first time a job is printed as PDF: a program that
// never prints PDF never loads the libraries it needs, and starts that much
// faster.
// The module has its own C++ runtime and is reached through plain C
// functions; PdfDocumentCanvas is the program's side of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "printer_emulation/pdf_canvas.h"
#include "printer_emulation/printer_emulator.h"

namespace qvm {

// A canvas whose pages make one PDF document.
class PdfDocumentCanvas : public PageCanvas {
 public:
  // Writes the rest of the document (fonts, page tree) and checks that
  // everything reached the output.
  virtual void finish() = 0;
};

// The module's file name, and the one function it exports
// (QvmPdfRendererEntry, printer_emulation/pdf_module_interface.h).
inline constexpr const char* pdf_module_file = "qvm-pdf.so";
inline constexpr const char* pdf_module_entry = "qvm_pdf_renderer";

// Where the module is looked for, in order: beside the running program (as
// in the build folder and the installed program folder), then in
// lib/qvm-reports and lib beside the program's folder.
std::vector<std::string> pdf_module_candidates(const std::string& program_dir);

// A PDF document on `output`, the module loaded on the first call. Raises
// std::runtime_error when the module cannot be loaded (naming where it was
// looked for), or when the renderer cannot start the document (the font is
// missing or cannot be read), with the renderer's own text. A failure of `output` comes out of the
// document's call that was writing as `output` raised it.
std::unique_ptr<PdfDocumentCanvas> open_pdf_document(const EmulationSettings& settings,
                                                     PdfOutput output,
                                                     const std::string& title = {});

}  // namespace qvm
