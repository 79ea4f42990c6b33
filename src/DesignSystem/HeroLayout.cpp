#include "DesignSystem/HeroLayout.h"

#include <algorithm>

namespace kiv::heroLayout {

Metrics metrics(double width, double height, int corners, bool hasFloatingOrb) {
    Metrics m;
    m.half = width / 2;
    // A rounded square fills more of its frame than the polygons do, so it stops smaller.
    m.emblemCap = (corners != 4 ? 0.95 : 0.92) * Layout::emblemSize;
    m.emblemSize = std::min({Layout::emblemHeightShare * height, 0.72 * m.half, m.emblemCap});
    m.emblemFrameWidth = m.half;
    m.textMaxWidth = std::max(0.0, std::min(m.half - 24 - Layout::heroTextLeading, Layout::heroTextWidth));
    m.rowBottomPadding = hasFloatingOrb ? Layout::heroBottomReserve : 0.6 * Layout::orbSize;
    m.orbBottomPadding = hasFloatingOrb ? 0 : Layout::orbBottomInset;
    return m;
}

int corners(std::optional<Area> area) { return area ? area::emblemCorners(*area) : 4; }

}  // namespace kiv::heroLayout
