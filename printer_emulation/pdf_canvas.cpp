#include "printer_emulation/pdf_canvas.h"

#include <fontconfig/fontconfig.h>
#include <zlib.h>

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

#include "printer_emulation/pdf_form_units.h"
#include "printer_emulation/pdf_truetype.h"

namespace qvm {

using namespace pdf_units;

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";

// The page's drawing units: horizontal positions in 1/1440 inch, as the
// emulator gives them, and vertical ones in 1/8640 inch (a quarter of the
// emulator's unit, so that every baseline, three quarters of a character
// height below the top of its line, is a whole number too). Upwards, from
// the top of the form.
constexpr int y_per_unit = 4;
constexpr double points_per_y = points_per_inch / (vertical_units_per_inch * y_per_unit);
constexpr double points_per_x = points_per_inch / horizontal_units_per_inch;
constexpr long long underline_drop = 192;       // 1.6 points below the baseline
constexpr long long underline_thickness = 84;  // 0.7 points

// The pages' and the fonts' streams are compressed at this zlib level: the
// default level takes a third more time for a PDF 6 % smaller.
constexpr int compression_level = 3;

// The longest run of blanks one code of the font stands for; longer runs
// are written as several such codes. (Poppler reads a text of the Unicode
// map up to 63 characters long.)
constexpr int longest_blank_code = 32;

// The font file of the family, regular or bold, found through fontconfig. A
// stand-in family would spoil the columns, so it must be the family itself.
std::string font_file(bool bold) {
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
  FcChar8* file = nullptr;
  if (found == nullptr || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), font_family) != 0 ||
      FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
    if (found != nullptr) FcPatternDestroy(found);
    throw std::runtime_error(std::string("the font ") + font_family +
                             " is not installed (Debian package fonts-dejavu-core)");
  }
  std::string path(reinterpret_cast<const char*>(file));
  FcPatternDestroy(found);
  return path;
}

pdf::TrueTypeFont load_font(bool bold) {
  const std::string path = font_file(bold);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    throw std::runtime_error(std::string("cannot load the font ") + font_family + " (" + path + ")");
  }
  return pdf::TrueTypeFont(std::move(bytes), path);
}

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size() + (extra == 0);
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      good = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    out += good ? c : U'\uFFFD';
    i += good ? static_cast<std::size_t>(extra) + 1 : 1;
  }
  return out;
}

// A text as UTF-16BE hexadecimal digits (without the byte order mark).
std::string utf16_hex(const std::u32string& text) {
  std::string out;
  char buffer[8];
  const auto unit = [&](unsigned value) {
    std::snprintf(buffer, sizeof buffer, "%04X", value);
    out += buffer;
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
  }
  return out;
}

