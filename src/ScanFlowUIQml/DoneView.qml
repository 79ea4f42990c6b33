import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ScanFlow

// The outcome of a clean: the check (or, when something was not removed, the gold exclamation
// mark), the headline and detail, the items not removed with their reasons, "Back to the Results"
// while items remain and "Done", which Return presses. It shows what it is handed; `done` and
// `backToResults` are functions.
FlowOutcomeFrame {
    id: view
    objectName: "DoneView"

    property string headline
    property string detail
    // "success" or "problems".
    property string icon: "success"
    property string iconSymbol: "checkmark.circle.fill"
    // Each {title, reason}.
    property var notRemoved: []
    property bool offersBackToResults: false
    property var backToResults: null
    property var done: null

    spacing: 24
    inset: 32

    function pressDone() {
        if (typeof done === "function")
            done()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: view.visible
        onActivated: view.pressDone()
    }

    OutcomeIcon {
        objectName: "icon"
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: view.iconSymbol
        color: view.icon === "success" ? "white" : Color.kivGold
        size: 64
    }
    Text {
        objectName: "headline"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, view.width - 64)
        text: view.headline
        font: Fonts.summaryTitleStyle
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    OutcomeText {
        objectName: "detail"
        anchors.horizontalCenter: parent.horizontalCenter
        text: view.detail
        color: Qt.rgba(1, 1, 1, 0.75)
    }
    Column {
        objectName: "notRemoved"
        visible: view.notRemoved.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(520, view.width - 64)
        spacing: 4

        Text {
            objectName: "notRemovedHeading"
            text: qsTr("Not removed")
            font: Fonts.headline
            color: view.Environment.colors.label
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // The list is made only when there is something to list.
        Loader {
            active: view.notRemoved.length > 0
            width: parent.width
            sourceComponent: Flickable {
                id: scroller
                objectName: "notRemovedList"
                width: parent ? parent.width : 0
                height: Math.min(160, rows.height)
                contentHeight: rows.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Controls.ScrollBar.vertical: Controls.ScrollBar {
                    minimumSize: 0.15
                    policy: scroller.contentHeight > scroller.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AsNeeded
                }

                Column {
                    id: rows
                    width: scroller.width - 12
                    spacing: 6
                    Repeater {
                        model: view.notRemoved
                        delegate: Column {
                            required property var modelData
                            required property int index
                            objectName: "notRemoved." + index
                            width: rows.width
                            spacing: 2
                            Text {
                                objectName: "title"
                                width: parent.width
                                text: modelData.title
                                font.family: Fonts.callout.family
                                font.pixelSize: Fonts.callout.pixelSize
                                font.weight: Font.Medium
                                color: view.Environment.colors.label
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "reason"
                                width: parent.width
                                text: modelData.reason
                                font: Fonts.caption
                                color: view.Environment.colors.secondaryLabel
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }
    Row {
        objectName: "buttons"
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 8
        spacing: 16
        GlassButtonStyle {
            objectName: "backToResults"
            visible: view.offersBackToResults
            large: true
            text: qsTr("Back to the Results")
            onClicked: {
                if (typeof view.backToResults === "function")
                    view.backToResults()
            }
        }
        GlassButtonStyle {
            objectName: "done"
            prominent: true
            large: true
            text: qsTr("Done")
            onClicked: view.pressDone()
        }
    }
}
