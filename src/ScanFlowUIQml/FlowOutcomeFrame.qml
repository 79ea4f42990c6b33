import QtQuick
// Qualified: the design system has a Layout of its own.
import QtQuick.Layouts as QL
import Kiv.DesignSystem

// The frame of the flow's closing screens (done, failure, empty result): the flow's bar without a
// start-over button, then the content centred across, resting a third of the free height below
// the bar. The children are the content; they stack top to bottom.
HeroStack {
    id: frame
    objectName: "FlowOutcomeFrame"

    default property alias content: column.data
    property real spacing: 0
    property real inset: 0

    FlowChrome.prefersCompactSidebar: true

    QL.ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FlowTopBar {
            objectName: "topBar"
            QL.Layout.fillWidth: true
            confirm: true
        }
        Item {
            QL.Layout.fillHeight: true
            QL.Layout.minimumHeight: 0
        }
        Column {
            id: column
            objectName: "content"
            QL.Layout.alignment: Qt.AlignHCenter
            QL.Layout.margins: frame.inset
            QL.Layout.maximumWidth: Math.max(0, frame.width - 2 * frame.inset)
            spacing: frame.spacing
        }
        Item {
            QL.Layout.fillHeight: true
            QL.Layout.minimumHeight: 0
        }
        Item {
            QL.Layout.fillHeight: true
            QL.Layout.minimumHeight: 0
        }
    }
}
