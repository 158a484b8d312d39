// The sheet and the form's place on it, outside the PDF module: the module draws
// by them and the program's side (and its tests) can ask for them without
// loading the module.
#include <algorithm>

#include "printer_emulation/pdf_canvas.h"
#include "printer_emulation/pdf_form_units.h"

namespace qvm {

using namespace pdf_units;

double PdfCanvas::page_width(PaperSize paper) { return paper == PaperSize::a4 ? 595.2756 : 612.0; }

double PdfCanvas::page_height(PaperSize paper) { return paper == PaperSize::a4 ? 841.8898 : 792.0; }

PdfCanvas::FormPlace PdfCanvas::form_place(const EmulationSettings& settings) {
  const double width = page_width(settings.paper);
  const double height = page_height(settings.paper);
  const double line = to_points_x(print_line_width);
  const double form = to_points_y(form_length);
  // The characters of the form's first line reach above its top edge by
  // what the font's ascent passes the baseline.
  const double above = text_above_form * to_points_y(full_height);
  const double top_margin =
      std::clamp(settings.margin_top, least_margin_inches, most_margin_inches);
  const double left_margin =
      std::clamp(settings.margin_left, least_margin_inches, most_margin_inches);
  const double scale = std::min({1.0, (width - 2 * left_margin * points_per_inch) / line,
                                 (height - 2 * top_margin * points_per_inch) / (form + above)});
  return {(width - line * scale) / 2, (height - (form + above) * scale) / 2 + above * scale, scale};
}

}  // namespace qvm
