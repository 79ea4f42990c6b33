import QtQuick
import Kiv.DesignSystem

// A symbol of `size` points drawn in a size × size box.
Image {
    property string name
    property real size: 16
    property color color: "white"

    width: size
    height: size
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    source: Symbols.source(name, color)
    fillMode: Image.PreserveAspectFit
    smooth: true
}
