/*
 * Turns a corner count, a radius and a rectangle into a closed outline of moves, lines and arcs,
 * and measures or rescales such outlines. Corner points are placed on a unit circle and scaled
 * into the rectangle, then each corner is replaced by a tangent arc that starts from the point the
 * previous call returned. Filling the rectangle takes a second pass, because rounding can shrink
 * the extent: the finished outline is measured, then mapped onto the rectangle.
 */
#include "DesignSystem/RoundedPolygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kiv {

namespace {
constexpr double pi = std::numbers::pi;

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point times(Point a, double k) { return {a.x * k, a.y * k}; }
double length(Point a) { return std::hypot(a.x, a.y); }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Starts inverted, minimums at +infinity and maximums at -infinity, so the first point added sets
// all four bounds.
struct Extent {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -std::numeric_limits<double>::infinity(), maxY = maxX;
    void add(Point p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
};
}  // namespace

namespace path {
Point Arc::at(double angle) const { return {centre.x + radiusX * std::cos(angle), centre.y + radiusY * std::sin(angle)}; }
}  // namespace path

Rect Path::boundingBox() const {
    Extent e;
    bool any = false;
    for (const auto& segment : segments) {
        if (auto m = std::get_if<path::Move>(&segment)) {
            e.add(m->to);
            any = true;
        } else if (auto l = std::get_if<path::Line>(&segment)) {
            e.add(l->to);
            any = true;
        } else if (auto a = std::get_if<path::Arc>(&segment)) {
            e.add(a->start());
            e.add(a->end());
            // The extremes lie at the quarter turns the sweep passes.
            const double from = std::min(a->startAngle, a->startAngle + a->sweep);
            const double to = std::max(a->startAngle, a->startAngle + a->sweep);
            // Starts at the first quarter turn not before `from`: a sweep from -0.5 to 2 visits 0
            // and pi/2. Stopping short of `to` loses nothing, since both end points are already
            // added.
            for (double q = std::ceil(from / (pi / 2)) * (pi / 2); q < to; q += pi / 2) e.add(a->at(q));
            any = true;
        }
    }
    // Also reached by a path of only Close segments; the bounds are still infinite then and must
    // not be subtracted.
    if (!any) return {};
    return {e.minX, e.minY, e.maxX - e.minX, e.maxY - e.minY};
}

Path Path::mapped(double scaleX, double scaleY, double x, double y) const {
    auto map = [&](Point p) { return Point{x + p.x * scaleX, y + p.y * scaleY}; };
    Path out;
    out.segments.reserve(segments.size());
    for (const auto& segment : segments) {
        if (auto m = std::get_if<path::Move>(&segment)) {
            out.segments.push_back(path::Move{map(m->to)});
        } else if (auto l = std::get_if<path::Line>(&segment)) {
            out.segments.push_back(path::Line{map(l->to)});
        } else if (auto a = std::get_if<path::Arc>(&segment)) {
            // A circle stretched along the axes is an ellipse with the same parametric angles.
            out.segments.push_back(
                path::Arc{map(a->centre), a->radiusX * scaleX, a->radiusY * scaleY, a->startAngle, a->sweep});
        } else {
            out.segments.push_back(path::Close{});
        }
    }
    return out;
}

Point appendTangentArc(Path& path, Point current, Point corner, Point next, double r) {
    const Point in = minus(current, corner), out = minus(next, corner);
    // These cases have no tangent circle and would divide by zero below.
    if (r == 0 || length(in) == 0 || length(out) == 0 || cross(in, out) == 0) {
        path.segments.push_back(path::Line{corner});
        return corner;
    }
    const Point u = times(in, 1 / length(in)), v = times(out, 1 / length(out));
    // The angle between the two edges at the corner.
    const double theta = std::acos(std::clamp(u.x * v.x + u.y * v.y, -1.0, 1.0));
    // For a right angle and r = 10, the tangent points lie 10 from the corner and the centre 10 /
    // sin(45°), about 14.14, along the bisector.
    const double tangent = r / std::tan(theta / 2);
    const Point t1 = plus(corner, times(u, tangent)), t2 = plus(corner, times(v, tangent));
    const Point bisector = plus(u, v);
    const Point centre = plus(corner, times(bisector, r / std::sin(theta / 2) / length(bisector)));
    const double a1 = std::atan2(t1.y - centre.y, t1.x - centre.x);
    // Both angles come from atan2 and may lie either side of its jump at pi: 170° to -130° differ
    // by -300°, which the loops turn into 60°.
    const double a2 = std::atan2(t2.y - centre.y, t2.x - centre.x);
    // A tangent arc turns by less than half a circle, the short way round.
    double sweep = a2 - a1;
    while (sweep > pi) sweep -= 2 * pi;
    while (sweep <= -pi) sweep += 2 * pi;
    path.segments.push_back(path::Line{t1});
    path.segments.push_back(path::Arc{centre, r, r, a1, sweep});
    return t2;
}

// With two corners the vertex box would have practically no height, and vertices() divides by it.
RoundedPolygon::RoundedPolygon(int corners, double cornerRadius, bool fillsRect)
    : corners_(std::max(3, corners)), cornerRadius_(cornerRadius), fillsRect_(fillsRect) {}

std::vector<Point> RoundedPolygon::vertices(Rect rect) const {
    const int n = corners_;
    // Half a step past straight up: four corners start at -45°, the top right, and end at the top
    // left.
    const double start = pi / n - pi / 2;
    std::vector<Point> unit;
    Extent box;
    for (int j = 0; j < n; ++j) {
        const double theta = start + 2 * pi * j / n;
        unit.push_back({std::cos(theta), std::sin(theta)});
        box.add(unit.back());
    }
    // Separate scales fill the rectangle but distort the polygon; the smaller one for both keeps
    // it regular.
    double sx = rect.width / (box.maxX - box.minX), sy = rect.height / (box.maxY - box.minY);
    if (!fillsRect_) sx = sy = std::min(sx, sy);
    // The vertex box is centred, not the polygon's own centre.
    const double cx = rect.x + rect.width / 2 - (box.minX + box.maxX) / 2 * sx;
    const double cy = rect.y + rect.height / 2 - (box.minY + box.maxY) / 2 * sy;
    std::vector<Point> points;
    for (const Point& v : unit) points.push_back({v.x * sx + cx, v.y * sy + cy});
    return points;
}

Path RoundedPolygon::path(Rect rect) const {
    const std::vector<Point> p = vertices(rect);
    const size_t n = p.size();
    Path outline;
    // Starting halfway along the top edge lets the first corner be rounded like the others, and
    // Close then runs along that straight edge.
    Point current = times(plus(p[n - 1], p[0]), 0.5);
    outline.segments.push_back(path::Move{current});
    for (size_t j = 0; j < n; ++j) current = appendTangentArc(outline, current, p[j], p[(j + 1) % n], cornerRadius_);
    outline.segments.push_back(path::Close{});
    if (!fillsRect_) return outline;

    const Rect bb = outline.boundingBox();
    if (!(bb.width > 0) || !(bb.height > 0)) return outline;
    // The offsets cancel the scaled origin: an extent from 10 to 90 in a rectangle from 0 to 100
    // gives kx = 1.25 and offset -12.5, so 10 lands on 0 and 90 on 100.
    const double kx = rect.width / bb.width, ky = rect.height / bb.height;
    return outline.mapped(kx, ky, rect.x - bb.x * kx, rect.y - bb.y * ky);
}

}  // namespace kiv
