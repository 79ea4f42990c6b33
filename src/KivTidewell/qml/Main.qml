import QtQuick
// Qualified: Controls brings a Color singleton of its own that would hide the design system's.
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The app's window around one page; the shell hands in the page and the size. The main window is
// frameless, its content reaching the top edge under its own title-bar strip.
Controls.ApplicationWindow {
    id: window

    required property url pageSource
    required property size startSize
    // The page's initial properties, for pages whose parts are made in C++.
    property var pageProperties: ({})
    property bool isMain: false
    // The main window's shape sets it: the radius of the window's rounded outline.
    property real cornerRadius: 0

    objectName: isMain ? "main" : ""
    flags: isMain ? (Qt.Window | Qt.FramelessWindowHint) : Qt.Window
    title: "Kiv Tidewell"
    width: startSize.width
    height: startSize.height
    // A smaller size asked for is kept, so pages can be checked small.
    minimumWidth: Math.min(Layout.minimumWindowSize.width, startSize.width)
    minimumHeight: Math.min(Layout.minimumWindowSize.height, startSize.height)
    // The main window's corners show what is behind it, so it is made with an alpha channel.
    color: isMain ? "transparent" : Color.kivBackground
    font: Looks.bodyFont
    visible: true

    Loader {
        objectName: "pageLoader"
        anchors.fill: parent
        Component.onCompleted: setSource(window.pageSource, window.pageProperties)
    }
}
