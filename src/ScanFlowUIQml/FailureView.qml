import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// A scan that stopped with an error: the gold triangle, the message as it came, "Back" and
// "Try Again", which Return presses. `retry` and `back` are functions.
FlowOutcomeFrame {
    id: view
    objectName: "FailureView"

    property string message
    property var retry: null
    property var back: null

    spacing: 24
    inset: 32

    function pressRetry() {
        if (typeof retry === "function")
            retry()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible
        onActivated: view.pressRetry()
    }

    OutcomeIcon {
        objectName: "icon"
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: "exclamationmark.triangle.fill"
        color: Color.kivGold
        size: 52
    }
    OutcomeText {
        objectName: "message"
        anchors.horizontalCenter: parent.horizontalCenter
        text: view.message
        color: "white"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Row {
        objectName: "buttons"
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 8
        spacing: 16
        GlassButtonStyle {
            objectName: "back"
            large: true
            text: qsTr("Back")
            onClicked: {
                if (typeof view.back === "function")
                    view.back()
            }
        }
        GlassButtonStyle {
            objectName: "tryAgain"
            prominent: true
            large: true
            text: qsTr("Try Again")
            onClicked: view.pressRetry()
        }
    }
}
