/*
 * Converts the Speed tabs to text and back through one table, so both directions agree while each
 * tab has a single row.
 */
#include "PerformanceFeature/PerformanceModel.h"

#include "CleanerCore/RawValues.h"

namespace kiv::PerformanceView {

namespace {
constexpr std::pair<Tab, const char*> tabs[] = {
    {Tab::maintenance, "maintenance"}, {Tab::loginItems, "loginItems"}, {Tab::memory, "memory"}, {Tab::snapshots, "snapshots"}};
}

std::string_view rawValue(Tab tab) { return raw::nameOf(tabs, tab); }
std::optional<Tab> tabFromRawValue(std::string_view text) { return raw::valueOf(tabs, text); }

}  // namespace kiv::PerformanceView
