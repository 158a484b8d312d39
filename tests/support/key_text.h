// Keys as the terminal tests write them in their messages: "char N",
// "ext N", "none".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/screen/keyboard_codes.h"

namespace qvm::test_support {

inline std::string show(const std::optional<Key>& key) {
  if (!key) return "none";
  return key->is_extended() ? "ext " + std::to_string(key->extended)
                            : "char " + std::to_string(key->code);
}

inline std::string show(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& key : keys) out += (out.empty() ? "" : ", ") + show(std::optional<Key>(key));
  return out.empty() ? "none" : out;
}

}  // namespace qvm::test_support
