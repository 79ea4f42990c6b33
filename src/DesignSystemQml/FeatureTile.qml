import QtQuick
import Kiv.DesignSystem

// The small glossy square that stands for a feature, category or finding: the area's colours
// with the symbol in white on them. Exactly `size` square (its shadow draws outside); every
// measure scales with it. Decorative.
Item {
    id: tile
    objectName: "FeatureTile"

    property string symbol
    property areaTheme theme: Environment.areaTheme
    property real size: Layout.featureTile
    readonly property var look: Looks.featureTile(theme, size)

    implicitWidth: size
    implicitHeight: size

    Accessible.ignored: true

    component Face: Rectangle {
        anchors.fill: parent
        radius: tile.look.cornerRadius
        antialiasing: true
    }

    Item {
        id: stack
        anchors.fill: parent
        visible: false

        Face { color: tile.look.base }
        Face {
            gradient: Gradient {
                GradientStop { position: 0; color: tile.look.accentTop }
                GradientStop { position: 1; color: tile.look.accentBottom }
            }
        }
        Face {
            objectName: "sheen"
            gradient: Gradient {
                GradientStop { position: 0; color: tile.look.sheen }
                GradientStop { position: 0.5; color: tile.look.sheenClear }
            }
        }
        Face {
            objectName: "shade"
            gradient: Gradient {
                GradientStop { position: 0.5; color: tile.look.shadeClear }
                GradientStop { position: 1; color: tile.look.shade }
            }
        }
        GradientSymbol {
            anchors.centerIn: parent
            name: Looks.filledSymbol(tile.symbol)
            size: tile.look.symbolSize
            topColor: tile.look.symbolTop
            bottomColor: tile.look.symbolBottom
            shadow: tile.look.symbolShadow
        }
    }
    LookShadow {
        anchors.fill: stack
        source: stack
        shadow: tile.look.shadow
    }
}
