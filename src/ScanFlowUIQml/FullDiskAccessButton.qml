import QtQuick
import Kiv.DesignSystem

// The start screen's way to the system settings page that grants full disk access. `openSettings`
// is a function.
GlassButtonStyle {
    id: button
    objectName: "FullDiskAccessButton"

    property var openSettings: null

    text: qsTr("Allow Full Disk Access to find everything")
    onClicked: {
        if (typeof openSettings === "function")
            openSettings()
    }

    contentItem: Row {
        spacing: 6
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "lock.open"
            size: button.font.pixelSize
            color: button.look.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: button.font
            color: button.look.text
        }
    }
}
