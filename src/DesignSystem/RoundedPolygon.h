// A regular polygon with rounded corners that fits, or fills, a rectangle: the outline of the
// areas' emblems. Its outline is a list of segments that any 2-D path library can draw: moves,
// lines, and axis-aligned elliptical arcs given by centre, radii, start angle and sweep. The y
// axis grows downward, so growing angles turn clockwise on screen.
#pragma once

#include <variant>
#include <vector>

#include "DesignSystem/Treemap.h"

namespace kiv {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

namespace path {
struct Move {
    Point to;
};
struct Line {
    Point to;
};
// The points (centre.x + radiusX cos t, centre.y + radiusY sin t) for t from startAngle to
// startAngle + sweep. The arc begins where the path stands.
struct Arc {
    Point centre;
    double radiusX = 0, radiusY = 0;
    double startAngle = 0, sweep = 0;

    Point at(double angle) const;
    Point start() const { return at(startAngle); }
    Point end() const { return at(startAngle + sweep); }
};
// A straight line back to the last move.
struct Close {};
}  // namespace path

using PathSegment = std::variant<path::Move, path::Line, path::Arc, path::Close>;

struct Path {
    std::vector<PathSegment> segments;

    // The drawn extent: every end point and the arcs' extremes, no control points. Zero for an
    // empty path.
    Rect boundingBox() const;
    // Each point q becomes (x + q.x × scaleX, y + q.y × scaleY), for positive scales; arcs stay
    // exact, with their radii scaled.
    Path mapped(double scaleX, double scaleY, double x, double y) const;
};

// Appends the tangent arc of PostScript's arct (the canvas arcTo) from the path's current point:
// a line to where a circle of radius r, tangent to the lines current → corner and corner → next,
// touches the first, then the arc to where it touches the second. With a zero radius, or the
// three points on one line or two of them equal, only a line to the corner. Returns the new
// current point.
Point appendTangentArc(Path& path, Point current, Point corner, Point next, double r);

class RoundedPolygon {
public:
    // Fewer than 3 corners are raised to 3.
    RoundedPolygon(int corners, double cornerRadius, bool fillsRect);

    int corners() const { return corners_; }
    double cornerRadius() const { return cornerRadius_; }
    bool fillsRect() const { return fillsRect_; }

    // The corner points in rect, the first and last symmetric about the upward direction, so the
    // top edge is flat; before any rounding or stretch.
    std::vector<Point> vertices(Rect rect) const;
    // The closed, clockwise outline. The radius is used as given, not limited by the edges. With
    // fillsRect the rounded outline is stretched last so that its extent is exactly rect (unless
    // the extent has no width or height).
    Path path(Rect rect) const;

private:
    int corners_;
    double cornerRadius_;
    bool fillsRect_;
};

}  // namespace kiv
