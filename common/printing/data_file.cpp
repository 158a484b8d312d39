#include "common/printing/data_file.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "common/printing/printing.h"
#include "common/values/cp437.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

// What the data file gathers before it writes.
constexpr std::size_t data_block_bytes = 65'536;

template <typename Number>
std::string shortest_text(Number value) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return "0";  // also -0
  // Fixed notation (no exponent), the fewest digits that read back the same.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

bool is_padding(char c) { return c == ' ' || c == '\0'; }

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
  while (!cp437_text.empty() && is_padding(cp437_text.back())) cp437_text.remove_suffix(1);
  while (!cp437_text.empty() && is_padding(cp437_text.front())) cp437_text.remove_prefix(1);
  return cp437_to_utf8(cp437_text);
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

DataFile& DataFile::text(std::string_view cp437_text) { return value(data_text(cp437_text)); }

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
