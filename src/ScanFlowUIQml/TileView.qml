import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ScanFlow

// One tile of the summary: the card, its emblems, its headline (and, when tall or the lock tile,
// its explanation), and its buttons in the bottom-right corner. The roles of the flow's tile list
// fill the required properties.
Item {
    id: tile
    objectName: "TileView." + tileID

    required property int index
    required property string tileID
    required property string title
    required property string detail
    required property var symbols
    required property var section
    required property var category
    // Where Review opens the review.
    required property var reviewCategory
    required property var reviewSection
    required property bool isLock
    required property int tickedCount
    property bool tall: false
    property areaTheme theme: Environment.areaTheme
    property ScanFlowModelObject flow: null
    property string cleanTitle
    property var clean: null

    // Nothing is drawn in the corners, so a plain clip keeps the rounded outline.
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    ResultTileBackground {
        anchors.fill: parent
    }

    Repeater {
        model: ResultsSummary.emblems(tile.symbols, tile.width, tile.height, tile.tall)
        delegate: FeatureTile {
            required property var modelData
            required property int index
            objectName: "emblem." + index
            x: modelData.x
            y: modelData.y
            size: modelData.size
            symbol: modelData.symbol
            theme: tile.theme
        }
    }

    Column {
        objectName: "texts"
        x: Layout.tileTextLeading
        y: Layout.tileTextTop
        spacing: 9

        Text {
            objectName: "title"
            width: ResultsSummary.titleWidth(tile.width, tile.tall)
            text: tile.title
            font: Fonts.tileTitleStyle
            color: "white"
            lineHeightMode: Text.FixedHeight
            lineHeight: ResultsSummary.lineSpacing(font) + 9
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            objectName: "detail"
            visible: ResultsSummary.showsDetail(tile.isLock, tile.tall)
            width: ResultsSummary.detailWidth(tile.width)
            text: tile.detail
            font: Fonts.kivTileDetail
            color: Qt.rgba(1, 1, 1, 0.75)
            lineHeightMode: Text.FixedHeight
            lineHeight: ResultsSummary.lineSpacing(font) + 1.6
            wrapMode: Text.WordWrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }

    Row {
        objectName: "buttons"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Layout.tileButtonInset
        spacing: 8

        // Only the lock tile has one, so the others do not make it.
        Loader {
            active: tile.isLock
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: LightButtonStyle {
                objectName: "allowAccess"
                text: qsTr("Allow Access")
                onClicked: tile.flow.openFullDiskAccessSettings()
            }
        }
        GlassButtonStyle {
            objectName: "review"
            visible: !tile.isLock
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Review")
            onClicked: tile.flow.openReview(tile.reviewCategory, tile.reviewSection)
        }
        LightButtonStyle {
            id: cleanButton
            objectName: "clean"
            visible: !tile.isLock && tile.tickedCount > 0
            anchors.verticalCenter: parent.verticalCenter
            text: tile.cleanTitle
            readonly property string help: ResultsSummary.cleanHelp(tile.cleanTitle, tile.tickedCount)
            onClicked: {
                if (typeof tile.clean === "function")
                    tile.clean(tile.flow.tiles.tickedIDs(tile.index))
            }
            Controls.ToolTip.text: help
            Controls.ToolTip.visible: hovered
            Controls.ToolTip.delay: 600
        }
    }
}
