import QtQuick
import Kiv.DesignSystem

// The top strip of the frameless main window: dragging it moves the window, a double click zooms
// it, and the three round buttons close, minimise and zoom. Their looks come later; here they are
// plain circles.
Item {
    id: strip
    height: 52

    readonly property var hostWindow: Window.window

    function zoom() {
        if (!hostWindow) return;
        if (hostWindow.visibility === Window.Maximized) hostWindow.showNormal();
        else hostWindow.showMaximized();
    }

    MouseArea {
        objectName: "dragArea"
        anchors.fill: parent
        onPressed: if (strip.hostWindow) strip.hostWindow.startSystemMove()
        onDoubleClicked: strip.zoom()
    }

    Repeater {
        model: [
            {name: "close", x: 19, label: "Close", run: () => strip.hostWindow.close()},
            {name: "minimise", x: 42, label: "Minimize", run: () => strip.hostWindow.showMinimized()},
            {name: "zoom", x: 65, label: "Zoom", run: () => strip.zoom()},
        ]
        delegate: Rectangle {
            required property var modelData
            objectName: "windowButton." + modelData.name
            x: modelData.x
            y: (strip.height - height) / 2
            width: 14
            height: 14
            radius: 7
            color: Qt.rgba(1, 1, 1, buttonArea.containsMouse ? 0.45 : 0.28)
            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            MouseArea {
                id: buttonArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: parent.modelData.run()
            }
        }
    }
}
