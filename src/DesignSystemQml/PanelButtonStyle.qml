import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// The review panel's solid blue action button, at least 92 × 40. Pressed, only the fill dims;
// disabled, it turns pale blue and stays so while pressed.
T.AbstractButton {
    id: control
    objectName: "PanelButtonStyle"

    readonly property var look: Looks.panelButton(pressed, enabled)

    font: look.font
    leftPadding: look.paddingH
    rightPadding: look.paddingH
    implicitWidth: Math.max(look.minWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(look.minHeight, implicitContentHeight + topPadding + bottomPadding)

    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "fill"
        radius: control.look.radius
        color: control.look.fill
    }
}
