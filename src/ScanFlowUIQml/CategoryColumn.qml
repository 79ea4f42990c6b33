import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem
import Kiv.ScanFlow

// The categories: of the focused part in three columns, else of every part, under its heading
// when the result has sections. A click focuses the category; the tick box only shows how much
// of it is ticked, and never shows for a locked category or one with nothing ticked.
Flickable {
    id: column
    objectName: "CategoryColumn"

    required property ScanFlowModelObject flow
    property areaTheme theme: Environment.areaTheme

    contentHeight: content.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    Column {
        id: content
        width: column.width

        ColumnHeader {
            objectName: "categoryHeader"
            width: parent.width
            title: column.flow.categories.headerTitle
            note: column.flow.categories.headerNote
        }

        Column {
            objectName: "categoryRows"
            x: 12
            width: parent.width - 12 - 12 - 18
            topPadding: 19
            bottomPadding: 12
            spacing: Layout.panelCategoryGap

            Repeater {
                model: column.flow.categories
                delegate: Loader {
                    id: entry
                    required property int index
                    required property bool isHeading
                    required property string title
                    required property var categoryID
                    required property var symbol
                    required property var size
                    required property var isLocked
                    required property var tickState
                    required property var tickHelp
                    required property var focused
                    required property var spokenLabel
                    width: parent.width
                    sourceComponent: isHeading ? heading : category
                }
            }
        }
    }

    Component {
        id: heading
        Text {
            objectName: "heading." + parent.title
            topPadding: 10
            leftPadding: 11
            text: parent.title
            font.family: Fonts.kivPanelSize.family
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: PanelPalette.secondary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Component {
        id: category
        T.AbstractButton {
            id: row
            readonly property Item entry: parent
            objectName: "category." + entry.categoryID
            implicitHeight: Layout.panelCategoryRow
            text: entry.title
            Accessible.role: Accessible.Button
            Accessible.name: entry.spokenLabel
            Accessible.selected: entry.focused
            onClicked: column.flow.categories.focus(entry.index)

            background: Rectangle {
                objectName: "selection"
                radius: 10
                color: row.entry.focused ? PanelPalette.categorySelection : "transparent"
            }

            FeatureTile {
                id: tile
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                symbol: row.entry.symbol
                theme: column.theme
                size: Layout.panelIcon
            }
            Column {
                anchors.left: tile.right
                anchors.leftMargin: 13
                anchors.right: checkbox.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Text {
                    objectName: "title"
                    width: parent.width
                    text: row.entry.title
                    font: Fonts.kivPanelRow
                    color: PanelPalette.text
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "size"
                    visible: !row.entry.isLocked
                    text: row.entry.size
                    font: Fonts.kivPanelSize
                    color: row.entry.focused ? PanelPalette.selectedSecondary : PanelPalette.secondary
                }
                Row {
                    objectName: "needsAccess"
                    visible: row.entry.isLocked
                    spacing: 4
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lock.fill"
                        size: 11
                        color: Color.kivGold
                    }
                    Text {
                        objectName: "needsAccessText"
                        text: qsTr("Needs access")
                        font: Fonts.kivPanelSize
                        color: Color.kivGold
                    }
                }
            }
            PanelCheckbox {
                id: checkbox
                objectName: "checkbox"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.entry.isLocked && row.entry.tickState !== "off"
                checkState: row.entry.tickState === "on" ? PanelCheckboxState.on : PanelCheckboxState.mixed
                locked: false

                HoverHandler { id: tickHover }
                Controls.ToolTip.text: row.entry.tickHelp
                Controls.ToolTip.visible: tickHover.hovered && text !== ""
                Controls.ToolTip.delay: 600
            }
        }
    }
}
