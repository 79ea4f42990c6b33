import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// What a scan that found nothing shows in place of an empty summary: the area's emblem, the
// feature's title and message, and one button, which Return presses too.
FlowOutcomeFrame {
    id: view
    objectName: "EmptyResultView"

    property string title
    property string message
    property string backTitle
    property var back: null

    readonly property var emblem: FlowLayout.emblem(Environment.currentArea)

    function pressBack() {
        if (typeof back === "function")
            back()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible
        onActivated: view.pressBack()
    }

    GlassEmblem {
        objectName: "emblem"
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: view.emblem.symbol
        corners: view.emblem.corners
        theme: view.Environment.areaTheme
        size: 200
    }
    Item { width: 1; height: 34 }
    Text {
        objectName: "emptyTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        text: view.title
        font: Fonts.summaryTitleStyle
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { width: 1; height: 12 }
    Text {
        objectName: "emptyMessage"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 520)
        text: view.message
        font: Fonts.heroSubtitleStyle
        color: Qt.rgba(1, 1, 1, 0.75)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    Item { width: 1; height: 28 }
    GlassButtonStyle {
        objectName: "back"
        anchors.horizontalCenter: parent.horizontalCenter
        large: true
        text: view.backTitle
        onClicked: view.pressBack()
    }
}
