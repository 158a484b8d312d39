#include "merlist/merch_file.h"

#include <cmath>
#include <cstddef>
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

double days_since(std::string_view date_field, double today_number) {
  // A date field of digits: no trailing blanks to count.
  double number;
  if (digit_day_number(date_field, number)) return today_number - number;
  std::size_t length = date_field.size();
  while (length > 0 && date_field[length - 1] == ' ') --length;
  if (length < 10) return 0;
  return today_number - day_number_of(date_field);
}

namespace {

// The number fields read four of 4 characters at a time (read_word_quad)
// and the others two at a time (read_word_pair), as positions in
// merchandise_record_layout: neighbours where they fit one load (four
// fields of 4 in 16 bytes, two in 8, two fields of 8 in 16), the rest side
// by side.
constexpr std::size_t position_of(const FieldSpec& field) {
  return static_cast<std::size_t>(&field - merchandise_record_layout.data());
}
using NumberQuad = std::array<std::size_t, 4>;
constexpr std::array<NumberQuad, 3> number_quads{{
    {position_of(merch_field::minimum_on_hand), position_of(merch_field::maximum_on_hand),
     position_of(merch_field::member_discount_pct), position_of(merch_field::reorder_quantity)},
    {position_of(merch_field::quantity_on_order), position_of(merch_field::quantity_back_ordered),
     position_of(*merch_field::on_hand[2]), position_of(*merch_field::units_sold[0])},
    {position_of(*merch_field::units_sold[1]), position_of(*merch_field::units_sold[2]),
     position_of(*merch_field::on_hand[0]), position_of(*merch_field::on_hand[1])},
}};
using NumberPair = std::array<std::size_t, 2>;
constexpr std::array<NumberPair, 6> number_pairs{{
    {position_of(merch_field::retail_price), position_of(merch_field::sale_price)},
    {position_of(*merch_field::unit_cost[0]), position_of(*merch_field::unit_cost[1])},
    {position_of(*merch_field::unit_cost[2]), position_of(merch_field::average_delivery_time)},
    {position_of(*merch_field::sales_dollars[0]), position_of(*merch_field::sales_dollars[1])},
    {position_of(*merch_field::sales_dollars[2]), position_of(*merch_field::cost_of_goods[0])},
    {position_of(*merch_field::cost_of_goods[1]), position_of(*merch_field::cost_of_goods[2])},
}};
// Every number field in one group, the quads' of 4 characters, each read
// with loads of 8 bytes at most from its start (16 for neighbours) inside
// the record.
static_assert([] {
  std::array<int, merchandise_record_layout.size()> times{};
  const auto take = [&](std::size_t k) {
    ++times[k];
    return merchandise_record_layout[k].offset + word_field_width <= merchandise_record_length;
  };
  for (const NumberQuad& quad : number_quads) {
    for (const std::size_t k : quad) {
      if (!take(k) || merchandise_record_layout[k].width != 4) return false;
    }
  }
  for (const NumberPair& pair : number_pairs) {
    for (const std::size_t k : pair) {
      if (!take(k)) return false;
    }
  }
  for (const FieldSpec* field : merchandise_number_fields) {
    if (times[position_of(*field)] != 1) return false;
  }
  int all = 0;
  for (const int t : times) all += t;
  return all == static_cast<int>(merchandise_number_fields.size());
}());

#if defined(__SSE2__)

template <std::size_t Q>
[[gnu::always_inline]] inline void read_quad(const char* bytes, MerchandiseNumbers& numbers,
                                             WordPairCheck& check) {
  constexpr NumberQuad quad = number_quads[Q];
  read_word_quad(field_quad_chars<merchandise_record_layout[quad[0]].offset,
                                  merchandise_record_layout[quad[1]].offset,
                                  merchandise_record_layout[quad[2]].offset,
                                  merchandise_record_layout[quad[3]].offset>(bytes),
                 numbers.fields[quad[0]], numbers.fields[quad[1]], numbers.fields[quad[2]],
                 numbers.fields[quad[3]], check);
}

template <std::size_t P>
[[gnu::always_inline]] inline void read_pair(const char* bytes, MerchandiseNumbers& numbers,
                                             WordPairCheck& check) {
  constexpr NumberPair pair = number_pairs[P];
  constexpr FieldSpec a = merchandise_record_layout[pair[0]];
  constexpr FieldSpec b = merchandise_record_layout[pair[1]];
  read_word_pair(field_pair_words<a.offset, a.width, b.offset, b.width>(bytes),
                 numbers.fields[pair[0]], numbers.fields[pair[1]], check);
}

// The groups of a whole record; false when a field is no plain word.
template <std::size_t... Q, std::size_t... P>
[[gnu::always_inline]] inline bool read_groups(const char* bytes, MerchandiseNumbers& numbers,
                                               std::index_sequence<Q...>,
                                               std::index_sequence<P...>) {
  WordPairCheck check;
  (read_quad<Q>(bytes, numbers, check), ...);
  (read_pair<P>(bytes, numbers, check), ...);
  return check.all_plain();
}

#endif

// The fields one by one, each as field_number_of reads it.
void read_numbers_one_by_one(const MerchandiseRecord& record, MerchandiseNumbers& numbers) {
  for (const FieldSpec* field : merchandise_number_fields) {
    numbers.fields[position_of(*field)] = field_number_of(record.bytes, *field);
  }
}

[[gnu::always_inline]] inline void read_numbers(const MerchandiseRecord& record,
                                                MerchandiseNumbers& numbers) {
#if defined(__SSE2__)
  // A record of any other length, or with a field the pairs do not take
  // (a sign, an exponent, a blank inside a number), is read field by field.
  if (record.bytes.size() == static_cast<std::size_t>(merchandise_record_length) &&
      read_groups(record.bytes.data(), numbers, std::make_index_sequence<number_quads.size()>(),
                  std::make_index_sequence<number_pairs.size()>())) {
    return;
  }
#endif
  read_numbers_one_by_one(record, numbers);
}

}  // namespace

