/*
 * Decides which sidebar rows appear and how large they are. make filters the two fixed groups by
 * the visible areas, gives their combined count to sized, then moves both groups into the layout
 * that comes back.
 */
#include "KivTidewell/SidebarLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kiv {

namespace {
constexpr std::array<Area, 8> mainGroup = {Area::smartScan,    Area::cleanup, Area::protection, Area::speed,
                                           Area::applications, Area::files,   Area::storageMap, Area::cloud};
constexpr std::array<Area, 2> bottomGroup = {Area::assistant, Area::tools};

// The group's array sets the order, not visible, and an area repeated in visible still gives one
// row.
template <size_t N>
std::vector<Area> keep(const std::array<Area, N>& group, const std::vector<Area>& visible) {
    std::vector<Area> out;
    for (Area a : group)
        if (std::find(visible.begin(), visible.end(), a) != visible.end()) out.push_back(a);
    return out;
}
}  // namespace

SidebarLayout SidebarLayout::sized(int rows, double height) {
    SidebarLayout layout;
    double scale = 1;
    // With no rows the division is skipped and the full size stands.
    if (rows >= 1) {
        // The top and bottom space and twenty points of room between the groups.
        const double room = (height - topSpace - bottomSpace - 20) / rows;
        // Ten rows at height 600 leave 49.3 each, so the scale is 49.3 / 60, about 0.82, and rows
        // round to 41 with gaps of 8.
        if (room < fullRow + fullGap) scale = std::max(room / (fullRow + fullGap), smallestScale);
    }
    layout.rowHeight = std::round(fullRow * scale);
    layout.rowGap = std::round(fullGap * scale);
    return layout;
}

SidebarLayout SidebarLayout::make(const std::vector<Area>& visible, double height) {
    auto main = keep(mainGroup, visible);
    auto bottom = keep(bottomGroup, visible);
    SidebarLayout layout = sized(static_cast<int>(main.size() + bottom.size()), height);
    layout.main = std::move(main);
    layout.bottom = std::move(bottom);
    return layout;
}

}  // namespace kiv
