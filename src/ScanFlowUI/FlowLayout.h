// The flow screens' measures that follow from the space they get, and the emblem they show for
// an area or for none.
#pragma once

#include <optional>
#include <string_view>

#include "CleanerCore/ScanItem.h"

namespace kiv::flowLayout {

// The working screen in a space `width` × `height`: the emblem's size, the column's top inset,
// the space above the heading and the widest the detail line may be.
struct Working {
    double emblemSize = 0;
    double top = 0;
    double headingTop = 0;
    double detailWidth = 0;
};
Working working(double width, double height);

struct Emblem {
    std::string_view symbol;
    int corners = 4;
};
// The area's emblem; "sparkles" with four corners outside any area.
Emblem emblem(std::optional<Area> area);

}  // namespace kiv::flowLayout
