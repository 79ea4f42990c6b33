import QtQuick
import QtQuick.Window
import Kiv.DesignSystem

// An area's emblem: a glassy rounded polygon lit from above, on a darker slab, with the symbol
// floating on it and the area's glow beneath. `size` wide; every measure is a share of it.
// Painted once per look, size and pixel ratio for the whole process (Emblems), and shown as that
// image, which reaches past the item by its shadow. Decorative.
Item {
    id: emblem
    objectName: "GlassEmblem"

    property string symbol: "sparkles"
    property int corners: 4
    property areaTheme theme: Environment.areaTheme
    property real size: Layout.emblemSize
    readonly property var look: Looks.glassEmblem(theme, corners, size)
    readonly property var drawing: Emblems.glass(theme, corners, size, symbol, Screen.devicePixelRatio)

    implicitWidth: size
    implicitHeight: look.viewHeight

    Accessible.ignored: true

    Image {
        objectName: "drawing"
        x: emblem.drawing.x
        y: emblem.drawing.y
        width: emblem.drawing.width
        height: emblem.drawing.height
        source: emblem.drawing.source
        smooth: true
    }
}
