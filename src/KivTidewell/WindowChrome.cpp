/*
 * Pure geometry and choice rules for the frameless window, with no state and no Qt types. The
 * functions do not call each other: one places the title buttons, one turns the two double-click
 * settings into an action, and one tells which edges a pointer position would resize.
 */
#include "KivTidewell/WindowChrome.h"

#include <algorithm>
#include <cmath>

namespace kiv {

std::array<WindowChrome::Point, 3> WindowChrome::buttonOrigins(double closeLeft, double minimiseLeft,
                                                               const std::array<double, 3>& heights) {
    // A row not laid out yet reports every button at one place.
    const double gap = minimiseLeft - closeLeft;
    const double step = gap > 0 ? gap : fallbackStep;
    std::array<Point, 3> origins;
    for (int i = 0; i < 3; ++i) {
        // std::round takes halves away from zero, as the strip's centring wants.
        origins[i] = {firstButtonX + i * step, std::round((stripHeight - heights[i]) / 2)};
    }
    return origins;
}

WindowChrome::DoubleClick WindowChrome::doubleClickAction(const std::optional<std::string>& systemChoice,
                                                          const std::optional<std::string>& desktopChoice) {
    // A system choice that is set decides alone: any other text, even "minimize" in lower case,
    // means zoom and the desktop is not asked.
    if (systemChoice) {
        if (*systemChoice == "Minimize") return DoubleClick::minimize;
        if (*systemChoice == "None") return DoubleClick::none;
        return DoubleClick::zoom;
    }
    // An empty optional equals no text, so a missing desktop choice falls through to zoom.
    if (desktopChoice == "minimize") return DoubleClick::minimize;
    if (desktopChoice == "none") return DoubleClick::none;
    return DoubleClick::zoom;
}

WindowChrome::Edges WindowChrome::resizeEdges(double x, double y, double width, double height, double cornerRadius) {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    // Capped at half the shorter side, so opposite corners cannot overlap.
    const double r = std::min(cornerRadius, std::min(width, height) / 2);
    if (r > resizeBorder) {
        const bool left = x < r, right = x >= width - r, top = y < r, bottom = y >= height - r;
        if ((left || right) && (top || bottom)) {
            const double cx = left ? r : width - r, cy = top ? r : height - r;
            // With r 20 and a border of 6, the point (8, 8) lies about 17 from the centre (20,
            // 20), at least 14, so it resizes left and top though neither coordinate is within 6.
            // At (11, 11) the distance is 12.7 and no edge is returned.
            if (std::hypot(x - cx, y - cy) >= r - resizeBorder) return {left, top, right, bottom};
        }
    }
    return {x < resizeBorder, y < resizeBorder, x >= width - resizeBorder, y >= height - resizeBorder};
}

}  // namespace kiv
