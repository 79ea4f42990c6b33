#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "DesignSystem/RoundedPolygon.h"

namespace kiv {
namespace {

constexpr double pi = std::numbers::pi;

// Every point the outline passes through, in order: the move, each line's end, and each arc at
// its start, middle and end.
std::vector<Point> outlinePoints(const Path& p) {
    std::vector<Point> out;
    for (const auto& s : p.segments) {
        if (auto m = std::get_if<path::Move>(&s)) out.push_back(m->to);
        if (auto l = std::get_if<path::Line>(&s)) out.push_back(l->to);
        if (auto a = std::get_if<path::Arc>(&s)) {
            out.push_back(a->start());
            out.push_back(a->at(a->startAngle + a->sweep / 2));
            out.push_back(a->end());
        }
    }
    return out;
}

void expectNear(Point a, Point b, double tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(RoundedPolygon, CornersBelowThreeAreRaisedToThree) {
    struct Row {
        int given, stored;
    } rows[] = {{0, 3}, {2, 3}, {3, 3}, {4, 4}, {-5, 3}};
    for (const auto& r : rows) EXPECT_EQ(RoundedPolygon(r.given, 1, false).corners(), r.stored) << r.given;
}

TEST(RoundedPolygon, ASquareHasItsCornersAtTheRectangleAndStartsAtTheTopMiddle) {
    RoundedPolygon square(4, 0, false);
    auto v = square.vertices({0, 0, 100, 100});
    ASSERT_EQ(v.size(), 4u);
    const Point expected[] = {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
    for (int j = 0; j < 4; ++j) expectNear(v[j], expected[j], 1e-9);

    // Without rounding the outline is the move and a line to each corner, clockwise.
    Path p = square.path({0, 0, 100, 100});
    ASSERT_EQ(p.segments.size(), 6u);
    expectNear(std::get<path::Move>(p.segments[0]).to, {50, 0}, 1e-9);
    for (int j = 0; j < 4; ++j) expectNear(std::get<path::Line>(p.segments[1 + j]).to, expected[j], 1e-9);
    EXPECT_TRUE(std::holds_alternative<path::Close>(p.segments[5]));

    // Rounded, the first arc turns clockwise (a positive sweep, y down) through a quarter turn.
    Path rounded = RoundedPolygon(4, 10, false).path({0, 0, 100, 100});
    auto arc = std::get<path::Arc>(rounded.segments[2]);
    expectNear(arc.centre, {90, 10}, 1e-9);
    EXPECT_NEAR(arc.sweep, pi / 2, 1e-12);
    expectNear(std::get<path::Line>(rounded.segments[1]).to, {90, 0}, 1e-9);
    expectNear(arc.end(), {100, 10}, 1e-9);
}

TEST(RoundedPolygon, ATriangleIsCentredByItsVertexBoxNotItsCircumcentre) {
    Path p = RoundedPolygon(3, 0, false).path({0, 0, 100, 100});
    const double scale = 100 / std::sqrt(3.0);
    EXPECT_NEAR(scale, 57.735, 1e-3);
    Rect box = p.boundingBox();
    EXPECT_NEAR(box.width, 100, 1e-9);
    EXPECT_NEAR(box.height, 1.5 * scale, 1e-9);
    EXPECT_NEAR(box.y, (100 - 1.5 * scale) / 2, 1e-9) << "the box is centred";
    // Flat edge on top, the vertex pointing down.
    auto v = RoundedPolygon(3, 0, false).vertices({0, 0, 100, 100});
    EXPECT_NEAR(v[0].y, v[2].y, 1e-9);
    EXPECT_NEAR(v[1].x, 50, 1e-9);
    EXPECT_NEAR(v[1].y, box.y + box.height, 1e-9);
}

TEST(RoundedPolygon, ShapesHaveAFlatTopAndTheirOwnSides) {
    // Octagon: flat top, bottom and sides; hexagon: flat top and bottom, points left and right.
    auto octagon = RoundedPolygon(8, 0, false).vertices({0, 0, 200, 200});
    EXPECT_NEAR(octagon[7].y, octagon[0].y, 1e-9);  // top
    EXPECT_NEAR(octagon[1].x, octagon[2].x, 1e-9);  // right side
    EXPECT_NEAR(octagon[3].y, octagon[4].y, 1e-9);  // bottom
    EXPECT_NEAR(octagon[5].x, octagon[6].x, 1e-9);  // left side
    auto hexagon = RoundedPolygon(6, 0, false).vertices({0, 0, 200, 200});
    EXPECT_NEAR(hexagon[5].y, hexagon[0].y, 1e-9);
    EXPECT_NEAR(hexagon[2].y, hexagon[3].y, 1e-9);
    EXPECT_NEAR(hexagon[1].y, 100, 1e-9) << "pointed right";
    EXPECT_NEAR(hexagon[4].y, 100, 1e-9) << "pointed left";
    EXPECT_NEAR(hexagon[1].x, 200, 1e-9);
    EXPECT_NEAR(hexagon[4].x, 0, 1e-9);
}

TEST(RoundedPolygon, TheEmblemHexagonFillsItsFaceExactly) {
    // The face of an emblem 330 wide: 330 × 270.6, rounded with 0.16 × 330.
    Path p = RoundedPolygon(6, 52.8, true).path({0, 0, 330, 270.6});
    Rect box = p.boundingBox();
    EXPECT_NEAR(box.x, 0, 1e-9);
    EXPECT_NEAR(box.y, 0, 1e-9);
    EXPECT_NEAR(box.width, 330, 1e-9);
    EXPECT_NEAR(box.height, 270.6, 1e-9);
    // The flat top edge touches y = 0 along a line; the pointed sides touch x = 0 and 330 at mid height.
    auto top = std::get<path::Line>(p.segments[1]).to;
    EXPECT_NEAR(top.y, 0, 1e-9);
    bool left = false, right = false;
    for (const auto& s : p.segments)
        if (auto a = std::get_if<path::Arc>(&s)) {
            EXPECT_NE(a->radiusX, a->radiusY) << "stretched into an ellipse";
            for (double t = 0; t <= 1; t += 1.0 / 64) {
                Point q = a->at(a->startAngle + a->sweep * t);
                left = left || std::abs(q.x) < 1e-6;
                right = right || std::abs(q.x - 330) < 1e-6;
                EXPECT_GE(q.x, -1e-9);
                EXPECT_LE(q.x, 330 + 1e-9);
            }
        }
    EXPECT_TRUE(left && right);
}

TEST(RoundedPolygon, AnEmptyExtentIsReturnedUnstretched) {
    for (bool fills : {true, false}) {
        SCOPED_TRACE(fills);
        Path p = RoundedPolygon(6, 10, fills).path({0, 50, 100, 0});
        Rect box = p.boundingBox();
        EXPECT_EQ(box.height, 0);
        for (const Point& q : outlinePoints(p)) {
            EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
            EXPECT_DOUBLE_EQ(q.y, 50);
        }
        // All points on one line: no arcs, only lines to the corners.
        for (const auto& s : p.segments) EXPECT_FALSE(std::holds_alternative<path::Arc>(s));
    }
}

// PostScript's arct from its definition: the tangent points lie r / tan(θ/2) from the corner along
// each edge, θ the angle between the edges at the corner, and the centre lies on the normal
// through the first tangent point, r away, on the side the path turns to.
struct ReferenceArc {
    Point t1, t2, centre;
};
ReferenceArc arct(Point p0, Point x1, Point x2, double r) {
    const double ax = p0.x - x1.x, ay = p0.y - x1.y, bx = x2.x - x1.x, by = x2.y - x1.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    const double cosTheta = (ax * bx + ay * by) / (la * lb);
    const double d = r * std::sqrt((1 + cosTheta) / (1 - cosTheta));  // r / tan(θ/2)
    const Point t1{x1.x + ax / la * d, x1.y + ay / la * d}, t2{x1.x + bx / lb * d, x1.y + by / lb * d};
    // The direction of travel along the first edge, turned a quarter towards the second.
    const double dx = -ax / la, dy = -ay / la;
    const double turn = (dx * by - dy * bx) > 0 ? 1 : -1;
    const Point centre{t1.x - dy * r * turn, t1.y + dx * r * turn};
    return {t1, t2, centre};
}

// The same outline built by the reference: vertices from the unit circle, the box centred, the
// tangent arcs, then (when filling) the drawn extent stretched onto the rectangle.
std::vector<Point> referenceOutline(int n, double r, bool fills, Rect rect) {
    std::vector<Point> unit;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int j = 0; j < n; ++j) {
        const double a = pi / n - pi / 2 + 2 * pi * j / n;
        unit.push_back({std::cos(a), std::sin(a)});
        minX = std::min(minX, unit.back().x), maxX = std::max(maxX, unit.back().x);
        minY = std::min(minY, unit.back().y), maxY = std::max(maxY, unit.back().y);
    }
    double sx = rect.width / (maxX - minX), sy = rect.height / (maxY - minY);
    if (!fills) sx = sy = std::min(sx, sy);
    const double cx = rect.x + rect.width / 2 - (minX + maxX) / 2 * sx, cy = rect.y + rect.height / 2 - (minY + maxY) / 2 * sy;
    std::vector<Point> p;
    for (auto v : unit) p.push_back({v.x * sx + cx, v.y * sy + cy});

    std::vector<Point> out;
    Point current{(p[n - 1].x + p[0].x) / 2, (p[n - 1].y + p[0].y) / 2};
    out.push_back(current);
    // Arc points sampled as the implementation's, by angle about the reference centre.
    double bx0 = current.x, bx1 = current.x, by0 = current.y, by1 = current.y;
    for (int j = 0; j < n; ++j) {
        ReferenceArc a = arct(current, p[j], p[(j + 1) % n], r);
        const double a1 = std::atan2(a.t1.y - a.centre.y, a.t1.x - a.centre.x);
        double sweep = std::atan2(a.t2.y - a.centre.y, a.t2.x - a.centre.x) - a1;
        if (sweep > pi) sweep -= 2 * pi;
        if (sweep <= -pi) sweep += 2 * pi;
        const Point mid{a.centre.x + r * std::cos(a1 + sweep / 2), a.centre.y + r * std::sin(a1 + sweep / 2)};
        for (Point q : {a.t1, a.t1, mid, a.t2}) out.push_back(q);
        // The extent: the arc's ends, and the centre ± r wherever the arc passes an axis direction.
        for (Point q : {a.t1, a.t2}) bx0 = std::min(bx0, q.x), bx1 = std::max(bx1, q.x), by0 = std::min(by0, q.y), by1 = std::max(by1, q.y);
        const double from = sweep >= 0 ? a1 : a1 + sweep, length = std::abs(sweep);
        for (int k = 0; k < 4; ++k) {
            const double past = std::fmod(k * pi / 2 - from + 4 * pi, 2 * pi);
            if (past > length) continue;
            const double x = a.centre.x + r * std::cos(k * pi / 2), y = a.centre.y + r * std::sin(k * pi / 2);
            bx0 = std::min(bx0, x), bx1 = std::max(bx1, x), by0 = std::min(by0, y), by1 = std::max(by1, y);
        }
        current = a.t2;
    }
    if (fills) {
        const double kx = rect.width / (bx1 - bx0), ky = rect.height / (by1 - by0);
        for (auto& q : out) q = {rect.x + (q.x - bx0) * kx, rect.y + (q.y - by0) * ky};
    }
    return out;
}

TEST(RoundedPolygon, OutlinesMatchAPlainArctForRandomRectanglesAndRadii) {
    std::mt19937 random(49);
    std::uniform_real_distribution<double> origin(-200, 200), side(20, 600), share(0, 1);
    for (int n = 3; n <= 8; ++n)
        for (int trial = 0; trial < 25; ++trial)
            for (bool fills : {false, true}) {
                const Rect rect{origin(random), origin(random), side(random), side(random)};
                // A radius whose tangent points stay within half of the shortest edge.
                const auto corners = RoundedPolygon(n, 0, fills).vertices(rect);
                double holdable = 1e300;
                for (int j = 0; j < n; ++j) {
                    const Point a = corners[(j + n - 1) % n], b = corners[j], c = corners[(j + 1) % n];
                    const double ux = a.x - b.x, uy = a.y - b.y, vx = c.x - b.x, vy = c.y - b.y;
                    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
                    const double theta = std::acos((ux * vx + uy * vy) / (lu * lv));
                    holdable = std::min(holdable, std::min(lu, lv) / 2 * std::tan(theta / 2));
                }
                const double r = holdable * (0.05 + 0.9 * share(random));
                SCOPED_TRACE(testing::Message() << n << " corners, r " << r << (fills ? ", filling" : ""));

                Path p = RoundedPolygon(n, r, fills).path(rect);
                auto got = outlinePoints(p);
                auto want = referenceOutline(n, r, fills, rect);
                const double tolerance = 1e-9;
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i) expectNear(got[i], want[i], tolerance);
                if (fills) {
                    Rect box = p.boundingBox();
                    EXPECT_NEAR(box.x, rect.x, 1e-9);
                    EXPECT_NEAR(box.y, rect.y, 1e-9);
                    EXPECT_NEAR(box.width, rect.width, 1e-9);
                    EXPECT_NEAR(box.height, rect.height, 1e-9);
                }
            }
}

}  // namespace
}  // namespace kiv
