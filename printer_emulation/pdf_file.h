// The PDF file as the canvas writes it: numbered objects and compressed
// streams going out in blocks as they are made, the cross-reference table
// and the trailer at the end; and the texts and numbers as PDF writes them.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer_emulation/pdf_canvas.h"

namespace qvm::pdf {

// Code points of a UTF-8 text; a broken sequence gives U+FFFD.
std::u32string code_points(std::string_view utf8);
// A text as UTF-16BE hexadecimal digits (without the byte order mark).
std::string utf16_hex(const std::u32string& text);
// A text string of the document information: plain when it is printable
// ASCII, else UTF-16BE with its byte order mark.
std::string text_string(const std::string& utf8);
// A number as the page content and the dictionaries write it: up to six
// decimals (or `decimals`), without trailing zeros.
void append_number(std::string& out, double value, int decimals = 6);
void append_integer(std::string& out, long long value);

class FileWriter {
 public:
  // `objects` numbers are set aside for objects written later (the
  // catalog, the page tree, the information); new_object numbers after
  // them.
  FileWriter(PdfOutput output, int objects);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  int new_object();
  void put(std::string_view bytes);
  void begin_object(int number);
  void object(int number, std::string_view body);
  // A compressed stream object; `entries` are more of its dictionary.
  void stream(int number, std::string_view data, const std::string& entries = {});
  // The cross-reference table and the trailer naming `root` and `info`, and
  // everything that waits to the output.
  void finish(int root, int info);
  // The output failed: nothing more goes out, the document cannot be
  // finished.
  bool failed() const { return failed_; }

 private:
  // The blocks that are full (or everything, at the end) to the output. The
  // output's own failure comes out of the canvas call that was writing.
  void send(bool all);
  const std::string& deflate(std::string_view data);

  // The output takes whole blocks but for the last.
  static constexpr std::size_t block_size = 64 * 1024;
  PdfOutput output_;
  bool failed_ = false;
  std::string pending_;
  std::uint64_t written_ = 0;
  std::vector<std::uint64_t> offsets_;  // where each object starts
  z_stream zlib_{};
  bool zlib_ready_ = false;
  std::string deflated_;
};

}  // namespace qvm::pdf
