// The settings loader on any text: a value is taken or refused with a
// SettingsError naming file, line and key; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/state/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const qvm::Settings settings = qvm::parse_settings(text, "/store/settings.toml");
    // What was taken lies in the ranges the block accepts.
    if (!(settings.delay_count >= 0 && settings.delay_count <= qvm::block_limits::delay_count_max))
      __builtin_trap();
    if (!(settings.idle_limit >= 0 && settings.idle_limit <= qvm::block_limits::idle_limit_max))
      __builtin_trap();
  } catch (const qvm::SettingsError&) {
  }
  return 0;
}
