import QtQuick
import Kiv.DesignSystem

// The design system at a glance: every colour token, each area's look, and a treemap.
Item {
    id: page
    readonly property color ink: Appearance.dark ? "white" : PanelPalette.text
    readonly property color quiet: Appearance.dark ? Qt.rgba(1, 1, 1, 0.6) : PanelPalette.secondary

    // The hero: the title on the brand gradient.
    DiagonalGradient {
        id: hero
        x: Spacing.l
        y: Spacing.l
        width: page.width - 2 * Spacing.l
        height: 112
        radius: Spacing.cardRadius
        startColor: LinearGradient.kivHero.colors[0]
        endColor: LinearGradient.kivHero.colors[1]
        startPoint: LinearGradient.kivHero.start
        endPoint: LinearGradient.kivHero.end

        Text {
            x: Spacing.xl
            FirstBaseline.at: 62
            text: "Kiv Tidewell"
            font: Fonts.heroTitleStyle
            color: "white"
        }
        Text {
            x: Spacing.xl
            FirstBaseline.at: 92
            text: "Design tokens, area themes and the treemap"
            font: Fonts.heroSubtitleStyle
            color: Qt.rgba(1, 1, 1, 0.8)
        }
        Symbol {
            name: "sparkles"
            size: 40
            anchors.right: parent.right
            anchors.rightMargin: Spacing.xl
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: Spacing.xl + 56
            anchors.verticalCenter: parent.verticalCenter
            text: appVersion
            font: Fonts.kivPanelNote
            color: Qt.rgba(1, 1, 1, 0.7)
        }
    }

    Section {
        id: colours
        objectName: "colours"
        title: "Colours"
        x: Spacing.l
        y: hero.y + hero.height + Spacing.m
        width: 540
        height: 300

        Column {
            spacing: 6
            Repeater {
                model: ["Color", "PanelPalette"]
                Column {
                    required property string modelData
                    spacing: 6
                    Text {
                        text: modelData
                        font: Fonts.kivPanelSize
                        color: page.quiet
                    }
                    Grid {
                        columns: 3
                        columnSpacing: Spacing.s
                        rowSpacing: 6
                        Repeater {
                            model: TokenCatalog.colors.filter(c => c.group === modelData)
                            Swatch {
                                required property var modelData
                                width: 164
                                swatch: modelData.color
                                name: modelData.name + (modelData.dynamic ? " (" + Appearance.name + ")" : "")
                                ink: page.ink
                            }
                        }
                    }
                }
            }
        }
    }

    Section {
        id: treemap
        title: "Treemap"
        x: Spacing.l
        y: colours.y + colours.height + Spacing.m
        width: 540
        height: page.height - y - Spacing.l

        Item {
            id: map
            anchors.fill: parent
            readonly property var sizes: [
                {name: "Developer", size: 420, area: Area.cleanup},
                {name: "Photos", size: 260, area: Area.files},
                {name: "Applications", size: 180, area: Area.applications},
                {name: "Cloud Drive", size: 120, area: Area.cloud},
                {name: "Mail", size: 90, area: Area.protection},
                {name: "Music", size: 60, area: Area.assistant},
                {name: "Caches", size: 40, area: Area.speed},
                {name: "Logs", size: 25, area: Area.tools},
                {name: "Downloads", size: 12, area: Area.storageMap},
                {name: "Empty", size: 0, area: Area.smartScan}
            ]
            readonly property var rects: Treemap.layout(sizes.map(s => s.size), Qt.rect(0, 0, width, height))
            Repeater {
                model: map.sizes.length
                Rectangle {
                    required property int index
                    readonly property rect r: map.rects[index]
                    x: r.x + 1
                    y: r.y + 1
                    width: Math.max(r.width - 2, 0)
                    height: Math.max(r.height - 2, 0)
                    radius: 3
                    color: Area.theme(map.sizes[index].area).accent
                    visible: width > 0 && height > 0
                    Text {
                        x: 6
                        y: 4
                        width: parent.width - 12
                        text: map.sizes[index].name
                        font: Fonts.kivPanelSize
                        color: "white"
                        elide: Text.ElideRight
                        visible: parent.width > 40 && parent.height > 22
                    }
                }
            }
        }
    }

    Section {
        id: areas
        title: "Areas"
        x: colours.x + colours.width + Spacing.m
        y: colours.y
        width: page.width - x - Spacing.l
        height: page.height - y - Spacing.l

        Row {
            x: 0
            y: -26
            spacing: 0
            Item { width: 64 + 12 + 170; height: 1 }
            Repeater {
                model: ["top", "bottom", "glow", "accent"]
                Text {
                    required property string modelData
                    width: 48
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font: Fonts.kivPanelSize
                    color: page.quiet
                }
            }
        }

        Column {
            spacing: 6
            Repeater {
                model: Area.all
                Row {
                    id: row
                    required property int modelData
                    readonly property var theme: Area.theme(modelData)
                    spacing: 0
                    height: 38
                    Environment.area: modelData

                    DiagonalGradient {
                        width: 64
                        height: 38
                        radius: 8
                        startColor: row.Environment.areaTheme.top
                        endColor: row.Environment.areaTheme.bottom
                        Symbol {
                            anchors.centerIn: parent
                            name: Area.emblemSymbol(row.modelData)
                            size: 20
                        }
                    }
                    Item { width: 12; height: 1 }
                    Column {
                        width: 170
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: Area.title(row.modelData)
                            font: Fonts.kivPanelRow
                            color: page.ink
                        }
                        Text {
                            text: Area.emblemSymbol(row.modelData)
                            font: Fonts.kivPanelSize
                            color: page.quiet
                            elide: Text.ElideRight
                            width: 164
                        }
                    }
                    Repeater {
                        model: [row.theme.top, row.theme.bottom, row.theme.glow, row.theme.accent]
                        Item {
                            required property color modelData
                            width: 48
                            height: 38
                            Swatch {
                                anchors.centerIn: parent
                                swatch: parent.modelData
                            }
                        }
                    }
                    Item {
                        width: 48
                        height: 38
                        Symbol {
                            anchors.centerIn: parent
                            name: Area.symbol(row.modelData)
                            size: 20
                            color: row.Environment.areaTheme.accent
                        }
                    }
                    Text {
                        width: 80
                        anchors.verticalCenter: parent.verticalCenter
                        text: Area.emblemCorners(row.modelData) + " corners"
                        font: Fonts.kivPanelNote
                        color: page.ink
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }
        }
    }
}
