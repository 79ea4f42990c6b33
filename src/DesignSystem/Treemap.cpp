// The row test needs the row's sum, largest and smallest area for the row with and without the
// next weight. Recomputing them at every step is quadratic in long rows (a million equal sizes
// form rows of thousands), so the row keeps running values, summed in row order so that each sum
// is the same double a fresh sum would give and ties still join the row.
#include "DesignSystem/Treemap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kiv::Treemap {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

double worst(double sum, double largest, double smallest, double side) {
    if (!(sum > 0 && smallest > 0 && side > 0)) return infinity;
    double side2 = side * side, sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

// Lays the row of indices [first, last) into
// `free` and shrinks it.
void placeRow(const std::vector<double>& area, size_t first, size_t last, double rowSum, Rect& free,
              std::vector<Rect>& out) {
    bool vertical = free.width >= free.height;
    double side = vertical ? free.height : free.width;
    double across = vertical ? free.width : free.height;
    // A row of zero weights, or a free rectangle that rounding wore down to nothing, would divide
    // by zero: such rows get empty rectangles where the free space starts. The thickness never
    // exceeds the free space, which rounding alone could otherwise overrun.
    double thickness = rowSum > 0 && side > 0 ? std::min(rowSum / side, across) : 0;
    if (!(thickness > 0) || !std::isfinite(thickness)) {
        for (size_t i = first; i < last; ++i) out[i] = {free.x, free.y, 0, 0};
        return;
    }
    double offset = vertical ? free.y : free.x;
    for (size_t i = first; i < last; ++i) {
        double length = area[i] / thickness;
        out[i] = vertical ? Rect{free.x, offset, thickness, length} : Rect{offset, free.y, length, thickness};
        offset += length;
    }
    if (vertical)
        free = {free.x + thickness, free.y, std::max(free.width - thickness, 0.0), free.height};
    else
        free = {free.x, free.y + thickness, free.width, std::max(free.height - thickness, 0.0)};
}

}  // namespace

std::vector<Rect> layout(std::span<const double> weights, Rect in) {
    std::vector<Rect> out(weights.size());
    if (weights.empty()) return out;
    double total = 0;
    for (double w : weights) total += w;
    if (!(total > 0) || !std::isfinite(total)) return out;
    if (!(in.width > 0) || !(in.height > 0)) return out;

    double scale = in.width * in.height / total;
    std::vector<double> area(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) area[i] = weights[i] * scale;

    // Rows are runs of consecutive indices, since weights are placed in input order.
    Rect free = in;
    size_t rowStart = 0, rowEnd = 0;
    double rowSum = 0, rowMax = 0, rowMin = 0;
    for (size_t n = 0; n < weights.size();) {
        if (rowEnd == rowStart) {
            rowEnd = n + 1;
            rowSum = rowMax = rowMin = area[n];
            ++n;
            continue;
        }
        double side = std::min(free.width, free.height);
        double withSum = rowSum + area[n];
        double withMax = std::max(rowMax, area[n]), withMin = std::min(rowMin, area[n]);
        double c = worst(withSum, withMax, withMin, side);
        bool rowComputed = rowSum > 0 && rowMin > 0 && side > 0;
        double r = worst(rowSum, rowMax, rowMin, side);
        bool join = rowComputed ? c <= r : !std::isnan(c);
        if (join) {
            rowEnd = n + 1;
            rowSum = withSum;
            rowMax = withMax;
            rowMin = withMin;
            ++n;
        } else {
            placeRow(area, rowStart, rowEnd, rowSum, free, out);
            rowStart = rowEnd = n;
        }
    }
    if (rowEnd > rowStart) placeRow(area, rowStart, rowEnd, rowSum, free, out);
    return out;
}

}  // namespace kiv::Treemap
