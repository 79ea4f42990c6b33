import QtQuick
import QtQuick.Layouts as Layouts
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The first run's screen over the hero backdrop: the shown page centred above the controls row
// (the dots, "Back" and the primary button, which Return presses too). Pages cross-fade as they
// change. The model polls for Full Disk Access while this screen exists.
Item {
    id: view
    objectName: "OnboardingView"

    required property QtObject model
    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property real maxWidth: 560

    Component.onCompleted: model.startPolling()
    Component.onDestruction: model.stopPolling()

    // The immersive window draws no backdrop behind its content, and this screen stands alone.
    AreaBackground {
        anchors.fill: parent
        visible: view.Environment.surface === Surface.immersive
        theme: Area.theme(Area.smartScan)
        glowCenter: Qt.point(0.5, 0.4)
    }

    HeroStack {
        anchors.fill: parent

        Layouts.ColumnLayout {
            anchors.fill: parent
            anchors.margins: 32
            spacing: 24

            Item { Layouts.Layout.fillHeight: true }

            Item {
                id: pageHolder
                Layouts.Layout.alignment: Qt.AlignHCenter
                Layouts.Layout.fillWidth: true
                Layouts.Layout.maximumWidth: view.maxWidth
                Layouts.Layout.preferredHeight: {
                    const shown = pages.count > 0 ? pages.itemAt(view.model.page) : null;
                    return shown ? shown.implicitHeight : 0;
                }
                Repeater {
                    id: pages
                    model: view.model.pages
                    delegate: OnboardingPage {
                        required property int index
                        required property var modelData
                        objectName: "onboardingPage." + index
                        width: pageHolder.width
                        y: (pageHolder.height - implicitHeight) / 2
                        content: modelData
                        showing: index === view.model.page
                        opacity: showing ? 1 : 0
                        visible: opacity > 0
                        onOpenSettings: view.model.openSystemSettings()
                        Behavior on opacity {
                            enabled: !view.reduceMotion
                            NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
                        }
                    }
                }
            }

            Item { Layouts.Layout.fillHeight: true }

            Layouts.RowLayout {
                objectName: "onboardingControls"
                // A layout inside a layout fills its width unless capped.
                Layouts.Layout.alignment: Qt.AlignHCenter
                Layouts.Layout.fillWidth: true
                Layouts.Layout.maximumWidth: view.maxWidth
                spacing: 8

                PageDots {
                    objectName: "onboardingDots"
                    page: view.model.page
                    count: 3
                    label: view.model.dotsLabel
                }
                Item { Layouts.Layout.fillWidth: true }
                Controls.Button {
                    objectName: "onboardingBack"
                    visible: view.model.showsBack
                    text: "Back"
                    font: Fonts.body
                    leftPadding: 16
                    rightPadding: 16
                    implicitHeight: 30
                    onClicked: view.model.back()
                }
                PrimaryButtonStyle {
                    objectName: "onboardingPrimary"
                    text: view.model.primaryTitle
                    onClicked: view.model.primary()
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: view.model.primary()
    }
}
