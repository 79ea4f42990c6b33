import QtQuick
import Kiv.DesignSystem

// Content padded by 16 on every side, as wide as offered and leading-aligned, on a card fill with
// 12-point corners. Children place themselves in the padded box (`width: parent.width` fills it).
Item {
    id: root
    objectName: "Card"

    default property alias content: holder.data
    readonly property var look: Looks.card

    implicitWidth: holder.childrenRect.width + 2 * look.padding
    implicitHeight: holder.childrenRect.height + 2 * look.padding

    CardFill {
        anchors.fill: parent
        cornerRadius: root.look.radius
    }
    Item {
        id: holder
        objectName: "content"
        x: root.look.padding
        y: root.look.padding
        width: root.width - 2 * root.look.padding
        height: root.height - 2 * root.look.padding
    }
}
