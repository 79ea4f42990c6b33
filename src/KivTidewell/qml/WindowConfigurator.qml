import QtQuick

// Hands the window it is shown in to `attach`, on the next turn after it is made and whenever the
// window changes.
Item {
    id: configurator
    signal attach(var window)

    readonly property var hostWindow: Window.window
    onHostWindowChanged: Qt.callLater(handOver)
    Component.onCompleted: Qt.callLater(handOver)
    function handOver() {
        if (hostWindow) attach(hostWindow);
    }
}
