// Sequential text files, the classic OPEN FOR INPUT / OUTPUT / APPEND kind:
// the configuration files, FRANCH.DTA, the daily logs and the column hold
// file REPHOLD.FIL.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvm {

// A sequential file opened for reading (INPUT #, LINE INPUT #, EOF).
//
// Values: a value ends at a comma or a line end (CR LF, LF or a lone CR);
// blanks around an unquoted value are dropped. A value that starts with a
// double quote runs to the closing quote and may hold commas and blanks; the
// rest of the item up to the next comma or line end is skipped. An unclosed
// quote ends at the line end, so one damaged value cannot swallow the rest of
// the file. An empty line is one empty value.
//
// As in DOS, a Ctrl-Z (code 26) marks the end of the file's text.
class SeqReader {
 public:
  // Opens and reads the whole file. `file_name` is the full name as the error
  // screen shows it (data_path + name). A missing file raises error 53, other
  // failures the matching classic code; the error names the file.
  explicit SeqReader(std::string file_name);

  const std::string& file_name() const { return file_name_; }

  // True when nothing is left to read (EOF).
  bool at_end() const { return pos_ >= end_; }

  // Reads the next value (INPUT #). Past the end: error 62 naming the file.
  std::string read_value();

  // Reads the rest of the current line without its line end (LINE INPUT #).
  // Past the end: error 62 naming the file.
  std::string read_line();

 private:
  [[noreturn]] void fail_past_end() const;
  bool at_line_end() const;
  void skip_line_end();

  std::string file_name_;
  std::string bytes_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

// A sequential file opened for writing.
//
// create:  the file is made empty (an older one is truncated), as OPEN FOR
//          OUTPUT does; used for work files such as REPHOLD.FIL.
// append:  writing continues at the end of the file (OPEN FOR APPEND).
// replace: the text goes to a temporary file in the same directory, which
//          close() flushes to disk and renames over the old file. Until then
//          the old file is untouched; a writer destroyed without close()
//          removes the temporary file. Used for every file the store keeps.
//
// A new file gets `permissions` (when given) or the usual 0666 less the
// umask; a replaced file keeps the permissions of the old one unless
// `permissions` is given. Failures raise the classic code (61 for a full
// disk, ...) naming the file.
class SeqWriter {
 public:
  enum class Mode { create, append, replace };

  explicit SeqWriter(std::string file_name, Mode mode = Mode::create,
                     std::optional<mode_t> permissions = std::nullopt);
  SeqWriter(const SeqWriter&) = delete;
  SeqWriter& operator=(const SeqWriter&) = delete;
  // Closes the file; errors at that point cannot be reported, so call close()
  // to see them. A replace writer that was not closed leaves the old file.
  ~SeqWriter();

  const std::string& file_name() const { return file_name_; }

  // PRINT #, text; — the bytes as they are, no line end.
  void write_text(std::string_view text);
  // PRINT #, text — the bytes followed by CR LF.
  void write_line(std::string_view text = {});
  // WRITE # — every value in double quotes, separated by commas, then CR LF,
  // so that values holding commas read back whole. A quoted value cannot hold
  // a double quote; one is written as an apostrophe.
  void write_values(std::span<const std::string> values);

  // Writes out what is buffered and closes (for replace: flush to disk and
  // rename over the old file). Failures raise BasicError.
  void close();

 private:
  void flush_buffer();
  void discard() noexcept;

  std::string file_name_;
  Mode mode_;
  std::optional<mode_t> permissions_;
  std::string temp_name_;
  int fd_ = -1;
  std::string buffer_;
};

// Flushes the folder entry of `file_name` (made or renamed) to disk; a file
// system that cannot sync folders is no reason to fail a write that already
// succeeded.
void sync_directory_of(const std::string& file_name);

// Writes `bytes` as the whole new content of `file_name` through a replace
// writer: the file is either the old one or completely the new one.
void replace_file(const std::string& file_name, std::string_view bytes,
                  std::optional<mode_t> permissions = std::nullopt);

}  // namespace qvm
