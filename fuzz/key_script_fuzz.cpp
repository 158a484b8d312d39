// The key-script parser on any text: a script is read or refused with a
// KeyScriptError; a script that is read is written back as a text that
// reads as the same keys.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/screen/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<qvm::ScriptItem> items;
  try {
    items = qvm::parse_key_script(text);
  } catch (const qvm::KeyScriptError&) {
    return 0;
  }
  try {
    if (qvm::parse_key_script(qvm::key_script_text(items)) != items) __builtin_trap();
  } catch (const qvm::KeyScriptError&) {
    // An extended key without a name has no script text: only keys a
    // script can name come from a script.
    __builtin_trap();
  }
  return 0;
}
