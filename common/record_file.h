// Fixed-length random-access files (records numbered from 1) and field
// layouts declared as tables of {name, offset, width}.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvm {

// One field of a fixed-width text record. Offsets are 0-based bytes.
struct FieldSpec {
  std::string_view name;
  int offset;
  int width;
};

// How a random-access file is opened. Shared: read-write, other stations may
// open and write the same file at the same time, no locks are taken.
enum class OpenMode { ordinary, shared };

// Chooses the open mode of a data file: shared when network_mode is on.
constexpr OpenMode network_open_mode(bool network_mode) {
  return network_mode ? OpenMode::shared : OpenMode::ordinary;
}

class RecordFile {
 public:
  RecordFile() = default;
  // Opens `path` with records of `record_length` bytes; a missing file is
  // created, as the classic random open does. Failures raise BasicError.
  RecordFile(const std::string& path, int record_length, OpenMode mode = OpenMode::ordinary);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int record_length() const { return record_length_; }
  // Whole records in the file now.
  long record_count() const;

  // Reads record n (1-based) into `out` (record_length bytes). A record past
  // the end of the file raises error 62 naming the file.
  void read(long n, std::string& out) const;
  std::string read(long n) const;
  // Writes record n (1-based); the record is padded with blanks or cut to the
  // record length. Writing past the end extends the file.
  void write(long n, std::string_view record);

  void close();

 private:
  int fd_ = -1;
  std::string path_;
  int record_length_ = 0;
};

// Typed access to the fields of a record held as text.
std::string_view field_text(std::string_view record, const FieldSpec& field);
double field_number(std::string_view record, const FieldSpec& field);
// Writes `value` into the field, padded with blanks or cut to its width.
void set_field(std::string& record, const FieldSpec& field, std::string_view value);

// Looks a field up by name in a layout table; throws std::out_of_range for an
// unknown name (a programming fault, not a user error).
const FieldSpec& find_field(std::span<const FieldSpec> layout, std::string_view name);

}  // namespace qvm
