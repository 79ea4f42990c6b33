// The symbols the app draws, by the names the code uses, and the bootstrap-icons drawing of each
// (its filled form where there is one). A symbol of p points is drawn in a p × p box.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct SymbolIcon {
    std::string_view name;  // the symbol name the code uses
    std::string_view icon;  // the bootstrap-icons file, without ".svg"
};

namespace symbols {
std::span<const SymbolIcon> table();
// None for a name that is not in the table; callers draw `fallbackIcon` and warn.
std::optional<std::string_view> icon(std::string_view name);
inline constexpr std::string_view fallbackIcon = "question-square";
// The name of a symbol's filled form ("bell" gives "bell.fill") when the table has one, else the
// name itself.
std::string filledVariant(std::string_view name);
}  // namespace symbols

}  // namespace kiv
