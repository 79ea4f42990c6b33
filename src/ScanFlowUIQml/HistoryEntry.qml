import QtQuick
import QtQuick.Layouts as Layouts
import QtQuick.Templates as T
import Kiv.DesignSystem
import Kiv.ScanFlow

// One clean in the history sheet: a disclosure row (area, title, date, size and count line) that
// opens onto the first details of that clean, one line per item.
Column {
    id: entry
    objectName: "HistoryEntry." + index

    required property int index
    required property string title
    required property string date
    required property string symbol
    required property string size
    required property string countLine
    required property bool expanded
    property HistoryEntries entries: null
    property var colors: ({})

    T.AbstractButton {
        id: disclosure
        objectName: "disclosure"
        width: entry.width
        leftPadding: 10
        rightPadding: 10
        topPadding: 8
        bottomPadding: 8
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClicked: entry.entries.setExpanded(entry.index, !entry.expanded)
        Accessible.role: Accessible.Button
        Accessible.name: entry.title
        Accessible.description: entry.expanded ? qsTr("Open") : qsTr("Closed")

        contentItem: Layouts.RowLayout {
            spacing: 8

            Symbol {
                objectName: "chevron"
                name: "chevron.right"
                size: 10
                color: entry.colors.secondaryLabel
                rotation: entry.expanded ? 90 : 0
                Accessible.ignored: true
            }
            Item {
                implicitWidth: 20
                implicitHeight: areaSymbol.height
                Accessible.ignored: true
                Symbol {
                    id: areaSymbol
                    objectName: "areaSymbol"
                    anchors.centerIn: parent
                    name: entry.symbol
                    size: 16
                    color: Color.kivBlue
                }
            }
            Column {
                spacing: 1
                Text {
                    objectName: "title"
                    text: entry.title
                    textFormat: Text.PlainText
                    font: Qt.font({family: Fonts.body.family, pixelSize: Fonts.body.pixelSize, weight: Font.Medium})
                    color: entry.colors.label
                }
                Text {
                    objectName: "date"
                    text: entry.date
                    font: Fonts.caption
                    color: entry.colors.secondaryLabel
                }
            }
            Item { Layouts.Layout.fillWidth: true }
            Column {
                spacing: 1
                // Sizes are right-aligned, so their digits line up.
                Text {
                    objectName: "size"
                    anchors.right: parent.right
                    visible: entry.size !== ""
                    text: entry.size
                    font: Fonts.body
                    color: entry.colors.label
                    horizontalAlignment: Text.AlignRight
                }
                Text {
                    objectName: "countLine"
                    anchors.right: parent.right
                    text: entry.countLine
                    font: Fonts.caption
                    color: entry.colors.secondaryLabel
                    horizontalAlignment: Text.AlignRight
                }
            }
        }
    }

    Column {
        objectName: "details"
        visible: entry.expanded
        x: 48
        width: entry.width - x - 10
        bottomPadding: entry.expanded ? 8 : 0
        spacing: 3

        Repeater {
            model: entry.expanded ? entry.entries.details(entry.index) : []
            delegate: Layouts.RowLayout {
                required property var modelData
                required property int index
                objectName: "detail." + index
                width: parent.width
                spacing: 8
                Text {
                    objectName: "path"
                    Layouts.Layout.fillWidth: true
                    text: modelData.path
                    textFormat: Text.PlainText
                    font: Fonts.caption
                    color: entry.colors.label
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Text {
                    objectName: "outcome"
                    text: modelData.outcome
                    textFormat: Text.PlainText
                    font: Fonts.caption
                    color: entry.colors.secondaryLabel
                    maximumLineCount: 1
                }
                Text {
                    objectName: "size"
                    visible: modelData.size !== ""
                    text: modelData.size
                    font: Fonts.caption
                    color: entry.colors.secondaryLabel
                    horizontalAlignment: Text.AlignRight
                }
            }
        }
    }

    Rectangle {
        width: entry.width
        height: 1
        color: entry.colors.separator
    }
}
