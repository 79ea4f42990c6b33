import QtQuick
import Kiv.DesignSystem

// The area's backdrop: its diagonal gradient, a glow around `glowCenter` (a unit point of the
// item) and a shade that darkens the far side from the top-leading corner. The radii follow the
// larger side of the item. Fills its parent unless sized; decorative. The three layers are
// painted together into one image (AreaBackdrop).
Item {
    id: root
    objectName: "AreaBackground"

    property areaTheme theme: Environment.areaTheme
    property point glowCenter: Qt.point(0.5, 0.5)

    Accessible.ignored: true

    AreaBackdrop {
        anchors.fill: parent
        theme: root.theme
        glowCenter: root.glowCenter
    }
}
