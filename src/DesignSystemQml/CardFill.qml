import QtQuick
import Kiv.DesignSystem

// A card's background for the current surface: translucent white on the immersive backdrop, the
// card colour with a faint outline on the standard look. The outline lies inside the shape.
Item {
    id: root
    objectName: "CardFill"

    property real cornerRadius: Spacing.cardRadius
    readonly property var look: Looks.cardFill(Environment.surface, Environment.dark)

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: root.look.fill
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: root.look.borderWidth
        border.color: root.look.border
    }
}
