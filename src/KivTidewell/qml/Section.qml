import QtQuick
import Kiv.DesignSystem

// A card of the design-system window with its heading.
Rectangle {
    id: section
    property string title
    readonly property color ink: Appearance.dark ? "white" : PanelPalette.text
    readonly property color quiet: Appearance.dark ? Qt.rgba(1, 1, 1, 0.6) : PanelPalette.secondary
    default property alias content: body.data

    color: Color.kivCard
    radius: Spacing.cardRadius
    border.width: 1
    border.color: Appearance.dark ? Qt.rgba(1, 1, 1, 0.08) : PanelPalette.divider

    Text {
        x: Spacing.m
        FirstBaseline.at: 28
        text: section.title
        font: Fonts.kivPanelHeader
        color: section.ink
    }
    Item {
        id: body
        x: Spacing.m
        y: 40
        width: parent.width - 2 * Spacing.m
        height: parent.height - 40 - Spacing.m
    }
}
