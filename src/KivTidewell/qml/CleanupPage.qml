import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.CleanupFeature

// The Cleanup area on its backdrop, over the app's own flow.
Item {
    id: page
    objectName: "CleanupPage"

    required property ScanFlowModelObject flow

    AreaBackground {
        anchors.fill: parent
        visible: page.Environment.surface === Surface.immersive
        theme: page.Environment.areaTheme
    }
    CleanupView {
        anchors.fill: parent
        flow: page.flow
    }
}
