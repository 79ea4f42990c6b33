// Which stages of a files scan to run: callers ask for less than everything (the assistant wants
// only large files, or only downloads).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kiv {

struct ClutterParts {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t large = 1;
    static constexpr std::int64_t duplicates = 2;
    static constexpr std::int64_t downloads = 4;
    static constexpr std::int64_t all = 7;

    bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    bool operator==(const ClutterParts&) const = default;

    // "large,duplicates,downloads" in any order and number, or "all"; nothing for an unknown word
    // or an empty list.
    static std::optional<ClutterParts> parse(std::string_view list);
};

}  // namespace kiv

template <>
struct std::hash<kiv::ClutterParts> {
    std::size_t operator()(const kiv::ClutterParts& p) const noexcept { return std::hash<std::int64_t>{}(p.rawValue); }
};
