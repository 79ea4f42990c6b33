import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// A light popover at a control's bounds with its arrow pointing at the control: below it
// ("bottom"), or beside its trailing edge ("trailing"; on the leading side when the window has no
// room there). Escape or a press elsewhere closes it.
Controls.Popup {
    id: popover

    // The control it points at.
    property Item at: null
    property string edge: "bottom"
    readonly property real arrow: 8
    // Whether a trailing popover had to go on the control's leading side.
    readonly property bool flipped: {
        if (edge !== "trailing" || !at || !at.Window.window)
            return false
        const right = at.mapToItem(null, at.width, 0).x + arrow + width
        return right > at.Window.window.width
    }

    parent: at
    padding: 0
    modal: false
    focus: true
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutsideParent
    x: !at ? 0 : edge === "bottom" ? (at.width - width) / 2 : flipped ? -width - arrow : at.width + arrow
    y: !at ? 0 : edge === "bottom" ? at.height + arrow : (at.height - height) / 2

    background: Item {
        Rectangle {
            objectName: "arrow"
            width: popover.arrow * 1.6
            height: width
            rotation: 45
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.12)
            x: popover.edge === "bottom" ? (parent.width - width) / 2
             : popover.flipped ? parent.width - width / 2 : -width / 2
            y: popover.edge === "bottom" ? -height / 2 : (parent.height - height) / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.12)
        }
        // The arrow's inner half, over the border it crosses.
        Rectangle {
            width: popover.arrow * 1.6 - 2
            height: width
            rotation: 45
            color: "white"
            x: popover.edge === "bottom" ? (parent.width - width) / 2
             : popover.flipped ? parent.width - width / 2 - 1 : -width / 2 + 1
            y: popover.edge === "bottom" ? -height / 2 + 1 : (parent.height - height) / 2
        }
    }
}
