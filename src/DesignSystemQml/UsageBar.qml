import QtQuick
import Kiv.DesignSystem

// A thin bar the width it is given: a faint track and, from the leading edge, the tint over the
// fraction of it (never narrower than a nub). It says its percentage, which is not held to
// 0...100 as the fill is.
Item {
    id: root
    objectName: "UsageBar"

    property real fraction: 0
    property color tint: Color.kivBlue
    readonly property var look: Looks.usageBar(Environment.dark)

    implicitWidth: 100
    implicitHeight: look.height
    height: look.height

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: root.look.track
    }
    Rectangle {
        objectName: "fill"
        width: Looks.usageBarFill(root.width, root.fraction)
        height: parent.height
        radius: height / 2
        color: root.tint
    }

    Accessible.role: Accessible.ProgressBar
    Accessible.description: Looks.usageBarValue(fraction)
}
