import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// The filled call to action: a capsule in the app's blue, or the area's accent-to-top gradient on
// the immersive surface. Only the fill dims, never the label; press and disabled switch at once.
T.AbstractButton {
    id: control
    objectName: "PrimaryButtonStyle"

    readonly property var look: Looks.primaryButton(pressed, enabled, Environment.surface, Environment.areaTheme)

    font: look.font
    leftPadding: look.paddingH
    rightPadding: look.paddingH
    topPadding: look.paddingV
    bottomPadding: look.paddingV
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(look.minHeight, implicitContentHeight + topPadding + bottomPadding)

    Accessible.name: text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.look.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Item {
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: height / 2
            opacity: control.look.fillOpacity
            gradient: Gradient {
                GradientStop { position: 0; color: control.look.fillStart }
                GradientStop { position: 1; color: control.look.fillEnd }
            }
        }
        Rectangle {
            objectName: "border"
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: control.look.borderWidth
            border.color: control.look.border
        }
    }
}
