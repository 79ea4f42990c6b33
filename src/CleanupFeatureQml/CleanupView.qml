import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// The Cleanup area: nothing but the shared flow screen over the area's flow, which the shell owns,
// so leaving the area and coming back finds the flow where it was.
Item {
    id: view
    objectName: "CleanupView"

    required property ScanFlowModelObject flow

    ScanFlowView {
        anchors.fill: parent
        flow: view.flow
    }
}
