// The squarified treemap: one rectangle per weight, in input order, each with an area in
// proportion to its weight and as close to square as the greedy method gets. The y axis grows
// downward.
#pragma once

#include <span>
#include <vector>

namespace kiv {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    constexpr double minX() const { return x; }
    constexpr double minY() const { return y; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    bool operator==(const Rect&) const = default;
};

namespace Treemap {
// Empty for no weights; all zero rectangles when the total is not a positive finite number or the
// rectangle is empty.
std::vector<Rect> layout(std::span<const double> weights, Rect in);
}  // namespace Treemap

}  // namespace kiv
