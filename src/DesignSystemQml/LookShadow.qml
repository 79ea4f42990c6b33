import QtQuick
import Qt5Compat.GraphicalEffects as GE

// A drop shadow of `source` as a look gives it ({color, radius, offsetX, offsetY}), drawn with
// the source over it. Give it the source's geometry and hide the source.
GE.DropShadow {
    property var shadow: ({color: "transparent", radius: 0, offsetX: 0, offsetY: 0})

    color: shadow.color
    radius: shadow.radius
    // Enough samples for the whole blur radius.
    samples: 1 + 2 * Math.ceil(shadow.radius)
    horizontalOffset: shadow.offsetX
    verticalOffset: shadow.offsetY
    transparentBorder: true
}
