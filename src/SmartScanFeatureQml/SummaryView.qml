import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.SmartScan

// What a Smart Scan shows when it is done: the headline, five tiles over the whole result (junk,
// malware, speed, then leftovers with app updates, and large files) and the orb that cleans what
// is ticked, asking first when that would empty a Trash. Everything but the question is the
// model's; the tiles are redrawn as the summary, the result or the selection change.
HeroStack {
    id: summary
    objectName: "SummaryView"

    required property SmartScanModelObject model
    readonly property ScanFlowModelObject flow: model.flow
    readonly property var metrics: model.layout(width, height)
    readonly property bool hasFloatingOrb: Environment.floatingOrb !== null

    FlowChrome.prefersCompactSidebar: true

    function clean() {
        if (summary.model.cleanEmptiesTrash()) {
            question.active = true
            question.item.open()
        } else {
            summary.model.cleanSelection()
        }
    }

    // The summary is kept while other screens show; each time it comes back, the question is closed.
    onVisibleChanged: if (!visible && question.item)
        question.item.close()

    FlowTopBar {
        objectName: "topBar"
        width: summary.width
        confirm: true
        startOver: () => summary.flow.backToStart()
    }

    Text {
        objectName: "headline"
        x: (summary.width - width) / 2
        y: summary.metrics.headlineTop
        width: summary.metrics.contentWidth
        text: summary.model.headline
        font.family: Fonts.summaryTitleStyle.family
        font.weight: Fonts.summaryTitleStyle.weight
        font.letterSpacing: Fonts.summaryTitleStyle.letterSpacing
        font.pixelSize: Fonts.summaryTitleStyle.pixelSize
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.ceil(Fonts.summaryTitleStyle.pixelSize * 0.7)
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Column {
        objectName: "tiles"
        x: 31
        y: summary.metrics.headerHeight
        spacing: 16

        Repeater {
            model: [[0, 1, 2], [3, 4]]
            delegate: Row {
                id: row
                required property var modelData
                required property int index
                spacing: 16
                Repeater {
                    model: row.modelData
                    delegate: SummaryTileView {
                        required property int modelData
                        tileIndex: modelData
                        tileData: summary.model.tiles[modelData]
                        smart: summary.model
                        width: row.index === 0 ? summary.metrics.firstRowTileWidth : summary.metrics.secondRowTileWidth
                        height: summary.metrics.tileHeight
                    }
                }
            }
        }
    }

    OrbSlot {
        objectName: "cleanOrb"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: summary.hasFloatingOrb ? 0 : 28
        title: summary.model.cleanTitle
        help: summary.model.cleanHelp
        enabled: summary.flow.selectedCount > 0
        action: () => summary.clean()
    }

    // Made when first asked. Only the red button cleans; Escape, a click outside and Cancel
    // change nothing.
    Loader {
        id: question
        active: false
        sourceComponent: Component {
            Controls.Dialog {
                id: dialog
                objectName: "trashQuestion"
                parent: Controls.Overlay.overlay
                anchors.centerIn: parent
                modal: true
                closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside

                Controls.Label {
                    objectName: "trashQuestionTitle"
                    width: 320
                    text: summary.model.trashQuestion
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }

                footer: Item {
                    implicitWidth: buttons.implicitWidth + 24
                    implicitHeight: buttons.implicitHeight + 24
                    Row {
                        id: buttons
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Controls.Button {
                            objectName: "cancelTrash"
                            text: qsTr("Cancel")
                            onClicked: dialog.reject()
                        }
                        Controls.Button {
                            id: destructive
                            objectName: "confirmTrash"
                            text: summary.model.cleanTitle
                            onClicked: {
                                dialog.accept()
                                summary.model.cleanSelection()
                            }
                            contentItem: Text {
                                text: destructive.text
                                font: destructive.font
                                color: summary.Environment.colors.systemRed
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                }
            }
        }
    }
}
