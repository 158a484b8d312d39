// A TrueType font file as the PDF pages embed it: the glyph of a character
// (through the font's own character map), the metrics the PDF's font
// descriptor gives, and a subset of the file that keeps only the outlines of
// the glyphs a document drew.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvm::pdf {

class TrueTypeFont {
 public:
  // The bytes of a TrueType file (not a collection). Raises
  // std::runtime_error, naming `name`, when a table the pages need is
  // missing or lies outside the file.
  TrueTypeFont(std::string bytes, const std::string& name);

  // The glyph the font's character map gives a Unicode character; 0 (the
  // font's "missing" glyph) when it has none.
  std::uint16_t glyph(char32_t character) const;
  // The glyphs a composite glyph is built of, and theirs in turn; empty for a
  // simple glyph.
  std::vector<std::uint16_t> components(std::uint16_t glyph) const;
  // The glyph's advance width in font units.
  int advance(std::uint16_t glyph) const;

  int glyph_count() const { return glyph_count_; }
  int units_per_em() const { return units_per_em_; }
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int cap_height() const { return cap_height_; }
  // x min, y min, x max, y max of every glyph, in font units.
  const int* bbox() const { return bbox_; }
  // The font's PostScript name (name 6), or "" when it gives none.
  const std::string& postscript_name() const { return postscript_name_; }

  // The font file cut down to the outlines of the glyphs marked in `keep`
  // (indexed by glyph): every glyph keeps its number, the others lose their
  // outlines, and the glyphs after the last kept one, or after the first
  // `least_count` when that is more, are left out. The hinting tables stay
  // as they are. Glyph 0 is always kept.
  std::string subset(const std::vector<bool>& keep, int least_count = 1) const;

 private:
  struct Table {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  Table table(const char* tag) const;
  std::string_view glyph_data(std::uint16_t glyph) const;

  std::string bytes_;
  std::string name_;
  std::vector<std::pair<std::uint32_t, Table>> tables_;
  int glyph_count_ = 0;
  int units_per_em_ = 2048;
  int ascent_ = 0;
  int descent_ = 0;
  int cap_height_ = 0;
  int bbox_[4] = {0, 0, 0, 0};
  int long_loca_ = 0;
  int metrics_count_ = 0;  // hhea's number of horizontal metrics
  std::string postscript_name_;
  // The character map in use: its format (4 or 12) and where it starts.
  int cmap_format_ = 0;
  std::uint32_t cmap_offset_ = 0;
};

}  // namespace qvm::pdf
