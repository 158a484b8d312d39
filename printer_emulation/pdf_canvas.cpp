#include "printer_emulation/pdf_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "printer_emulation/pdf_form_units.h"

namespace qvm {

using namespace pdf_units;

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";
constexpr double underline_drop = 1.6;
constexpr double underline_thickness = 0.7;

// The font face of the family, regular or bold, found through fontconfig. A
// stand-in family would spoil the columns, so it must be the family itself.
cairo_font_face_t* load_face(bool bold) {
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(font_family));
  FcPatternAddInteger(wanted, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  FcChar8* family = nullptr;
  if (found == nullptr || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), font_family) != 0) {
    if (found != nullptr) FcPatternDestroy(found);
    throw std::runtime_error(std::string("the font ") + font_family +
                             " is not installed (Debian package fonts-dejavu-core)");
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(found);
  FcPatternDestroy(found);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    throw std::runtime_error(std::string("cannot load the font ") + font_family);
  }
  return face;
}

}  // namespace

// fontconfig keeps a few blocks from reading its configuration files that it
// never frees, in every program that renders PDF; the leak checker of the
// sanitizer build is told so. (Unused in other builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

struct PdfCanvas::Impl {
  EmulationSettings settings;
  PdfOutput output;
  std::exception_ptr output_error;
  bool abandoned = false;  // destroyed unfinished: nothing more goes out
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* faces[2] = {nullptr, nullptr};
  cairo_font_options_t* options = nullptr;
  double advance[2] = {0.6, 0.6};  // advance width of a character at size 1
  double left = 0;                 // left end of the print line, in the form's points
  double top = 0;                  // top of the form, in the form's points
  cairo_matrix_t ctm{};            // the form's points to the sheet's

  // A scaled font per (bold, character width, height), made once.
  std::map<std::tuple<int, int, int>, cairo_scaled_font_t*> fonts;
  // Per face: the glyph of each character code and its UTF-8 text.
  std::array<std::array<unsigned long, 256>, 2> glyph_of{};
  std::array<std::array<bool, 256>, 2> glyph_known{};
  std::array<std::string, 256> utf8_of;

  // The page's glyphs, gathered per font and drawn in one call per font
  // when the page ends: cairo's cost is mostly per drawing call. Each glyph
  // goes with its text (the PDF's font maps a glyph to its character once,
  // cairo marks any other text of it on the page).
  //
  // Text readers take the gap between two words for one blank however wide
  // it is, and a line's indentation they guess from the lines around it; so
  // a page whose blanks are only gaps reads back with its columns closed up.
  // Where a line has more than one blank in a row, and in front of its first
  // character, the blanks are therefore drawn as a cluster of blank glyphs
  // holding that many blanks as text; the PDF marks it with its text
  // (ActualText), which readers take as the characters from the first of
  // its glyphs to the end of the last, and copying a line gives it as it was
  // printed. A single blank between two characters stays a gap, which reads
  // as one blank. (A blank character on its own would not do: readers take
  // it for a word break.)
  struct Batch {
    cairo_scaled_font_t* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;
    std::string text;
    std::vector<cairo_text_cluster_t> clusters;
  };
  std::vector<Batch> batches;
  std::vector<std::array<double, 4>> underlines;  // x, y, width, height

  // Where the last run of the page ended, so that the blanks between it and
  // the next run of the same line go with the next run.
  int last_line = -1;
  int last_end = 0;

  Batch& batch_for(cairo_scaled_font_t* scaled) {
    for (Batch& b : batches) {
      if (b.font == scaled) return b;
    }
    batches.push_back({scaled, {}, {}, {}});
    return batches.back();
  }

  void draw_page_contents() {
    for (Batch& b : batches) {
      if (b.glyphs.empty()) continue;
      cairo_set_scaled_font(cr, b.font);
      cairo_show_text_glyphs(cr, b.text.data(), static_cast<int>(b.text.size()), b.glyphs.data(),
                             static_cast<int>(b.glyphs.size()), b.clusters.data(),
                             static_cast<int>(b.clusters.size()),
                             static_cast<cairo_text_cluster_flags_t>(0));
      b.glyphs.clear();
      b.text.clear();
      b.clusters.clear();
    }
    if (!underlines.empty()) {
      for (const auto& r : underlines) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
      cairo_fill(cr);
      underlines.clear();
    }
  }

