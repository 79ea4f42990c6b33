import QtQuick
import Kiv.DesignSystem

// Behind a feature screen's content: the window's background on the standard surface, nothing on
// the immersive one, where the backdrop behind the screen shows through. Place it first in the
// screen's root, filling it.
Rectangle {
    readonly property var background: Looks.screenBackground(Environment.surface, Environment.dark)
    objectName: "ScreenBackground"
    visible: background !== undefined
    color: background ?? "transparent"
}
