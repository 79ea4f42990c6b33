import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem
import Kiv.ScanFlow

// The result's parts, on wide panels of sectioned results. A click focuses the part's first
// category with something in it; the part of the focused category is highlighted.
ListView {
    id: column
    objectName: "SectionColumn"

    required property ScanFlowModelObject flow

    model: flow.sections
    spacing: Layout.panelSectionGap
    topMargin: 25
    bottomMargin: 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    delegate: T.AbstractButton {
        id: row
        required property int index
        required property string key
        required property string title
        required property bool selected
        objectName: "section." + key
        x: 12
        width: column.width - 24
        implicitHeight: Layout.panelSectionRow
        text: title
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.selected: selected
        onClicked: column.flow.sections.focus(index)

        background: Rectangle {
            objectName: "selection"
            radius: 8
            color: row.selected ? PanelPalette.sectionSelection : "transparent"
        }
        contentItem: Text {
            objectName: "title"
            leftPadding: 14
            text: row.title
            font: Fonts.kivPanelSection
            color: row.selected ? PanelPalette.text : PanelPalette.secondary
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
