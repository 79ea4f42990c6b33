import QtQuick
import Kiv.DesignSystem

// Stands in for a screen that comes later: a heading, a line and the buttons that move the flow
// on ([{title, name, run}]).
Column {
    id: placeholder

    property string heading
    property string message
    property var actions: []

    spacing: 18

    Text {
        objectName: "heading"
        anchors.horizontalCenter: parent.horizontalCenter
        text: placeholder.heading
        font: Fonts.kivScreenTitle
        color: "white"
    }
    Text {
        objectName: "message"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 520)
        visible: text !== ""
        text: placeholder.message
        font: Fonts.kivHeroSubtitle
        color: Qt.rgba(1, 1, 1, 0.75)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        Repeater {
            model: placeholder.actions
            delegate: GlassButtonStyle {
                required property var modelData
                objectName: modelData.name
                large: true
                text: modelData.title
                onClicked: modelData.run()
            }
        }
    }
}
