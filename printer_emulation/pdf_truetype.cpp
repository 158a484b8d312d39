/*
 * Reads a TrueType font from a byte string and writes a smaller font that holds the outlines of
 * chosen glyphs. The constructor checks the table directory and table sizes, stores the metrics
 * and picks a character map; the other methods read the same bytes through what it stored. advance
 * and glyph_data read hmtx and loca without further bounds checks because the constructor has
 * measured both tables. subset does not look for the parts of composite glyphs, so a caller has to
 * mark what components returns in the keep list as well.
 */
#include "printer_emulation/pdf_truetype.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qvm::pdf {

namespace {

// Packs four characters with the first in the high byte, as the file stores tags: "true" becomes
// 0x74727565. The casts to unsigned char stop a negative char from filling the higher bytes with
// ones.
std::uint32_t tag_value(const char* tag) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3]));
}

// TrueType numbers are big-endian, so the high byte goes first whatever the machine's own order.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

// Overwrites two bytes in place; the caller must make sure that at + 1 lies inside the data.
void set16(std::string& data, std::size_t at, std::uint32_t value) {
  data[at] = static_cast<char>(value >> 8 & 0xFF);
  data[at + 1] = static_cast<char>(value & 0xFF);
}

void set32(std::string& data, std::size_t at, std::uint32_t value) {
  set16(data, at, value >> 16);
  set16(data, at + 2, value & 0xFFFF);
}

