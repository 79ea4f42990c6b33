import QtQuick
import Kiv.DesignSystem

// The title block over the category and item columns: a title and, when there is one, a note of
// up to four lines. Both shown as given.
Item {
    id: header
    objectName: "ColumnHeader"

    property string title
    property string note

    implicitHeight: 31 + block.implicitHeight

    Column {
        id: block
        x: Layout.panelTitleLeading
        y: 31
        width: header.width - Layout.panelTitleLeading - 23
        spacing: 9.5
        Text {
            objectName: "title"
            width: parent.width
            text: header.title
            font: Fonts.kivPanelColumnTitle
            color: PanelPalette.text
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "note"
            width: parent.width
            visible: header.note !== ""
            text: header.note
            font: Fonts.kivPanelNote
            color: PanelPalette.secondary
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontMetrics.height + 3.3)
            wrapMode: Text.WordWrap
            maximumLineCount: 4
            elide: Text.ElideRight
            FontMetrics {
                id: fontMetrics
                font: Fonts.kivPanelNote
            }
        }
    }
}
