import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// The light edge of every glass control: the edge gradient (brighter at the top) seen only through
// the rounded outline stroked `lineWidth` inside the item.
Item {
    id: edge
    objectName: "GlassEdge"

    property real radius: 0
    property real lineWidth: Looks.glassEdge.width

    Accessible.ignored: true

    Rectangle {
        id: gradient
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0; color: Looks.glassEdge.top }
            GradientStop { position: 1; color: Looks.glassEdge.bottom }
        }
    }
    Rectangle {
        id: outline
        anchors.fill: parent
        visible: false
        color: "transparent"
        radius: edge.radius
        border.width: edge.lineWidth
        border.color: "white"
        antialiasing: true
    }
    GE.OpacityMask {
        anchors.fill: parent
        source: gradient
        maskSource: outline
    }
}
