#include "merlist/merch_columns.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/values/basic_text.h"

namespace qvm {

namespace {

// Entry 0 unused. Text columns (between backslashes) cut or fill their text
// to the template's width; number columns print the field's value.
constexpr std::array<MerchColumn, merch_print_field_count + 1> catalogue{{
    {{"", "", ""}, ""},
    {{"                      ", "  DESCRIPTION         ", "  --------------------"},
     " \\                   \\"},
    {{"                      ", "  STOCKING INFORMATION", "  --------------------"},
     "  \\                  \\"},
    {{"  MESR", "  UNIT", "  ----"}, "  \\  \\"},
    {{"         ", "  TAX Y/N", "  -------"}, "  \\     \\"},
    {{"  COSTING", "  METHOD ", "  -------"}, "  \\     \\"},
    {{"                      ", "  VENDOR ONE          ", "  --------------------"},
     "  \\                  \\"},
    {{"                      ", "  VENDOR TWO          ", "  --------------------"},
     "  \\                  \\"},
    {{"   RETAIL", "    PRICE", "  -------"}, "  ####.##"},
    {{"     SALE", "    PRICE", "  -------"}, "  ####.##"},
    {{"   MINIMUM", "  QUANTITY", "  --------"}, "  #######,"},
    {{"   MAXIMUM", "  QUANTITY", "  --------"}, "  #######,"},
    {{"    MEMBER", "  DISCOUNT", "  --------"}, "  #######%"},
    {{"  RE-ORDER", "  QUANTITY", "  --------"}, "  #######,"},
    {{"   AVERAGE", "  DELIV TM", "  --------"}, "  #######,"},
    {{"                      ", "  COMMENTS            ", "  --------------------"},
     "  \\                  \\"},
    {{"  QUANTITY", "  ON ORDER", "  --------"}, "  #######,"},
    {{"  QUANTITY", "  BACK ORD", "  --------"}, "  #######,"},
    {{"        LAST", "  RECEV DATE", "  ----------"}, "  \\        \\"},
    {{"        LAST", "   SALE DATE", "  ----------"}, "  \\        \\"},
    {{"  SINCE", "   SALE", "  -----"}, "  #####"},
    {{"     COST", "  LEVEL A", "  -------"}, "#####,.##"},
    {{"     COST", "  LEVEL B", "  -------"}, "#####,.##"},
    {{"     COST", "  LEVEL C", "  -------"}, "#####,.##"},
    {{"  ON HAND", "  LEVEL A", "  -------"}, "########,"},
    {{"  ON HAND", "  LEVEL B", "  -------"}, "########,"},
    {{"  ON HAND", "  LEVEL C", "  -------"}, "########,"},
    {{"  TOT CST", "  LEVEL A", "  -------"}, "#####,.##"},
    {{"  TOT CST", "  LEVEL B", "  -------"}, "#####,.##"},
    {{"  TOT CST", "  LEVEL C", "  -------"}, "#####,.##"},
    {{"  PR MARG", "  LEVEL A", "  -------"}, "########_%"},
    {{"  PR MARG", "  LEVEL B", "  -------"}, "########_%"},
    {{"  PR MARG", "  LEVEL C", "  -------"}, "########_%"},
    {{"   SOLD", "  PER A", "  -----"}, "######,"},
    {{"   SOLD", "  PER B", "  -----"}, "######,"},
    {{"   SOLD", "  PER C", "  -----"}, "######,"},
    {{"   DOLLARS", "  PERIOD A", "  --------"}, "######,.##"},
    {{"   DOLLARS", "  PERIOD B", "  --------"}, "######,.##"},
    {{"   DOLLARS", "  PERIOD C", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD A", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD B", "  --------"}, "######,.##"},
    {{"  C.O.G.S.", "  PERIOD C", "  --------"}, "######,.##"},
}};

// Compares the three heading lines of columns 1..41 with merch_column_widths; the templates are
// not measured. A row missing at the end of the table would have empty headings and fail too,
// since its width is not 0.
constexpr bool headings_as_wide_as_columns() {
  for (int field = 1; field <= merch_print_field_count; ++field) {
    for (std::string_view line : catalogue[static_cast<std::size_t>(field)].heading) {
      if (static_cast<int>(line.size()) != merch_column_widths[static_cast<std::size_t>(field)])
        return false;
    }
  }
  return true;
}
static_assert(headings_as_wide_as_columns());

// A whole single-precision value: every one from 2^23 on (and the
// infinities), below that those a conversion to a whole number keeps.
bool is_whole(float value) {
  if (std::fabs(value) < 8388608.0f) {
    return static_cast<float>(static_cast<std::int32_t>(value)) == value;
  }
  return !std::isnan(value);
}

// A computed figure goes to its column the way the listing has always
// printed it: turned into its short number text, and that text read back.
// A whole number of at most seven digits reads back as itself (its text is
// its digits), so only the others make the round trip.
double through_number_text(float value) {
  if (std::fabs(value) < 1e7f && is_whole(value)) return value == 0 ? 0.0 : value;
  return text_value(number_text(value));
}

// A computed figure that is positive and below 10^7 is its short number
// text's 7 significant digits, `digits` with `decimals` of them after the
// point: the text's value is those digits, so the column prints them as they
// stand (write_decimal) in place of the round trip; zero is its one digit.
// False for the others (negative, or in exponent form), which go
// through_number_text.
[[gnu::always_inline]] inline bool short_text_digits(float value, std::uint64_t& digits,
                                                     int& decimals) {
  if (value == 0) {
    digits = 0;
    decimals = 0;
    return true;
  }
  int exponent = 0;
  if (value > 0 && single_significant_digits(value, digits, exponent)) {
    decimals = 6 - exponent;
    return true;
  }
  if (!(value > 0) || !std::isfinite(value)) return false;
  const SignificantNumber n = significant_number(value, single_digits);
  decimals = 6 - n.exponent;
  if (decimals < 0 || decimals > 14) return false;
  digits = n.digits;
  return true;
}

// A computed whole figure (the days since the last sale, a margin) that is
// not negative and below 10^7: its short number text is its digits, so it
// prints as itself.
bool short_text_whole(double value, std::uint64_t& whole) {
  if (!(value >= 0 && value < 1e7)) return false;
  whole = static_cast<std::uint64_t>(value);
  return static_cast<double>(whole) == value;
}

// The marks of the builders on the lines they keep, one for each builder.
std::atomic<std::uint64_t> next_writer{1};

// The item number's template takes five digits; the numbers from 10,000 to
// 99,999 fill it.
constexpr std::size_t item_width = 5;
bool five_digit_item(long item_number) { return item_number >= 10'000 && item_number <= 99'999; }

// The five digits of such a number at `to`, and nothing after them.
void put_item_digits(char* to, long item_number) {
  std::uint64_t word = using_detail::eight_digits(static_cast<std::uint32_t>(item_number));
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  char digits[sizeof word];
  std::memcpy(digits, &word, sizeof word);
  std::memcpy(to, digits + sizeof word - item_width, item_width);
}

// The small numbers of a column whose SmallUnits has `decimals` and takes
// every number below 1,000 with them: those below this, as units of the
// last decimal; 0 (none) for a column that does not.
std::uint64_t small_limit(const UsingField::SmallUnits& small, int decimals) {
  const std::uint64_t limit = decimals == 2 ? 100'000 : 1'000;
  return small.decimals == decimals && small.limit == limit ? limit : 0;
}

}  // namespace

// Outside 1..41 the blank entry 0 is returned, so the caller gets empty headings and an empty
// template instead of a read past the table.
const MerchColumn& merch_column(int field) {
  if (field < 1 || field > merch_print_field_count) return catalogue[0];
  return catalogue[static_cast<std::size_t>(field)];
}

int merch_total_column_width(const MerchPrintFlags& flags) {
  int total = 0;
  for (std::size_t field = 1; field <= merch_print_field_count; ++field) {
    // Only an exact "Y" counts, the same test the builder's constructor uses. With columns 1 and 8
    // chosen the sum is 22 + 9 = 31.
    if (flags[field] == "Y") total += merch_column_widths[field];
  }
  return total;
}

MerchLineBuilder::MerchLineBuilder(const MerchPrintFlags& flags)
    : item_column_(item_number_template), writer_(next_writer.fetch_add(1)) {
  columns_.reserve(merch_print_field_count + 1);
  for (int field = 0; field <= merch_print_field_count; ++field) {
    columns_.emplace_back(merch_column(field).tmpl);
  }
  for (int field = 1; field <= merch_print_field_count; ++field) {
    if (flags[static_cast<std::size_t>(field)] == "Y") steps_.push_back(step_of(field));
  }
  for (std::size_t k = 0; k < headings_.size(); ++k) {
    headings_[k] = item_number_heading[k];
    for (const Step& step : steps_) headings_[k] += merch_column(step.field).heading[k];
  }
  set_places();
}

void MerchLineBuilder::set_places() {
  for (Step& step : steps_) {
    const std::string_view column = step.column->image();
    if (column.empty()) {
      image_.clear();
      return;
    }
    step.at = image_.size();
    step.width = column.size();
    image_ += column;
  }
  for (std::size_t k = 0; k < steps_.size(); ++k) {
    const Step& step = steps_[k];
    Place place;
    place.at = static_cast<std::uint32_t>(step.at);
    place.step = static_cast<std::uint16_t>(k);
    place.from = static_cast<std::uint16_t>(step.number);
    place.column = step.column;
    const UsingField& column = *step.column;
    // A text goes over the blanks of its field, cut to them.
    const auto text = [&](std::size_t skipped, const FieldSpec& layout) {
      Place copy = place;
      copy.at += static_cast<std::uint32_t>(column.text_at() + skipped);
      copy.from = static_cast<std::uint16_t>(layout.offset);
      copy.count = static_cast<std::uint32_t>(
          std::min(static_cast<std::size_t>(layout.width), column.text_width() - skipped));
      if (copy.count == 20) {
        places_.twenties.push_back({copy.at, copy.from});
        return;
      }
      (copy.count > 16 && copy.count <= 32 ? places_.long_texts : places_.texts).push_back(copy);
    };
    // The tax flag's and the costing method's words, four letters long, go
    // over their field's blanks whole.
    const auto word = [&](std::vector<Place>& places) {
      if (column.text_width() < 4) {
        image_.clear();
        return;
      }
      place.at += static_cast<std::uint32_t>(column.text_at());
      places.push_back(place);
    };
    switch (step.kind) {
      case Step::Kind::none:
        image_.clear();
        return;
      case Step::Kind::text:
        text(0, *step.layout);
        break;
      case Step::Kind::marked_description:
        text(1, merch_field::description);
        place.at += static_cast<std::uint32_t>(column.text_at());
        places_.marks.push_back(place);
        break;
      case Step::Kind::taxed:
        word(places_.taxed);
        break;
      case Step::Kind::costing:
        word(places_.costing);
        break;
      case Step::Kind::number: {
        // The column's small numbers in one move each: its list by its
        // decimals.
        const UsingField::SmallUnits small = column.small_units();
        place.point = place.at + static_cast<std::uint32_t>(small.point);
        const SmallNumberPlace number{
            static_cast<std::uint32_t>(step.number * sizeof(FieldNumber)), place.point};
        if (small_limit(small, 2) != 0) {
          places_.small_cents.push_back(number);
          places_.cents.push_back(place);
        } else if (small_limit(small, 0) != 0) {
          places_.small_counts.push_back(number);
          places_.counts.push_back(place);
        } else {
          places_.numbers.push_back(place);
        }
        break;
      }
      // The figures' small numbers: the days and the margins whole, the
      // total costs in cents.
      case Step::Kind::days_since_sale:
        place.point = place.at + static_cast<std::uint32_t>(column.small_units().point);
        place.limit = small_limit(column.small_units(), 0);
        places_.days.push_back(place);
        break;
      case Step::Kind::total_cost:
        place.from = step.level;
        place.point = place.at + static_cast<std::uint32_t>(column.small_units().point);
        place.limit = small_limit(column.small_units(), 2);
        places_.total_costs.push_back(place);
        break;
      case Step::Kind::margin:
        place.from = step.level;
        place.point = place.at + static_cast<std::uint32_t>(column.small_units().point);
        place.limit = small_limit(column.small_units(), 0);
        places_.margins.push_back(place);
        break;
    }
  }
}

MerchLineBuilder::Step MerchLineBuilder::step_of(int field) const {
  namespace mf = merch_field;
  Step step;
  step.field = field >= 1 && field <= merch_print_field_count ? field : 0;
  step.column = &columns_[static_cast<std::size_t>(step.field)];
  const auto shown = [&](Step::Kind kind, const FieldSpec& layout) {
    step.kind = kind;
    step.layout = &layout;
    step.number = static_cast<std::size_t>(&layout - merchandise_record_layout.data());
  };
  const auto level = static_cast<std::size_t>((field - 21) % 3);
  switch (field) {
    case 1:
      step.kind = Step::Kind::marked_description;
      break;
    case 2:
      shown(Step::Kind::text, mf::stocking_info);
      break;
    case 3:
      shown(Step::Kind::text, mf::unit_of_measure);
      break;
    case 4:
      step.kind = Step::Kind::taxed;
      break;
    case 5:
      step.kind = Step::Kind::costing;
      break;
    case 6:
      shown(Step::Kind::text, mf::vendor_one);
      break;
    case 7:
      shown(Step::Kind::text, mf::vendor_two);
      break;
    case 8:
      shown(Step::Kind::number, mf::retail_price);
      break;
    case 9:
      shown(Step::Kind::number, mf::sale_price);
      break;
    case 10:
      shown(Step::Kind::number, mf::minimum_on_hand);
      break;
    case 11:
      shown(Step::Kind::number, mf::maximum_on_hand);
      break;
    case 12:
      shown(Step::Kind::number, mf::member_discount_pct);
      break;
    case 13:
      shown(Step::Kind::number, mf::reorder_quantity);
      break;
    case 14:
      shown(Step::Kind::number, mf::average_delivery_time);
      break;
    case 15:
      shown(Step::Kind::text, mf::comments);
      break;
    case 16:
      shown(Step::Kind::number, mf::quantity_on_order);
      break;
    case 17:
      shown(Step::Kind::number, mf::quantity_back_ordered);
      break;
    case 18:
      shown(Step::Kind::text, mf::last_receipt_date);
      break;
    case 19:
      shown(Step::Kind::text, mf::last_sale_date);
      break;
    case 20:
      step.kind = Step::Kind::days_since_sale;
      break;
    default:
      if (field >= 21 && field <= 23) shown(Step::Kind::number, *mf::unit_cost[level]);
      if (field >= 24 && field <= 26) shown(Step::Kind::number, *mf::on_hand[level]);
      if (field >= 27 && field <= 29) step.kind = Step::Kind::total_cost;
      if (field >= 30 && field <= 32) step.kind = Step::Kind::margin;
      if (field >= 33 && field <= 35) shown(Step::Kind::number, *mf::units_sold[level]);
      if (field >= 36 && field <= 38) shown(Step::Kind::number, *mf::sales_dollars[level]);
      if (field >= 39 && field <= 41) shown(Step::Kind::number, *mf::cost_of_goods[level]);
      step.level = static_cast<std::uint8_t>(level);
      break;
  }
  return step;
}

std::string MerchLineBuilder::heading_line(int k) const {
  return headings_[static_cast<std::size_t>(k)];
}

// Inlined into the loop over a line's columns: one call per line, not one
// per column.
[[gnu::always_inline]] inline void MerchLineBuilder::write_step(
    const Step& step, const MerchandiseRecord& record, const MerchandiseFigures& figures,
    LineBuffer& line) const {
  const UsingField& column = *step.column;
  switch (step.kind) {
    case Step::Kind::none:
      return;
    case Step::Kind::text:
      return column.write_text(line, record.field(*step.layout));
    case Step::Kind::number: {
      // A number field whose text is plain digits (and a point) is printed
      // from those digits as they stand; any other text through its value.
      const FieldNumber& read = figures.numbers.fields[step.number];
      if (read.plain.plain)
        return column.write_decimal(line, read.plain.digits, read.plain.decimals);
      return column.write_number(line, read.value);
    }
    case Step::Kind::marked_description: {
      char marked[21];
      marked[0] = figures.reorder_mark;
      const std::string_view description = record.field(merch_field::description);
      description.copy(marked + 1, 20);
      return column.write_text(line, std::string_view(marked, 1 + description.size()));
    }
    case Step::Kind::taxed:
      return column.write_text(line, record.is_taxed() ? "YES" : "NO");
    case Step::Kind::costing:
      return column.write_text(line, record.is_lifo() ? "LIFO" : "FIFO");
    case Step::Kind::days_since_sale:
      return column.write_number(
          line, through_number_text(static_cast<float>(figures.days_since_last_sale)));
    case Step::Kind::total_cost: {
      const float value = figures.level_total_cost[step.level];
      std::uint64_t digits = 0;
      int decimals = 0;
      if (short_text_digits(value, digits, decimals)) {
        return column.write_decimal(line, digits, decimals);
      }
      return column.write_number(line, through_number_text(value));
    }
    case Step::Kind::margin:
      return column.write_number(
          line, through_number_text(static_cast<float>(figures.profit_margin[step.level])));
  }
}

void MerchLineBuilder::write_steps_from(std::size_t from, const MerchandiseRecord& record,
                                        const MerchandiseFigures& figures, LineBuffer& line) const {
  for (std::size_t k = from; k < steps_.size(); ++k) write_step(steps_[k], record, figures, line);
}

void MerchLineBuilder::place_alone(const Place& place, const MerchandiseRecord& record,
                                   const MerchandiseFigures& figures, char* image,
                                   std::size_t& wider) const {
  const Step& step = steps_[place.step];
  column_line_.clear();
  write_step(step, record, figures, column_line_);
  const std::string_view written = column_line_.view();
  if (written.size() == step.width) {
    std::memcpy(image + step.at, written.data(), written.size());
  } else {
    wider = std::min<std::size_t>(wider, place.step);
  }
}

void MerchLineBuilder::place_number_field(const Place& place, const MerchandiseRecord& record,
                                          const MerchandiseFigures& figures, char* image,
                                          std::size_t& wider) const {
  // A number field whose text is plain digits (and a point) is printed
  // from those digits as they stand; any other text through its value.
  const FieldNumber& read = figures.numbers.fields[place.from];
  char* const column = image + place.at;
  const bool placed =
      read.plain.plain ? place.column->place_decimal(column, read.plain.digits, read.plain.decimals)
                       : place.column->place_number(column, read.value);
  if (!placed) place_alone(place, record, figures, image, wider);
}

template <int Decimals>
[[gnu::always_inline]] inline void MerchLineBuilder::place_number_fields(
    const std::vector<SmallNumberPlace>& small, const std::vector<Place>& places,
    const MerchandiseRecord& record, const MerchandiseFigures& figures, char* image,
    std::size_t& wider, bool& general) const {
  constexpr std::uint64_t limit = Decimals == 2 ? 100'000 : 1'000;
  const auto* const numbers = reinterpret_cast<const char*>(figures.numbers.fields.data());
  const std::size_t count = small.size();
  for (std::size_t k = 0; k < count; ++k) {
    const SmallNumberPlace& place = small[k];
    const PlainNumber& plain = reinterpret_cast<const FieldNumber*>(numbers + place.number)->plain;
    if (plain.plain && plain.decimals == Decimals && plain.digits < limit) [[likely]] {
      UsingField::put_small_units<Decimals>(image + place.point,
                                            static_cast<std::uint32_t>(plain.digits));
    } else {
      general = true;
      place_number_field(places[k], record, figures, image, wider);
    }
  }
}

[[gnu::always_inline]] inline bool MerchLineBuilder::place_values(
    const MerchandiseRecord& record, const MerchandiseFigures& figures, char* image,
    std::size_t& wider) const {
  bool general = false;
  const char* const bytes = record.bytes.data();
  for (const TwentyPlace& place : places_.twenties) {
    copy_17_to_32(image + place.at, bytes + place.from, 20);
  }
  for (const Place& place : places_.long_texts) {
    copy_17_to_32(image + place.at, bytes + place.from, place.count);
  }
  for (const Place& place : places_.texts)
    copy_short(image + place.at, bytes + place.from, place.count);
  for (const Place& place : places_.marks) image[place.at] = figures.reorder_mark;
  for (const Place& place : places_.taxed) {
    std::memcpy(image + place.at, record.is_taxed() ? "YES " : "NO  ", 4);
  }
  for (const Place& place : places_.costing) {
    std::memcpy(image + place.at, record.is_lifo() ? "LIFO" : "FIFO", 4);
  }
  place_number_fields<2>(places_.small_cents, places_.cents, record, figures, image, wider,
                         general);
  place_number_fields<0>(places_.small_counts, places_.counts, record, figures, image, wider,
                         general);
  for (const Place& place : places_.numbers) {
    general = true;
    place_number_field(place, record, figures, image, wider);
  }
  for (const Place& place : places_.days) {
    std::uint64_t days = 0;
    const bool whole = short_text_whole(figures.days_since_last_sale, days);
    if (whole && days < place.limit) {
      UsingField::put_small_units<0>(image + place.point, static_cast<std::uint32_t>(days));
      continue;
    }
    general = true;
    if (!whole || !place.column->place_whole(image + place.at, days)) {
      place_alone(place, record, figures, image, wider);
    }
  }
  for (const Place& place : places_.total_costs) {
    std::uint64_t digits = 0;
    int decimals = 0;
    std::uint64_t cents = 0;
    const bool short_digits =
        short_text_digits(figures.level_total_cost[place.from], digits, decimals);
    if (short_digits && place.column->decimal_rounded(digits, decimals, cents) &&
        cents < place.limit) {
      UsingField::put_small_units<2>(image + place.point, static_cast<std::uint32_t>(cents));
      continue;
    }
    general = true;
    if (!short_digits || !place.column->place_decimal(image + place.at, digits, decimals)) {
      place_alone(place, record, figures, image, wider);
    }
  }
  for (const Place& place : places_.margins) {
    // A margin below 10^7 prints as itself (short_text_whole).
    const auto margin = static_cast<std::uint64_t>(figures.profit_margin[place.from]);
    if (margin < place.limit) {
      UsingField::put_small_units<0>(image + place.point, static_cast<std::uint32_t>(margin));
      continue;
    }
    general = true;
    if (margin >= 10'000'000 || !place.column->place_whole(image + place.at, margin)) {
      place_alone(place, record, figures, image, wider);
    }
  }
  return !general;
}

void MerchLineBuilder::item_line(long record_number, const MerchandiseRecord& record,
                                 const MerchandiseFigures& figures, LineBuffer& line) const {
  const long item_number = item_number_base + record_number;
  const bool five_digits = five_digit_item(item_number);
  const bool has_image =
      !image_.empty() && record.bytes.size() >= static_cast<std::size_t>(record.length);
  // A line this builder kept (its item number five digits, every value a
  // small number in its place) holds the image but for the places its
  // values go to: the new item number and values go over them.
  const bool kept = has_image && five_digits && line.kept_for(writer_);
  char* image = nullptr;
  if (kept) {
    put_item_digits(line.kept_bytes(), item_number);
    image = line.kept_bytes() + item_width;
  } else {
    line.clear();
    if (five_digits) {
      put_item_digits(line.room(item_width), item_number);
      line.advance(item_width);
    } else if (item_number >= 0) {
      item_column_.write_whole(line, static_cast<std::uint64_t>(item_number));
    } else {
      item_column_.write_number(line, static_cast<double>(item_number));
    }
    if (!has_image) {
      write_steps_from(0, record, figures, line);
      return;
    }
    // The images of all columns at once after the item number, then each
    // value into its place.
    image = line.room(image_.size());
    std::memcpy(image, image_.data(), image_.size());
  }
  std::size_t wider = steps_.size();
  const bool small = place_values(record, figures, image, wider);
  if (wider < steps_.size()) {
    // A figure too large for its template makes the columns from it on
    // follow one another.
    if (kept) {
      line.cut_to(item_width + steps_[wider].at);
    } else {
      line.advance(steps_[wider].at);
    }
    write_steps_from(wider, record, figures, line);
    return;
  }
  if (!kept) line.advance(image_.size());
  // The mark stays only on a line whose places all went the small way.
  line.keep_for(small && five_digits ? writer_ : 0);
}

void MerchLineBuilder::item_line(long record_number, const MerchandiseRecord& record,
                                 const MerchandiseFigures& figures, std::string& line) const {
  LineBuffer buffer;
  item_line(record_number, record, figures, buffer);
  line.assign(buffer.view());
}

void MerchLineBuilder::append_column(int field, const MerchandiseRecord& record,
                                     const MerchandiseFigures& figures, std::string& line) const {
  LineBuffer buffer;
  append_column(field, record, figures, buffer);
  line += buffer.view();
}

void MerchLineBuilder::append_column(int field, const MerchandiseRecord& record,
                                     const MerchandiseFigures& figures, LineBuffer& line) const {
  write_step(step_of(field), record, figures, line);
}

}  // namespace qvm