  // Cairo writes in many small pieces; they go to the output in blocks.
  static constexpr std::size_t block_size = 64 * 1024;
  std::string pending;

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<Impl*>(closure);
    if (self->output_error || self->abandoned) return CAIRO_STATUS_WRITE_ERROR;
    self->pending.append(reinterpret_cast<const char*>(data), length);
    if (self->pending.size() >= block_size && !self->send_pending())
      return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
  }

  bool send_pending() {
    try {
      output(pending);
      pending.clear();
    } catch (...) {
      output_error = std::current_exception();
      return false;
    }
    return true;
  }

  cairo_scaled_font_t* font(const TextStyle& style) {
    const bool bold = style.bold;
    const auto key = std::make_tuple(bold ? 1 : 0, style.cell, style.height);
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    // Narrowed or widened so that one advance is exactly one character cell:
    // text viewers then space the extracted text as the columns stand.
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, to_points_x(style.cell) / advance[bold ? 1 : 0],
                            to_points_y(style.height));
    cairo_scaled_font_t* scaled =
        cairo_scaled_font_create(faces[bold ? 1 : 0], &matrix, &ctm, options);
    if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(scaled);
      throw std::runtime_error("cannot scale the printer font");
    }
    fonts.emplace(key, scaled);
    return scaled;
  }

  unsigned long glyph(int face, cairo_scaled_font_t* scaled, unsigned char byte) {
    if (glyph_known[face][byte]) return glyph_of[face][byte];
    cairo_glyph_t* found = nullptr;
    int count = 0;
    unsigned long index = 0;
    const std::string& utf8 = utf8_of[byte];
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         &found, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
      index = found[0].index;
    }
    cairo_glyph_free(found);
    glyph_of[face][byte] = index;
    glyph_known[face][byte] = true;
    return index;
  }

  ~Impl() {
    for (auto& [key, scaled] : fonts) cairo_scaled_font_destroy(scaled);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    for (auto* face : faces) {
      if (face != nullptr) cairo_font_face_destroy(face);
    }
    if (options != nullptr) cairo_font_options_destroy(options);
  }
};

PdfCanvas::PdfCanvas(const EmulationSettings& settings, PdfOutput output, const std::string& title)
    : impl_(std::make_unique<Impl>()) {
  if (settings.character == nullptr) throw std::invalid_argument("no character table");
  Impl& d = *impl_;
  d.settings = settings;
  d.output = std::move(output);
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8 = settings.character(static_cast<std::uint8_t>(byte));
    // A character without a visible form (code 0) prints as a blank.
    if (utf8.empty() || static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7F) {
      utf8.assign(1, ' ');  // (not `= " "`: GCC 12 warns of an overlap there that is none)
    }
    d.utf8_of[static_cast<std::size_t>(byte)] = std::move(utf8);
  }
  d.options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(d.options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(d.options, CAIRO_HINT_STYLE_NONE);
  d.faces[0] = load_face(false);
  d.faces[1] = load_face(true);
  for (int bold = 0; bold < 2; ++bold) {
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* scaled =
        cairo_scaled_font_create(d.faces[bold], &unit, &identity, d.options);
    cairo_glyph_t* found = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, "0", 1, &found, &count, nullptr, nullptr,
                                         nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(scaled, found, 1, &extents);
      if (extents.x_advance > 0) d.advance[bold] = extents.x_advance;
    }
    cairo_glyph_free(found);
    cairo_scaled_font_destroy(scaled);
  }

  const double width = page_width(settings.paper);
  const double height = page_height(settings.paper);
  const FormPlace place = form_place(settings);
  cairo_matrix_init_scale(&d.ctm, place.scale, place.scale);
  d.surface = cairo_pdf_surface_create_for_stream(&Impl::write, &d, width, height);
  if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS) {
    check();
    throw std::runtime_error("cannot start the PDF document");
  }
  cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "QVM Plus reports");
  if (!title.empty())
    cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  d.cr = cairo_create(d.surface);
  // The form is drawn in its own points, placed and scaled on the sheet.
  cairo_translate(d.cr, place.left, place.top);
  cairo_scale(d.cr, place.scale, place.scale);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
}

