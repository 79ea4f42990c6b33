import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The window "settings": it holds its place until the settings screens fill it.
Controls.ApplicationWindow {
    title: "Settings"
    width: 640
    height: 460
    color: Color.kivBackground
    font: Looks.bodyFont

    Text {
        anchors.centerIn: parent
        text: "Settings"
        color: "white"
        font.pixelSize: 20
    }
}