// The sum of a table's big-endian words, as the table directory gives it.
std::uint32_t checksum(std::string_view data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Bytes missing from the last word count as zero. The bytes 01 02 03 04 05 give 0x01020304 +
      // 0x05000000 = 0x06020304. The sum wraps at 32 bits, as the format wants.
      word = word << 8 |
             (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// Composite glyph flags.
constexpr std::uint16_t arg_words = 0x0001;
// The three scale flags tell how many 16-bit values follow a component's arguments: one, two or
// four. components only steps over them.
constexpr std::uint16_t has_scale = 0x0008;
constexpr std::uint16_t more_components = 0x0020;
constexpr std::uint16_t has_xy_scale = 0x0040;
constexpr std::uint16_t has_two_by_two = 0x0080;

}  // namespace

TrueTypeFont::TrueTypeFont(std::string bytes, const std::string& name)
    : bytes_(std::move(bytes)), name_(name) {
  const auto bad = [&](const std::string& what) {
    return std::runtime_error("the font file " + name_ + " " + what);
  };
  // Throws when a read would pass the end of the file, so the constructor can follow offsets found
  // in the font without checking each one first.
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > bytes_.size()) throw bad("is cut short");
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at])) << 8 |
           static_cast<unsigned char>(bytes_[at + 1]);
  };
  const auto s16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(u16(at))); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };

  // Only fonts with TrueType outlines are taken. An OpenType font with CFF outlines starts with
  // "OTTO" and is refused here.
  const std::uint32_t version = u32(0);
  if (version != 0x00010000 && version != tag_value("true"))
    throw bad("is not a TrueType font");
  const std::uint32_t count = u16(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The directory follows a 12-byte header with 16 bytes per table: tag, checksum, offset and
    // length. The checksum is not read.
    const std::size_t entry = 12 + 16 * i;
    const Table t{u32(entry + 8), u32(entry + 12)};
    // Added in 64 bits, because 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. Later
    // code cuts tables out of bytes_ relying on this check.
    if (static_cast<std::uint64_t>(t.offset) + t.length > bytes_.size())
      throw bad("has a table outside the file");
    tables_.emplace_back(u32(entry), t);
  }
  for (const char* needed : {"head", "hhea", "hmtx", "loca", "glyf", "maxp", "cmap"}) {
    // table returns a zero length for a missing table, so missing and empty tables are refused
    // alike.
    if (table(needed).length == 0) throw bad(std::string("has no ") + needed + " table");
  }
  const Table head = table("head");
  // subset later overwrites bytes 8 to 11 and 50 to 51 of a copy of this table without checking
  // its size.
  if (head.length < 54) throw bad("has a short head table");
  units_per_em_ = static_cast<int>(u16(head.offset + 18));
  for (int i = 0; i < 4; ++i) bbox_[i] = s16(head.offset + 36 + 2 * static_cast<std::size_t>(i));
  long_loca_ = s16(head.offset + 50);
  const Table hhea = table("hhea");
  ascent_ = s16(hhea.offset + 4);
  descent_ = s16(hhea.offset + 6);
  metrics_count_ = static_cast<int>(u16(hhea.offset + 34));
  glyph_count_ = static_cast<int>(u16(table("maxp").offset + 4));
  // advance uses metrics_count_ - 1 as an index, so there must be at least one full metric.
  if (metrics_count_ < 1 || metrics_count_ > glyph_count_) throw bad("has no glyph metrics");
  const Table loca = table("loca");
  // There is one entry more than there are glyphs, since each outline ends where the next begins.
  // 100 glyphs need 404 bytes with long offsets, 202 with short ones.
  if (loca.length < static_cast<std::uint32_t>(glyph_count_ + 1) * (long_loca_ ? 4u : 2u))
    throw bad("has a short loca table");
  // A full metric takes four bytes, and each glyph after those only a two-byte bearing: 100 glyphs
  // with 90 full metrics need 360 + 20 = 380 bytes.
  if (table("hmtx").length < static_cast<std::uint32_t>(metrics_count_) * 4 +
                                 static_cast<std::uint32_t>(glyph_count_ - metrics_count_) * 2)
    throw bad("has a short hmtx table");

  // The cap height came with version 2 of this table, at byte 88. With no OS/2 table the length is
  // zero and nothing is read.
  if (const Table os2 = table("OS/2"); os2.length >= 90 && u16(os2.offset) >= 2) {
    cap_height_ = s16(os2.offset + 88);
  }

  // The Windows Unicode map: the full one (format 12) when there is one, else
  // the basic one (format 4).
  const Table cmap = table("cmap");
  const std::uint32_t maps = u16(cmap.offset + 2);
  for (std::uint32_t i = 0; i < maps; ++i) {
    const std::size_t entry = cmap.offset + 4 + 8 * i;
    const std::uint32_t platform = u16(entry);
    const std::uint32_t encoding = u16(entry + 2);
    const std::uint32_t at = cmap.offset + u32(entry + 4);
    const int format = static_cast<int>(u16(at));
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || (format != 4 && format != 12)) continue;
    // A format 12 map replaces whatever was chosen before, while a format 4 map is taken only if
    // nothing has been, so the order of the two formats in the file does not matter.
    if (format == 12 || cmap_format_ == 0) {
      cmap_format_ = format;
      cmap_offset_ = at;
    }
  }
  if (cmap_format_ == 0) throw bad("has no Unicode character map");
  if (cap_height_ == 0) {
    // Older tables give no cap height: the top of the letter H.
    const std::string_view h = glyph_data(glyph(U'H'));
    // Bytes 8 and 9 of an outline's header are the top of its bounding box. Without a full header
    // the ascent stands in.
    cap_height_ = h.size() >= 10 ? static_cast<std::int16_t>(
                                       static_cast<unsigned char>(h[8]) << 8 |
                                       static_cast<unsigned char>(h[9]))
                                 : ascent_;
  }

  // The PostScript name, from the Windows or the Macintosh names.
  if (const Table names = table("name"); names.length >= 6) {
    const std::uint32_t n = u16(names.offset + 2);
    const std::uint32_t strings = names.offset + u16(names.offset + 4);
    for (std::uint32_t i = 0; i < n && postscript_name_.empty(); ++i) {
      const std::size_t entry = names.offset + 6 + 12 * i;
      // Name number 6 is the PostScript name.
      if (u16(entry + 6) != 6) continue;
      const std::uint32_t platform = u16(entry);
      const std::uint32_t length = u16(entry + 8);
      const std::uint32_t at = strings + u16(entry + 10);
      std::string text;
      if (platform == 3) {
        // Windows names are two bytes per character; the low byte is kept.
        for (std::uint32_t k = 0; k + 1 < length; k += 2) text += static_cast<char>(u16(at + k));
      } else if (platform == 1) {
        // Macintosh names are one byte per character, and the byte at k is the high half of the
        // pair read there.
        for (std::uint32_t k = 0; k < length; ++k) text += static_cast<char>(u16(at + k) >> 8);
      }
      // A PDF name is written plainly only of printable characters.
      if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c > ' ' && c < 0x7F && std::strchr("()<>[]{}/%#", c) == nullptr;
          })) {
        // A name that fails the test is dropped and the loop goes on to the next record. If none
        // passes, the name stays empty.
        postscript_name_ = text;
      }
    }
  }
}