PdfCanvas::~PdfCanvas() { impl_->abandoned = true; }

void PdfCanvas::check() {
  Impl& d = *impl_;
  if (d.output_error) std::rethrow_exception(std::exchange(d.output_error, nullptr));
  const cairo_status_t status =
      d.cr != nullptr ? cairo_status(d.cr) : cairo_surface_status(d.surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("PDF: ") + cairo_status_to_string(status));
  }
}

void PdfCanvas::draw(const TextRun& run) {
  Impl& d = *impl_;
  if (d.output_error) check();
  const int face = run.style.bold ? 1 : 0;
  cairo_scaled_font_t* scaled = d.font(run.style);
  const double baseline =
      d.top + to_points_y(run.line) + baseline_drop * to_points_y(run.style.height);
  const double x0 = d.left + to_points_x(run.x);
  const double step = to_points_x(run.style.cell);

  Impl::Batch& batch = d.batch_for(scaled);
  // The blanks in front of the run lie between the start of the line (for
  // its first run) or the end of the run before it and this one.
  int from = run.x;
  if (run.blanks_before > 0) {
    if (run.line != d.last_line) {
      from = 0;
    } else if (run.x > d.last_end) {
      from = d.last_end;
    }
  }
  const unsigned long blank = d.glyph(face, scaled, ' ');
  // One cluster per character; the blanks in front of the run go with its
  // first character, and two or more between its characters make a cluster
  // of two blank glyphs, at the first blank and the last.
  std::size_t text_from = batch.text.size();
  std::size_t glyphs_from = batch.glyphs.size();
  const auto end_cluster = [&] {
    batch.clusters.push_back({static_cast<int>(batch.text.size() - text_from),
                              static_cast<int>(batch.glyphs.size() - glyphs_from)});
    text_from = batch.text.size();
    glyphs_from = batch.glyphs.size();
  };
  if (from < run.x) {
    batch.glyphs.push_back({blank, d.left + to_points_x(from), baseline});
    batch.text.append(static_cast<std::size_t>(run.blanks_before), ' ');
  }
  int blanks = 0;
  for (std::size_t i = 0; i < run.bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(run.bytes[i]);
    const double x = x0 + static_cast<double>(i) * step;
    const std::string& utf8 = d.utf8_of[byte];
    if (utf8.size() == 1 && utf8[0] == ' ' && i > 0) {
      ++blanks;
      continue;
    }
    if (blanks == 1) {
      // A single blank between two characters is the gap between them.
    } else if (blanks > 1) {
      batch.glyphs.push_back({blank, x - blanks * step, baseline});
      batch.glyphs.push_back({blank, x - step, baseline});
      batch.text.append(static_cast<std::size_t>(blanks), ' ');
      end_cluster();
    }
    blanks = 0;
    batch.glyphs.push_back({d.glyph(face, scaled, byte), x, baseline});
    batch.text += utf8;
    end_cluster();
  }
  d.last_line = run.line;
  d.last_end = run.x + static_cast<int>(run.bytes.size()) * run.style.cell;
  if (run.style.underline) {
    d.underlines.push_back({x0, baseline + underline_drop,
                            static_cast<double>(run.bytes.size()) * step, underline_thickness});
  }
}

void PdfCanvas::end_page() {
  impl_->last_line = -1;
  impl_->draw_page_contents();
  cairo_show_page(impl_->cr);
  check();
}

void PdfCanvas::finish() {
  Impl& d = *impl_;
  if (d.cr == nullptr) return;
  d.draw_page_contents();
  cairo_destroy(d.cr);
  d.cr = nullptr;
  cairo_surface_finish(d.surface);
  if (!d.output_error && !d.pending.empty()) d.send_pending();
  check();
}

}  // namespace qvm
