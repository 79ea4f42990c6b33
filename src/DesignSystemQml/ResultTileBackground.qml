import QtQuick
import Kiv.DesignSystem

// The translucent card behind a result tile; a highlighted one is brighter, the border the same.
Item {
    id: root
    objectName: "ResultTileBackground"

    property bool highlighted: false
    readonly property var look: Looks.resultTileBackground(highlighted)

    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.look.radius
        color: root.look.fill
    }
    Rectangle {
        anchors.fill: parent
        radius: root.look.radius
        color: "transparent"
        border.width: root.look.borderWidth
        border.color: root.look.border
    }
}
