import QtQuick
import Kiv.DesignSystem

// The review panel's 16-point check box: filled with a tick or a dash, an empty outline, or the
// grey lock of an item that cannot be chosen, whatever its state. Decorative: rows speak for it.
// `checkState` takes PanelCheckboxState's cases (Item already owns `state`).
Item {
    id: root
    objectName: "PanelCheckbox"

    property int checkState: PanelCheckboxState.off
    property bool locked: false
    readonly property var look: Looks.panelCheckbox(checkState, locked)

    implicitWidth: look.box
    implicitHeight: look.box
    Accessible.ignored: true

    Rectangle {
        objectName: "square"
        anchors.centerIn: parent
        width: root.look.box
        height: root.look.box
        radius: root.look.radius
        color: root.look.fill
        border.width: root.look.borderWidth
        border.color: root.look.border
    }
    Symbol {
        anchors.centerIn: parent
        visible: root.look.symbol !== ""
        name: root.look.symbol
        size: root.look.symbolSize
        color: root.look.symbolColor
    }
}
