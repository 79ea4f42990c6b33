import QtQuick
import Kiv.DesignSystem

// The face of a small square glass button: the fill, the light edge and, when `ring` is a colour,
// a 1.5-point ring over the edge inside the same outline. With `animated`, fill changes take the
// press motion.
Item {
    id: root
    objectName: "GlassSquare"

    property bool pressed: false
    // A colour, or null for no ring.
    property var ring: null
    property bool animated: false
    readonly property var look: Looks.glassSquare(pressed, ring)

    implicitWidth: look.side
    implicitHeight: look.side

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: root.look.radius
        color: root.look.fill
        Behavior on color {
            enabled: root.animated
            MotionAnimation {}
        }
    }
    GlassEdge {
        anchors.fill: parent
        radius: root.look.radius
    }
    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        visible: root.look.ring !== undefined
        radius: root.look.radius
        color: "transparent"
        border.width: root.look.ringWidth
        border.color: root.look.ring ?? "transparent"
    }
}
