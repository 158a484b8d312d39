#include "printer_emulation/pdf_canvas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "printer_emulation/pdf_face.h"
#include "printer_emulation/pdf_file.h"
#include "printer_emulation/pdf_form_units.h"

namespace qvm {

using namespace pdf_units;
using pdf::append_code;
using pdf::append_integer;
using pdf::append_number;
using pdf::Face;
using pdf::longest_blank_code;
using pdf::utf16_hex;

namespace {

// The page's drawing units: horizontal positions in 1/1440 inch, as the
// emulator gives them, and vertical ones in 1/8640 inch (a quarter of the
// emulator's unit, so that every baseline, three quarters of a character
// height below the top of its line, is a whole number too). Upwards, from
// the top of the form.
constexpr int y_per_unit = 4;
constexpr double points_per_y = points_per_inch / (vertical_units_per_inch * y_per_unit);
constexpr double points_per_x = points_per_inch / horizontal_units_per_inch;
constexpr long long underline_drop = 192;      // 1.6 points below the baseline
constexpr long long underline_thickness = 84;  // 0.7 points

}  // namespace

struct PdfCanvas::Impl {
  bool finished = false;
  std::array<std::u32string, 256> characters;
  std::array<bool, 256> blank{};  // printed as a blank
  std::unique_ptr<Face> faces[2];
  double page_width = 0;
  double page_height = 0;
  FormPlace place;
  std::string page_start;  // the form's place on the sheet, ahead of each page

  // The document so far: the pages' objects, the three objects written
  // last (catalog, page tree, information) numbered first.
  static constexpr int catalog_object = 1;
  static constexpr int page_tree_object = 2;
  static constexpr int info_object = 3;
  pdf::FileWriter file;
  std::vector<int> pages;

  explicit Impl(PdfOutput out) : file(std::move(out), 3) {}

  // The page being drawn: its content and its underlines, what the text state
  // holds (font, size and width of the characters, the start of the last
  // run), and where the last run of the page ended, so that the blanks
  // between it and the next run of the same line go with the next run.
  std::string content;
  std::vector<std::array<long long, 4>> underlines;
  bool page_started = false;
  bool page_faces[2] = {false, false};
  int text_face = -1;
  int text_size = 0;
  int text_cell = 0;
  double text_scale = 0;
  long long text_x = 0;
  long long text_y = 0;
  int last_line = -1;
  int last_end = 0;

  void start_page() {
    content = page_start;
    page_started = true;
  }

  Face& face(int index) {
    if (!faces[index]) {
      faces[index] = std::make_unique<Face>(index == 1);
      faces[index]->set_up(characters);
    }
    return *faces[index];
  }

  // The text state for a run: its font and size (the character height),
  // and the character width as the horizontal scaling of the glyphs.
  void text_style(Face& f, int index, const TextStyle& style) {
    if (text_face != index || text_size != style.height) {
      content += index == 1 ? "/F2 " : "/F1 ";
      append_integer(content, static_cast<long long>(style.height) * y_per_unit);
      content += " Tf\n";
      text_face = index;
      text_size = style.height;
      text_cell = 0;
    }
    if (text_cell != style.cell) {
      set_scale(f.width, style, 1.0);
      text_cell = style.cell;
    }
    if (!page_faces[index]) {
      page_faces[index] = true;
      if (f.object == 0) f.object = file.new_object();
    }
  }

  // The horizontal scaling that makes one advance of the font (`width`
  // thousandths of its size) one character cell of the style, or `stretch`
  // times that: the blanks of another pitch in front of a run span exactly
  // the gap they were printed in.
  void set_scale(double width, const TextStyle& style, double stretch) {
    const double scale =
        100.0 * style.cell * stretch / (width / 1000.0 * style.height * y_per_unit);
    if (scale != text_scale) {
      append_number(content, scale);
      content += " Tz\n";
      text_scale = scale;
    }
  }

  void move_to(long long x, long long y) {
    append_integer(content, x - text_x);
    content += ' ';
    append_integer(content, y - text_y);
    content += " Td\n";
    text_x = x;
    text_y = y;
  }

