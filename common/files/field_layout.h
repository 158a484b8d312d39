// The fields of a fixed-width text record: their layouts, declared as tables
// of {name, offset, width} and checked when they are compiled, and a field's
// text in a record.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qvm {

// One field of a fixed-width text record. Offsets are 0-based bytes.
struct FieldSpec {
  std::string_view name;
  int offset;
  int width;
};

// True when the fields of a layout cover a record of `length` bytes from the
// first byte to the last, in order, without gaps or overlaps: what every
// record layout is checked against when it is compiled.
template <std::size_t N>
constexpr bool layout_covers_record(const std::array<FieldSpec, N>& layout, int length) {
  int next = 0;
  for (const FieldSpec& field : layout) {
    if (field.offset != next || field.width < 1) return false;
    next += field.width;
  }
  return next == length;
}

// A layout table from field names and widths packed in order.
template <std::size_t N>
constexpr std::array<FieldSpec, N> packed_fields(const std::array<std::string_view, N>& names,
                                                 const std::array<int, N>& widths) {
  std::array<FieldSpec, N> fields{};
  int offset = 0;
  for (std::size_t i = 0; i < N; ++i) {
    fields[i] = FieldSpec{names[i], offset, widths[i]};
    offset += widths[i];
  }
  return fields;
}

// The record length a layout table covers (its last field's end).
template <std::size_t N>
constexpr int layout_length(const std::array<FieldSpec, N>& fields) {
  return fields[N - 1].offset + fields[N - 1].width;
}

// Typed access to the fields of a record held as text.
inline std::string_view field_text(std::string_view record, const FieldSpec& field) {
  if (static_cast<std::size_t>(field.offset) >= record.size()) return {};
  return record.substr(static_cast<std::size_t>(field.offset),
                       static_cast<std::size_t>(field.width));
}

}  // namespace qvm
