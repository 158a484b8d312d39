#include "common/values/memory_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace qvm {

namespace {

constexpr std::uintptr_t large_page_bytes = std::uintptr_t{1} << 21;

}  // namespace

void prefer_large_pages(const void* data, std::size_t bytes) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + large_page_bytes - 1) & ~(large_page_bytes - 1);
  const std::uintptr_t end = (begin + bytes) & ~(large_page_bytes - 1);
  if (end <= first) return;
  // Advice only: a kernel without large pages answers EINVAL, and the
  // memory works as before.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace qvm
