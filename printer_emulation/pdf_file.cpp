/*
 * Writes a PDF file in one forward pass, without ever going back in the output. Everything passes
 * through put, which gathers bytes and counts them; send hands them on in full blocks. The count
 * gives each object's offset, from which finish builds the cross-reference table, so finish comes
 * last, after every numbered object has been written. The free functions before the class turn
 * texts and numbers into PDF notation.
 */
#include "printer_emulation/pdf_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace qvm::pdf {

namespace {

// The pages' and the fonts' streams are compressed at this zlib level: the
// default level takes a third more time for a PDF 6 % smaller.
constexpr int compression_level = 3;

}  // namespace

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // A continuation byte (0x80 to 0xBF) cannot start a sequence and gets -1.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = extra == 0   ? lead
                 : extra == 1 ? lead & 0x1F
                 : extra == 2 ? lead & 0x0F
                              : lead & 0x07;
    // The whole sequence must lie inside the text. E2 82 AC starts with 2 and grows to 0x82, then
    // to 0x20AC.
    bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size() + (extra == 0);
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      good = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    out += good ? c : U'\uFFFD';
    // After a broken sequence only one byte is skipped, so C3 41 gives U+FFFD and then "A".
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
    // Code points beyond 16 bits become a surrogate pair: U+1F600 gives D83D DE00.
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
    // Unescaped, these would end the string early or change its meaning. An empty text gives "()".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// A number as the page content and the dictionaries write it: up to six
// decimals (or `decimals`), without trailing zeros.
void append_number(std::string& out, double value, int decimals) {
  char buffer[48];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  char* last = end;
  // 12.500000 becomes 12.5; 3.000000 loses its zeros and then the point.
  if (error == std::errc()) {
    while (last > buffer && last[-1] == '0') --last;
    if (last > buffer && last[-1] == '.') --last;
    // A tiny negative value such as -0.0000001 has shrunk to "-0" here and is written as "0".
    if (last == buffer + 2 && buffer[0] == '-' && buffer[1] == '0') last = buffer, *last++ = '0';
  }
  out.append(buffer, last);
}

void append_integer(std::string& out, long long value) {
  // The longest value has 20 characters with its sign, so the conversion cannot run out of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Slot 0 is the table's free entry, so an object's number is its index. With 3 objects set aside,
// new_object first returns 4.
FileWriter::FileWriter(PdfOutput output, int objects)
    : output_(std::move(output)), offsets_(static_cast<std::size_t>(objects) + 1, 0) {}

FileWriter::~FileWriter() {
  if (zlib_ready_) deflateEnd(&zlib_);
}

// The number can be referred to at once, but its offset stays 0 until begin_object records it.
int FileWriter::new_object() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void FileWriter::put(std::string_view bytes) {
  pending_.append(bytes);
  // Counts bytes still waiting as well, so written_ is the position in the finished file.
  written_ += bytes.size();
  if (pending_.size() >= block_size) send(false);
}

void FileWriter::send(bool all) {
  if (failed_) throw std::runtime_error("PDF: the output failed before");
  std::size_t from = 0;
  try {
    // With 150000 bytes waiting, two blocks of 65536 go out; the other 18928 stay unless
    // everything is asked for.
    while (pending_.size() - from >= block_size) {
      output_(std::string_view(pending_).substr(from, block_size));
      from += block_size;
    }
    if (all && from < pending_.size()) {
      output_(std::string_view(pending_).substr(from));
      from = pending_.size();
    }
  } catch (...) {
    // Some blocks may already be out while pending_ still holds them, so later calls must not send
    // again.
    failed_ = true;
    throw;
  }
  pending_.erase(0, from);
}

void FileWriter::begin_object(int number) {
  offsets_[static_cast<std::size_t>(number)] = written_;
  std::string head;
  append_integer(head, number);
  head += " 0 obj\n";
  put(head);
}

void FileWriter::object(int number, std::string_view body) {
  begin_object(number);
  put(body);
  put("\nendobj\n");
}

// The result lives in deflated_ and lasts until the next call. One zlib state serves all streams
// and is only reset between them.
const std::string& FileWriter::deflate(std::string_view data) {
  if (!zlib_ready_) {
    if (deflateInit(&zlib_, compression_level) != Z_OK)
      throw std::runtime_error("PDF: cannot start the compression");
    zlib_ready_ = true;
  } else {
    deflateReset(&zlib_);
  }
  // Room for the worst case lets a single call finish the stream; any other outcome counts as an
  // error.
  deflated_.resize(deflateBound(&zlib_, data.size()));
  zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zlib_.avail_in = static_cast<uInt>(data.size());
  zlib_.next_out = reinterpret_cast<Bytef*>(deflated_.data());
  zlib_.avail_out = static_cast<uInt>(deflated_.size());
  if (::deflate(&zlib_, Z_FINISH) != Z_STREAM_END)
    throw std::runtime_error("PDF: cannot compress a stream");
  deflated_.resize(deflated_.size() - zlib_.avail_out);
  return deflated_;
}

void FileWriter::stream(int number, std::string_view data, const std::string& entries) {
  // Compressed before the object begins, because Length stands ahead of the data.
  const std::string& packed = deflate(data);
  begin_object(number);
  std::string head = "<< /Length ";
  append_integer(head, static_cast<long long>(packed.size()));
  head += " /Filter /FlateDecode" + entries + " >>\nstream\n";
  put(head);
  put(packed);
  put("\nendstream\nendobj\n");
}

void FileWriter::finish(int root, int info) {
  // Taken before the table is put, since startxref must give the position of its first byte.
  const std::uint64_t table = written_;
  std::string xref = "xref\n0 ";
  append_integer(xref, static_cast<long long>(offsets_.size()));
  xref += "\n0000000000 65535 f \n";
  char entry[32];
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    // Every entry must be exactly 20 bytes, as readers compute where an entry lies: offset 1234
    // gives "0000001234 00000 n", a blank and a line feed.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                  static_cast<unsigned long long>(offsets_[i]));
    xref += entry;
    if (xref.size() >= 4096) {
      put(xref);
      xref.clear();
    }
  }
  xref += "trailer\n<< /Size ";
  append_integer(xref, static_cast<long long>(offsets_.size()));
  xref += " /Root ";
  append_integer(xref, root);
  xref += " 0 R /Info ";
  append_integer(xref, info);
  xref += " 0 R >>\nstartxref\n";
  append_integer(xref, static_cast<long long>(table));
  xref += "\n%%EOF\n";
  put(xref);
  // The last block is usually not full, and only this call lets it out.
  send(true);
}

}  // namespace qvm::pdf
