import QtQuick
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// A drop shadow of `source` as a look gives it ({color, radius, offsetX, offsetY}), drawn with
// the source over it. Give it the source's geometry and hide the source.
GE.DropShadow {
    property var shadow: ({color: "transparent", radius: 0, offsetX: 0, offsetY: 0})

    // Stepped, so an animated size does not make a new blur every frame.
    readonly property real blurRadius: Looks.shadowBlurRadius(shadow.radius)

    color: shadow.color
    radius: blurRadius
    // Enough samples for the whole blur radius.
    samples: 1 + 2 * Math.ceil(blurRadius)
    horizontalOffset: shadow.offsetX
    verticalOffset: shadow.offsetY
    transparentBorder: true
    cached: true
}
