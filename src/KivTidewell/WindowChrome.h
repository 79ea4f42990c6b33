// The main window's chrome decided without a window: where the three window buttons sit in the
// 52-point title strip, what a double click on the strip does, how round the corners are, and
// which edges a press near the border of the frameless window resizes. Coordinates are the
// toolkit's, top-left origin.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace kiv {

struct WindowChrome {
    static constexpr double stripHeight = 52;
    static constexpr double buttonSize = 14;
    static constexpr double firstButtonX = 19;
    // The platform's own gap between the buttons' leading edges, for a row that reports none.
    static constexpr double fallbackStep = 23;
    static constexpr double windowedRadius = 25;
    // A press on the bare background becomes a move once it has gone this far.
    static constexpr double backgroundMoveDistance = 3;
    static constexpr double resizeBorder = 6;

    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    // The origins of close, minimise and zoom, from where the close and minimise buttons' leading
    // edges stand now and each button's height.
    static std::array<Point, 3> buttonOrigins(double closeLeft, double minimiseLeft, const std::array<double, 3>& heights);

    static double cornerRadius(bool fullScreen) { return fullScreen ? 0 : windowedRadius; }

    enum class DoubleClick { minimize, none, zoom };
    // The system's choice ("AppleActionOnDoubleClick") when it has one, else the desktop's
    // (action-double-click-titlebar); anything unknown zooms.
    static DoubleClick doubleClickAction(const std::optional<std::string>& systemChoice,
                                         const std::optional<std::string>& desktopChoice);

    struct Edges {
        bool left = false, top = false, right = false, bottom = false;
        bool any() const { return left || top || right || bottom; }
        bool operator==(const Edges&) const = default;
    };
    // The edges a press at (x, y) in a window of that size resizes; none away from the border.
    // With rounded corners of `cornerRadius`, the band follows each corner's arc, so a press just
    // inside the rounded outline resizes both of that corner's edges.
    static Edges resizeEdges(double x, double y, double width, double height, double cornerRadius = 0);
};

}  // namespace kiv
