import QtQuick
import Kiv.DesignSystem

// Behind a top or bottom bar: the translucent bar material on the standard surface; translucent
// black with a white hairline along the top edge on the immersive one.
Rectangle {
    id: root
    objectName: "BarBackground"

    readonly property var look: Looks.barBackground(Environment.surface, Environment.dark)
    color: look.fill

    Rectangle {
        objectName: "hairline"
        visible: root.look.hairline !== undefined
        width: parent.width
        height: root.look.hairlineHeight
        color: root.look.hairline ?? "transparent"
    }
}