TrueTypeFont::Table TrueTypeFont::table(const char* tag) const {
  const std::uint32_t wanted = tag_value(tag);
  for (const auto& [t, where] : tables_) {
    if (t == wanted) return where;
  }
  return {};
}

// Returns 0, the missing glyph, when the map has no entry for the character. Unlike the
// constructor's reader, this one gives 0 for a read past the end of the file and does not throw.
std::uint16_t TrueTypeFont::glyph(char32_t c) const {
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > bytes_.size()) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at])) << 8 |
           static_cast<unsigned char>(bytes_[at + 1]);
  };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  std::uint32_t found = 0;
  if (cmap_format_ == 12) {
    const std::uint32_t groups = u32(cmap_offset_ + 12);
    std::uint32_t low = 0;
    std::uint32_t high = groups;
    // Groups are sorted by character, 12 bytes each: first character, last character, first glyph.
    // If a group runs from 0x41 to 0x5A and starts at glyph 36, 0x43 gives 36 + 2 = 38.
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      const std::size_t group = cmap_offset_ + 16 + 12 * static_cast<std::size_t>(mid);
      if (c < u32(group)) {
        high = mid;
      } else if (c > u32(group + 4)) {
        low = mid + 1;
      } else {
        found = u32(group + 8) + (c - u32(group));
        break;
      }
    }
  } else if (c <= 0xFFFF) {
    // The file stores twice the number of segments.
    const std::uint32_t segments = u16(cmap_offset_ + 6) / 2;
    const std::size_t ends = cmap_offset_ + 14;
    // Two padding bytes separate the ends from the starts. With three segments the four arrays
    // begin at 14, 22, 28 and 34 from the start of the map.
    const std::size_t starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments;
    const std::size_t range_offsets = deltas + 2 * segments;
    for (std::uint32_t s = 0; s < segments; ++s) {
      // Segments are sorted by their last character, so the first that ends at or after c is the
      // only one that can hold it. If that one starts after c, the character falls in a gap.
      if (c > u16(ends + 2 * s)) continue;
      const std::uint32_t start = u16(starts + 2 * s);
      if (c < start) break;
      const std::uint32_t delta = u16(deltas + 2 * s);
      const std::uint32_t range = u16(range_offsets + 2 * s);
      if (range == 0) {
        // The delta works modulo 65536, which lets it be negative: 0x41 with delta 0xFFE3 gives 65
        // + 65507 - 65536 = 36.
        found = (c + delta) & 0xFFFF;
      } else {
        // The range offset counts from the position of its own entry in the file, so that position
        // is part of the sum. A zero found there means no glyph, and the delta must not be added
        // to it.
        const std::uint32_t g = u16(range_offsets + 2 * s + range + 2 * (c - start));
        found = g == 0 ? 0 : (g + delta) & 0xFFFF;
      }
      break;
    }
  }
  // A number beyond the font's glyphs becomes 0, so the result can be used as a glyph index.
  return found < static_cast<std::uint32_t>(glyph_count_) ? static_cast<std::uint16_t>(found) : 0;
}

