import QtQuick
import Kiv.DesignSystem

// An area's start screen: the area's emblem centred in the left half, from just past the middle
// the title (one line, shrinking to 60 % before it is cut), the subtitle and the accessory (the
// children: feature rows, as a rule), and the primary action as the orb at the bottom centre. It
// reaches up under a floating tab bar by the inset it was given, so it centres on the whole
// screen. `action` is a function.
Item {
    id: hero
    objectName: "HeroLayout"

    property string symbol
    property string title
    property string subtitle
    property string button
    property string buttonHelp
    property var action: null
    default property alias accessory: accessoryHolder.data

    readonly property real inset: Environment.tabBarInset
    readonly property bool hasFloatingOrb: Environment.floatingOrb !== null
    readonly property var metrics: Looks.heroLayout(stack.width, stack.height, Environment.currentArea, hasFloatingOrb)

    HeroStack {
        id: stack
        y: -hero.inset
        width: hero.width
        height: hero.height + hero.inset

        Item {
            id: row
            objectName: "row"
            width: stack.width
            height: Math.max(0, stack.height - hero.metrics.rowBottomPadding)

            GlassEmblem {
                objectName: "emblem"
                symbol: hero.symbol
                corners: hero.metrics.corners
                size: hero.metrics.emblemSize
                x: (hero.metrics.emblemFrameWidth - width) / 2
                y: (row.height - height) / 2
            }

            Column {
                id: texts
                objectName: "texts"
                x: hero.metrics.half + hero.metrics.textLeading
                // Drawn higher than the centring puts it; its place in the row does not move.
                y: (row.height - height) / 2 - hero.metrics.textRaise
                width: Math.min(Math.max(titleWidth.advanceWidth, subtitleWidth.advanceWidth, accessoryHolder.childrenRect.width),
                                hero.metrics.textMaxWidth)

                TextMetrics {
                    id: titleWidth
                    font: hero.metrics.titleFont
                    text: hero.title
                }
                TextMetrics {
                    id: subtitleWidth
                    font: hero.metrics.subtitleFont
                    text: hero.subtitle
                }

                Text {
                    objectName: "heroTitle"
                    width: Math.min(Math.ceil(titleWidth.advanceWidth), texts.width)
                    text: hero.title
                    font: hero.metrics.titleFont
                    color: "white"
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: hero.metrics.titleMinimumPixelSize
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "heroSubtitle"
                    topPadding: hero.metrics.titleToSubtitle
                    width: texts.width
                    text: hero.subtitle
                    font: hero.metrics.subtitleFont
                    color: hero.metrics.subtitleColor
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: subtitleLines.lineSpacing + hero.metrics.subtitleLineSpacing
                    FontMetrics {
                        id: subtitleLines
                        font: hero.metrics.subtitleFont
                    }
                }
                Item {
                    width: 1
                    height: hero.metrics.subtitleToAccessory
                }
                Item {
                    id: accessoryHolder
                    objectName: "accessory"
                    width: texts.width
                    height: childrenRect.height
                }
            }
        }

        OrbSlot {
            objectName: "orb"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: hero.metrics.orbBottomPadding
            title: hero.button
            help: hero.buttonHelp
            ring: OrbRing.none
            action: hero.action
        }
    }
}
