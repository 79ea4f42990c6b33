import QtQuick
import Kiv.DesignSystem

// The design system's controls on the area's backdrop: the filled, glass, quiet and link buttons,
// the flow's top bar, the tile and card surfaces, a hero header, and a light panel with the
// panel's own controls. Each sample is named Type.variant.
Item {
    id: page
    objectName: "ControlsPage"

    // How often the top bar's Start Over went through.
    property int startOverCount: 0

    component Caption: Text {
        font: Fonts.kivPanelSize
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    // A caption on a surface that turns light on the standard look.
    component SurfaceCaption: Text {
        x: 16
        y: 14
        font: Fonts.kivPanelSize
        color: Environment.surface === Surface.immersive ? Qt.rgba(1, 1, 1, 0.6) : Environment.colors.secondaryLabel
    }

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        theme: page.Environment.areaTheme
        glowCenter: Qt.point(0.4, 0.48)
    }

    FlowTopBar {
        objectName: "FlowTopBar.startOver"
        width: page.width
        confirm: true
        startOver: () => page.startOverCount++
    }

    // Side by side when the window is wide enough, one above the other when not; scrolls when
    // the window is small.
    Flickable {
        objectName: "scroller"
        y: 44
        width: page.width
        height: page.height - y - bar.height
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: parent.width
            topPadding: 12
            spacing: 14

            HeroHeader {
                objectName: "HeroHeader.rest"
                anchors.horizontalCenter: parent.horizontalCenter
                symbol: "sparkles"
                title: "Controls"
                subtitle: "The buttons, bars and panel controls of the design system, on the area's backdrop."
            }

            Flow {
                x: 40
                width: parent.width - 80
                spacing: 32

                Column {
                    spacing: 12

                    Caption { text: "Primary and glass buttons" }
                    Row {
                        spacing: 16
                        PrimaryButtonStyle { objectName: "PrimaryButtonStyle.rest"; text: "Continue" }
                        PrimaryButtonStyle { objectName: "PrimaryButtonStyle.disabled"; text: "Continue"; enabled: false }
                    }
                    Row {
                        spacing: 16
                        GlassButtonStyle { objectName: "GlassButtonStyle.rest"; text: "Review" }
                        GlassButtonStyle { objectName: "GlassButtonStyle.prominent"; text: "Clean"; prominent: true }
                        GlassButtonStyle { objectName: "GlassButtonStyle.large"; text: "Review All"; large: true }
                        GlassButtonStyle {
                            objectName: "GlassButtonStyle.prominentLarge"
                            text: "Clean Now"
                            prominent: true
                            large: true
                        }
                        GlassButtonStyle { objectName: "GlassButtonStyle.disabled"; text: "Review"; enabled: false }
                    }

                    Caption { text: "Corner buttons, links and quiet buttons" }
                    Row {
                        spacing: 16
                        GlassIconButton {
                            objectName: "GlassIconButton.rest"
                            symbol: "gearshape"
                            label: "Settings"
                        }
                        GlassSquareButtonStyle {
                            objectName: "GlassSquareButtonStyle.ring"
                            ring: Color.kivGold
                            Accessible.name: "Alerts"
                            contentItem: Item {
                                Symbol {
                                    anchors.centerIn: parent
                                    name: "bell.fill"
                                    size: Looks.glassIconSymbolSize
                                    color: parent.parent.foreground
                                }
                            }
                        }
                        GlassLinkStyle {
                            objectName: "GlassLinkStyle.rest"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Show Details"
                        }
                        GlassLinkStyle {
                            objectName: "GlassLinkStyle.disabled"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Show Details"
                            enabled: false
                        }
                        QuietGlassButtonStyle { objectName: "QuietGlassButtonStyle.rest"; text: "Skip" }
                        QuietGlassButtonStyle { objectName: "QuietGlassButtonStyle.disabled"; text: "Skip"; enabled: false }
                    }

                    Caption { text: "Tiles and cards" }
                    Row {
                        spacing: 16
                        ResultTileBackground {
                            objectName: "ResultTileBackground.plain"
                            width: 180
                            height: 110
                            Caption { x: 16; y: 14; text: "Result tile" }
                        }
                        ResultTileBackground {
                            objectName: "ResultTileBackground.highlighted"
                            width: 180
                            height: 110
                            highlighted: true
                            Caption { x: 16; y: 14; text: "Highlighted tile" }
                        }
                        CardFill {
                            objectName: "CardFill.rest"
                            width: 180
                            height: 110
                            SurfaceCaption { text: "Card" }
                        }
                    }
                }

                Column {
                    spacing: 26

                    // A light panel, as the review sheet draws its controls.
                    Rectangle {
                        objectName: "panel"
                        width: 340
                        height: panelContent.implicitHeight + 48
                        radius: Layout.panelRadius
                        color: PanelPalette.background

                        Column {
                            id: panelContent
                            x: 24
                            y: 24
                            spacing: 16

                            Text {
                                text: "Panel controls"
                                font: Fonts.kivPanelHeader
                                color: PanelPalette.text
                            }
                            Row {
                                spacing: 16
                                LightButtonStyle { objectName: "LightButtonStyle.rest"; text: "Reveal" }
                                LightButtonStyle { objectName: "LightButtonStyle.disabled"; text: "Reveal"; enabled: false }
                            }
                            Row {
                                spacing: 16
                                PanelButtonStyle { objectName: "PanelButtonStyle.rest"; text: "Clean" }
                                PanelButtonStyle { objectName: "PanelButtonStyle.disabled"; text: "Clean"; enabled: false }
                            }
                            PanelLinkStyle { objectName: "PanelLinkStyle.rest"; text: "Select All" }
                            Row {
                                spacing: 20
                                Repeater {
                                    model: [
                                        {name: "on", state: PanelCheckboxState.on, locked: false},
                                        {name: "off", state: PanelCheckboxState.off, locked: false},
                                        {name: "mixed", state: PanelCheckboxState.mixed, locked: false},
                                        {name: "locked", state: PanelCheckboxState.on, locked: true}
                                    ]
                                    Row {
                                        required property var modelData
                                        spacing: 8
                                        PanelCheckbox {
                                            objectName: "PanelCheckbox." + parent.modelData.name
                                            anchors.verticalCenter: parent.verticalCenter
                                            checkState: parent.modelData.state
                                            locked: parent.modelData.locked
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: parent.modelData.name
                                            font: Fonts.kivPanelSize
                                            color: PanelPalette.secondary
                                        }
                                    }
                                }
                            }
                        }
                    }

                    Column {
                        spacing: 12
                        Caption { text: "Screen and list backgrounds" }
                        Row {
                            spacing: 16
                            Item {
                                width: 162
                                height: 110
                                ScreenBackground {
                                    objectName: "ScreenBackground.rest"
                                    anchors.fill: parent
                                }
                                SurfaceCaption { text: "Screen background" }
                            }
                            Item {
                                width: 162
                                height: 110
                                ListSurface {
                                    objectName: "ListSurface.rest"
                                    anchors.fill: parent
                                }
                                SurfaceCaption { text: "List surface" }
                            }
                        }
                    }

                }
            }
        }
    }

    BarBackground {
        id: bar
        objectName: "BarBackground.rest"
        anchors.bottom: parent.bottom
        width: page.width
        height: 52
        SurfaceCaption {
            x: 40
            anchors.verticalCenter: parent.verticalCenter
            text: "Bar background"
        }
    }
}
