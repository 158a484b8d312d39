/*
 * Loads the regular or bold file of one font family and turns it into what a PDF document needs:
 * two-byte codes for the printer's 256 characters, codes for runs of blanks, and the font's
 * objects. The constructor reads the font, set_up fills the tables of glyphs, codes and texts, and
 * write turns them into objects. So set_up must come before write, and the flags in used and
 * blank_used must be complete by then, because they choose what is embedded.
 */
#include "printer_emulation/pdf_face.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvm::pdf {

namespace {

constexpr const char* font_family = "DejaVu Sans Mono";

// The font file of the family, regular or bold, found through fontconfig. A
// stand-in family would spoil the columns, so it must be the family itself.
std::string font_file(bool bold) {
  FcPattern* wanted = FcPatternCreate();
  FcPatternAddString(wanted, FC_FAMILY, reinterpret_cast<const FcChar8*>(font_family));
  FcPatternAddInteger(wanted, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted, FC_SLANT, FC_SLANT_ROMAN);
  // The match needs the pattern completed first, by the configuration's rules and then by the
  // defaults.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  // The match gives the nearest font there is, not a failure, so the family name it returns is
  // compared with the one asked for.
  if (found == nullptr || FcPatternGetString(found, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::strcmp(reinterpret_cast<const char*>(family), font_family) != 0 ||
      FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch) {
    if (found != nullptr) FcPatternDestroy(found);
    throw std::runtime_error(std::string("the font ") + font_family +
                             " is not installed (Debian package fonts-dejavu-core)");
  }
  // The string belongs to the pattern, so it is copied before the pattern is destroyed.
  std::string path(reinterpret_cast<const char*>(file));
  FcPatternDestroy(found);
  return path;
}

TrueTypeFont load_font(bool bold) {
  const std::string path = font_file(bold);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without the end-of-file bit, and is
  // refused here.
  if (!in.good() && !in.eof()) {
    throw std::runtime_error(std::string("cannot load the font ") + font_family + " (" + path +
                             ")");
  }
  return TrueTypeFont(std::move(bytes), path);
}

}  // namespace

// fontconfig keeps a few blocks from reading its configuration files that it
// never frees, in every program that renders PDF; the leak checker of the
// sanitizer build is told so. (Unused in other builds.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// The high byte goes first. Glyph 0x0028 becomes 00, backslash, parenthesis (size 3); 0x285C needs
// both bytes escaped and fills all four places.
Code code_of(std::uint16_t value) {
  Code code;
  for (const int byte : {value >> 8, value & 0xFF}) {
    if (byte == '(' || byte == ')' || byte == '\\') {
      code.bytes[code.size++] = '\\';
      code.bytes[code.size++] = static_cast<char>(byte);
    } else if (byte == '\r') {
      // Readers take a bare carriage return in a literal string for a line feed, which would
      // change the glyph number.
      code.bytes[code.size++] = '\\';
      code.bytes[code.size++] = 'r';
    } else {
      code.bytes[code.size++] = static_cast<char>(byte);
    }
  }
  return code;
}

Face::Face(bool is_bold) : bold(is_bold), font(load_font(is_bold)) {}

void Face::set_up(const std::array<std::u32string, 256>& characters) {
  // One digit gives the advance for the whole face, since the font is monospaced. An advance of
  // 1233 at 2048 units to the em is 602.05 and is kept as 602.
  const std::uint16_t zero = font.glyph(U'0');
  // In whole thousandths, as the font dictionary gives it (readers take
  // no other); the glyphs are positioned by it.
  width = std::round(font.advance(zero) * 1000.0 / font.units_per_em());
  std::vector<bool> taken(static_cast<std::size_t>(font.glyph_count()));
  // Glyph 0 also serves table entries that are not exactly one code point, so no run of blanks may
  // take it.
  taken[0] = true;
  for (int byte = 0; byte < 256; ++byte) {
    const std::u32string& text = characters[static_cast<std::size_t>(byte)];
    const std::uint16_t glyph = text.size() == 1 ? font.glyph(text[0]) : 0;
    glyph_of[static_cast<std::size_t>(byte)] = glyph;
    code[static_cast<std::size_t>(byte)] = code_of(glyph);
    taken[glyph] = true;
    // The parts of a composite glyph are embedded with their outlines. A blank code on such a
    // number would print the part.
    for (std::uint16_t part : font.components(glyph)) taken[part] = true;
    // The first character met with a glyph gives the glyph its text. If a blank and a no-break
    // space share one glyph and the blank comes first, the later byte is flagged and keeps "00A0"
    // as its own text.
    const auto known = std::find_if(texts.begin(), texts.end(),
                                    [&](const auto& entry) { return entry.first == glyph; });
    if (known == texts.end()) {
      texts.emplace_back(glyph, text);
    } else if (known->second != text) {
      own_text[static_cast<std::size_t>(byte)] = true;
      own_text_hex[static_cast<std::size_t>(byte)] = utf16_hex(text);
    }
  }
  // Each length takes the lowest glyph number still free: with 0 to 3 and 5 taken, two blanks get
  // 4 and three get 6. Entries 0 and 1 of the blank tables stay unused.
  std::size_t next = 1;
  for (int n = 2; n <= longest_blank_code; ++n) {
    while (next < taken.size() && taken[next]) ++next;
    if (next >= taken.size()) throw std::runtime_error("the printer font has too few glyphs");
    blank_glyph[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(next);
    blank_code[static_cast<std::size_t>(n)] = code_of(static_cast<std::uint16_t>(next));
    ++next;
  }
}

// Works from the glyphs used to the finished font. The map, font file, descriptor and CIDFont are
// written before the objects that refer to them, so each number is known when it is needed.
void Face::write(FileWriter& file) const {
  std::vector<bool> keep(static_cast<std::size_t>(font.glyph_count()));
  std::vector<std::pair<std::uint16_t, std::u32string>> drawn;
  for (int byte = 0; byte < 256; ++byte) {
    if (!used[static_cast<std::size_t>(byte)]) continue;
    const std::uint16_t glyph = glyph_of[static_cast<std::size_t>(byte)];
    if (!keep[glyph]) {
      keep[glyph] = true;
      for (std::uint16_t part : font.components(glyph)) keep[part] = true;
    }
  }
  // A glyph kept only as a part of another is listed too if it has a text of its own.
  for (const auto& [glyph, text] : texts) {
    if (keep[glyph]) drawn.emplace_back(glyph, text);
  }
  // The blank codes' glyphs are in the subset without their outlines.
  std::vector<bool> with_blanks = keep;
  // Only blank codes need a width of their own; other glyphs take the default DW. With a width of
  // 602, glyph 9 for three blanks adds "9 [1806] ".
  std::string widths;
  for (int n = 2; n <= longest_blank_code; ++n) {
    if (!blank_used[static_cast<std::size_t>(n)]) continue;
    const std::uint16_t glyph = blank_glyph[static_cast<std::size_t>(n)];
    with_blanks[glyph] = true;
    drawn.emplace_back(glyph, std::u32string(static_cast<std::size_t>(n), U' '));
    append_integer(widths, glyph);
    widths += " [";
    append_integer(widths, std::lround(width * n));
    widths += "] ";
  }
  // The texts stand in table order with the blanks after them; the Unicode map lists them by glyph
  // number.
  std::sort(drawn.begin(), drawn.end());

  // The subset's name: six capitals made from the glyphs it holds.
  std::uint32_t hash = bold ? 0x9E3779B9u : 0x85EBCA6Bu;
  // Blank codes do not enter the hash, only the glyphs that keep outlines.
  for (std::size_t g = 0; g < keep.size(); ++g) {
    if (keep[g]) hash = (hash ^ static_cast<std::uint32_t>(g)) * 16777619u;
  }
  std::string name;
  // The letters are base 26 digits, lowest first: a hash of 27 gives BBAAAA.
  for (int i = 0; i < 6; ++i) {
    name += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  const std::string& postscript = font.postscript_name();
  name += "+" + (postscript.empty() ? std::string(bold ? "DejaVuSansMono-Bold" : "DejaVuSansMono")
                                    : postscript);

  // The subset keeps every glyph's number, so that the codes stay the glyph
  // numbers; it reaches the highest blank code used, whose glyph, like every
  // glyph not drawn, has no outline.
  int count = 1;
  // The count is the highest glyph number plus one: glyphs 3 and 40 give 41. Glyph 0 is counted
  // even when nothing was used.
  for (std::size_t g = 0; g < with_blanks.size(); ++g) {
    if (with_blanks[g]) count = static_cast<int>(g) + 1;
  }
  const std::string subset = font.subset(keep, count);

  const int unicode = file.new_object();
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  char buffer[8];
  // A CMap allows at most 100 entries in one bfchar block, so 250 glyphs go out as 100, 100 and
  // 50.
  for (std::size_t i = 0; i < drawn.size(); i += 100) {
    const std::size_t block = std::min<std::size_t>(100, drawn.size() - i);
    append_integer(cmap, static_cast<long long>(block));
    cmap += " beginbfchar\n";
    for (std::size_t k = i; k < i + block; ++k) {
      std::snprintf(buffer, sizeof buffer, "<%04X>", drawn[k].first);
      cmap += buffer;
      cmap += " <" + utf16_hex(drawn[k].second) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  file.stream(unicode, cmap);

  const int embedded = file.new_object();
  // Length1 is the size of the font before compression; the stream writes the compressed size as
  // Length itself.
  std::string length1 = " /Length1 ";
  append_integer(length1, static_cast<long long>(subset.size()));
  file.stream(embedded, subset, length1);

  // Font units to thousandths of the em: 1536 at 2048 units to the em gives 750.
  const auto units = [&](int value) {
    return static_cast<long long>(std::lround(value * 1000.0 / font.units_per_em()));
  };
  const int descriptor = file.new_object();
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
  body += bold ? " /StemV 120" : " /StemV 80";
  body += " /FontWeight ";
  body += bold ? "700" : "400";
  body += " /FontFile2 ";
  append_integer(body, embedded);
  body += " 0 R >>";
  file.object(descriptor, body);

  const int cid_font = file.new_object();
  body = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
         " /FontDescriptor ";
  append_integer(body, descriptor);
  body += " 0 R /DW ";
  append_integer(body, std::lround(width));
  if (!widths.empty()) body += " /W [" + widths + "]";
  body += " /CIDToGIDMap /Identity >>";
  file.object(cid_font, body);

  body = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
         " /Encoding /Identity-H /DescendantFonts [";
  append_integer(body, cid_font);
  body += " 0 R] /ToUnicode ";
  append_integer(body, unicode);
  body += " 0 R >>";
  // The pages name the font by this number, so it must have been taken from the same writer
  // before; the initial 0 is no valid object.
  file.object(object, body);
}

}  // namespace qvm::pdf
