import QtQuick
import Kiv.DesignSystem
import Kiv.SmartScan

// One summary tile in its area's colours: the emblem cut by the rounded edge, the checkbox and
// label on top, the status and its sub-line at the bottom, and Review in the corner. Qt Quick
// clips only rectangles, so the emblem, the one part that reaches past the edge, is drawn cut to
// the tile's rounded edge.
Item {
    id: tile
    objectName: "SummaryTile." + tileData.label

    // One entry of the model's tiles.
    required property var tileData
    required property int tileIndex
    required property SmartScanModelObject smart

    readonly property bool hasCheckbox: tileData.hasCheckbox

    Environment.areaTheme: Area.theme(tileData.area)

    Accessible.role: Accessible.Grouping
    Accessible.name: tileData.accessibleLabel

    ResultTileBackground {
        anchors.fill: parent
    }

    // The emblem, with its glow and shadow, cut by the tile's rounded edge.
    GlassEmblem {
        id: emblem
        objectName: "emblem"
        size: 202
        width: 202
        height: 202
        x: tile.width - 202 + 71
        y: -41
        symbol: Area.emblemSymbol(tile.tileData.area)
        corners: Area.emblemCorners(tile.tileData.area)
        theme: tile.Environment.areaTheme
        cut: Qt.rect(-x, -y, tile.width, tile.height)
        cutRadius: 16
        Accessible.ignored: true
    }

    Row {
        objectName: "top"
        x: tile.hasCheckbox ? 16 : 17
        y: tile.hasCheckbox ? 16 : 17
        spacing: 9

        SummaryCheckbox {
            objectName: "checkbox"
            visible: tile.hasCheckbox
            anchors.verticalCenter: parent.verticalCenter
            checkState: tile.tileData.checkState
            label: tile.tileData.checkboxLabel
            valueText: tile.tileData.checkboxValue
            onClicked: tile.smart.toggleTile(tile.tileIndex)
        }
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: tile.tileData.label
            font: Fonts.kivTileLabel
            color: Qt.rgba(1, 1, 1, 0.75)
        }
    }

    Column {
        objectName: "bottom"
        x: 21
        width: Math.max(0, tile.width - 21 - 100)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 25
        spacing: 9

        Text {
            objectName: "status"
            width: parent.width
            text: tile.tileData.status
            font: Fonts.kivTileStatus
            color: "white"
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.ceil(Fonts.kivTileStatus.pixelSize * 0.6)
        }
        Text {
            objectName: "sub"
            width: parent.width
            text: tile.tileData.sub
            font: Fonts.kivTileSub
            color: Qt.rgba(1, 1, 1, 0.75)
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    GlassButtonStyle {
        objectName: "review"
        visible: tile.tileData.hasReview
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: qsTr("Review")
        onClicked: tile.smart.reviewTile(tile.tileIndex)
    }
}
