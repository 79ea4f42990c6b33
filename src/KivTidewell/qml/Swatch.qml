import QtQuick
import Kiv.DesignSystem

// One flat colour with its name.
Row {
    property color swatch
    property string name
    property color ink
    spacing: Spacing.s

    Rectangle {
        width: 24
        height: 24
        radius: 4
        color: parent.swatch
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.name
        font: Fonts.kivPanelSize
        color: parent.ink
        visible: text.length > 0
    }
}
