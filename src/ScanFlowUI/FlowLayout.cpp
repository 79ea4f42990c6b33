#include "ScanFlowUI/FlowLayout.h"

#include <algorithm>

#include "DesignSystem/AreaTheme.h"

namespace kiv::flowLayout {

Working working(double width, double height) {
    Working w;
    w.emblemSize = std::max(0.0, std::min({width * 0.45, height * 0.42, 336.0}));
    // The emblem's drawn body and its glow below it, centred a little above the middle.
    w.top = std::max(44.0, height * 0.3625 - (0.82 * w.emblemSize + 0.045 * w.emblemSize) / 2);
    w.headingTop = std::min(height / 720, 1.0) * 46;
    w.detailWidth = std::max(0.0, std::min(width - 80, 560.0));
    return w;
}

Emblem emblem(std::optional<Area> area) {
    if (!area) return {"sparkles", 4};
    return {area::emblemSymbol(*area), area::emblemCorners(*area)};
}

}  // namespace kiv::flowLayout