// The view points into bytes_ and lasts only as long as the font does. It is empty for a glyph
// without an outline, such as a space, and for a number or an offset out of range.
std::string_view TrueTypeFont::glyph_data(std::uint16_t g) const {
  if (g >= glyph_count_) return {};
  const Table loca = table("loca");
  const Table glyf = table("glyf");
  const auto at = [&](std::size_t i) -> std::uint32_t {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + loca.offset;
    if (long_loca_) {
      return static_cast<std::uint32_t>(p[4 * i]) << 24 | static_cast<std::uint32_t>(p[4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    }
    // Short offsets are stored halved: 0x0123 stands for byte 0x0246.
    return (static_cast<std::uint32_t>(p[2 * i]) << 8 | p[2 * i + 1]) * 2;
  };
  const std::uint32_t from = at(g);
  const std::uint32_t to = at(static_cast<std::size_t>(g) + 1);
  if (to <= from || to > glyf.length) return {};
  return std::string_view(bytes_).substr(glyf.offset + from, to - from);
}

// Collects the glyphs that g is built from, parts of parts included, each once and without g
// itself. A stack of glyphs still to be read takes the place of recursion.
std::vector<std::uint16_t> TrueTypeFont::components(std::uint16_t g) const {
  std::vector<std::uint16_t> found;
  std::vector<std::uint16_t> pending{g};
  while (!pending.empty()) {
    const std::string_view data = glyph_data(pending.back());
    pending.pop_back();
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
      if (at + 2 > data.size()) return 0;
      return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 8 |
             static_cast<unsigned char>(data[at + 1]);
    };
    // A negative contour count marks a composite glyph; simple and empty ones have no parts.
    if (data.size() < 10 || static_cast<std::int16_t>(u16(0)) >= 0) continue;
    std::size_t at = 10;
    // Set beforehand so that the loop reads the first component; after that, each component's own
    // flags tell whether another follows.
    std::uint32_t flags = more_components;
    while ((flags & more_components) != 0 && at + 4 <= data.size()) {
      flags = u16(at);
      const auto part = static_cast<std::uint16_t>(u16(at + 2));
      // Flags and glyph number take four bytes, the two arguments four as words or two as bytes.
      // With word arguments and a single scale the next component is 4 + 4 + 2 = 10 bytes on.
      at += 4 + ((flags & arg_words) != 0 ? 4 : 2);
      if ((flags & has_scale) != 0) at += 2;
      else if ((flags & has_xy_scale) != 0) at += 4;
      else if ((flags & has_two_by_two) != 0) at += 8;
      // A font that builds a glyph of itself must not loop.
      if (part < glyph_count_ && std::find(found.begin(), found.end(), part) == found.end() &&
          part != g) {
        found.push_back(part);
        pending.push_back(part);
      }
    }
  }
  return found;
}

int TrueTypeFont::advance(std::uint16_t g) const {
  // Glyphs past the full metrics share the last advance: with three full metrics, glyph 7 reads
  // entry 2. The result is in font units.
  const std::size_t entry = std::min<std::size_t>(g, static_cast<std::size_t>(metrics_count_ - 1));
  const std::size_t at = table("hmtx").offset + 4 * entry;
  return static_cast<unsigned char>(bytes_[at]) << 8 | static_cast<unsigned char>(bytes_[at + 1]);
}

// Glyphs keep their numbers, so text written with the original numbers fits the subset too.
std::string TrueTypeFont::subset(const std::vector<bool>& keep, int least_count) const {
  int count = std::clamp(least_count, 1, glyph_count_);
  for (int g = 0; g < glyph_count_ && g < static_cast<int>(keep.size()); ++g) {
    if (keep[static_cast<std::size_t>(g)]) count = g + 1;
  }
  const auto view = [&](Table t) { return std::string(bytes_, t.offset, t.length); };

  // The outlines kept, each on a four-byte boundary, and where each starts.
  std::string glyf;
  std::string loca;
  for (int g = 0; g < count; ++g) {
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    // Glyph 0 is kept in any case, as it is what glyph returns for characters the font lacks. A
    // dropped glyph adds no bytes, so its two offsets are equal and it reads as empty: a 10-byte
    // glyph 0 followed by a dropped one gives offsets 0, 12, 12.
    if (g == 0 || (g < static_cast<int>(keep.size()) && keep[static_cast<std::size_t>(g)])) {
      glyf += glyph_data(static_cast<std::uint16_t>(g));
      glyf.append((4 - glyf.size() % 4) % 4, '\0');
    }
  }
  put32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::string head = view(table("head"));
  set32(head, 8, 0);      // checksum adjustment, set below
  set16(head, 50, 1);     // long offsets in loca
  std::string maxp = view(table("maxp"));
  set16(maxp, 4, static_cast<std::uint32_t>(count));
  // hhea states how many full metrics hmtx has, so both tables are cut to the same number.
  const int metrics = std::min(metrics_count_, count);
  std::string hhea = view(table("hhea"));
  set16(hhea, 34, static_cast<std::uint32_t>(metrics));
  const Table hmtx_table = table("hmtx");
  std::string hmtx(bytes_, hmtx_table.offset, static_cast<std::size_t>(metrics) * 4);
  // The glyphs past the full metrics give only their left side bearings.
  for (int g = metrics; g < count; ++g) {
    // This loop runs only when all full metrics were kept, so metrics equals metrics_count_ here
    // and the difference is never negative.
    hmtx.append(bytes_,
                hmtx_table.offset + 4 * static_cast<std::size_t>(metrics_count_) +
                    2 * static_cast<std::size_t>(g - metrics_count_),
                2);
  }

  // The tables in the order of their tags, as the directory wants them.
  std::vector<std::pair<std::string, std::string>> out;
  // No character map or name table goes in, so whoever uses the subset must address its glyphs by
  // number.
  out.emplace_back("cvt ", view(table("cvt ")));
  out.emplace_back("fpgm", view(table("fpgm")));
  out.emplace_back("glyf", std::move(glyf));
  out.emplace_back("head", std::move(head));
  out.emplace_back("hhea", std::move(hhea));
  out.emplace_back("hmtx", std::move(hmtx));
  out.emplace_back("loca", std::move(loca));
  out.emplace_back("maxp", std::move(maxp));
  out.emplace_back("prep", view(table("prep")));
  // Must come before the tables are counted: optional tables that the source lacks are empty here
  // and get no directory entry.
  std::erase_if(out, [](const auto& t) { return t.second.empty(); });

  const auto tables = static_cast<std::uint32_t>(out.size());
  std::uint32_t power = 1;
  std::uint32_t log = 0;
  // Finds the largest power of two not above the table count, for the header's search fields. Nine
  // tables give power 8 and log 3, and the fields 128, 3 and 16.
  while (power * 2 <= tables) {
    power *= 2;
    ++log;
  }
  std::string file;
  put32(file, 0x00010000);
  put16(file, tables);
  put16(file, power * 16);
  put16(file, log);
  put16(file, tables * 16 - power * 16);
  std::uint32_t offset = 12 + 16 * tables;
  for (const auto& [tag, data] : out) {
    file += tag;
    put32(file, checksum(data));
    put32(file, offset);
    put32(file, static_cast<std::uint32_t>(data.size()));
    // The directory records the true length, but the next table starts after padding: 10 bytes
    // advance the offset by 12. The loop that writes the data must pad in the same way.
    offset += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
  }
  std::size_t head_at = 0;
  for (const auto& [tag, data] : out) {
    if (tag == "head") head_at = file.size();
    file += data;
    file.append((4 - data.size() % 4) % 4, '\0');
  }
  // Must be the last change to the file. The sum is taken while the field is still zero, and the
  // stored value makes the whole file add up to 0xB1B0AFBA.
  set32(file, head_at + 8, 0xB1B0AFBAu - checksum(file));
  return file;
}

}  // namespace qvm::pdf
