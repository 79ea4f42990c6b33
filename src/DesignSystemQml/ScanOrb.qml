import QtQuick
import QtQuick.Shapes as S
import Kiv.DesignSystem

// The round glass button of a screen's primary action: a glowing disc in the area's colours with
// the title on it, shrinking a little while held, and around it the ring: nothing, a progress arc
// from 12 o'clock, or an arc that turns (standing still when motion is reduced). Only the disc
// takes clicks; ring and glow take no room. Disable it as any item; react with onClicked.
PressScaleStyle {
    id: orb
    objectName: "ScanOrb"

    property string title
    property bool floating: false
    property orbRing ring: OrbRing.none
    property areaTheme theme: Environment.areaTheme
    // Set once when the orb is first shown; it starts the turning ring.
    property bool turning: false

    readonly property var look: Looks.scanOrb(theme, floating, enabled)
    readonly property var ringLook: Looks.orbRing(ring)

    text: title
    implicitWidth: look.size
    implicitHeight: look.size
    opacity: look.opacity
    Accessible.name: title

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = orb.look.size / 2;
            const dx = point.x - orb.width / 2, dy = point.y - orb.height / 2;
            return dx * dx + dy * dy <= r * r;
        }
    }

    Component.onCompleted: turning = true

    contentItem: Item {
        // The glow: a shadow of the disc, under the face.
        Rectangle {
            id: glowSource
            anchors.fill: parent
            radius: width / 2
            visible: false
        }
        LookShadow {
            objectName: "glow"
            anchors.fill: parent
            source: glowSource
            shadow: orb.look.glow
            visible: orb.look.glow.color.a > 0
        }

        S.Shape {
            objectName: "disc"
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            S.ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: S.RadialGradient {
                    centerX: orb.look.size / 2
                    centerY: orb.look.size / 2
                    centerRadius: orb.look.size / 2
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: orb.look.disc[0].position; color: orb.look.disc[0].color }
                    GradientStop { position: orb.look.disc[1].position; color: orb.look.disc[1].color }
                    GradientStop { position: orb.look.disc[2].position; color: orb.look.disc[2].color }
                }
                PathAngleArc {
                    centerX: orb.look.size / 2
                    centerY: orb.look.size / 2
                    radiusX: orb.look.size / 2
                    radiusY: orb.look.size / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        Rectangle {
            objectName: "sheen"
            anchors.fill: parent
            radius: width / 2
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0; color: orb.look.sheen }
                GradientStop { position: 0.5; color: orb.look.sheenClear }
            }
        }
        Rectangle {
            objectName: "shade"
            anchors.fill: parent
            radius: width / 2
            antialiasing: true
            gradient: Gradient {
                GradientStop { position: 0.5; color: orb.look.shadeClear }
                GradientStop { position: 1; color: orb.look.shade }
            }
        }

        Text {
            objectName: "title"
            x: orb.look.titlePadding
            width: parent.width - 2 * orb.look.titlePadding
            height: parent.height
            text: orb.title
            font: orb.look.titleFont
            color: orb.look.titleColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: orb.look.titleMinimumPixelSize
            elide: Text.ElideRight
            Accessible.ignored: true
        }

        GlassEdge {
            objectName: "rim"
            anchors.fill: parent
            radius: width / 2
            lineWidth: orb.look.rimWidth
            topColor: orb.look.rimTop
            bottomColor: orb.look.rimBottom
        }

        // The ring's strokes lie on a circle that fills the ring's square; the shapes are larger
        // by the line width so that nothing of the stroke is cut.
        Item {
            id: ringBox
            objectName: "ring"
            anchors.centerIn: parent
            width: orb.look.ringSide
            height: orb.look.ringSide
            visible: orb.ringLook.track
            Accessible.ignored: true

            readonly property real pad: orb.ringLook.lineWidth
            readonly property real side: width + 2 * pad

            component Circle: S.Shape {
                x: -ringBox.pad
                y: -ringBox.pad
                width: ringBox.side
                height: ringBox.side
                layer.enabled: true
                layer.samples: 4
            }

            Circle {
                objectName: "track"
                S.ShapePath {
                    fillColor: "transparent"
                    strokeColor: orb.ringLook.trackColor
                    strokeWidth: orb.ringLook.lineWidth
                    capStyle: S.ShapePath.FlatCap
                    PathAngleArc {
                        centerX: ringBox.side / 2
                        centerY: ringBox.side / 2
                        radiusX: orb.ringLook.radius
                        radiusY: orb.ringLook.radius
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }

            Circle {
                id: progress
                objectName: "progress"
                visible: orb.ring.hasFraction
                // Follows the fraction itself, clamped for drawing.
                property real end: orb.ring.hasFraction ? orb.ringLook.arc : 0
                Behavior on end {
                    MotionAnimation { motion: Looks.orbProgressMotion }
                }
                S.ShapePath {
                    fillColor: "transparent"
                    strokeColor: orb.ringLook.arcColor
                    strokeWidth: orb.ringLook.lineWidth
                    capStyle: S.ShapePath.RoundCap
                    PathAngleArc {
                        centerX: ringBox.side / 2
                        centerY: ringBox.side / 2
                        radiusX: orb.ringLook.radius
                        radiusY: orb.ringLook.radius
                        startAngle: -90
                        sweepAngle: 360 * progress.end
                    }
                }
            }

            Circle {
                id: spinner
                objectName: "spinner"
                visible: orb.ringLook.turning
                rotation: Looks.orbTurningRotation(false, true)
                S.ShapePath {
                    fillColor: "transparent"
                    strokeColor: orb.ringLook.arcColor
                    strokeWidth: orb.ringLook.lineWidth
                    capStyle: S.ShapePath.RoundCap
                    PathAngleArc {
                        centerX: ringBox.side / 2
                        centerY: ringBox.side / 2
                        radiusX: orb.ringLook.radius
                        radiusY: orb.ringLook.radius
                        startAngle: 0
                        sweepAngle: 360 * orb.ringLook.arc
                    }
                }
                RotationAnimation on rotation {
                    // Only while it shows, so a hidden arc keeps no animation going.
                    running: spinner.visible && orb.turning && Looks.orbTurningAnimates(Accessibility.reduceMotion)
                    from: Looks.orbTurningRotation(false, false)
                    to: Looks.orbTurningRotation(true, false)
                    duration: Looks.orbTurnMotion.duration
                    direction: RotationAnimation.Clockwise
                    loops: Animation.Infinite
                    // Stopped, the arc stands at its start again.
                    onRunningChanged: if (!running) spinner.rotation = Looks.orbTurningRotation(false, true)
                }
            }
        }
    }
}
