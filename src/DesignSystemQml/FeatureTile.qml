import QtQuick
import QtQuick.Window
import Kiv.DesignSystem

// The small glossy square that stands for a feature, category or finding: the area's colours
// with the symbol in white on them. Exactly `size` square (its shadow draws outside); every
// measure scales with it. Painted once per look, size and pixel ratio (Emblems). Decorative.
Item {
    id: tile
    objectName: "FeatureTile"

    property string symbol
    property areaTheme theme: Environment.areaTheme
    property real size: Layout.featureTile
    readonly property var look: Looks.featureTile(theme, size)
    readonly property var drawing: Emblems.tile(theme, size, symbol, Screen.devicePixelRatio)

    implicitWidth: size
    implicitHeight: size

    Accessible.ignored: true

    Image {
        objectName: "drawing"
        x: tile.drawing.x
        y: tile.drawing.y
        width: tile.drawing.width
        height: tile.drawing.height
        source: tile.drawing.source
        smooth: true
    }
}
