import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.SmartScan
import Kiv.CleanupFeature
import Kiv.ClutterFeature
import Kiv.App

// The main window's layout after the onboarding: the backdrop, the title-bar strip, the sidebar,
// the shown area's screen (Smart Scan's, Cleanup's and Files' own, the others' places), the rule
// pack's banner, the History button and the two sheets. `page` is the main window's content.
Item {
    id: layout
    objectName: "mainLayout"

    required property Item page

    readonly property int shownArea: page.model.shownArea
    readonly property var announcement: page.model.announcement
    readonly property bool hasBanner: announcement.id !== undefined && !page.compact

    Environment.area: shownArea
    Environment.surface: Surface.immersive
    Environment.floatingOrb: page.model.floatingOrb

    // The backdrop of the area shown, cross-fading from the last one.
    AreaBackground {
        id: lastBackdrop
        objectName: "AreaBackground.last"
        anchors.fill: parent
        theme: Area.theme(Area.smartScan)
        glowCenter: Qt.point(0.4, 0.48)
        opacity: 0
    }
    AreaBackground {
        id: backdrop
        objectName: "AreaBackground.main"
        anchors.fill: parent
        theme: Area.theme(layout.shownArea)
        glowCenter: Qt.point(0.4, 0.48)
    }
    property int previousArea: Area.smartScan
    Component.onCompleted: { previousArea = shownArea; present(); }
    onShownAreaChanged: {
        lastBackdrop.theme = Area.theme(previousArea);
        previousArea = shownArea;
        if (!page.reduceMotion) fade.restart();
    }
    SequentialAnimation {
        id: fade
        PropertyAction { target: lastBackdrop; property: "opacity"; value: 1 }
        PropertyAction { target: backdrop; property: "opacity"; value: 0 }
        ParallelAnimation {
            NumberAnimation { target: backdrop; property: "opacity"; to: 1; duration: 350; easing.type: Easing.InOutQuad }
            NumberAnimation { target: lastBackdrop; property: "opacity"; to: 0; duration: 350; easing.type: Easing.InOutQuad }
        }
    }

    TitleBarArea {
        objectName: "TitleBarArea"
        width: parent.width
        choice: page.model.doubleClickChoice
    }

    Loader {
        active: page.commands !== null
        sourceComponent: AppMenus { commands: page.commands }
    }

    Sidebar {
        id: sidebar
        objectName: "Sidebar"
        model: page.model
        compact: page.compact
        width: page.compact ? Layout.railWidth : Layout.sidebarWidth
        height: parent.height
        Behavior on width {
            enabled: !page.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
        SidebarHairline {
            objectName: "SidebarHairline"
            x: parent.width - width
            height: parent.height
        }
    }

    CompactSidebarObserver {
        id: detail
        objectName: "detail"
        x: sidebar.width
        y: page.compact ? 0 : Layout.contentTopInset
        width: parent.width - x
        height: parent.height - y
        onValueChanged: page.setCompact(value)

        AnnouncementBanner {
            id: banner
            objectName: "AnnouncementBanner"
            width: parent.width
            visible: layout.hasBanner
            announcement: layout.announcement
            onClose: page.model.dismissAnnouncement(layout.announcement.id)
            onOpenLink: url => page.model.openLink(url)
        }

        // The area's screen where it has one, else its place. The screens' flows are the
        // model's, so a screen made again on coming back finds its flow as it was.
        Loader {
            objectName: "areaScreen"
            y: banner.visible ? banner.height : 0
            width: parent.width
            height: parent.height - y
            sourceComponent: {
                switch (layout.shownArea) {
                case Area.smartScan: return smartScanScreen
                case Area.cleanup: return cleanupScreen
                case Area.files: return filesScreen
                default: return areaPlace
                }
            }
        }
        Component {
            id: smartScanScreen
            SmartScanView {
                model: page.model.smartScan
                open: area => page.model.openFromSmartScan(area)
                openFinding: finding => page.model.openFinding(finding)
            }
        }
        Component {
            id: cleanupScreen
            CleanupView {
                flow: page.model.cleanupFlow
            }
        }
        Component {
            id: filesScreen
            ClutterView {
                screen: page.model.clutterScreen
                photoQuestion: page.model.photoQuestion
            }
        }
        Component {
            id: areaPlace
            AreaPlace {
                objectName: "AreaPlace"
                area: layout.shownArea
            }
        }
    }

    GlassIconButton {
        objectName: "historyButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Layout.cornerInset
        symbol: "clock"
        label: "History"
        visible: opacity > 0
        opacity: page.compact ? 0 : 1
        Behavior on opacity {
            enabled: !page.reduceMotion
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }
        onClicked: page.environment.showHistory = true
    }

    HistoryView {
        id: history
        objectName: "historySheet"
        store: page.model.historyStore
        area: Area.none
        preferredSize: Qt.size(620, 560)
        Environment.surface: Surface.standard
        Environment.floatingOrb: null
        onClosed: page.environment.showHistory = false
    }
    WhatsNewView {
        id: whatsNew
        objectName: "whatsNewSheet"
        version: page.model.lastSeenVersion
        notes: page.model.whatsNewNotes(version)
        Environment.surface: Surface.standard
        Environment.floatingOrb: null
        onClosed: page.environment.showWhatsNew = false
    }
    // The flags present the sheets, also when they were set before this layout came.
    Connections {
        target: page.environment
        function onShowHistoryChanged() { layout.present() }
        function onShowWhatsNewChanged() { layout.present() }
    }
    function present() {
        if (page.environment.showHistory && !history.opened) history.open();
        else if (!page.environment.showHistory && history.opened) history.close();
        if (page.environment.showWhatsNew && !whatsNew.opened) whatsNew.open();
        else if (!page.environment.showWhatsNew && whatsNew.opened) whatsNew.close();
    }
    Binding {
        target: page.model
        property: "sheetOpen"
        value: history.visible || whatsNew.visible
    }
}
