import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem

// One item of the review: its tick box, icon, title with the warning and administrator badges,
// the note line where there is one, the size, and the button that opens "Why this is listed".
// It changes nothing itself: a press calls `toggle` (never for a locked item), "Never Show This
// Again" calls `ignore`. Right-click, press-and-hold or the menu key open its context menu.
// Assistive technologies meet it as one element.
Item {
    id: row
    objectName: "PanelItemRow"

    // The item row's roles of ItemRowList.
    property string itemID
    property string title
    property string note
    property bool showsWarning
    property bool showsAdministrator
    property string size
    property string iconPath
    property string path
    property string reason
    property string spokenLabel
    property string spokenValue
    property string hint
    property string infoLabel
    property bool isLocked
    property bool isSelected
    property var toggle: null
    property var ignore: null
    property bool showsReason: false

    implicitHeight: Layout.panelItemRow
    onShowsReasonChanged: showsReason ? reasonPopover.open() : reasonPopover.close()

    function press() {
        if (!isLocked && typeof toggle === "function")
            toggle()
    }
    function reveal() { FinderActions.reveal(path) }
    function ignoreNow() {
        if (typeof ignore === "function")
            ignore()
    }
    function openMenu(x, y) { menu.popup(row, x, y) }

    activeFocusOnTab: true
    Keys.onMenuPressed: openMenu(info.x, height / 2)

    Accessible.role: Accessible.Button
    Accessible.name: spokenLabel
    // Qt Quick has no value text for an item of its own: the value leads the description.
    Accessible.description: spokenValue + ". " + hint
    Accessible.checkable: !isLocked
    Accessible.checked: isSelected
    Accessible.onPressAction: press()
    Accessible.onToggleAction: press()

    HoverHandler { id: hover }
    Controls.ToolTip.text: reason
    Controls.ToolTip.visible: hover.hovered && !showsReason && !menu.visible && reason !== ""
    Controls.ToolTip.delay: 800

    T.AbstractButton {
        id: toggleButton
        objectName: "toggle"
        width: info.x - 25
        height: parent.height
        Accessible.ignored: true
        onClicked: row.press()
        onPressAndHold: row.openMenu(pressX, pressY)

        PanelCheckbox {
            id: checkbox
            objectName: "checkbox"
            x: 28
            anchors.verticalCenter: parent.verticalCenter
            checkState: row.isSelected ? PanelCheckboxState.on : PanelCheckboxState.off
            locked: row.isLocked
        }
        FileIcon {
            id: icon
            objectName: "icon"
            x: checkbox.x + checkbox.width + 19
            anchors.verticalCenter: parent.verticalCenter
            path: row.iconPath
            size: Layout.panelIcon
        }
        Column {
            objectName: "text"
            anchors.left: icon.right
            anchors.leftMargin: 17
            anchors.right: sizeText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Row {
                width: parent.width
                spacing: 5
                Text {
                    id: titleText
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - (warning.visible ? warning.width + 5 : 0)
                                                   - (key.visible ? key.width + 5 : 0))
                    text: row.title
                    font: Fonts.kivPanelRow
                    color: PanelPalette.text
                    maximumLineCount: 1
                    elide: Text.ElideMiddle
                }
                Symbol {
                    id: warning
                    objectName: "warning"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.showsWarning
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: Color.kivGold
                }
                Symbol {
                    id: key
                    objectName: "administrator"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.showsAdministrator
                    name: "key.fill"
                    size: 10
                    color: PanelPalette.secondary
                }
            }
            Text {
                objectName: "note"
                width: parent.width
                visible: row.note !== ""
                text: row.note
                font: Fonts.kivPanelSize
                color: PanelPalette.secondary
                maximumLineCount: 1
                elide: Text.ElideMiddle
            }
        }
        // Right-aligned so sizes line up: Qt 6.4 cannot ask for figures of equal width.
        Text {
            id: sizeText
            objectName: "size"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.size
            font: Fonts.kivPanelSize
            color: PanelPalette.secondary
            horizontalAlignment: Text.AlignRight
        }
    }

    T.AbstractButton {
        id: info
        objectName: "info"
        x: row.width - 23 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        Accessible.name: row.infoLabel
        onClicked: row.showsReason = true
        HoverHandler { id: infoHover }
        Controls.ToolTip.text: qsTr("Why this is listed")
        Controls.ToolTip.visible: infoHover.hovered && !row.showsReason
        Controls.ToolTip.delay: 600
        Symbol {
            anchors.centerIn: parent
            name: "info.circle"
            size: 15
            color: PanelPalette.accent
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => row.openMenu(mouse.x, mouse.y)
    }

    Controls.Menu {
        id: menu
        objectName: "contextMenu"
        Controls.MenuItem {
            objectName: "menuShowInFinder"
            text: qsTr("Show in Finder")
            onTriggered: row.reveal()
        }
        Controls.MenuItem {
            objectName: "menuNeverShow"
            text: qsTr("Never Show This Again")
            onTriggered: row.ignoreNow()
        }
    }

    ReviewPopup {
        id: reasonPopover
        objectName: "reasonPopover"
        at: info
        edge: "trailing"
        onClosed: row.showsReason = false

        contentItem: Column {
            // On the panel's white, whatever the appearance.
            Environment.colorScheme: ColorScheme.light
            width: 320
            padding: 14
            spacing: 8
            readonly property real inner: width - 2 * padding
            Text {
                objectName: "reasonTitle"
                width: parent.inner
                text: row.title
                font.family: Fonts.kivPanelRow.family
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: PanelPalette.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "reasonText"
                width: parent.inner
                text: row.reason
                font.family: Fonts.kivPanelNote.family
                font.pixelSize: 12
                color: PanelPalette.text
                wrapMode: Text.Wrap
            }
            // Selectable for copying. A text field cannot cut a long path in the middle over
            // three lines, so the path is shortened in its middle to three lines' width first.
            TextEdit {
                objectName: "reasonPath"
                width: parent.inner
                text: pathMetrics.elidedText
                font: pathMetrics.font
                color: PanelPalette.secondary
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                TextMetrics {
                    id: pathMetrics
                    font.family: Fonts.kivPanelSize.family
                    font.pixelSize: 11
                    text: row.path
                    elide: Text.ElideMiddle
                    elideWidth: 3 * (320 - 28) - 24
                }
            }
            Row {
                spacing: 8
                Controls.Button {
                    objectName: "reasonShowInFinder"
                    text: qsTr("Show in Finder")
                    font.pixelSize: 11
                    onClicked: row.reveal()
                }
                Controls.Button {
                    objectName: "reasonNeverShow"
                    text: qsTr("Never Show This Again")
                    font.pixelSize: 11
                    onClicked: {
                        row.showsReason = false
                        row.ignoreNow()
                    }
                }
            }
        }
    }
}
