import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// The light edge of every glass control: the edge gradient (brighter at the top) seen only through
// the rounded outline stroked `lineWidth` inside the item. The orb's rim is the same with its own
// colours.
Item {
    id: edge
    objectName: "GlassEdge"

    property real radius: 0
    property real lineWidth: Looks.glassEdge.width
    property color topColor: Looks.glassEdge.top
    property color bottomColor: Looks.glassEdge.bottom

    Accessible.ignored: true

    Rectangle {
        id: gradient
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0; color: edge.topColor }
            GradientStop { position: 1; color: edge.bottomColor }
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
