import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// One onboarding page: its header, then its rows, or on the access page without access the
// numbered steps, "Open System Settings" and the note. `content` is one of the model's pages.
Column {
    id: page

    property var content: ({})
    property bool showing: false
    signal openSettings()

    spacing: 16
    Accessible.ignored: !showing

    // The widest natural width among a column's rows.
    function widest(rows) {
        let w = 0;
        for (let i = 0; i < rows.length; ++i) w = Math.max(w, rows[i].naturalWidth || 0);
        return w;
    }

    HeroHeader {
        objectName: "header"
        anchors.horizontalCenter: parent.horizontalCenter
        symbol: page.content.symbol || ""
        title: page.content.title || ""
        subtitle: page.content.subtitle || ""
    }

    // Rows and steps keep their natural width, up to the page's, so the list sits centred.
    Column {
        id: rows
        objectName: "rows"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.width, page.widest(children))
        visible: rowRepeater.count > 0
        topPadding: 8
        spacing: 8
        Repeater {
            id: rowRepeater
            model: page.content.rows || []
            delegate: Row {
                required property var modelData
                readonly property real naturalWidth: 24 + spacing + label.implicitWidth
                width: rows.width
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.text
                Item {
                    width: 24
                    height: label.font.pixelSize + 4
                    Symbol {
                        anchors.centerIn: parent
                        name: modelData.symbol
                        size: Fonts.body.pixelSize + 1
                        color: Color.kivGold
                        Accessible.ignored: true
                    }
                }
                Text {
                    id: label
                    width: parent.width - 24 - parent.spacing
                    text: modelData.text
                    font: Fonts.body
                    color: "white"
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }
        }
    }

    Column {
        id: steps
        objectName: "steps"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.width, page.widest(children))
        visible: stepRepeater.count > 0
        spacing: 8
        Repeater {
            id: stepRepeater
            model: page.content.steps || []
            delegate: OnboardingStep {
                required property int index
                required property string modelData
                objectName: "step." + index
                width: steps.width
                number: index + 1
                text: modelData
            }
        }
    }

    Controls.Button {
        objectName: "openSystemSettings"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: page.content.opensSettings === true
        text: "Open System Settings"
        font: Fonts.body
        leftPadding: 16
        rightPadding: 16
        implicitHeight: 30
        onClicked: page.openSettings()
    }

    Text {
        objectName: "note"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(page.width, implicitWidth)
        visible: text.length > 0
        text: page.content.note || ""
        font: Fonts.callout
        color: Qt.rgba(1, 1, 1, 0.75)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
