import QtQuick
import Kiv.DesignSystem

// A hero screen's header: a large symbol, the title and a centred subtitle that wraps at 520
// points. Title and subtitle are shown as passed.
Column {
    id: root
    objectName: "HeroHeader"

    property string symbol
    property string title
    property string subtitle
    readonly property var look: Looks.heroHeader

    spacing: look.spacing

    Symbol {
        anchors.horizontalCenter: parent.horizontalCenter
        name: root.symbol
        size: root.look.symbolSize
        color: root.look.symbolColor
        Accessible.ignored: true
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        font: root.look.titleFont
        color: "white"
    }
    Text {
        objectName: "subtitle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, root.look.subtitleMaxWidth)
        text: root.subtitle
        font: root.look.subtitleFont
        color: root.look.subtitleColor
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        lineHeightMode: Text.FixedHeight
        lineHeight: metrics.lineSpacing + root.look.subtitleLineSpacing
        FontMetrics {
            id: metrics
            font: root.look.subtitleFont
        }
    }
}
