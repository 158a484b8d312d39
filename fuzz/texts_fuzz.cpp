// The texts read from files, settings and typed fields: numbers, dates and
// formatted-print templates. The first byte chooses what the rest is; every
// routine either gives its result or raises the classic BasicError.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/files/record_file.h"
#include "common/values/basic_error.h"
#include "common/values/basic_text.h"
#include "common/values/checked_whole.h"
#include "common/values/dates.h"
#include "common/values/print_using.h"

namespace {

// A BasicError from one of these calls leaves the function at once, so the calls after it don't
// run for that input.
void numbers(std::string_view text) {
  const double value = qvm::text_value(text);
  // The trap isn't an exception, so the catch in the entry point can't swallow it: an infinity or
  // NaN ends the run.
  if (!std::isfinite(value)) __builtin_trap();
  (void)qvm::number_text_double(value);
  // Converting a double beyond float's range (about 3.4e38) is undefined, so larger values skip
  // the single-precision text.
  if (std::fabs(value) < 3.0e38) (void)qvm::str_text(static_cast<float>(value));
  (void)qvm::whole_in_range(value, -2147483648LL, 2147483647LL, qvm::WholeRounding::nearest_even);
  (void)qvm::numeric_field_value(text);
  (void)qvm::whole_number(value);
}

void dates(std::string_view text) {
  (void)qvm::validate_date_entry(text, 1993);
  // Reached only if the entry check above didn't throw.
  const double day = qvm::day_number_of(text);
  (void)qvm::day_of_week(text);
  if (std::isfinite(day) && std::fabs(day) < 1e9) {
    (void)qvm::date_text_of(day);
    (void)qvm::add_days(text, 400);
  }
  (void)qvm::is_date_text(text);
  (void)qvm::year_of_date_text(text);
}

void print_using(std::string_view text) {
  // The template, a 0 byte, then the value's text.
  const auto split = text.find('\0');
  const std::string_view tmpl = text.substr(0, split);
  // Without a 0 byte, split + 1 would wrap to 0 and pass the whole template again as the value,
  // hence the explicit empty text.
  const std::string_view value_text = split == std::string_view::npos ? "" : text.substr(split + 1);
  const qvm::UsingTemplate parsed = qvm::UsingTemplate::parse(tmpl);
  const double value = qvm::text_value(value_text);
  (void)parsed.format({qvm::UsingValue::dbl(value)});
  if (std::fabs(value) < 3.0e38) {
    (void)parsed.format({qvm::UsingValue::single(static_cast<float>(value))});
  }
  (void)parsed.format({qvm::UsingValue::text(value_text)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The selector byte is left out; a one-byte input gives the routine an empty text.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    // The remainder makes every byte value select a routine: '1' is 49, and 49 % 3 = 1 runs dates.
    switch (data[0] % 3) {
      case 0:
        numbers(text);
        break;
      case 1:
        dates(text);
        break;
      default:
        print_using(text);
        break;
    }
  } catch (const qvm::BasicError&) {
  }
  return 0;
}
