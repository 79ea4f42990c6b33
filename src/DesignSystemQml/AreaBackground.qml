import QtQuick
import QtQuick.Shapes as S
import Kiv.DesignSystem

// The area's backdrop: its diagonal gradient, a glow around `glowCenter` (a unit point of the
// item) and a shade that darkens the far side from the top-leading corner. The radii follow the
// larger side of the item. Fills its parent unless sized; decorative.
Item {
    id: root
    objectName: "AreaBackground"

    property areaTheme theme: Environment.areaTheme
    property point glowCenter: Qt.point(0.5, 0.5)
    readonly property var look: Looks.areaBackground(theme, width, height)

    Accessible.ignored: true

    DiagonalGradient {
        anchors.fill: parent
        startColor: root.look.top
        endColor: root.look.bottom
        layer.enabled: false
    }

    // The whole item as a path, for a gradient fill.
    component Plane: S.ShapePath {
        property real w
        property real h
        strokeColor: "transparent"
        strokeWidth: 0
        startX: 0
        startY: 0
        PathLine { x: w; y: 0 }
        PathLine { x: w; y: h }
        PathLine { x: 0; y: h }
        PathLine { x: 0; y: 0 }
    }

    S.Shape {
        objectName: "glow"
        anchors.fill: parent
        Plane {
            w: root.width
            h: root.height
            fillGradient: S.RadialGradient {
                centerX: root.width * root.glowCenter.x
                centerY: root.height * root.glowCenter.y
                centerRadius: root.look.glowRadius
                focalX: centerX
                focalY: centerY
                focalRadius: 0
                GradientStop { position: 0; color: root.look.glow }
                GradientStop { position: 1; color: root.look.glowClear }
            }
        }
    }

    S.Shape {
        objectName: "shade"
        anchors.fill: parent
        Plane {
            w: root.width
            h: root.height
            fillGradient: S.RadialGradient {
                centerX: 0
                centerY: 0
                centerRadius: root.look.shadeRadius
                focalX: 0
                focalY: 0
                focalRadius: 0
                GradientStop { position: 0; color: root.look.shadeClear }
                GradientStop { position: root.look.shadeStop; color: root.look.shadeClear }
                GradientStop { position: 1; color: root.look.shade }
            }
        }
    }
}
