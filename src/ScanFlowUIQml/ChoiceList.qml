import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// The choices of the review's select and sort menus, one row each, the current one ticked. The
// tick's column stays when nothing is ticked, so the titles line up. It closes nothing: whoever
// shows it closes its popup after `choose` returns.
Column {
    id: list
    objectName: "ChoiceList"

    // [{title, current}]; titles are distinct.
    property var choices: []
    // Called with the pressed choice's title.
    property var choose: null

    padding: 6
    // Every row as wide as the widest, and the list at least 180 wide.
    readonly property real rowWidth: {
        let widest = 180 - 2 * padding
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }

    Repeater {
        id: rows
        model: list.choices
        delegate: T.AbstractButton {
            id: choice
            required property var modelData
            objectName: "choice." + modelData.title
            width: list.rowWidth
            implicitWidth: label.implicitWidth + 20
            height: 26
            text: modelData.title
            Accessible.name: text
            Accessible.checked: modelData.current
            onClicked: {
                if (typeof list.choose === "function")
                    list.choose(modelData.title)
            }

            background: Rectangle {
                radius: 5
                color: choice.hovered || choice.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
            }
            Row {
                id: label
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Symbol {
                    objectName: "checkmark"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    size: 11
                    color: PanelPalette.text
                    opacity: choice.modelData.current ? 1 : 0
                }
                Text {
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: choice.text
                    font.family: Fonts.kivPanelControl.family
                    font.pixelSize: 13
                    color: PanelPalette.text
                }
            }
        }
    }
}
