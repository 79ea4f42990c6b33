import QtQuick
import Kiv.DesignSystem
import Kiv.SmartScan

// The Smart Scan area on its backdrop, over the graph's own model; the two ways out go to the host.
Item {
    id: page
    objectName: "SmartScanPage"

    required property SmartScanModelObject smartScan
    required property QtObject host
    // What a surrounding window would be asked for.
    readonly property bool prefersCompactSidebar: observer.value

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        visible: page.Environment.surface === Surface.immersive
        theme: page.Environment.areaTheme
    }

    CompactSidebarObserver {
        id: observer
        anchors.fill: parent

        SmartScanView {
            anchors.fill: parent
            model: page.smartScan
            open: area => page.host.open(area)
            openFinding: finding => page.host.openFinding(finding)
        }
    }
}
