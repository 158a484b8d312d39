// A report's figures as a data file beside its printed job: CSV rows (RFC
// 4180, UTF-8, a header row) or a whole text such as a JSON document. A data
// file belongs to the printer's job (PrinterPort::open_data_file): it is
// written under a temporary name in the export folder and takes its final
// name, the job's name with its own extension, only when the job is
// delivered complete; a job that is abandoned or fails drops it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace qvm {

class JobSink;

// The texts of a data file's values. Numbers are plain decimal numbers (a
// "-" for a negative one, no padding, no thousands separator, no exponent,
// no template) at the precision they were worked out in: the 7 significant
// digits of a single-precision value (as the number texts and the formatted
// print take them), the 15 a double holds of any decimal, without trailing
// zeros. So 12.3f gives "12.3", 9.95 read from a log "9.95" and 0.1 + 0.2 in
// double precision "0.3" (not 0.30000000000000004).
std::string data_number(double value);
std::string data_number(float value);
// A MM-DD-YYYY date as ISO 8601 (YYYY-MM-DD); any other text (blank, short,
// no such day) gives "".
std::string data_date(std::string_view date_text);
// A printed text as data: code page 437 as UTF-8, without the blanks that
// fill it out on either side.
std::string data_text(std::string_view cp437_text);
// One CSV field (UTF-8 already): quoted when it holds a comma, a quotation
// mark, a line break or blanks at an end, quotation marks doubled.
void append_csv_field(std::string& row, std::string_view field);

class DataFile {
 public:
  explicit DataFile(std::unique_ptr<JobSink> sink);
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile();

  // A field of the current CSV row: a printed text (see data_text), or a
  // value already in its data form (data_number, data_date, UTF-8).
  DataFile& text(std::string_view cp437_text);
  DataFile& value(std::string_view utf8);
  DataFile& number(double n);
  DataFile& number(float n);
  // Ends the current row with CR LF.
  void end_row();
  // A row of header names (ASCII) at once.
  void header(std::initializer_list<std::string_view> names);
  // Bytes as they stand (a JSON document).
  void write(std::string_view bytes);

  // The rest to the file and its final name; the file's failure raises the
  // disk's error naming it.
  void finish();
  // The file thrown away, reporting nothing.
  void discard() noexcept;
  // Where it is, or will be once finished.
  const std::string& where() const;

 private:
  void separate();
  template <typename Number>
  DataFile& append_number(Number n);
  void flush();

  std::unique_ptr<JobSink> sink_;
  std::string where_;
  std::string pending_;
  bool row_started_ = false;
};

}  // namespace qvm
