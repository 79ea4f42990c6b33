import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The What's New sheet: the version's notes in order under a heading, scrolling between the
// heading and the Continue button, which Return presses too.
Controls.Popup {
    id: sheet

    property string version
    // [{symbol, title, text}]
    property var notes: []

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: 540
    height: 520
    modal: true
    focus: true
    padding: 24
    closePolicy: Controls.Popup.CloseOnEscape
    background: Rectangle {
        radius: 10
        color: sheet.Environment.colors.windowBackground
        border.width: 1
        border.color: sheet.Environment.colors.separator
    }

    // Return and Enter press Continue: the keys reach the sheet's focused content whether or not
    // the window is the desktop's active one, which a window shortcut needs.
    contentItem: Item {
        focus: true
        Keys.onReturnPressed: sheet.close()
        Keys.onEnterPressed: sheet.close()
        Text {
            id: heading
            objectName: "whatsNewHeading"
            width: parent.width
            text: qsTr("What's new in Kiv Tidewell %1").arg(sheet.version)
            font: Fonts.title2
            color: sheet.Environment.colors.label
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
        }
        Controls.ScrollView {
            id: scroll
            objectName: "whatsNewList"
            y: heading.height + 16
            width: parent.width
            height: parent.height - y - 16 - continueButton.height
            clip: true
            Controls.ScrollBar.vertical.policy: Controls.ScrollBar.AlwaysOn
            // Clear of the scroll bar, which always shows.
            Column {
                width: scroll.availableWidth - 16
                spacing: 14
                Repeater {
                    model: sheet.notes
                    delegate: Row {
                        required property var modelData
                        required property int index
                        objectName: "note." + index
                        width: parent.width
                        spacing: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.title + ", " + modelData.text
                        Item {
                            width: 28
                            height: 22
                            // A symbol in the title-3 font stands a little taller than its size.
                            Symbol {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: modelData.symbol
                                size: Fonts.title3.pixelSize + 3
                                color: sheet.Environment.areaTheme.accent
                                Accessible.ignored: true
                            }
                        }
                        Column {
                            width: parent.width - 40
                            spacing: 2
                            Text {
                                objectName: "noteTitle"
                                width: parent.width
                                text: modelData.title
                                font: Fonts.headline
                                color: sheet.Environment.colors.label
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                objectName: "noteText"
                                width: parent.width
                                text: modelData.text
                                font: Fonts.body
                                color: sheet.Environment.colors.secondaryLabel
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }
        }
        // The default action, drawn as the app's filled button so it reads as the one Return presses.
        PrimaryButtonStyle {
            id: continueButton
            objectName: "whatsNewContinue"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            text: "Continue"
            onClicked: sheet.close()
        }
    }
}
