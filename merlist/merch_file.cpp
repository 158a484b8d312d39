#include "merlist/merch_file.h"

#include <cmath>
#include <utility>

#include "common/files/keys_file.h"
#include "common/state/shared_state.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/dates.h"

namespace qvm {

namespace {

static_assert(layout_covers_record(merchandise_record_layout, merchandise_record_length));
// The first 19 fields take 184 bytes.
static_assert(merch_field::unit_cost[0]->offset == 184);

}  // namespace

double MerchandiseRecord::value(const FieldSpec& layout_field) const {
  return field_value(bytes, layout_field);
}

long profit_margin(double sale_price, double unit_cost) {
  if (sale_price < 0.01 || unit_cost < 0.01) return 0;
  const double percent = (sale_price - unit_cost) / sale_price * 100.0;
  if (std::fabs(percent) < 4503599627370496.0) {  // 2^52
    // lround without the library call: the whole part, and one more away
    // from zero from a half on (the fraction is exact at this size).
    const auto whole = static_cast<long>(percent);
    const double fraction = percent - static_cast<double>(whole);
    return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
  }
  return std::lround(percent);
}

double days_since(std::string_view date_field, double today_number) {
  std::size_t length = date_field.size();
  while (length > 0 && date_field[length - 1] == ' ') --length;
  if (length < 10) return 0;
  return today_number - day_number_of(date_field);
}

namespace {

// Where each number field lies in a whole record: one word load each.
constexpr std::array<FieldWordPlace, merchandise_number_fields.size()> number_field_places = [] {
  std::array<FieldWordPlace, merchandise_number_fields.size()> places{};
  for (std::size_t k = 0; k < places.size(); ++k) {
    places[k] = field_word_place(*merchandise_number_fields[k], merchandise_record_length);
  }
  return places;
}();
static_assert([] {
  for (const FieldWordPlace& place : number_field_places) {
    if (!place.one_load) return false;
  }
  return true;
}());

// Number field K of a whole record, read where its place says: the word
// reading, or for a text it does not take the field's own.
template <std::size_t K>
[[gnu::always_inline]] inline void read_number(const MerchandiseRecord& record,
                                               MerchandiseNumbers& numbers) {
  constexpr const FieldSpec& field = *merchandise_number_fields[K];
  constexpr auto index = static_cast<std::size_t>(&field - merchandise_record_layout.data());
  FieldNumber& number = numbers.fields[index];
  number.word = field_word_at(record.bytes.data(), number_field_places[K]);
  number.plain = plain_word_number(number.word);
  if (number.plain.plain) {
    number.value = plain_number_value(number.plain.digits, number.plain.decimals);
  } else {
    number = field_number_of(record.bytes, field);
  }
}

template <std::size_t... K>
void read_numbers(const MerchandiseRecord& record, MerchandiseNumbers& numbers,
                  std::index_sequence<K...>) {
  (read_number<K>(record, numbers), ...);
}

}  // namespace

void read_merchandise_numbers(const MerchandiseRecord& record, MerchandiseNumbers& numbers) {
  if (record.bytes.size() == static_cast<std::size_t>(merchandise_record_length)) {
    read_numbers(record, numbers, std::make_index_sequence<merchandise_number_fields.size()>());
    return;
  }
  for (const FieldSpec* field : merchandise_number_fields) {
    numbers.fields[static_cast<std::size_t>(field - merchandise_record_layout.data())] =
        field_number_of(record.bytes, *field);
  }
}

MerchandiseFigures merchandise_figures(const MerchandiseRecord& record, double today_number) {
  MerchandiseFigures f;
  read_merchandise_numbers(record, f.numbers);
  const MerchandiseNumbers& n = f.numbers;
  const double sale_price = n.value(merch_field::sale_price);
  const double retail_price = n.value(merch_field::retail_price);
  for (std::size_t level = 0; level < 3; ++level) {
    const double cost = n.value(*merch_field::unit_cost[level]);
    const double quantity = n.value(*merch_field::on_hand[level]);
    f.total_on_hand += quantity;
    f.level_total_cost[level] = static_cast<float>(cost) * static_cast<float>(quantity);
    f.profit_margin[level] = profit_margin(sale_price, cost);
    f.cost_value += cost * quantity;
  }
  f.available_quantity = f.total_on_hand + n.value(merch_field::quantity_on_order) +
                         n.value(merch_field::quantity_back_ordered);
  f.reorder_mark = f.available_quantity <= n.value(merch_field::minimum_on_hand) ? '*' : ' ';
  f.days_since_last_sale = days_since(record.field(merch_field::last_sale_date), today_number);
  f.retail_value = retail_price * f.total_on_hand;
  f.sale_value = sale_price * f.total_on_hand;
  return f;
}

void MerchandiseFile::open_merchandise_file(const SharedState& state,
                                            std::string& current_file_name) {
  const std::string path = state.data_path + std::string(merchandise_file_name);
  current_file_name = path;
  file_.close();
  // MERLIST only reads MERCH.FIL: a missing file is error 53, and none is
  // created in the shared data folder.
  file_ = RecordFile(path, merchandise_record_length, network_open_mode(state.network_mode()),
                     MissingFile::must_exist);
}

void MerchandiseFile::read_merchandise_record(long record_number, MerchandiseRecord& record) const {
  file_.read(record_number, record.bytes);
}

MerchandisePass::MerchandisePass(const MerchandiseFile& merch, bool network_mode)
    : records_(merch.file(), network_mode, merchandise_read_ahead) {}

void MerchandisePass::read(long record_number, MerchandiseRecord& record) {
  records_.read(record_number, record.bytes);
}

long read_merchandise_count(const KeysFile& keys, long records_in_file) {
  const double count = keys.record_count_of(keys_record::merchandise);
  if (!(count > 0)) return 0;
  const double whole = std::nearbyint(count);
  if (!(whole <= static_cast<double>(records_in_file))) {
    throw BasicError(error_code::bad_record_number,
                     keys.file().path() + " record " + std::to_string(keys_record::merchandise));
  }
  return static_cast<long>(whole);
}

}  // namespace qvm
