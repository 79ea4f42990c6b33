#include "KivTidewell/OrbPlacement.h"

#include <cmath>

namespace kiv {

double OrbPlacement::inset(const Input& input) {
    if (input.fullScreen) return raisedInset;
    if (!input.screen || !input.frame) return normalInset;
    // The room between the window's bottom and the screen's; NaN is not less, so it keeps 16.
    const double room = input.screen->bottom() - input.frame->bottom();
    return room < roomBelow ? raisedInset : normalInset;
}

std::optional<OrbPlacement::Place> OrbPlacement::place(const Input& input) {
    if (!input.frame || !input.hasSpec || input.sheetOpen || !input.visible || input.minimised) return std::nullopt;
    const Rect& f = *input.frame;
    const double chosen = inset(input);
    const double half = panelSize / 2;
    // std::round takes halves away from zero.
    return Place{std::round(f.x + input.contentLeading + (f.width - input.contentLeading) * 0.5 - half),
                 std::round(f.bottom() - chosen - half), chosen};
}

}  // namespace kiv
