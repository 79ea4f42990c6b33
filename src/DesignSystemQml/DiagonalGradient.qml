import QtQuick
import QtQuick.Shapes as S

// A rounded rectangle filled from one unit point to another; Rectangle's own gradients run only
// vertically or horizontally.
S.Shape {
    id: root

    property color startColor
    property color endColor
    property point startPoint: Qt.point(0, 0)
    property point endPoint: Qt.point(1, 1)
    property real radius: 0

    readonly property real r: Math.min(radius, width / 2, height / 2)

    layer.enabled: true
    layer.samples: 4

    S.ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillGradient: S.LinearGradient {
            x1: root.width * root.startPoint.x
            y1: root.height * root.startPoint.y
            x2: root.width * root.endPoint.x
            y2: root.height * root.endPoint.y
            GradientStop { position: 0; color: root.startColor }
            GradientStop { position: 1; color: root.endColor }
        }
        startX: root.r
        startY: 0
        PathLine { x: root.width - root.r; y: 0 }
        PathArc { x: root.width; y: root.r; radiusX: root.r; radiusY: root.r }
        PathLine { x: root.width; y: root.height - root.r }
        PathArc { x: root.width - root.r; y: root.height; radiusX: root.r; radiusY: root.r }
        PathLine { x: root.r; y: root.height }
        PathArc { x: 0; y: root.height - root.r; radiusX: root.r; radiusY: root.r }
        PathLine { x: 0; y: root.r }
        PathArc { x: root.r; y: 0; radiusX: root.r; radiusY: root.r }
    }
}
