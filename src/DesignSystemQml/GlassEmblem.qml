import QtQuick
import QtQuick.Shapes as S
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// An area's emblem: a glassy rounded polygon lit from above, on a darker slab, with the symbol
// floating on it and the area's glow beneath. `size` wide; every measure is a share of it.
// Decorative.
Item {
    id: emblem
    objectName: "GlassEmblem"

    property string symbol: "sparkles"
    property int corners: 4
    property areaTheme theme: Environment.areaTheme
    property real size: Layout.emblemSize
    readonly property var look: Looks.glassEmblem(theme, corners, size)

    implicitWidth: size
    implicitHeight: look.viewHeight

    Accessible.ignored: true

    // One polygon for every layer, filling its frame. The textures it is drawn into smooth it.
    component Polygon: RoundedPolygonShape {
        corners: emblem.look.corners
        cornerRadius: emblem.look.cornerRadius
        fillsRect: true
        layer.enabled: false
    }
    // A hidden item drawn into a smoothed texture, for an effect. Items hidden by `visible`
    // would not draw the layers inside them, nor would a hidden texture update: this one shows,
    // at no size.
    component Texture: ShaderEffectSource {
        hideSource: true
        samples: 4
        width: 0
        height: 0
    }

    // The emblem drawn once, with room for the rim's outer half, then drawn with its shadow.
    Item {
        id: body
        readonly property real room: emblem.look.rimWidth
        x: -room
        y: -room
        width: emblem.size + 2 * room
        height: emblem.look.viewHeight + 2 * room
        layer.enabled: true
        layer.samples: 4
        layer.effect: LookShadow { shadow: emblem.look.shadow }

        Item {
            objectName: "slab"
            x: body.room
            y: body.room + emblem.look.depth
            width: emblem.size
            height: emblem.look.faceHeight
            layer.enabled: true
            layer.samples: 4
            layer.effect: GE.FastBlur {
                radius: emblem.look.slabBlur
                transparentBorder: true
            }
            Polygon {
                anchors.fill: parent
                fillColor: emblem.look.slab
            }
        }

        Item {
            id: face
            objectName: "face"
            x: body.room
            y: body.room
            width: emblem.size
            height: emblem.look.faceHeight

            Polygon {
                anchors.fill: parent
                fillGradient: S.LinearGradient {
                    x1: 0; y1: 0
                    x2: 0; y2: face.height
                    GradientStop { position: emblem.look.face[0].position; color: emblem.look.face[0].color }
                    GradientStop { position: emblem.look.face[1].position; color: emblem.look.face[1].color }
                    GradientStop { position: emblem.look.face[2].position; color: emblem.look.face[2].color }
                }
            }
            Polygon {
                anchors.fill: parent
                fillGradient: S.RadialGradient {
                    centerX: face.width * emblem.look.topLightCenter.x
                    centerY: face.height * emblem.look.topLightCenter.y
                    centerRadius: emblem.look.topLightRadius
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0; color: emblem.look.topLight }
                    GradientStop { position: 1; color: emblem.look.topLightClear }
                }
            }
            Polygon {
                anchors.fill: parent
                fillGradient: S.RadialGradient {
                    centerX: face.width * emblem.look.bottomGlowCenter.x
                    centerY: face.height * emblem.look.bottomGlowCenter.y
                    centerRadius: emblem.look.bottomGlowRadius
                    focalX: centerX
                    focalY: centerY
                    GradientStop { position: 0; color: emblem.look.bottomGlow }
                    GradientStop { position: 1; color: emblem.look.bottomGlowClear }
                }
            }

            // The rim: the outline stroked along its centre, lit by a gradient seen through it.
            Item {
                objectName: "rim"
                x: -body.room
                y: -body.room
                width: face.width + 2 * body.room
                height: face.height + 2 * body.room
                Item {
                    id: rimLine
                    anchors.fill: parent
                    Polygon {
                        anchors.fill: parent
                        margin: body.room
                        fillColor: "transparent"
                        strokeColor: "white"
                        strokeWidth: emblem.look.rimWidth
                        capStyle: S.ShapePath.FlatCap
                        joinStyle: S.ShapePath.MiterJoin
                        miterLimit: emblem.look.rimMiterLimit
                    }
                }
                Rectangle {
                    id: rimPaint
                    anchors.fill: parent
                    visible: false
                    gradient: Gradient {
                        GradientStop { position: 0; color: emblem.look.rimTop }
                        GradientStop { position: 1; color: emblem.look.rimBottom }
                    }
                }
                Texture {
                    id: rimMask
                    sourceItem: rimLine
                }
                GE.OpacityMask {
                    anchors.fill: parent
                    source: rimPaint
                    maskSource: rimMask
                }
            }

            GradientSymbol {
                objectName: "symbol"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -emblem.look.depth
                name: Looks.filledSymbol(emblem.symbol)
                size: emblem.look.symbolSize
                topColor: emblem.look.symbolTop
                bottomColor: emblem.look.symbolBottom
                shadow: emblem.look.symbolShadow
            }
        }
    }

}
