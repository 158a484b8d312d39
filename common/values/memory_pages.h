// How the memory of large arrays is laid out by the kernel.
#pragma once

#include <cstddef>

namespace qvm {

// Asks the kernel to back the whole 2 MB pages inside [data, data + bytes)
// with large pages. For arrays of many megabytes that a run reads all over
// (the titles held in memory, what the selection keeps of each copy): with
// small pages nearly every such read misses the processor's address cache
// as well as its data cache. Only advice: where the kernel does not give
// large pages, nothing changes.
void prefer_large_pages(const void* data, std::size_t bytes) noexcept;

}  // namespace qvm
