import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// What a scan that found something shows first: the headline, the button that opens the whole
// review, and up to five bento tiles, each opening the review at its part or cleaning exactly its
// ticked items. It keeps no state: everything comes from the flow and is redrawn as it changes.
HeroStack {
    id: summary
    objectName: "ResultsSummaryView"

    required property ScanFlowModelObject flow
    property string title
    property string reviewAllTitle
    property string cleanTitle
    // Called with the ids of one tile's ticked items.
    property var clean: null

    readonly property var metrics: ResultsSummary.metrics(width, height, flow.tiles.count)

    function reviewAll() { flow.openReview(null, null) }

    // The title shrinks, in whole pixels and never below 0.8 of its size, until it takes at most
    // two lines; past that it is cut. Qt's own fitting ignores the line limit, so the size is
    // measured apart.
    readonly property int titlePixelSize: ResultsSummary.titlePixelSize(title, metrics.grid.width, Fonts.resultsTitleStyle)

    FlowChrome.prefersCompactSidebar: true

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: summary.visible
        onActivated: summary.reviewAll()
    }

    FlowTopBar {
        objectName: "topBar"
        width: summary.width
        confirm: true
        startOver: () => summary.flow.backToStart()
    }

    Column {
        objectName: "header"
        anchors.horizontalCenter: parent.horizontalCenter
        y: summary.metrics.titleTop
        spacing: summary.metrics.titleToButton

        Text {
            id: headline
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, summary.metrics.grid.width)
            text: summary.title
            font.family: Fonts.resultsTitleStyle.family
            font.weight: Fonts.resultsTitleStyle.weight
            font.letterSpacing: Fonts.resultsTitleStyle.letterSpacing
            font.pixelSize: summary.titlePixelSize
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        GlassButtonStyle {
            objectName: "reviewAll"
            anchors.horizontalCenter: parent.horizontalCenter
            large: true
            text: summary.reviewAllTitle
            onClicked: summary.reviewAll()
        }
    }

    TileGrid {
        x: summary.metrics.grid.x
        y: summary.metrics.grid.y
        width: summary.metrics.grid.width
        height: summary.metrics.grid.height
        frames: summary.metrics.tiles
        tiles: summary.flow.tiles
        theme: summary.Environment.areaTheme
        flow: summary.flow
        cleanTitle: summary.cleanTitle
        clean: summary.clean
    }
}
