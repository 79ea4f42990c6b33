import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// A symbol painted with a vertical gradient (the symbol's drawing as a mask over it), with an
// optional drop shadow ({color, radius, offsetX, offsetY}).
Item {
    id: root

    property string name
    property real size: 16
    property color topColor: "white"
    property color bottomColor: "white"
    property var shadow: null

    implicitWidth: size
    implicitHeight: size

    Symbol {
        id: glyph
        anchors.fill: parent
        name: root.name
        size: root.size
        visible: false
    }
    Rectangle {
        id: paint
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            GradientStop { position: 0; color: root.topColor }
            GradientStop { position: 1; color: root.bottomColor }
        }
    }
    GE.OpacityMask {
        id: painted
        anchors.fill: parent
        source: paint
        maskSource: glyph
        visible: root.shadow === null
    }
    LookShadow {
        anchors.fill: parent
        source: painted
        visible: root.shadow !== null
        shadow: root.shadow ?? ({color: "transparent", radius: 0, offsetX: 0, offsetY: 0})
    }
}
