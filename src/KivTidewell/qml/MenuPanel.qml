import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The menu-bar panel: the heading, then its buttons, the free-up-memory text under its button.
// Escape closes it.
Rectangle {
    id: view
    required property QtObject panel
    signal dismiss()

    objectName: "menuPanel"
    width: panel.panelWidth
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight
    radius: 10
    color: Environment.colors.windowBackground
    border.width: 1
    border.color: Environment.colors.separator
    focus: true
    Keys.onEscapePressed: view.dismiss()

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 8

        Text {
            objectName: "menuPanelHeading"
            text: view.panel.heading
            font: Fonts.headline
            color: view.Environment.colors.label
            Accessible.role: Accessible.Heading
        }
        Repeater {
            model: view.panel.buttons
            delegate: Column {
                required property var modelData
                width: column.width
                spacing: 4
                Controls.Button {
                    objectName: "menuPanel." + modelData.id
                    width: parent.width
                    text: modelData.title
                    enabled: modelData.id !== "freeUpMemory" || !view.panel.freeingMemory
                    onClicked: view.panel.press(modelData.id)
                }
                Text {
                    objectName: modelData.id === "freeUpMemory" ? "menuPanel.memoryText" : ""
                    visible: modelData.id === "freeUpMemory" && text.length > 0
                    width: parent.width
                    text: modelData.id === "freeUpMemory" ? view.panel.memoryText : ""
                    font: Fonts.caption
                    color: view.Environment.colors.secondaryLabel
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
