import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// Press feedback for custom-drawn controls: the content, unchanged, shrinks to 0.96 while held,
// animated both ways. Give it a contentItem.
T.AbstractButton {
    id: control
    objectName: "PressScaleStyle"

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    scale: Looks.pressScale(pressed)
    Behavior on scale { MotionAnimation {} }

    Accessible.name: text
}
