#include "common/values/checked_whole.h"

#include <cmath>

#include "common/values/basic_error.h"

namespace qvm {

std::optional<long long> whole_in_range(double value, long long low, long long high,
                                        WholeRounding rounding) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole =
      rounding == WholeRounding::toward_zero ? std::trunc(value) : std::nearbyint(value);
  // Compared as doubles before the conversion, so the conversion itself is
  // always in range. The bounds of a long long that a double cannot hold
  // exactly round outwards, hence the strict test at the top.
  if (whole < static_cast<double>(low) || whole >= static_cast<double>(high) + 1.0) {
    return std::nullopt;
  }
  const auto n = static_cast<long long>(whole);
  if (n < low || n > high) return std::nullopt;
  return n;
}

long long checked_whole(double value, long long low, long long high, WholeRounding rounding,
                        const std::string& file_name) {
  const auto n = whole_in_range(value, low, high, rounding);
  if (!n) throw BasicError(error_code::overflow, file_name);
  return *n;
}

}  // namespace qvm
