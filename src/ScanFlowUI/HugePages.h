// Large tables and lists of a big result sit in huge pages where the kernel has them: a fresh
// block of small pages costs a fault per 4 KiB on first touch, and passes that jump about a big
// table miss the TLB on nearly every step.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

inline constexpr std::size_t hugePage = std::size_t(2) << 20;

// Advises the whole huge pages inside [data, data + bytes).
inline void adviseHugePages(void* data, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Room for `count` elements; a block this large gets a mapping of its own from the allocator, so
// the advice reaches no other allocation's pages.
template <typename T>
void reserveLarge(std::vector<T>& v, std::size_t count) {
    v.reserve(count);
    constexpr std::size_t ownMapping = std::size_t(32) << 20;
    if (count * sizeof(T) >= ownMapping) adviseHugePages(v.data(), count * sizeof(T));
}

}  // namespace kiv
