import QtQuick
import Kiv.DesignSystem

// Every font token and text style, each set in itself, with the face and pixel size Qt drew.
Item {
    id: page
    readonly property color ink: Appearance.dark ? "white" : PanelPalette.text
    readonly property color quiet: Appearance.dark ? Qt.rgba(1, 1, 1, 0.6) : PanelPalette.secondary

    Text {
        x: Spacing.l
        FirstBaseline.at: 44
        text: "Fonts"
        font: Fonts.screenTitleStyle
        color: page.ink
    }

    component Sample: Column {
        required property var modelData
        spacing: 0
        Text {
            text: modelData.name
            font: modelData.font
            color: page.ink
        }
        Text {
            text: modelData.size + " pt " + (modelData.weight !== undefined ? modelData.weight : "· kerning " + modelData.kerning)
                  + " · " + modelData.font.family + " " + modelData.font.pixelSize + " px"
            font: Fonts.kivPanelSize
            color: page.quiet
        }
    }

    Row {
        x: Spacing.l
        y: 72
        spacing: Spacing.l
        Repeater {
            model: [TokenCatalog.fonts.slice(0, 12), TokenCatalog.fonts.slice(12), TokenCatalog.textStyles]
            Column {
                required property var modelData
                width: (page.width - 2 * Spacing.l - 2 * Spacing.l) / 3
                spacing: 6
                clip: true
                Repeater {
                    model: parent.modelData
                    Sample {}
                }
            }
        }
    }
}
