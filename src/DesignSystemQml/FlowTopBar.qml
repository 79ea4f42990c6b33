import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The bar over the scan flow's screens: the title (a given one as passed, else the area's) and,
// when `startOver` is a function, a quiet "Start Over" button. With `confirm` the button first
// asks, in a modal dialog whose Cancel (or Escape) changes nothing.
Item {
    id: bar
    objectName: "FlowTopBar"

    // A string, or null for the area's title.
    property var title: null
    property bool confirm: false
    // A function to call, or null for no button.
    property var startOver: null
    property bool asking: false
    readonly property var look: Looks.flowTopBar

    implicitHeight: look.height
    height: look.height

    function startOverPressed() {
        if (confirm)
            asking = true
        else
            startOver()
    }

    // The question is made the first time it is asked, and kept: every flow screen has a bar, and
    // most are left without starting over.
    onAskingChanged: {
        if (asking)
            confirmation.active = true
        if (confirmation.item)
            asking ? confirmation.item.open() : confirmation.item.close()
    }

    Text {
        objectName: "title"
        y: bar.look.titleTop
        width: bar.width
        height: bar.look.titleHeight
        text: Looks.flowTopBarTitle(bar.title, bar.Environment.currentArea)
        font: bar.look.titleFont
        color: bar.look.titleColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    QuietGlassButtonStyle {
        id: startOverButton
        objectName: "startOver"
        visible: typeof bar.startOver === "function"
        x: bar.look.buttonLeading
        y: bar.look.buttonTop
        text: qsTr("Start Over")
        onClicked: bar.startOverPressed()

        Controls.ToolTip.text: qsTr("Leave these results and go back to the start")
        Controls.ToolTip.visible: hovering
        Controls.ToolTip.delay: 600

        contentItem: Row {
            spacing: bar.look.buttonLabelSpacing
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: bar.look.buttonSymbol
                size: bar.look.buttonSymbolSize
                color: startOverButton.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: startOverButton.text
                font: startOverButton.font
                color: startOverButton.foreground
            }
        }
    }

    Loader {
        id: confirmation
        active: false
        sourceComponent: Controls.Dialog {
            id: dialog
            objectName: "startOverConfirmation"
            parent: bar.Controls.Overlay.overlay
            anchors.centerIn: parent
            modal: true
            closePolicy: Controls.Popup.CloseOnEscape
            onClosed: bar.asking = false
            onAccepted: {
                if (typeof bar.startOver === "function")
                    bar.startOver()
            }

            // The title in the content rather than Controls' header, whose width feeds back into
            // the dialog's.
            Column {
                width: 320
                spacing: 8
                Controls.Label {
                    objectName: "confirmationTitle"
                    width: parent.width
                    text: qsTr("Start over?")
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Controls.Label {
                    objectName: "confirmationMessage"
                    width: parent.width
                    text: qsTr("These results are not kept: to see them again, scan again.")
                    wrapMode: Text.WordWrap
                }
            }

            // In this order, whatever the desktop's own button order: Cancel, then Start Over.
            footer: Item {
                implicitWidth: buttons.implicitWidth + 24
                implicitHeight: buttons.implicitHeight + 24
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Controls.Button {
                        objectName: "cancel"
                        text: qsTr("Cancel")
                        onClicked: dialog.reject()
                    }
                    Controls.Button {
                        objectName: "confirmStartOver"
                        text: qsTr("Start Over")
                        onClicked: dialog.accept()
                    }
                }
            }
        }
    }
}
