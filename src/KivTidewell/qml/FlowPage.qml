import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// One scan flow on the area's backdrop: start, working, results, done and failure, each phase's
// screen in turn as the flow moves.
Item {
    id: page
    objectName: "FlowPage"

    required property ScanFlowModelObject flow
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

        ScanFlowView {
            anchors.fill: parent
            flow: page.flow
        }
    }
}
