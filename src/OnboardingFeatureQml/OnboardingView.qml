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
                    const slot = pages.count > 0 ? pages.itemAt(view.model.page) : null;
                    return slot && slot.item ? slot.item.implicitHeight : 0;
                }
                // A page is made when first shown and then kept; the start makes only its own.
                Repeater {
                    id: pages
                    model: view.model.pages
                    delegate: Loader {
                        id: slot
                        required property int index
                        required property var modelData
                        readonly property bool showing: index === view.model.page
                        property bool made: false
                        // Set once the slot stands: its page made later, by a page change, fades in.
                        property bool settled: false
                        active: showing || made
                        onLoaded: made = true
                        Component.onCompleted: settled = true
                        sourceComponent: OnboardingPage {
                            id: page
                            property bool fades: false
                            objectName: "onboardingPage." + slot.index
                            width: pageHolder.width
                            y: (pageHolder.height - implicitHeight) / 2
                            content: slot.modelData
                            showing: slot.showing
                            opacity: slot.settled ? 0 : showing ? 1 : 0
                            visible: opacity > 0
                            onOpenSettings: view.model.openSystemSettings()
                            Component.onCompleted: {
                                fades = true;
                                opacity = Qt.binding(() => page.showing ? 1 : 0);
                            }
                            Behavior on opacity {
                                enabled: page.fades && !view.reduceMotion
                                NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
                            }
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
