// Sums of byte counts that stop at the ends of the 64-bit range instead of wrapping: a handful of
// absurd sizes from a damaged file system must not make a total negative.
#pragma once

#include <cstdint>
#include <limits>

namespace kiv {

inline std::int64_t addBytes(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace kiv
