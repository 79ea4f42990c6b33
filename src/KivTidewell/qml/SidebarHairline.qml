import QtQuick
import Kiv.DesignSystem

// The one-point line along the sidebar's trailing edge: clear at both ends, brightest a little
// above the middle.
Rectangle {
    width: 1
    Accessible.ignored: true
    gradient: Gradient {
        GradientStop { position: Layout.sidebarHairlineStops.top; color: Qt.rgba(1, 1, 1, 0) }
        GradientStop { position: Layout.sidebarHairlineStops.peak; color: Qt.rgba(1, 1, 1, Layout.sidebarHairlineOpacity) }
        GradientStop { position: Layout.sidebarHairlineStops.bottom; color: Qt.rgba(1, 1, 1, 0) }
    }
}
