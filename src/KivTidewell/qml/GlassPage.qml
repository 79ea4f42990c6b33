import QtQuick
import Kiv.DesignSystem

// The glass pieces on the area's backdrop: every area's emblem, the page area's large emblem,
// feature tiles and rows, the scan orb in each of its rings, and the page's own floating orb
// with a slot registered in it, drawn at the bottom edge as the shell's orb window draws it.
// Each sample is named Type.variant.
Item {
    id: page
    objectName: "GlassPage"

    // What the samples' actions did.
    property int featureOpens: 0
    property int orbClicks: 0
    property int floatingRuns: 0

    readonly property int pageArea: Environment.currentArea
    // Outside any area the large emblem is the brand's, as on Smart Scan.
    readonly property int emblemArea: pageArea === Area.none ? Area.smartScan : pageArea

    Environment.floatingOrb: pageOrb

    FloatingOrb {
        id: pageOrb
        objectName: "FloatingOrb.page"
        centreInset: Layout.orbOverhangCentre
    }

    component Caption: Text {
        font: Fonts.kivPanelSize
        color: Qt.rgba(1, 1, 1, 0.6)
    }

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        theme: page.Environment.areaTheme
        glowCenter: Qt.point(0.4, 0.48)
    }

    Flickable {
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: content.implicitHeight + Layout.orbSize
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            x: 32
            width: parent.width - 64
            topPadding: 20
            spacing: 20

            Column {
                spacing: 8
                Caption { text: "Every area's emblem at 150" }
                Flow {
                    width: content.width
                    spacing: 14
                    Repeater {
                        model: Area.all
                        Column {
                            required property int modelData
                            // Clear of the slab and most of the glow.
                            spacing: 10
                            GlassEmblem {
                                objectName: "GlassEmblem." + Area.rawValue(parent.modelData)
                                size: 150
                                theme: Area.theme(parent.modelData)
                                symbol: Area.emblemSymbol(parent.modelData)
                                corners: Area.emblemCorners(parent.modelData)
                            }
                            Caption {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: Area.rawValue(parent.modelData)
                            }
                        }
                    }
                }
            }

            Flow {
                width: content.width
                spacing: 32

                Column {
                    spacing: 8
                    Caption { text: "The area's emblem at 330" }
                    GlassEmblem {
                        objectName: "GlassEmblem.large"
                        size: Layout.emblemSize
                        symbol: Area.emblemSymbol(page.emblemArea)
                        corners: Area.emblemCorners(page.emblemArea)
                    }
                }

                Column {
                    spacing: 8
                    Caption { text: "Feature tiles" }
                    Row {
                        spacing: 20
                        FeatureTile { objectName: "FeatureTile.28"; anchors.bottom: parent.bottom; symbol: "trash"; size: 28 }
                        FeatureTile { objectName: "FeatureTile.54"; anchors.bottom: parent.bottom; symbol: "gearshape"; size: 54 }
                        FeatureTile { objectName: "FeatureTile.102"; symbol: "chart.pie"; size: 102 }
                    }
                    Item { width: 1; height: 12 }
                    Caption { text: "Feature rows" }
                    Column {
                        spacing: Layout.featureRowSpacing
                        FeatureRow {
                            objectName: "FeatureRow.link"
                            symbol: "gearshape"
                            title: "Maintenance tasks"
                            action: () => page.featureOpens++
                        }
                        FeatureRow {
                            objectName: "FeatureRow.plain"
                            symbol: "doc.on.doc"
                            title: "Duplicate files"
                        }
                    }
                }

                Column {
                    spacing: 8
                    Caption { text: "Scan orbs" }
                    Row {
                        // The rings draw outside the orbs: room for them on both sides.
                        leftPadding: 6
                        topPadding: 6
                        spacing: 40
                        ScanOrb {
                            objectName: "ScanOrb.none"
                            title: "Scan"
                            onClicked: page.orbClicks++
                        }
                        ScanOrb {
                            objectName: "ScanOrb.fraction"
                            title: "Clean"
                            ring: OrbRing.fraction(0.25)
                            onClicked: page.orbClicks++
                        }
                        ScanOrb {
                            objectName: "ScanOrb.turning"
                            title: "Stop"
                            ring: OrbRing.turning
                            onClicked: page.orbClicks++
                        }
                        ScanOrb {
                            objectName: "ScanOrb.disabled"
                            title: "Scan"
                            enabled: false
                            onClicked: page.orbClicks++
                        }
                    }
                    // Room below the orbs for their glow.
                    Item { width: 1; height: 100 }
                }
            }
        }
    }

    OrbSlot {
        objectName: "OrbSlot.floating"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        title: "Scan"
        help: "Scan this Mac"
        ring: OrbRing.fraction(0.6)
        action: () => page.floatingRuns++
    }

    // A stand-in for the shell's orb window: the registered spec drawn floating, its centre the
    // centre inset above the page's bottom edge.
    ScanOrb {
        objectName: "ScanOrb.floating"
        visible: pageOrb.hasSpec
        x: (page.width - width) / 2
        y: page.height - pageOrb.centreInset - height / 2
        floating: true
        title: pageOrb.title
        ring: pageOrb.ring
        theme: pageOrb.theme
        enabled: pageOrb.isEnabled
        onClicked: pageOrb.press()
    }
}