  // Codes for `n` blanks in a row, none of them a single blank.
  void blank_codes(Face& f, int n) {
    while (n > 0) {
      int part = std::min(n, longest_blank_code);
      if (n - part == 1) --part;
      f.blank_used[static_cast<std::size_t>(part)] = true;
      append_code(content, f.blank_code[static_cast<std::size_t>(part)]);
      n -= part;
    }
  }

  void draw(const TextRun& run);
  void end_page();
  void finish();
};

void PdfCanvas::Impl::draw(const TextRun& run) {
  if (run.bytes.empty()) return;
  if (!page_started) start_page();
  if (text_face < 0) content += "BT\n";
  const int index = run.style.bold ? 1 : 0;
  Face& f = face(index);
  text_style(f, index, run.style);
  const long long baseline =
      -(static_cast<long long>(run.line) * y_per_unit + 3LL * run.style.height);
  const int cell = run.style.cell;

  // The blanks in front of the run lie between the start of the line (for
  // its first run) or the end of the run before it and this one.
  int from = run.x;
  if (run.blanks_before > 0) {
    if (run.line != last_line) {
      from = 0;
    } else if (run.x > last_end) {
      from = last_end;
    }
  }
  const int lead = from < run.x ? run.blanks_before : 0;
  std::size_t start = 0;
  // A single blank between two runs of a line is the gap between them;
  // more, or any in front of a line's first run, are codes of their own.
  if (lead >= 2 || (lead == 1 && run.line != last_line)) {
    move_to(from, baseline);
    const bool fits = run.x - from == lead * cell;
    // One blank alone is no text to readers: it goes with the character
    // after it as a span whose text is both.
    if (lead == 1) {
      content += "/Span << /ActualText <FEFF0020";
      const auto first = static_cast<unsigned char>(run.bytes[0]);
      content += utf16_hex(characters[first]);
      content += "> >> BDC\n";
    }
    if (!fits) set_scale(f.width, run.style, static_cast<double>(run.x - from) / (lead * cell));
    content += '(';
    if (lead == 1) {
      // (The blanks in front of a run are blanks the job printed.)
      append_code(content, f.code[' ']);
      f.used[' '] = true;
    } else {
      blank_codes(f, lead);
    }
    if (!fits) {
      content += ")Tj\n";
      set_scale(f.width, run.style, 1.0);
      move_to(run.x, baseline);
      content += '(';
    }
    if (lead == 1) {
      const auto first = static_cast<unsigned char>(run.bytes[0]);
      append_code(content, f.code[first]);
      f.used[first] = true;
      content += ")Tj\nEMC\n(";
      start = 1;
    }
  } else {
    move_to(run.x, baseline);
    content += '(';
  }

  // The characters, one code each; two or more blanks between them one code.
  const std::string& bytes = run.bytes;
  for (std::size_t i = start; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (blank[byte] && i > 0) {
      std::size_t end = i + 1;
      while (end < bytes.size() && blank[static_cast<unsigned char>(bytes[end])]) ++end;
      if (end - i >= 2) {
        blank_codes(f, static_cast<int>(end - i));
        i = end - 1;
        continue;
      }
    }
    if (f.own_text[byte]) {
      content += ")Tj\n/Span << /ActualText <FEFF" + f.own_text_hex[byte] + "> >> BDC\n(";
      append_code(content, f.code[byte]);
      content += ")Tj\nEMC\n(";
    } else {
      append_code(content, f.code[byte]);
    }
    f.used[byte] = true;
  }
  content += ")Tj\n";

  last_line = run.line;
  last_end = run.x + static_cast<int>(bytes.size()) * cell;
  if (run.style.underline) {
    underlines.push_back({run.x, baseline - underline_drop - underline_thickness,
                          static_cast<long long>(bytes.size()) * cell, underline_thickness});
  }
}

void PdfCanvas::Impl::end_page() {
  if (!page_started) start_page();
  if (text_face >= 0) content += "ET\n";
  for (const auto& r : underlines) {
    for (long long v : r) {
      append_integer(content, v);
      content += ' ';
    }
    content += "re\n";
  }
  if (!underlines.empty()) content += "f\n";

  const int contents = file.new_object();
  file.stream(contents, content);
  const int page = file.new_object();
  std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  append_number(body, page_width);
  body += ' ';
  append_number(body, page_height);
  body += "] /Resources << ";
  if (page_faces[0] || page_faces[1]) {
    body += "/Font << ";
    for (int i = 0; i < 2; ++i) {
      if (!page_faces[i]) continue;
      body += i == 1 ? "/F2 " : "/F1 ";
      append_integer(body, faces[i]->object);
      body += " 0 R ";
    }
    body += ">> ";
  }
  body += ">> /Contents ";
  append_integer(body, contents);
  body += " 0 R >>";
  file.object(page, body);
  pages.push_back(page);

  content.clear();
  underlines.clear();
  page_started = false;
  page_faces[0] = page_faces[1] = false;
  text_face = -1;
  text_size = text_cell = 0;
  text_scale = 0;
  text_x = text_y = 0;
  last_line = -1;
}

void PdfCanvas::Impl::finish() {
  if (finished) return;
  if (file.failed()) throw std::runtime_error("PDF: the output failed before");
  // What was drawn after the last page ends as a page of its own, and a
  // document that has no page gets one blank page.
  if (page_started || pages.empty()) end_page();
  for (auto& f : faces) {
    if (f && f->object != 0) f->write(file);
  }
  file.begin_object(page_tree_object);
  std::string tree = "<< /Type /Pages /Count ";
  append_integer(tree, static_cast<long long>(pages.size()));
  tree += " /Kids [";
  for (const int page : pages) {
    append_integer(tree, page);
    tree += " 0 R ";
    if (tree.size() >= 4096) {
      file.put(tree);
      tree.clear();
    }
  }
  tree += "] >>\nendobj\n";
  file.put(tree);
  file.object(catalog_object, "<< /Type /Catalog /Pages 2 0 R >>");
  file.finish(catalog_object, info_object);
  finished = true;
}

PdfCanvas::PdfCanvas(const EmulationSettings& settings, PdfOutput output, const std::string& title)
    : impl_(std::make_unique<Impl>(std::move(output))) {
  if (settings.character == nullptr) throw std::invalid_argument("no character table");
  Impl& d = *impl_;
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8 = settings.character(static_cast<std::uint8_t>(byte));
    // A character without a visible form (code 0) prints as a blank.
    if (utf8.empty() || static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7F) {
      utf8.assign(1, ' ');
    }
    d.blank[static_cast<std::size_t>(byte)] = utf8 == " ";
    d.characters[static_cast<std::size_t>(byte)] = pdf::code_points(utf8);
  }
  d.face(0);
  d.face(1);

