import QtQuick
import QtQuick.Window
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.SmartScan

// The Smart Scan area: its own start page with the choice of checks, the summary once a scan has
// a result, and the flow's own screens for everything else (scanning, the review panel, removing,
// the outcome, a failure). `open` takes an area's case and `openFinding` a finding's; both
// are functions the shell gives.
Item {
    id: view
    objectName: "SmartScanView"

    required property SmartScanModelObject model
    property var open: null
    property var openFinding: null

    readonly property bool showsSummary: model.screen === "summary"
    readonly property bool showsStart: model.screen === "start"
    readonly property Item screen: showsSummary ? summaryLoader.item : showsStart ? startLoader.item : flowView.screen

    ScreenBackground {
        anchors.fill: parent
    }

    // The screen on show hangs here, the kept ones wait hidden below `kept`: a search through the
    // item tree meets the shown screen first.
    Item {
        id: shown
        anchors.fill: parent
    }
    Item {
        id: kept
        anchors.fill: parent
        visible: false
    }

    Loader {
        id: startLoader
        objectName: "smartScanScreen"
        parent: shown
        anchors.fill: parent
        active: view.showsStart
        sourceComponent: start
    }
    // The flow's own screens, kept from one scan to the next with the working screen in them.
    ScanFlowView {
        id: flowView
        parent: view.showsStart || view.showsSummary ? kept : shown
        anchors.fill: parent
        flow: view.model.flow
        leftOut: ["start", "summary", "empty"]
    }
    // The summary is made in the frames' spare time while the first scan runs, and then kept: its
    // tiles cost much to make and to draw the first time, and every later scan shows them again.
    Loader {
        id: summaryLoader
        objectName: "smartScanSummary"
        parent: view.showsSummary ? shown : kept
        anchors.fill: parent
        active: false
        asynchronous: !view.showsSummary
        sourceComponent: summary
    }
    onShowsStartChanged: if (!showsStart) summaryLoader.active = true
    Component.onCompleted: {
        if (!showsStart)
            summaryLoader.active = true
        // The tiles' emblems (202 points, as SummaryTileView draws them) painted on workers now,
        // so that the summary's first drawing finds them.
        for (const tile of model.tiles)
            Emblems.prepareGlass(Area.theme(tile.area), Area.emblemCorners(tile.area), 202,
                                 Area.emblemSymbol(tile.area), Screen.devicePixelRatio)
    }

    Component {
        id: start
        StartView {
            symbol: view.model.flow.startSymbol
            title: view.model.flow.startTitle
            subtitle: view.model.flow.startSubtitle
            button: view.model.flow.startButton
            buttonHelp: view.model.flow.startButtonHelp
            rows: view.model.flow.startRows
            needsFullDiskAccess: view.model.needsFullDiskAccess()
            openSettings: () => view.model.openFullDiskAccessSettings()
            action: () => view.model.flow.scan()
            extra: Component {
                GlassTabs {
                    id: tabs
                    objectName: "presets"
                    label: view.model.presetsLabel
                    values: view.model.presets
                    onSelectionChanged: view.model.preset = selection
                    Binding { target: tabs; property: "selection"; value: view.model.preset }
                }
            }
        }
    }
    Component {
        id: summary
        SummaryView {
            model: view.model
        }
    }

    Connections {
        target: view.model
        function onOpenArea(area) {
            if (typeof view.open === "function")
                view.open(area)
        }
        function onOpenFinding(finding) {
            if (typeof view.openFinding === "function")
                view.openFinding(finding)
        }
    }
}
