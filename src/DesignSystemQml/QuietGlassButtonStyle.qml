import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A quiet button for the glass look: no fill at rest, a faint one under the pointer and a
// brighter one while held. Hover changes fade; presses switch at once. Custom content draws in
// `foreground`.
T.AbstractButton {
    id: control
    objectName: "QuietGlassButtonStyle"

    readonly property bool hovering: hover.hovered
    readonly property var look: Looks.quietGlassButton(pressed, hovering, enabled)
    // The look as hover alone makes it; only this part animates.
    readonly property var hoverLook: Looks.quietGlassButton(false, hovering, enabled)
    property color hoverLabel: hoverLook.label
    property color hoverFill: hoverLook.fill
    Behavior on hoverLabel { MotionAnimation {} }
    Behavior on hoverFill { MotionAnimation {} }
    readonly property color foreground: pressed ? look.label : hoverLabel

    font: look.font
    leftPadding: look.paddingH
    rightPadding: look.paddingH
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(look.minHeight, implicitContentHeight + topPadding + bottomPadding)
    opacity: look.opacity

    Accessible.name: text

    HoverHandler { id: hover }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "fill"
        radius: control.look.radius
        color: control.pressed ? control.look.fill : control.hoverFill
    }
}