  d.page_width = page_width(settings.paper);
  d.page_height = page_height(settings.paper);
  d.place = form_place(settings);
  // The form's units placed and scaled on the sheet, upwards from its top.
  append_number(d.page_start, d.place.scale * points_per_x, 12);
  d.page_start += " 0 0 ";
  append_number(d.page_start, d.place.scale * points_per_y, 12);
  d.page_start += ' ';
  append_number(d.page_start, d.place.left);
  d.page_start += ' ';
  append_number(d.page_start, d.page_height - d.place.top);
  d.page_start += " cm\n";

  d.file.put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
  std::string info = "<< /Creator (QVM Plus reports) /Producer (QVM Plus reports)";
  if (!title.empty()) info += " /Title " + pdf::text_string(title);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    char date[64];
    const int offset = static_cast<int>(std::clamp(local.tm_gmtoff / 60, -1439L, 1439L));
    std::snprintf(date, sizeof date, "(D:%04d%02d%02d%02d%02d%02d%c%02d'%02d')",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    info += std::string(" /CreationDate ") + date + " /ModDate " + date;
  }
  info += " >>";
  d.file.object(Impl::info_object, info);
}

PdfCanvas::~PdfCanvas() = default;

void PdfCanvas::draw(const TextRun& run) { impl_->draw(run); }

void PdfCanvas::end_page() { impl_->end_page(); }

void PdfCanvas::finish() { impl_->finish(); }

}  // namespace qvm
