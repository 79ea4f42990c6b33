import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// The glass text button: translucent white with the light edge, or solid white with dark text
// when prominent (no edge); `large` is taller with wider sides. The pressed fill switches at once.
T.AbstractButton {
    id: control
    objectName: "GlassButtonStyle"

    property bool prominent: false
    property bool large: false
    readonly property var look: Looks.glassButton(prominent, large, pressed, enabled)

    font: look.font
    leftPadding: look.paddingH
    rightPadding: look.paddingH
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(look.minHeight, implicitContentHeight + topPadding + bottomPadding)
    opacity: look.opacity

    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: control.look.radius
            color: control.look.fill
        }
        GlassEdge {
            anchors.fill: parent
            radius: control.look.radius
            opacity: control.look.edgeOpacity
            visible: opacity > 0
        }
    }
}
