import QtQuick
import Kiv.DesignSystem

// The light face of buttons on light surfaces, dimmed to 0.8 while pressed. Use it as a button's
// background; `look` holds the font, text colour, padding and minimum height that go with it.
Rectangle {
    objectName: "LightButtonFace"

    property bool pressed: false
    readonly property var look: Looks.lightButtonFace(pressed)

    implicitHeight: look.minHeight
    radius: look.radius
    color: look.fill
}
