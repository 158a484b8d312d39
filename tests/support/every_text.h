// Every text of 1 to `longest` characters drawn from `alphabet`, for tests
// that check a reading or a printing against another over all of them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvm::test_support {

template <typename Check>
void for_every_text(std::string_view alphabet, std::size_t longest, Check&& check) {
  for (std::size_t width = 1; width <= longest; ++width) {
    std::vector<std::size_t> at(width, 0);
    for (;;) {
      std::string text;
      for (std::size_t k : at) text += alphabet[k];
      check(text);
      std::size_t k = 0;
      while (k < width && ++at[k] == alphabet.size()) at[k++] = 0;
      if (k == width) break;
    }
  }
}

}  // namespace qvm::test_support
