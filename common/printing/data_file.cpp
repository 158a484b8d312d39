#include "common/printing/data_file.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "common/printing/printing.h"
#include "common/values/basic_text.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

bool is_padding(char c) { return c == ' ' || c == '\0'; }

// What the data file gathers before it writes.
constexpr std::size_t data_block_bytes = 65'536;

// Significant digits of a single- and a double-precision value: the 7 the
// number texts and the formatted print take of a single, and the 15 decimal
// digits a double holds of any decimal text (DBL_DIG), so that an amount read
// from a file's "9.95" is given back as 9.95, not as its binary value's
// 9.949999999999999.
constexpr int float_digits = 7;
constexpr int double_digits = 15;

// The value's text at `precision` significant digits into `text` (room for
// 400 characters), in fixed notation without trailing zeros; its length.
std::size_t significant_text(double value, int precision, char* text) {
  if (!std::isfinite(value)) return 0;
  const SignificantDigits d = significant_digits(value, precision);
  if (d.zero) {
    text[0] = '0';
    return 1;
  }
  int count = d.count;
  while (count > 1 && d.digits[count - 1] == '0') --count;
  char* out = text;
  if (d.negative) *out++ = '-';
  if (d.exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int k = -1; k > d.exponent; --k) *out++ = '0';
    for (int k = 0; k < count; ++k) *out++ = d.digits[k];
  } else {
    for (int k = 0; k <= d.exponent; ++k) *out++ = k < count ? d.digits[k] : '0';
    if (count > d.exponent + 1) {
      *out++ = '.';
      for (int k = d.exponent + 1; k < count; ++k) *out++ = d.digits[k];
    }
  }
  return static_cast<std::size_t>(out - text);
}

std::size_t shortest_text(double value, char* text) {
  return significant_text(value, double_digits, text);
}
std::size_t shortest_text(float value, char* text) {
  return significant_text(static_cast<double>(value), float_digits, text);
}

template <typename Number>
std::string shortest_text(Number value) {
  char text[400];
  return std::string(text, shortest_text(value, text));
}

std::string_view without_padding(std::string_view text) {
  while (!text.empty() && is_padding(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_padding(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

std::string data_number(double value) { return shortest_text(value); }
std::string data_number(float value) { return shortest_text(value); }

std::string data_date(std::string_view date_text) {
  if (!is_date_text(date_text)) return {};
  std::string iso(date_text.substr(6, 4));
  iso += '-';
  iso += date_text.substr(0, 2);
  iso += '-';
  iso += date_text.substr(3, 2);
  return iso;
}

std::string data_text(std::string_view cp437_text) {
  return cp437_to_utf8(without_padding(cp437_text));
}

void append_csv_field(std::string& row, std::string_view field) {
  const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                      (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quoted) {
    row.append(field);
    return;
  }
  row += '"';
  for (const char c : field) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

DataFile::DataFile(std::unique_ptr<JobSink> sink)
    : sink_(std::move(sink)), where_(sink_->where()) {}

DataFile::~DataFile() { discard(); }

void DataFile::separate() {
  if (row_started_) pending_ += ',';
  row_started_ = true;
}

DataFile& DataFile::text(std::string_view cp437_text) {
  const std::string_view text = without_padding(cp437_text);
  // A text of plain characters goes in as it stands (the common case, kept
  // free of a converted copy); any other through its UTF-8 form.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 128 || byte < 32 || c == ',' || c == '"') return value(cp437_to_utf8(text));
  }
  separate();
  pending_.append(text);
  return *this;
}

DataFile& DataFile::number(double n) { return append_number(n); }
DataFile& DataFile::number(float n) { return append_number(n); }

template <typename Number>
DataFile& DataFile::append_number(Number n) {
  separate();
  char text[400];
  pending_.append(text, shortest_text(n, text));
  return *this;
}

DataFile& DataFile::value(std::string_view utf8) {
  separate();
  append_csv_field(pending_, utf8);
  return *this;
}

void DataFile::end_row() {
  pending_ += "\r\n";
  row_started_ = false;
  if (pending_.size() >= data_block_bytes) flush();
}

void DataFile::header(std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) value(name);
  end_row();
}

void DataFile::write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= data_block_bytes) flush();
}

void DataFile::flush() {
  if (pending_.empty() || !sink_) return;
  sink_->write(pending_);
  pending_.clear();
}

void DataFile::finish() {
  if (!sink_) return;
  flush();
  auto sink = std::move(sink_);
  sink->finish();
  where_ = sink->where();
}

void DataFile::discard() noexcept {
  pending_.clear();
  if (auto sink = std::move(sink_)) sink->discard();
}

const std::string& DataFile::where() const { return where_; }

}  // namespace qvm
