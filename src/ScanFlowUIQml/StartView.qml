import QtQuick
import QtQuick.Window
import Kiv.DesignSystem
import Kiv.ScanFlow

// An area's start screen: the hero layout with the area's texts, up to four feature rows (a row
// whose title has a link runs it), an optional extra view and, without full disk access, the
// button to its settings. The scan stays possible either way. `action`, `openSettings` and
// `openLink` (given a row's title) are functions.
HeroLayout {
    id: view
    objectName: "StartView"

    // Each {symbol, title, isLink}.
    property var rows: []
    property bool needsFullDiskAccess: false
    property var openSettings: null
    property var openLink: null
    // Shown below the rows when set.
    property Component extra: null

    // The working screen's emblem, painted on a worker while this screen waits, so that a scan's
    // first frame finds it.
    Timer {
        interval: 1
        running: view.width > 0 && view.height > 0
        onTriggered: {
            const emblem = FlowLayout.emblem(view.Environment.currentArea)
            Emblems.prepareGlass(view.Environment.areaTheme, emblem.corners,
                                 FlowLayout.working(view.width, view.height).emblemSize, emblem.symbol,
                                 Screen.devicePixelRatio)
        }
    }

    Column {
        objectName: "accessoryColumn"
        spacing: 24

        Repeater {
            model: view.rows
            delegate: FeatureRow {
                required property var modelData
                required property int index
                objectName: "featureRow." + index
                symbol: modelData.symbol
                title: modelData.title
                theme: view.Environment.areaTheme
                action: modelData.isLink && typeof view.openLink === "function"
                        ? () => view.openLink(modelData.title) : null
            }
        }
        // The room above each part below belongs to the part, as the column spaces only its parts.
        Item {
            visible: view.extra !== null
            width: extraLoader.width
            height: extraLoader.height + extraLoader.y
            Loader {
                id: extraLoader
                objectName: "extra"
                y: 50
                sourceComponent: view.extra
            }
        }
        Item {
            visible: view.needsFullDiskAccess
            width: fullDiskAccess.width
            height: fullDiskAccess.height + fullDiskAccess.y
            FullDiskAccessButton {
                id: fullDiskAccess
                objectName: "fullDiskAccess"
                y: view.extra !== null ? 16 : 50
                openSettings: view.openSettings
            }
        }
    }
}
