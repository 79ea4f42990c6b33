import QtQuick
import QtQuick.Shapes as S
import QtQuick.Templates as T
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// Where a screen's primary action belongs. In a window with a floating orb (Environment.floatingOrb)
// it registers its action there while shown and only keeps the room of the orb above its centre,
// with the orb's glow; otherwise it draws the orb itself. Either way Return runs the action.
// `action` is a function; changing only the action never registers again.
Item {
    id: slot
    objectName: "OrbSlot"

    property string title
    property string help
    property orbRing ring: OrbRing.none
    property var action: null

    readonly property QtObject floatingOrb: Environment.floatingOrb
    readonly property bool isFloating: registration.orb !== null
    readonly property var placeholderLook: Looks.orbPlaceholder(Environment.areaTheme,
                                                                isFloating ? floatingOrb.centreInset : 0, enabled)

    implicitWidth: isFloating ? placeholderLook.width : inlineOrb.implicitWidth
    implicitHeight: isFloating ? placeholderLook.height : inlineOrb.implicitHeight

    OrbSlotRegistration {
        id: registration
        orb: slot.floatingOrb
        title: slot.title
        help: slot.help
        theme: slot.Environment.areaTheme
        isEnabled: slot.enabled
        ring: slot.ring
        action: slot.action
        shown: placeholder.visible
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: slot.visible && slot.enabled
        onActivated: registration.run()
    }

    ScanOrb {
        id: inlineOrb
        objectName: "inlineOrb"
        visible: !slot.isFloating
        anchors.centerIn: parent
        title: slot.title
        ring: slot.ring
        onClicked: registration.run()
        Accessible.description: slot.help
        Controls.ToolTip.text: slot.help
        Controls.ToolTip.visible: hovered && slot.help !== ""
        Controls.ToolTip.delay: 600
    }

    Item {
        id: placeholder
        objectName: "placeholder"
        visible: slot.isFloating
        anchors.fill: parent

        // The orb's glow, centred where the orb's centre will be; it takes no clicks.
        S.Shape {
            id: glow
            objectName: "placeholderGlow"
            readonly property real d: slot.placeholderLook.glowDiameter
            width: d
            height: d
            x: (parent.width - d) / 2
            y: parent.height - slot.placeholderLook.glowCentreAboveBottom - d / 2
            Accessible.ignored: true
            S.ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: S.RadialGradient {
                    centerX: glow.d / 2
                    centerY: glow.d / 2
                    centerRadius: glow.d / 2
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0; color: slot.placeholderLook.glow }
                    GradientStop { position: 1; color: slot.placeholderLook.glowClear }
                }
                PathAngleArc {
                    centerX: glow.d / 2
                    centerY: glow.d / 2
                    radiusX: glow.d / 2
                    radiusY: glow.d / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }

        T.AbstractButton {
            objectName: "placeholderButton"
            anchors.fill: parent
            text: slot.title
            onClicked: registration.run()
            Accessible.name: slot.title
            Accessible.description: slot.help
        }
    }
}
