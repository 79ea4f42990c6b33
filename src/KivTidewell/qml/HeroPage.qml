import QtQuick
import Kiv.DesignSystem

// An area's start screen inside a tabbed area: the tab switcher over the hero layout, with the
// area's emblem, title, a subtitle, three feature rows and the orb "Scan". With --floating-orb
// the page has a floating orb of its own, drawn at its bottom edge as the orb window draws it.
Item {
    id: page
    objectName: "HeroPage"

    // What the page's actions did.
    property int scans: 0
    property int featureOpens: 0
    property string tab: "Overview"

    readonly property int pageArea: Environment.currentArea
    readonly property string raw: pageArea === Area.none ? "" : Area.rawValue(pageArea)
    // Outside any area the start screen is the brand's.
    readonly property var text: texts[raw] ?? texts[""]
    readonly property var texts: ({
        "": {title: "Kiv Tidewell", subtitle: "One scan for space to give back, things that slow this Mac down and risks to it.",
             features: [["sparkles", "Smart Scan"], ["trash", "Cleanup"], ["shield.lefthalf.filled", "Protection"]]},
        "smartScan": {subtitle: "One scan over cleanup, protection, speed and updates, with everything found ready to review.",
                      features: [["trash", "System junk"], ["shield.lefthalf.filled", "Malware checks"], ["speedometer", "Speed tasks"]]},
        "cleanup": {subtitle: "Caches, logs, developer leftovers and the Trash, found and shown before anything goes.",
                    features: [["trash", "System junk"], ["doc.on.doc", "Mail downloads"], ["wrench.and.screwdriver", "Developer junk"]]},
        "protection": {subtitle: "Checks apps, files and launch items against the system's malware data and a signed threat list.",
                       features: [["shield.lefthalf.filled", "Malware checks"], ["lock.fill", "Privacy items"], ["bell", "Background alerts"]]},
        "speed": {subtitle: "Memory, login items, maintenance tasks and local snapshots, tuned with one scan.",
                  features: [["gearshape", "Maintenance tasks"], ["speedometer", "Memory"], ["square.grid.2x2", "Login items"]]},
        "applications": {subtitle: "Uninstall apps with their leftovers, reset them, and keep them up to date.",
                         features: [["square.grid.2x2", "Uninstaller"], ["arrow.counterclockwise", "Reset apps"], ["sparkles", "Updates"]]},
        "files": {subtitle: "Large, old and duplicate files, downloads and similar photos, sorted for review.",
                  features: [["doc.on.doc", "Duplicates"], ["chart.pie", "Large files"], ["trash", "Old downloads"]]},
        "cloud": {subtitle: "Local copies of cloud-drive files that can be freed and downloaded again when needed.",
                  features: [["icloud", "Cloud drives"], ["doc.on.doc", "Local copies"], ["chart.pie", "Space used"]]}
    })
    readonly property var tabValues: ["Overview", "Login Items", "Maintenance"]

    Environment.floatingOrb: floatingOrbOption ? pageOrb : null

    FloatingOrb {
        id: pageOrb
        objectName: "FloatingOrb.page"
        centreInset: Layout.orbOverhangCentre
    }

    // The glass surface's backdrop; on the standard one the hero stack draws its own.
    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        visible: page.Environment.surface === Surface.immersive
        theme: page.Environment.areaTheme
        glowCenter: Looks.heroGlowCenter
    }

    TabbedArea {
        objectName: "TabbedArea.page"
        anchors.fill: parent
        tabs: GlassTabs {
            id: tabs
            objectName: "GlassTabs.page"
            label: "Sections"
            values: page.tabValues
            onSelectionChanged: page.tab = selection
        }

        HeroLayout {
            objectName: "HeroLayout.page"
            anchors.fill: parent
            symbol: page.pageArea === Area.none ? "sparkles" : Area.emblemSymbol(page.pageArea)
            title: page.text.title ?? Area.title(page.pageArea)
            subtitle: page.text.subtitle ?? ""
            button: "Scan"
            buttonHelp: "Scan for " + (page.text.title ?? Area.title(page.pageArea))
            action: () => page.scans++

            Column {
                spacing: Layout.featureRowSpacing
                Repeater {
                    model: page.text.features ?? page.texts[""].features
                    FeatureRow {
                        required property var modelData
                        required property int index
                        objectName: "FeatureRow." + index
                        symbol: modelData[0]
                        title: modelData[1]
                        action: () => page.featureOpens++
                    }
                }
            }
        }
    }
    Binding { target: tabs; property: "selection"; value: page.tab }

    // A stand-in for the shell's orb window: the registered orb drawn floating, its centre the
    // centre inset above the page's bottom edge.
    ScanOrb {
        objectName: "ScanOrb.floating"
        visible: pageOrb.hasSpec && page.Environment.floatingOrb !== null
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
