import QtQuick
// Qualified: Controls brings a Color singleton of its own that would hide the design system's.
import QtQuick.Controls as Controls
import Kiv.DesignSystem

Controls.ApplicationWindow {
    id: window
    title: "Kiv Tidewell"
    width: Layout.windowSize.width
    height: Layout.windowSize.height
    minimumWidth: Layout.minimumWindowSize.width
    minimumHeight: Layout.minimumWindowSize.height
    color: Color.kivBackground
    visible: true

    Loader {
        anchors.fill: parent
        source: startPage === "fonts" ? "FontsPage.qml" : "TokensPage.qml"
    }
}
