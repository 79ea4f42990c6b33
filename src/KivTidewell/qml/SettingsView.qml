import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The settings window's content: the General tab's switches, each bound straight onto its
// setting in the store.
Rectangle {
    id: view
    required property QtObject settings

    objectName: "settingsView"
    width: settings.viewWidth
    height: settings.viewHeight
    color: Environment.colors.windowBackground

    Column {
        x: 40
        y: 32
        width: parent.width - 80
        spacing: 4

        Text {
            text: "General"
            font: Fonts.title2
            color: view.Environment.colors.label
            Accessible.role: Accessible.Heading
            bottomPadding: 12
        }
        Repeater {
            model: view.settings.rows
            delegate: Rectangle {
                required property var modelData
                width: parent.width
                height: 44
                radius: 6
                color: view.Environment.colors.controlBackground
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    text: modelData.title
                    font: Fonts.body
                    color: view.Environment.colors.label
                }
                Controls.Switch {
                    id: toggle
                    objectName: "setting." + modelData.id
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    checked: view.settings.values[modelData.id] === true
                    Accessible.name: modelData.title
                    onToggled: view.settings.set(modelData.id, checked)
                    // The system's switch: the accent colour when on, a quiet track when off.
                    indicator: Rectangle {
                        x: toggle.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 38
                        implicitHeight: 22
                        radius: 11
                        color: toggle.checked ? Color.kivBlue : view.Environment.colors.separator
                        Rectangle {
                            x: toggle.checked ? parent.width - width - 2 : 2
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            radius: 9
                            color: "white"
                        }
                    }
                }
            }
        }
    }
}
