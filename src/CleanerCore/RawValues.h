// Enumerations with raw texts keep one table of (case, text) pairs; these two look either way.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace kiv::raw {

template <typename E, std::size_t N>
std::string_view nameOf(const std::pair<E, const char*> (&table)[N], E e) {
    for (const auto& [value, name] : table)
        if (value == e) return name;
    return {};
}

// Exact, case-sensitive match of the text.
template <typename E, std::size_t N>
std::optional<E> valueOf(const std::pair<E, const char*> (&table)[N], std::string_view raw) {
    for (const auto& [value, name] : table)
        if (raw == name) return value;
    return std::nullopt;
}

}  // namespace kiv::raw