namespace {

template <std::size_t... K>
std::array<FieldNumber, sizeof...(K)> fields_left_unfilled(std::index_sequence<K...>) {
  return {(static_cast<void>(K), FieldNumber(left_unfilled))...};
}

}  // namespace

MerchandiseNumbers::MerchandiseNumbers(LeftUnfilled)
    : fields(fields_left_unfilled(std::make_index_sequence<merchandise_record_layout.size()>())) {}

void read_merchandise_numbers(const MerchandiseRecord& record, MerchandiseNumbers& numbers) {
  read_numbers(record, numbers);
}

namespace {

// profit_margin, inlined into the figures of each level.
[[gnu::always_inline]] inline long level_margin(double sale_price, double unit_cost) {
  if (sale_price < 0.01 || unit_cost < 0.01) return 0;
  const double percent = (sale_price - unit_cost) / sale_price * 100.0;
  if (std::fabs(percent) < 4503599627370496.0) {  // 2^52
    // lround without the library call: the whole part, and one more away
    // from zero from a half on. The fraction is exact at this size, and so
    // is its double, whose whole part is that one more (1 or -1) or 0.
    const auto whole = static_cast<long>(percent);
    const double fraction = percent - static_cast<double>(whole);
    return whole + static_cast<long>(fraction + fraction);
  }
  return std::lround(percent);
}

// The figures of stock level L.
template <std::size_t L>
[[gnu::always_inline]] inline void add_level(const MerchandiseNumbers& n, double sale_price,
                                             MerchandiseFigures& f) {
  const double cost = n.fields[position_of(*merch_field::unit_cost[L])].value;
  const double quantity = n.fields[position_of(*merch_field::on_hand[L])].value;
  f.total_on_hand += quantity;
  f.level_total_cost[L] = static_cast<float>(cost) * static_cast<float>(quantity);
  f.profit_margin[L] = level_margin(sale_price, cost);
  f.cost_value += cost * quantity;
}

}  // namespace

long profit_margin(double sale_price, double unit_cost) {
  return level_margin(sale_price, unit_cost);
}

MerchandiseFigures merchandise_figures(const MerchandiseRecord& record, double today_number) {
  MerchandiseFigures f(left_unfilled);
  read_numbers(record, f.numbers);
  const MerchandiseNumbers& n = f.numbers;
  const double sale_price = n.value(merch_field::sale_price);
  const double retail_price = n.value(merch_field::retail_price);
  add_level<0>(n, sale_price, f);
  add_level<1>(n, sale_price, f);
  add_level<2>(n, sale_price, f);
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
  // Closed first because the assignment below builds the new RecordFile before it replaces the old
  // one, which would otherwise still be open.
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
  // Written as a negated test so that a NaN also counts 0.
  if (!(count > 0)) return 0;
  const double whole = std::nearbyint(count);
  // Compared while still a double, because converting a value that long cannot hold is undefined.
  if (!(whole <= static_cast<double>(records_in_file))) {
    throw BasicError(error_code::bad_record_number,
                     keys.file().path() + " record " + std::to_string(keys_record::merchandise));
  }
  return static_cast<long>(whole);
}

}  // namespace qvm
