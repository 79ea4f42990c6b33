import QtQuick
import Kiv.DesignSystem

// A file's icon or thumbnail, stretched to exactly size × size points (its proportions are not
// kept). `path` is text or bytes. Decorative.
Image {
    id: root
    objectName: "FileIcon"

    property var path
    property real size: 32

    width: size
    height: size
    source: path === undefined || path === null || path === "" ? "" : FileIcons.source(path, Math.ceil(size))
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.Stretch
    smooth: true
    mipmap: true
    // The cache serves it on the main thread.
    asynchronous: false
    Accessible.ignored: true
}
