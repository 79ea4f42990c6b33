// The treemap in its plain form: every step sums the row and finds its extremes afresh. Slow in
// long rows, but obviously the method; the fast layout must give the same rectangles bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "DesignSystem/Treemap.h"

namespace kiv::test {

// Weights are taken in the given order and out[i] belongs to weights[i]. A row grows while the
// next weight does not worsen its worst side ratio, then becomes a strip spanning the shorter side
// of the free rectangle. For weights 3 and 1 in 400 x 100 the areas are 30000 and 10000: alone the
// first has ratio 3, together the worst is 16, so the first becomes a strip 300 wide.
inline std::vector<Rect> referenceTreemap(const std::vector<double>& weights, Rect in) {
    std::vector<Rect> out(weights.size());
    if (weights.empty()) return out;
    double total = 0;
    for (double w : weights) total += w;
    // Written as !(x > 0) so that a NaN is turned away too; the result is then one zero rectangle
    // per weight.
    if (!(total > 0) || !std::isfinite(total) || !(in.width > 0) || !(in.height > 0)) return out;
    double scale = in.width * in.height / total;
    std::vector<double> area;
    for (double w : weights) area.push_back(w * scale);

    auto sumOf = [&](const std::vector<size_t>& row) {
        double s = 0;
        for (size_t i : row) s += area[i];
        return s;
    };
    auto worst = [&](const std::vector<size_t>& row, double side, bool& computed) {
        double s = sumOf(row), mx = area[row[0]], mn = area[row[0]];
        for (size_t i : row) mx = std::max(mx, area[i]), mn = std::min(mn, area[i]);
        // A zero area or side has no ratio: infinity is returned and the flag tells the caller
        // that it was not measured.
        computed = s > 0 && mn > 0 && side > 0;
        if (!computed) return std::numeric_limits<double>::infinity();
        return std::max(side * side * mx / (s * s), s * s / (side * side * mn));
    };
    Rect free = in;
    auto place = [&](const std::vector<size_t>& row) {
        double rowSum = sumOf(row);
        bool vertical = free.width >= free.height;
        double side = vertical ? free.height : free.width, across = vertical ? free.width : free.height;
        // The cap keeps a rounded-up strip from being thicker than the space left.
        double t = rowSum > 0 && side > 0 ? std::min(rowSum / side, across) : 0;
        if (!(t > 0) || !std::isfinite(t)) {
            for (size_t i : row) out[i] = {free.x, free.y, 0, 0};
            return;
        }
        double at = vertical ? free.y : free.x;
        for (size_t i : row) {
            double len = area[i] / t;
            out[i] = vertical ? Rect{free.x, at, t, len} : Rect{at, free.y, len, t};
            at += len;
        }
        free = vertical ? Rect{free.x + t, free.y, std::max(free.width - t, 0.0), free.height}
                        : Rect{free.x, free.y + t, free.width, std::max(free.height - t, 0.0)};
    };
    std::vector<size_t> row;
    for (size_t n = 0; n < weights.size();) {
        if (row.empty()) {
            row.push_back(n++);
            continue;
        }
        double side = std::min(free.width, free.height);
        std::vector<size_t> with = row;
        with.push_back(n);
        bool cComputed = false, rComputed = false;
        double c = worst(with, side, cComputed), r = worst(row, side, rComputed);
        // A tie joins. A row without a ratio, such as one begun by a zero weight, takes the next
        // weight unless the new ratio is NaN.
        if (rComputed ? c <= r : !std::isnan(c)) {
            row.push_back(n++);
        } else {
            // n stays where it is, so the weight that was refused opens the next row.
            place(row);
            row.clear();
        }
    }
    if (!row.empty()) place(row);
    return out;
}

}  // namespace kiv::test
