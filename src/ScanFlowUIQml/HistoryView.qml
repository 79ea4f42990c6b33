import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts as Layouts
import Kiv.DesignSystem
import Kiv.ScanFlow

// The read-only window onto past cleans: a modal sheet in the window listing the newest rows of
// one area, or of all, as entries that open onto what each clean did item by item. Each time it
// opens it starts over, unloaded and closed, and loads once; Close and Escape dismiss it.
Controls.Popup {
    id: sheet
    objectName: "HistoryView"

    property HistoryStore store: null
    // An area's case, or Area.none for every area.
    property int area: Area.none
    // The size the presenter asks for; the sheet never goes below its own minimum.
    property size preferredSize: Qt.size(620, 560)
    readonly property size minimumSize: Qt.size(560, 420)

    parent: Controls.Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(minimumSize.width, preferredSize.width)
    height: Math.max(minimumSize.height, preferredSize.height)
    modal: true
    focus: true
    padding: 0
    closePolicy: Controls.Popup.CloseOnEscape

    background: Rectangle {
        radius: 10
        color: sheet.Environment.colors.windowBackground
        border.width: 1
        border.color: sheet.Environment.colors.separator
    }

    // Made anew for every presentation, so nothing of the last one is kept.
    contentItem: Loader {
        active: sheet.visible
        sourceComponent: Component {
            Item {
                objectName: "HistoryView.content"

                HistoryEntries {
                    id: historyEntries
                    objectName: "entries"
                    store: sheet.store
                    area: sheet.area
                    Component.onCompleted: load()
                }

                Layouts.RowLayout {
                    id: header
                    objectName: "header"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    Text {
                        objectName: "title"
                        text: historyEntries.title
                        font: Fonts.title2
                        color: sheet.Environment.colors.label
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Item { Layouts.Layout.fillWidth: true }
                    Controls.Button {
                        objectName: "close"
                        text: qsTr("Close")
                        onClicked: sheet.close()
                    }
                }
                Rectangle {
                    id: divider
                    objectName: "divider"
                    y: header.y + header.height + 16
                    width: parent.width
                    height: 1
                    color: sheet.Environment.colors.separator
                }

                Item {
                    objectName: "body"
                    y: divider.y + divider.height
                    width: parent.width
                    height: parent.height - y

                    Controls.BusyIndicator {
                        objectName: "loading"
                        anchors.centerIn: parent
                        visible: !historyEntries.loaded
                        running: visible
                    }

                    Column {
                        objectName: "empty"
                        anchors.centerIn: parent
                        visible: historyEntries.loaded && historyEntries.count === 0
                        spacing: 8
                        Symbol {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: "clock"
                            size: 36
                            color: sheet.Environment.colors.secondaryLabel
                            Accessible.ignored: true
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Nothing removed yet")
                            font: Fonts.headline
                            color: sheet.Environment.colors.label
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Each clean is listed here with what it removed.")
                            font: Fonts.body
                            color: sheet.Environment.colors.secondaryLabel
                        }
                    }

                    // The inset list: a rounded surface with the entries on it.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 10
                        visible: list.visible
                        radius: 8
                        color: sheet.Environment.colors.controlBackground
                    }
                    ListView {
                        id: list
                        objectName: "list"
                        anchors.fill: parent
                        anchors.margins: 10
                        visible: historyEntries.loaded && historyEntries.count > 0
                        clip: true
                        model: historyEntries
                        boundsBehavior: Flickable.StopAtBounds
                        Controls.ScrollBar.vertical: Controls.ScrollBar {}
                        delegate: HistoryEntry {
                            width: ListView.view.width
                            entries: historyEntries
                            colors: sheet.Environment.colors
                        }
                    }
                }
            }
        }
    }
}
