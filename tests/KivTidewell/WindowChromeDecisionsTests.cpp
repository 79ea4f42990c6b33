// What the main window's chrome decides without a window: the window buttons' places, the title
// strip's double-click choice, the resize border and the rounded outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "KivTidewell/WindowChrome.h"
#include "WindowShape.h"

namespace kiv {
namespace {

using Point = WindowChrome::Point;

TEST(WindowChrome, ButtonsStepFromTheReportedGapAndCentreInTheStrip) {
    const struct Case {
        const char* name;
        double close, minimise;
        std::array<double, 3> heights;
        std::array<Point, 3> origins;
    } cases[] = {
        {"the platform's gap", 7, 30, {14, 14, 14}, {{{19, 19}, {42, 19}, {65, 19}}}},
        {"a wider gap", 0, 26, {14, 14, 14}, {{{19, 19}, {45, 19}, {71, 19}}}},
        {"a row not laid out", 0, 0, {14, 14, 14}, {{{19, 19}, {42, 19}, {65, 19}}}},
        {"minimise before close", 40, 17, {14, 14, 14}, {{{19, 19}, {42, 19}, {65, 19}}}},
        // 18.5 and 19.5 round up, -0.5 away from zero to -1.
        {"odd heights", 19, 42, {15, 13, 53}, {{{19, 19}, {42, 20}, {65, -1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowChrome::buttonOrigins(c.close, c.minimise, c.heights), c.origins);
    }
}

TEST(WindowChrome, TheSystemsChoiceComesFirstThenTheDesktopsAndElseZoom) {
    using D = WindowChrome::DoubleClick;
    const std::optional<std::string> none;
    const struct Case {
        std::optional<std::string> system, desktop;
        D action;
    } cases[] = {
        {"Minimize", none, D::minimize},
        {"None", none, D::none},
        {"Maximize", none, D::zoom},
        {none, none, D::zoom},
        {"Minimize", "none", D::minimize},
        {"Maximize", "minimize", D::zoom},
        {none, "minimize", D::minimize},
        {none, "none", D::none},
        {none, "toggle-maximize", D::zoom},
        {none, "lower", D::zoom},
        // The two vocabularies do not mix.
        {"minimize", none, D::zoom},
        {none, "Minimize", D::zoom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system.value_or("(unset)") + " / " + c.desktop.value_or("(unset)"));
        EXPECT_EQ(WindowChrome::doubleClickAction(c.system, c.desktop), c.action);
    }
}

TEST(WindowChrome, TheBorderBandResizesItsEdgesAndCorners) {
    using E = WindowChrome::Edges;
    const struct Case {
        double x, y;
        E edges;
    } cases[] = {
        {500, 300, {}},
        {0, 300, {.left = true}},
        {5.9, 300, {.left = true}},
        {6, 300, {}},
        {899, 300, {.right = true}},
        {894, 300, {.right = true}},
        {500, 2, {.top = true}},
        {500, 619, {.bottom = true}},
        {3, 3, {.left = true, .top = true}},
        {897, 617, {.right = true, .bottom = true}},
        {-1, 300, {}},
        {900, 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(WindowChrome::resizeEdges(c.x, c.y, 900, 620), c.edges);
    }
    // Rounded by 25: the corners' band runs along the arcs, inside the outline.
    const Case rounded[] = {
        {9, 9, {.left = true, .top = true}},
        {891, 611, {.right = true, .bottom = true}},
        {891, 9, {.top = true, .right = true}},
        {3, 20, {.left = true, .top = true}},
        {20, 20, {}},
        {12, 12, {}},
        {3, 300, {.left = true}},
        {500, 617, {.bottom = true}},
        {26, 3, {.top = true}},
    };
    for (const auto& c : rounded) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " rounded");
        EXPECT_EQ(WindowChrome::resizeEdges(c.x, c.y, 900, 620, 25), c.edges);
    }
}

}  // namespace
}  // namespace kiv

// The rounded outline holds exactly the pixels whose centres lie inside the rounded rectangle,
// the radius capped at half the shorter side; no radius means no shape.
TEST(WindowShape, TheRoundedOutlineHoldsThePixelsWhoseCentresLieInside) {
    struct Case {
        QSize size;
        double radius;
    };
    for (const Case& c : {Case{{1200, 720}, 25}, Case{{900, 620}, 25}, Case{{61, 40}, 12.5}, Case{{80, 30}, 25}}) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " r " + std::to_string(c.radius));
        const QRegion shape = kiv::app::WindowShape::roundedRegion(c.size, c.radius);
        const double r = std::min(c.radius, std::min(c.size.width(), c.size.height()) / 2.0);
        int wrong = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                // The nearest point of the rectangle shrunk by the radius, and the centre's distance to it.
                const double px = x + 0.5, py = y + 0.5;
                const double nx = std::clamp(px, r, c.size.width() - r), ny = std::clamp(py, r, c.size.height() - r);
                const bool inside = std::hypot(px - nx, py - ny) <= r;
                if (shape.contains(QPoint(x, y)) != inside) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(shape.boundingRect(), QRect(QPoint(0, 0), c.size));
    }
    EXPECT_TRUE(kiv::app::WindowShape::roundedRegion({1200, 720}, 0).isEmpty());
}
