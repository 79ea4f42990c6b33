import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A white text link in the surrounding font, semibold; underlined while the pointer is over it
// and it is enabled. Only the label's own frame takes clicks.
T.AbstractButton {
    id: control
    objectName: "GlassLinkStyle"

    readonly property bool hovering: hover.hovered
    readonly property var look: Looks.glassLink(pressed, hovering, enabled)

    font.weight: Font.DemiBold
    font.underline: look.underline
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: look.opacity

    Accessible.name: text

    HoverHandler { id: hover }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.foreground
    }
}
