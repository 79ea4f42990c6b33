import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ClutterFeature

// The photo library's own question, modal over the window. Escape and a click outside refuse, as
// "Don't Allow" does: photos go only on "Delete".
Controls.Dialog {
    id: dialog
    objectName: "photoLibraryQuestion"

    required property PhotoDeletionQuestion question

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
    onClosed: if (question.text !== "") question.answer(false)

    Controls.Label {
        objectName: "photoQuestionTitle"
        width: 320
        text: dialog.question.text
        font.weight: Font.DemiBold
        wrapMode: Text.WordWrap
    }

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
                objectName: "dontAllowPhotos"
                text: qsTr("Don't Allow")
                onClicked: dialog.question.answer(false)
            }
            Controls.Button {
                id: allow
                objectName: "deletePhotos"
                text: qsTr("Delete")
                onClicked: dialog.question.answer(true)
                contentItem: Text {
                    text: allow.text
                    font: allow.font
                    color: dialog.Environment.colors.systemRed
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    Connections {
        target: dialog.question
        function onTextChanged() {
            if (dialog.question.text !== "")
                dialog.open()
            else
                dialog.close()
        }
    }
    Component.onCompleted: if (question.text !== "") open()
}
