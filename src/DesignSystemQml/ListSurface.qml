import QtQuick
import Kiv.DesignSystem

// Behind a scrolling list: the list background the system would draw on the standard surface,
// nothing on the immersive one, so the rows sit on what lies behind the list.
Rectangle {
    readonly property var background: Looks.listSurface(Environment.surface, Environment.dark)
    objectName: "ListSurface"
    visible: background !== undefined
    color: background ?? "transparent"
}
