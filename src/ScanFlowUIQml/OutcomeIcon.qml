import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// The big symbol of the flow's closing screens, with its soft shadow. Decorative.
Item {
    id: icon
    objectName: "OutcomeIcon"

    property string symbol
    property color color: "white"
    property real size: 64

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Symbol {
        id: drawing
        objectName: "symbol"
        anchors.fill: parent
        name: icon.symbol
        size: icon.size
        color: icon.color
        visible: false
    }
    GE.DropShadow {
        anchors.fill: drawing
        source: drawing
        color: Qt.rgba(0, 0, 0, 0.2)
        radius: 8
        samples: 17
        horizontalOffset: 0
        verticalOffset: 3
        // The symbol holds still: blurred once, not in every frame the screen draws.
        cached: true
    }
}
