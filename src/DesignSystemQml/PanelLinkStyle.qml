import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A text-only link in the panel's accent; its whole frame takes clicks. It looks the same enabled
// or not.
T.AbstractButton {
    id: control
    objectName: "PanelLinkStyle"

    readonly property var look: Looks.panelLink(pressed)

    font: look.font
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.label
    }
}
