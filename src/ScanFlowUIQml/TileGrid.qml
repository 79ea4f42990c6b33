import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// The bento area: each tile in its rectangle, in order; tiles beyond the rectangles are left out.
Item {
    id: grid
    objectName: "TileGrid"

    property ResultTileList tiles: null
    // The rectangles in tile order: [{x, y, width, height, tall}].
    property var frames: []
    property areaTheme theme: Environment.areaTheme
    property ScanFlowModelObject flow: null
    property string cleanTitle
    property var clean: null

    Repeater {
        model: grid.tiles
        delegate: TileView {
            readonly property var frame: index < grid.frames.length ? grid.frames[index] : null
            visible: frame !== null
            x: frame ? frame.x : 0
            y: frame ? frame.y : 0
            width: frame ? frame.width : 0
            height: frame ? frame.height : 0
            tall: frame ? frame.tall : false
            theme: grid.theme
            flow: grid.flow
            cleanTitle: grid.cleanTitle
            clean: grid.clean
        }
    }
}
