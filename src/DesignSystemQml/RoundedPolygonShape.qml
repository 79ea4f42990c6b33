import QtQuick
import QtQuick.Shapes as S
import Kiv.DesignSystem

// A regular polygon with rounded corners, fitted into the item or, with fillsRect, stretched so
// that its rounded outline fills it. `margin` keeps the outline that far inside the item, for a
// stroke centred on it. Fill with fillColor or fillGradient; stroke with strokeColor.
S.Shape {
    id: root
    objectName: "RoundedPolygonShape"

    property int corners: 4
    property real cornerRadius: 0
    property bool fillsRect: false
    property real margin: 0
    property alias fillColor: outline.fillColor
    property alias fillGradient: outline.fillGradient
    property alias strokeColor: outline.strokeColor
    property alias strokeWidth: outline.strokeWidth
    property alias joinStyle: outline.joinStyle
    property alias miterLimit: outline.miterLimit
    property alias capStyle: outline.capStyle

    readonly property var path: Looks.roundedPolygon(corners, cornerRadius, fillsRect, margin, margin,
                                                     Math.max(0, width - 2 * margin),
                                                     Math.max(0, height - 2 * margin))

    // Shapes draw without antialiasing; a multisampled layer smooths the edge.
    layer.enabled: true
    layer.samples: 4

    S.ShapePath {
        id: outline
        strokeColor: "transparent"
        strokeWidth: 0
        fillColor: "white"
    }

    Component { id: lineElement; PathLine {} }
    Component { id: arcElement; PathArc {} }

    // The path's elements change in kind only when the corner count or the rounding does; else
    // the same elements move.
    property var kinds: []
    function rebuild() {
        const elements = path.elements;
        const wanted = elements.map(e => e.arc);
        const same = wanted.length === kinds.length && wanted.every((k, i) => k === kinds[i]);
        outline.startX = path.startX;
        outline.startY = path.startY;
        if (same) {
            for (let i = 0; i < elements.length; ++i) place(outline.pathElements[i], elements[i]);
            return;
        }
        const old = [];
        for (let i = 0; i < outline.pathElements.length; ++i) old.push(outline.pathElements[i]);
        const made = elements.map(e => place((e.arc ? arcElement : lineElement).createObject(outline), e));
        outline.pathElements = made;
        kinds = wanted;
        old.forEach(o => o.destroy());
    }
    function place(element, e) {
        element.x = e.x;
        element.y = e.y;
        if (e.arc) {
            element.radiusX = e.radiusX;
            element.radiusY = e.radiusY;
            element.direction = e.clockwise ? PathArc.Clockwise : PathArc.Counterclockwise;
        }
        return element;
    }
    onPathChanged: rebuild()
    Component.onCompleted: rebuild()
}
