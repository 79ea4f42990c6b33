import QtQuick
import Kiv.DesignSystem

// Close, minimise and zoom of the frameless main window, drawn as the platform draws its own:
// round 14-point buttons, coloured while the window is active and light grey while it is not,
// their symbols showing while the pointer is over the group. `lights` places them and runs them.
// In full screen they show only while the pointer is in the strip. Room after them stays free.
Item {
    id: container
    objectName: "windowButtons"
    height: 52

    required property QtObject lights
    readonly property var hostWindow: Window.window
    readonly property bool fullScreen: hostWindow !== null && hostWindow.visibility === Window.FullScreen
    readonly property bool active: hostWindow !== null && hostWindow.active
    readonly property bool groupHovered: row.children.length > 0 && (closeButton.hovered || minimiseButton.hovered || zoomButton.hovered)

    // On the container, which holds the buttons: a button's own hover leaves it hovered.
    HoverHandler {
        id: stripHover
    }
    // The rest of the strip, where the container does not reach in full screen.
    Item {
        width: container.hostWindow ? container.hostWindow.width : container.width
        height: container.height
        HoverHandler {
            id: wideStripHover
        }
    }

    component WindowButton: Rectangle {
        id: button
        required property string name
        required property string label
        required property color tint
        // The symbol, drawn in the tint's dark shade.
        property string glyph
        readonly property bool hovered: area.containsMouse
        signal activated()

        objectName: "windowButton." + name
        width: 14
        height: 14
        radius: 7
        color: container.active || container.groupHovered ? tint : "#D6D6D6"
        border.width: 0.5
        border.color: Qt.darker(color, 1.18)
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: activated()

        Text {
            anchors.centerIn: parent
            visible: container.groupHovered
            text: button.glyph
            color: Qt.rgba(0, 0, 0, 0.55)
            font.pixelSize: 11
            font.bold: true
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.activated()
        }
    }

    Item {
        id: row
        objectName: "windowButtonRow"
        visible: !container.fullScreen || stripHover.hovered || wideStripHover.hovered

        WindowButton {
            id: closeButton
            name: "close"
            label: "Close"
            tint: "#FF5F57"
            glyph: "×"
            onActivated: container.lights.close()
        }
        WindowButton {
            id: minimiseButton
            name: "minimise"
            label: "Minimize"
            tint: "#FEBC2E"
            glyph: "−"
            onActivated: container.lights.minimise()
        }
        WindowButton {
            id: zoomButton
            name: "zoom"
            label: "Zoom"
            tint: "#28C840"
            glyph: "+"
            onActivated: container.lights.zoom()
        }
    }
}
