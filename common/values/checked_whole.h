// Numbers from files, settings and the hand-over turned into whole numbers.
// A value read from outside can be anything a text number can be (1E300,
// -1D30, a fraction); converting it with a plain cast is undefined beyond the
// target's range. Every such conversion goes through here and is checked
// against the range its use accepts.
#pragma once

#include <optional>
#include <string>

namespace qvm {

// How a fraction becomes whole.
enum class WholeRounding {
  toward_zero,   // drop the fraction, as a C conversion does
  nearest_even,  // the classic conversion: to the nearest, a half to even
};

// The whole number of `value` when it is finite and, once rounded, lies in
// low..high; none otherwise (not-a-number and the infinities included).
std::optional<long long> whole_in_range(double value, long long low, long long high,
                                        WholeRounding rounding = WholeRounding::toward_zero);

// The same, raising BasicError 6 (overflow) naming `file_name` for a value
// out of the range.
long long checked_whole(double value, long long low, long long high,
                        WholeRounding rounding = WholeRounding::toward_zero,
                        const std::string& file_name = {});

}  // namespace qvm
