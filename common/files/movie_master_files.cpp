/*
 * Checks the record layouts against their lengths at compile time and decodes title records, where
 * copy_records turns the text that copy_slot cuts from copy_list into movie record numbers.
 */
#include "common/files/movie_master_files.h"

#include <climits>

#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"

namespace qvm {

static_assert(layout_covers_record(movie_record_layout, movie_record_length));
static_assert(layout_covers_record(title_record_layout, title_record_length));
static_assert(copy_slot_count * copy_slot_width == title_field::copy_list.width);

bool MovieRecord::is_deleted() const { return media_type_code() == deleted_mark; }

bool TitleRecord::is_deleted() const { return rating_code() == deleted_mark; }

std::string_view TitleRecord::copy_slot(int k) const {
  if (k < 1 || k > copy_slot_count) return {};
  // Slots count from 1: slot 3 starts at 150 + 2 * 5 = 160.
  const FieldSpec slot{"copy_slot", title_field::copy_list.offset + (k - 1) * copy_slot_width,
                       copy_slot_width};
  return field(slot);
}

std::vector<long> TitleRecord::copy_records() const {
  const double count = copy_count();
  std::vector<long> records;
  // Each slot counted adds one entry, usable or not, so entry i stays matched to slot i + 1.
  for (int k = 1; k <= copy_slot_count && k <= count; ++k) {
    // A slot beyond any record number ("9E99") lists as -1, a record number
    // the record files refuse.
    records.push_back(
        static_cast<long>(whole_in_range(text_value(copy_slot(k)), 0, LONG_MAX).value_or(-1)));
  }
  return records;
}

TitleRecord TitleRecord::removed() {
  TitleRecord record;
  // The fill reaches copy_count too, so copy_records lists nothing for a removed title.
  record.bytes.assign(title_record_length, 'X');
  return record;
}

}  // namespace qvm
