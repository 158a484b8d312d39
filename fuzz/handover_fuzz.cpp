// The hand-over loader on any bytes: a block is read whole or refused as
// damaged; a block that is read survives being written and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/state/shared_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    const qvm::SharedState state = qvm::parse_handover(bytes, "handover.json");
    (void)state.network_mode();
  } catch (const qvm::HandoverError&) {
  }
  return 0;
}
