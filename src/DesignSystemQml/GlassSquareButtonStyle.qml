import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A square glass button (a corner button): the glass square, shrinking to 0.96 while held, its
// scale and fill animated both ways. Give it a contentItem drawn in `foreground`.
T.AbstractButton {
    id: control
    objectName: "GlassSquareButtonStyle"

    // A colour, or null for no ring.
    property var ring: null
    readonly property var look: Looks.glassSquare(pressed, ring)
    readonly property color foreground: look.foreground

    implicitWidth: look.side
    implicitHeight: look.side
    scale: Looks.pressScale(pressed)
    Behavior on scale { MotionAnimation {} }

    background: GlassSquare {
        pressed: control.pressed
        ring: control.ring
        animated: true
    }
}
