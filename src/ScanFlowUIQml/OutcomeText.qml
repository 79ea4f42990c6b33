import QtQuick
import Kiv.DesignSystem

// A closing screen's sentence: the hero subtitle style, centred, 3 points between lines, at most
// 520 points wide.
Text {
    id: label
    width: Math.min(implicitWidth, 520)
    font: Fonts.heroSubtitleStyle
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.WordWrap
    lineHeightMode: Text.FixedHeight
    lineHeight: lines.lineSpacing + 3

    FontMetrics {
        id: lines
        font: label.font
    }
}
