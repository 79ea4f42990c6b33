// The sidebar's two groups and its row size. The main group stands at the top, the assistant and
// tools at the bottom; each keeps only the areas shown (the menu bar never is). Rows are 50 high
// with 10 between them until the column is too short for that, then shrink together down to 70 %.
#pragma once

#include <vector>

#include "CleanerCore/ScanItem.h"

namespace kiv {

struct SidebarLayout {
    static constexpr double topSpace = 67;
    static constexpr double bottomSpace = 20;
    static constexpr double fullRow = 50;
    static constexpr double fullGap = 10;
    static constexpr double smallestScale = 0.7;

    std::vector<Area> main;
    std::vector<Area> bottom;
    double rowHeight = fullRow;
    double rowGap = fullGap;

    // `visible` in the app's area order; `height` the column's full height.
    static SidebarLayout make(const std::vector<Area>& visible, double height);
    // The row size alone for `rows` rows.
    static SidebarLayout sized(int rows, double height);
};

}  // namespace kiv
