import QtQuick
import Kiv.ScanFlow

// The photo flow: the shared flow screen with the photo flow's words.
Item {
    id: view
    objectName: "PhotosFlowView"

    required property ScanFlowModelObject flow

    ScanFlowView {
        anchors.fill: parent
        flow: view.flow
    }
}
