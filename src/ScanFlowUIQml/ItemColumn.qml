import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem
import Kiv.ScanFlow

// The focused category's items, group by group, searched and ordered as the panel says; a list
// builds only the rows in view. A locked category shows why instead. Ticks go by item, by group
// (its header) or by a rule for the whole category (the select menu).
ListView {
    id: column
    objectName: "ItemColumn"

    required property ScanFlowModelObject flow
    readonly property ItemRowList rows: flow.itemRows
    readonly property bool locked: rows.lock >= 0
    property bool showsSelect: false

    model: locked ? null : rows
    currentIndex: -1
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    Controls.ScrollBar.vertical: Controls.ScrollBar { policy: Controls.ScrollBar.AsNeeded }

    // Another category, search or order starts at the top; an ignored item leaves the place.
    property string shown: ""
    Connections {
        target: column.rows
        function onRowsRemade() {
            const now = [column.flow.focusedCategory ?? "", column.rows.query, column.rows.sort].join("\n")
            if (now !== column.shown)
                Qt.callLater(column.positionViewAtBeginning)
            column.shown = now
        }
    }

    header: Column {
        width: column.width
        // Its height changes with the category shown, which starts at the top.
        // Later, as the list may be making this header when its height first changes.
        onHeightChanged: Qt.callLater(column.positionViewAtBeginning)
        ColumnHeader {
            objectName: "itemHeader"
            width: parent.width
            title: column.rows.title
            note: column.rows.explanation
        }
        Item {
            visible: column.locked
            width: parent.width
            height: visible ? notice.height + 20 : 0
            LockNotice {
                id: notice
                objectName: "lockNotice"
                x: 23
                y: 20
                width: parent.width - 46
                requirement: column.locked ? column.rows.lock : Requirement.fullDiskAccess
                action: () => column.flow.openFullDiskAccessSettings()
                buttonStyle: Component { PanelButtonStyle {} }
            }
        }
        Item {
            visible: !column.locked && column.rows.hasCategory
            width: parent.width
            height: visible ? 25.5 + 32 + 6 : 0
            T.AbstractButton {
                id: selectButton
                objectName: "selectButton"
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                x: 12
                y: 25.5
                height: 32
                leftPadding: 13
                rightPadding: 13
                Accessible.name: column.rows.selectSpokenLabel
                onClicked: column.showsSelect = true
                Connections {
                    target: column
                    function onShowsSelectChanged() { column.showsSelect ? selectMenu.open() : selectMenu.close() }
                }
                contentItem: Row {
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Select:")
                        font: Fonts.kivPanelControl
                        color: PanelPalette.text
                    }
                    Text {
                        objectName: "selectWord"
                        anchors.verticalCenter: parent.verticalCenter
                        text: column.rows.selectWord
                        font: Fonts.kivPanelControl
                        color: PanelPalette.accent
                    }
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 10
                        color: PanelPalette.accent
                    }
                }
                ReviewPopup {
                    id: selectMenu
                    objectName: "selectMenu"
                    at: selectButton
                    edge: "bottom"
                    onClosed: column.showsSelect = false
                    contentItem: ChoiceList {
                        objectName: "selectChoices"
                        choices: column.rows.selectChoices.map(t => ({title: t, current: false}))
                        choose: title => {
                            column.rows.applySelectChoice(title)
                            column.showsSelect = false
                        }
                    }
                }
            }
        }
    }

    footer: Item {
        width: column.width
        height: emptyText.visible ? emptyText.height + 20 + 12 : 12
        Text {
            id: emptyText
            objectName: "emptyText"
            x: 23
            y: 20
            visible: !column.locked && text !== ""
            text: column.rows.emptyText
            font: Fonts.kivPanelNote
            color: PanelPalette.secondary
        }
    }

    delegate: Loader {
        id: entry
        required property int index
        required property bool isHeader
        required property var itemID
        required property var title
        required property var subtitle
        required property var size
        required property var tickState
        required property var note
        required property var showsWarning
        required property var showsAdministrator
        required property var iconPath
        required property var spokenLabel
        required property var spokenValue
        required property var hint
        required property var infoLabel
        required property var path
        required property var reason
        required property var isLocked
        required property var isSelected
        width: column.width - 16
        sourceComponent: isHeader ? groupHeader : itemRow
    }

    Component {
        id: itemRow
        PanelItemRow {
            readonly property Item entry: parent
            objectName: "item." + entry.itemID
            itemID: entry.itemID ?? ""
            title: entry.title ?? ""
            note: entry.note ?? ""
            showsWarning: entry.showsWarning ?? false
            showsAdministrator: entry.showsAdministrator ?? false
            size: entry.size ?? ""
            iconPath: entry.iconPath ?? ""
            path: entry.path ?? ""
            reason: entry.reason ?? ""
            spokenLabel: entry.spokenLabel ?? ""
            spokenValue: entry.spokenValue ?? ""
            hint: entry.hint ?? ""
            infoLabel: entry.infoLabel ?? ""
            isLocked: entry.isLocked ?? false
            isSelected: entry.isSelected ?? false
            toggle: () => column.rows.toggle(entry.index)
            ignore: () => column.rows.ignore(entry.index)
        }
    }

    Component {
        id: groupHeader
        T.AbstractButton {
            id: header
            readonly property Item entry: parent
            objectName: "group." + entry.index
            implicitHeight: 48
            Accessible.role: Accessible.Button
            Accessible.name: entry.spokenLabel
            Accessible.description: entry.spokenValue
            onClicked: column.rows.toggleGroup(entry.index)

            PanelCheckbox {
                id: groupTick
                objectName: "checkbox"
                x: 28
                anchors.verticalCenter: parent.verticalCenter
                checkState: header.entry.tickState === "on" ? PanelCheckboxState.on
                          : header.entry.tickState === "mixed" ? PanelCheckboxState.mixed : PanelCheckboxState.off
            }
            Column {
                anchors.left: groupTick.right
                anchors.leftMargin: 19
                anchors.right: groupSize.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "title"
                    width: parent.width
                    text: header.entry.title
                    font.family: Fonts.kivPanelRow.family
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: PanelPalette.text
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                Text {
                    objectName: "subtitle"
                    visible: text !== ""
                    text: header.entry.subtitle ?? ""
                    font: Fonts.kivPanelSize
                    color: PanelPalette.secondary
                    maximumLineCount: 1
                }
            }
            Text {
                id: groupSize
                objectName: "size"
                anchors.right: parent.right
                anchors.rightMargin: 74
                anchors.verticalCenter: parent.verticalCenter
                text: header.entry.size
                font: Fonts.kivPanelSize
                color: PanelPalette.secondary
                horizontalAlignment: Text.AlignRight
            }
        }
    }
}