// A text string of the document information: plain when it is printable
// ASCII, else UTF-16BE with its byte order mark.
std::string text_string(const std::string& utf8) {
  const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (!plain) return "<FEFF" + utf16_hex(code_points(utf8)) + ">";
  std::string out = "(";
  for (char c : utf8) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// A number as the page content and the dictionaries write it: up to six
// decimals (or `decimals`), without trailing zeros.
void append_number(std::string& out, double value, int decimals = 6) {
  char buffer[48];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  char* last = end;
  if (error == std::errc()) {
    while (last > buffer && last[-1] == '0') --last;
    if (last > buffer && last[-1] == '.') --last;
    if (last == buffer + 2 && buffer[0] == '-' && buffer[1] == '0') last = buffer, *last++ = '0';
  }
  out.append(buffer, last);
}

void append_integer(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Two bytes of a string in the page content, with the backslash a literal
// string needs before a parenthesis, a backslash and a carriage return.
struct Code {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

Code code_of(std::uint16_t value) {
  Code code;
  for (const int byte : {value >> 8, value & 0xFF}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      code.bytes[code.size++] = '\\';
      code.bytes[code.size++] = static_cast<char>(byte);
    } else if (byte == '\r') {
      code.bytes[code.size++] = '\\';
      code.bytes[code.size++] = 'r';
    } else {
      code.bytes[code.size++] = static_cast<char>(byte);
    }
  }
  return code;
}

void append_code(std::string& out, const Code& code) { out.append(code.bytes.data(), code.size); }

}  // namespace

// fontconfig keeps a few blocks from reading its configuration files that it
// never frees, in every program that renders PDF; the leak checker of the
// sanitizer build is told so. (Unused in other builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// One of the two faces as the document uses it. The font's codes are its
// glyph numbers (Identity-H, CIDToGIDMap Identity), and its Unicode map gives
// each glyph the character printed with it. Runs of blanks are written as
// one code each, a glyph the subset leaves without outline whose width is
// that many characters and whose text that many blanks: text readers take
// the gap between two words for one blank however wide it is, and guess a
// line's indentation from the lines around it, so a page whose blanks were
// only gaps would read back with its columns closed up. Such codes are
// glyphs no character of the printer's table uses.
struct Face {
  explicit Face(bool is_bold) : bold(is_bold), font(load_font(is_bold)) {}

  bool bold;
  pdf::TrueTypeFont font;
  double width = 0;  // advance of every glyph, in thousandths of the font size
  std::array<std::uint16_t, 256> glyph_of{};
  std::array<Code, 256> code{};
  // A character whose glyph the Unicode map gives another character (two
  // characters of one glyph) carries its own text in the page content.
  std::array<bool, 256> own_text{};
  std::array<std::string, 256> own_text_hex{};
  std::array<bool, 256> used{};
  std::array<std::uint16_t, longest_blank_code + 1> blank_glyph{};
  std::array<Code, longest_blank_code + 1> blank_code{};
  std::array<bool, longest_blank_code + 1> blank_used{};
  std::vector<std::pair<std::uint16_t, std::u32string>> texts;  // glyph, text
  int object = 0;  // the font's object, numbered when first used

  void set_up(const std::array<std::u32string, 256>& characters) {
    const std::uint16_t zero = font.glyph(U'0');
    // In whole thousandths, as the font dictionary gives it (readers take
    // no other); the glyphs are positioned by it.
    width = std::round(font.advance(zero) * 1000.0 / font.units_per_em());
    std::vector<bool> taken(static_cast<std::size_t>(font.glyph_count()));
    taken[0] = true;
    for (int byte = 0; byte < 256; ++byte) {
      const std::u32string& text = characters[static_cast<std::size_t>(byte)];
      const std::uint16_t glyph = text.size() == 1 ? font.glyph(text[0]) : 0;
      glyph_of[static_cast<std::size_t>(byte)] = glyph;
      code[static_cast<std::size_t>(byte)] = code_of(glyph);
      taken[glyph] = true;
      for (std::uint16_t part : font.components(glyph)) taken[part] = true;
      const auto known = std::find_if(texts.begin(), texts.end(),
                                      [&](const auto& entry) { return entry.first == glyph; });
      if (known == texts.end()) {
        texts.emplace_back(glyph, text);
      } else if (known->second != text) {
        own_text[static_cast<std::size_t>(byte)] = true;
        own_text_hex[static_cast<std::size_t>(byte)] = utf16_hex(text);
      }
    }
    std::size_t next = 1;
    for (int n = 2; n <= longest_blank_code; ++n) {
      while (next < taken.size() && taken[next]) ++next;
      if (next >= taken.size()) throw std::runtime_error("the printer font has too few glyphs");
      blank_glyph[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(next);
      blank_code[static_cast<std::size_t>(n)] = code_of(static_cast<std::uint16_t>(next));
      ++next;
    }
  }
};

struct PdfCanvas::Impl {
  PdfOutput output;
  bool failed = false;     // the output failed: nothing more goes out
  bool finished = false;
  std::array<std::u32string, 256> characters;
  std::array<bool, 256> blank{};  // printed as a blank
  std::unique_ptr<Face> faces[2];
  double page_width = 0;
  double page_height = 0;
  FormPlace place;
  std::string page_start;  // the form's place on the sheet, ahead of each page

  // The document so far: where each object starts, and what waits to go out
  // in blocks (the output takes whole blocks but for the last).
  static constexpr std::size_t block_size = 64 * 1024;
  std::string pending;
  std::uint64_t written = 0;
  std::vector<std::uint64_t> offsets{0};
  std::vector<int> pages;
  static constexpr int catalog_object = 1;
  static constexpr int page_tree_object = 2;
  static constexpr int info_object = 3;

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

  z_stream zlib{};
  bool zlib_ready = false;
  std::string deflated;

  ~Impl() {
    if (zlib_ready) deflateEnd(&zlib);
  }

  int new_object() {
    offsets.push_back(0);
    return static_cast<int>(offsets.size() - 1);
  }

  void put(std::string_view bytes) {
    pending.append(bytes);
    written += bytes.size();
    if (pending.size() >= block_size) send(false);
  }

  // The blocks that are full (or everything, at the end) to the output. The
  // output's own failure comes out of the canvas call that was writing;
  // after it nothing more goes out, and the document cannot be finished.
  void send(bool all) {
    if (failed) throw std::runtime_error("PDF: the output failed before");
    std::size_t from = 0;
    try {
      while (pending.size() - from >= block_size) {
        output(std::string_view(pending).substr(from, block_size));
        from += block_size;
      }
      if (all && from < pending.size()) {
        output(std::string_view(pending).substr(from));
        from = pending.size();
      }
    } catch (...) {
      failed = true;
      throw;
    }
    pending.erase(0, from);
  }

  void begin_object(int number) {
    offsets[static_cast<std::size_t>(number)] = written;
    std::string head;
    append_integer(head, number);
    head += " 0 obj\n";
    put(head);
  }

  void object(int number, std::string_view body) {
    begin_object(number);
    put(body);
    put("\nendobj\n");
  }

  const std::string& deflate(std::string_view data) {
    if (!zlib_ready) {
      if (deflateInit(&zlib, compression_level) != Z_OK)
        throw std::runtime_error("PDF: cannot start the compression");
      zlib_ready = true;
    } else {
      deflateReset(&zlib);
    }
    deflated.resize(deflateBound(&zlib, data.size()));
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zlib.avail_in = static_cast<uInt>(data.size());
    zlib.next_out = reinterpret_cast<Bytef*>(deflated.data());
    zlib.avail_out = static_cast<uInt>(deflated.size());
    if (::deflate(&zlib, Z_FINISH) != Z_STREAM_END)
      throw std::runtime_error("PDF: cannot compress a stream");
    deflated.resize(deflated.size() - zlib.avail_out);
    return deflated;
  }

  // A compressed stream object; `entries` are more of its dictionary.
  void stream(int number, std::string_view data, const std::string& entries = {}) {
    const std::string& packed = deflate(data);
    begin_object(number);
    std::string head = "<< /Length ";
    append_integer(head, static_cast<long long>(packed.size()));
    head += " /Filter /FlateDecode" + entries + " >>\nstream\n";
    put(head);
    put(packed);
    put("\nendstream\nendobj\n");
  }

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
      if (f.object == 0) f.object = new_object();
    }
  }

  // The horizontal scaling that makes one advance of the font (`width`
  // thousandths of its size) one character cell of the style, or `stretch`
  // times that: the blanks of another pitch in front of a run span exactly
  // the gap they were printed in.
  void set_scale(double width, const TextStyle& style, double stretch) {
    const double scale = 100.0 * style.cell * stretch /
                         (width / 1000.0 * style.height * y_per_unit);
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
  void write_face(Face& f);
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

  const int contents = new_object();
  stream(contents, content);
  const int page = new_object();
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
  object(page, body);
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

// The font of a face: the Type 0 font the pages name, its CIDFont with the
// widths, the descriptor, the embedded subset and the Unicode map.
void PdfCanvas::Impl::write_face(Face& f) {
  const pdf::TrueTypeFont& font = f.font;
  std::vector<bool> keep(static_cast<std::size_t>(font.glyph_count()));
  std::vector<std::pair<std::uint16_t, std::u32string>> texts;
  for (int byte = 0; byte < 256; ++byte) {
    if (!f.used[static_cast<std::size_t>(byte)]) continue;
    const std::uint16_t glyph = f.glyph_of[static_cast<std::size_t>(byte)];
    if (!keep[glyph]) {
      keep[glyph] = true;
      for (std::uint16_t part : font.components(glyph)) keep[part] = true;
    }
  }
  for (const auto& [glyph, text] : f.texts) {
    if (keep[glyph]) texts.emplace_back(glyph, text);
  }
  // The blank codes' glyphs are in the subset without their outlines.
  std::vector<bool> with_blanks = keep;
  std::string widths;
  for (int n = 2; n <= longest_blank_code; ++n) {
    if (!f.blank_used[static_cast<std::size_t>(n)]) continue;
    const std::uint16_t glyph = f.blank_glyph[static_cast<std::size_t>(n)];
    with_blanks[glyph] = true;
    texts.emplace_back(glyph, std::u32string(static_cast<std::size_t>(n), U' '));
    append_integer(widths, glyph);
    widths += " [";
    append_integer(widths, std::lround(f.width * n));
    widths += "] ";
  }
  std::sort(texts.begin(), texts.end());

  // The subset's name: six capitals made from the glyphs it holds.
  std::uint32_t hash = f.bold ? 0x9E3779B9u : 0x85EBCA6Bu;
  for (std::size_t g = 0; g < keep.size(); ++g) {
    if (keep[g]) hash = (hash ^ static_cast<std::uint32_t>(g)) * 16777619u;
  }
  std::string name;
  for (int i = 0; i < 6; ++i) {
    name += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  const std::string& postscript = font.postscript_name();
  name += "+" + (postscript.empty() ? std::string(f.bold ? "DejaVuSansMono-Bold" : "DejaVuSansMono")
                                    : postscript);

  // The subset keeps every glyph's number, so that the codes stay the glyph
  // numbers; it reaches the highest blank code used, whose glyph, like every
  // glyph not drawn, has no outline.
  int count = 1;
  for (std::size_t g = 0; g < with_blanks.size(); ++g) {
    if (with_blanks[g]) count = static_cast<int>(g) + 1;
  }
  const std::string file = font.subset(keep, count);

  const int unicode = new_object();
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  char buffer[8];
  for (std::size_t i = 0; i < texts.size(); i += 100) {
    const std::size_t block = std::min<std::size_t>(100, texts.size() - i);
    append_integer(cmap, static_cast<long long>(block));
    cmap += " beginbfchar\n";
    for (std::size_t k = i; k < i + block; ++k) {
      std::snprintf(buffer, sizeof buffer, "<%04X>", texts[k].first);
      cmap += buffer;
      cmap += " <" + utf16_hex(texts[k].second) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  stream(unicode, cmap);

  const int embedded = new_object();
  std::string length1 = " /Length1 ";
  append_integer(length1, static_cast<long long>(file.size()));
  stream(embedded, file, length1);

  const auto units = [&](int value) {
    return static_cast<long long>(std::lround(value * 1000.0 / font.units_per_em()));
  };
  const int descriptor = new_object();
  std::string body = "<< /Type /FontDescriptor /FontName /" + name +
                     " /FontFamily (DejaVu Sans Mono) /Flags 5 /FontBBox [";
  for (int i = 0; i < 4; ++i) {
    append_integer(body, units(font.bbox()[i]));
    body += i < 3 ? " " : "]";
  }
  body += " /ItalicAngle 0 /Ascent ";
  append_integer(body, units(font.ascent()));
  body += " /Descent ";
  append_integer(body, units(font.descent()));
  body += " /CapHeight ";
  append_integer(body, units(font.cap_height()));
  body += f.bold ? " /StemV 120" : " /StemV 80";
  body += " /FontWeight ";
  body += f.bold ? "700" : "400";
  body += " /FontFile2 ";
  append_integer(body, embedded);
  body += " 0 R >>";
  object(descriptor, body);

  const int cid_font = new_object();
  body = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         " /FontDescriptor ";
  append_integer(body, descriptor);
  body += " 0 R /DW ";
  append_integer(body, std::lround(f.width));
  if (!widths.empty()) body += " /W [" + widths + "]";
  body += " /CIDToGIDMap /Identity >>";
  object(cid_font, body);

  body = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
         " /Encoding /Identity-H /DescendantFonts [";
  append_integer(body, cid_font);
  body += " 0 R] /ToUnicode ";
  append_integer(body, unicode);
  body += " 0 R >>";
  object(f.object, body);
}

void PdfCanvas::Impl::finish() {
  if (finished) return;
  if (failed) throw std::runtime_error("PDF: the output failed before");
  // What was drawn after the last page ends as a page of its own, and a
  // document that has no page gets one blank page.
  if (page_started || pages.empty()) end_page();
  for (auto& f : faces) {
    if (f && f->object != 0) write_face(*f);
  }
  begin_object(page_tree_object);
  std::string tree = "<< /Type /Pages /Count ";
  append_integer(tree, static_cast<long long>(pages.size()));
  tree += " /Kids [";
  for (const int page : pages) {
    append_integer(tree, page);
    tree += " 0 R ";
    if (tree.size() >= 4096) {
      put(tree);
      tree.clear();
    }
  }
  tree += "] >>\nendobj\n";
  put(tree);
  object(catalog_object, "<< /Type /Catalog /Pages 2 0 R >>");

  // The cross-reference table and the trailer.
  const std::uint64_t table = written;
  std::string xref = "xref\n0 ";
  append_integer(xref, static_cast<long long>(offsets.size()));
  xref += "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets[i]));
    xref += entry;
    if (xref.size() >= 4096) {
      put(xref);
      xref.clear();
    }
  }
  xref += "trailer\n<< /Size ";
  append_integer(xref, static_cast<long long>(offsets.size()));
  xref += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
  append_integer(xref, static_cast<long long>(table));
  xref += "\n%%EOF\n";
  put(xref);
  send(true);
  finished = true;
}

PdfCanvas::PdfCanvas(const EmulationSettings& settings, PdfOutput output, const std::string& title)
    : impl_(std::make_unique<Impl>()) {
  if (settings.character == nullptr) throw std::invalid_argument("no character table");
  Impl& d = *impl_;
  d.output = std::move(output);
  for (int byte = 0; byte < 256; ++byte) {
    std::string utf8 = settings.character(static_cast<std::uint8_t>(byte));
    // A character without a visible form (code 0) prints as a blank.
    if (utf8.empty() || static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7F) {
      utf8.assign(1, ' ');
    }
    d.blank[static_cast<std::size_t>(byte)] = utf8 == " ";
    d.characters[static_cast<std::size_t>(byte)] = code_points(utf8);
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

  d.offsets.assign(4, 0);
  d.put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
  std::string info = "<< /Creator (QVM Plus reports) /Producer (QVM Plus reports)";
  if (!title.empty()) info += " /Title " + text_string(title);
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
  d.object(Impl::info_object, info);
}

PdfCanvas::~PdfCanvas() = default;

void PdfCanvas::draw(const TextRun& run) { impl_->draw(run); }

void PdfCanvas::end_page() { impl_->end_page(); }

void PdfCanvas::finish() { impl_->finish(); }

}  // namespace qvm
