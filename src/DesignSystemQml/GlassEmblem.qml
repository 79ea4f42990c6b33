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
    // A rounded rectangle in the emblem's points outside which nothing of it is drawn (Qt Quick
    // clips only to rectangles); none while empty.
    property rect cut: Qt.rect(0, 0, 0, 0)
    property real cutRadius: 0
    readonly property var look: Looks.glassEmblem(theme, corners, size)
    readonly property var wanted: Emblems.glass(theme, corners, size, symbol, Screen.devicePixelRatio, cut, cutRadius)
    // The drawing shown. The first, and any other look, is the one wanted at once (painted now
    // unless it was prepared). Only a new size waits for its painting on a worker, the last
    // drawing scaled to it meanwhile, so a size that settles after a slide costs the window nothing.
    property var shown: null

    function take() {
        if (shown === null || shown.look !== wanted.look || wanted.size <= 0 || Emblems.isPainted(wanted.source))
            shown = wanted
        else
            Emblems.prepare(wanted.source)
    }
    onWantedChanged: take()
    Component.onCompleted: take()
    Connections {
        target: Emblems
        function onPainted(source) {
            if (source === emblem.wanted.source)
                emblem.shown = emblem.wanted
        }
    }

    implicitWidth: size
    implicitHeight: look.viewHeight

    Accessible.ignored: true

    Image {
        objectName: "drawing"
        readonly property var drawing: emblem.shown
        readonly property real scaled: drawing && drawing.size > 0 ? emblem.size / drawing.size : 1
        x: drawing ? drawing.x * scaled : 0
        y: drawing ? drawing.y * scaled : 0
        width: drawing ? drawing.width * scaled : 0
        height: drawing ? drawing.height * scaled : 0
        source: drawing ? drawing.source : ""
        smooth: true
    }
}
