// Pages of the printer emulation written as a PDF document: the characters in
// DejaVu Sans Mono (embedded as subsets of the font files, so the text stays
// selectable and searchable and copies with its blanks), condensed and
// double-width print by narrowing or widening the same font, bold for
// emphasized, double-strike and special print, and underlines. Each page is
// written as it ends; the fonts and the page tree when the document is
// finished.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printer_emulation/printer_emulator.h"

namespace qvm {

// Where the PDF's bytes go, in blocks of 64 KiB (the last one shorter). It
// may throw; the error comes out of the canvas call that was writing, and
// nothing more is written.
using PdfOutput = std::function<void(std::string_view bytes)>;

class PdfCanvas : public PageCanvas {
 public:
  // `title` becomes the document's title. Raises std::runtime_error when
  // the font is missing or its file cannot be read.
  PdfCanvas(const EmulationSettings& settings, PdfOutput output, const std::string& title = {});
  ~PdfCanvas() override;
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  void draw(const TextRun& run) override;
  // Sends the page to the output (pages are written as they end, so memory
  // does not grow with the number of pages).
  void end_page() override;
  // Writes the rest of the document (fonts, page tree) and checks that
  // everything reached the output.
  void finish();

  // Page size in points.
  static double page_width(PaperSize paper);
  static double page_height(PaperSize paper);

  // Where the form lies on the sheet, in points from its top left corner:
  // the left end of the print line, the top of the form, and the scale the
  // form is drawn at (1 is full size: 10 normal characters to the inch).
  struct FormPlace {
    double left = 0;
    double top = 0;
    double scale = 1;
  };
  static FormPlace form_place(const EmulationSettings& settings);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvm
