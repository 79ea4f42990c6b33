import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// The history sheet over the area's backdrop, shown at once; the button below brings it back
// after it is closed. Every area's history is the main window's sheet, an area's that area's.
Item {
    id: page
    objectName: "HistoryPage"

    required property HistoryStore store

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        theme: page.Environment.areaTheme
    }

    GlassButtonStyle {
        objectName: "showHistory"
        anchors.centerIn: parent
        large: true
        text: qsTr("Show History")
        onClicked: sheet.open()
    }

    HistoryView {
        id: sheet
        store: page.store
        area: page.Environment.currentArea
        // The main window's sheet and an area screen's, each at the size its presenter gives it.
        preferredSize: page.Environment.currentArea === Area.none ? Qt.size(620, 560) : Qt.size(600, 480)
        // Once the shell has given the page its area.
        Component.onCompleted: Qt.callLater(open)
    }
}
