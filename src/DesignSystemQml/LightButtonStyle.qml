import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A light button with dark text for light surfaces; disabled, the whole is drawn at 0.45.
T.AbstractButton {
    id: control
    objectName: "LightButtonStyle"

    readonly property var look: Looks.lightButton(pressed, enabled)

    font: look.face.font
    leftPadding: look.face.paddingH
    rightPadding: look.face.paddingH
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(look.face.minHeight, implicitContentHeight + topPadding + bottomPadding)
    opacity: look.opacity

    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.face.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: LightButtonFace {
        objectName: "face"
        pressed: control.pressed
    }
}
