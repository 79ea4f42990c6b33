import QtQuick
import Kiv.DesignSystem
import Kiv.App
import Kiv.Onboarding

// The main window's content: the onboarding until it is done, then the main layout (MainLayout.qml:
// the sidebar, the shown area's screen, the rule pack's banner, the History button and the two
// sheets). Everything shown comes from the model and its object graph; the only state here is
// whether the sidebar is compact.
Item {
    id: page
    objectName: "MainWindow"

    required property QtObject model
    // The app's commands behind the menu button; none on pages without them.
    property QtObject commands: null
    readonly property QtObject environment: model.environment
    readonly property bool reduceMotion: Accessibility.reduceMotion
    property bool compact: false

    // Behind the main layout; the onboarding draws its own opaque backdrop, and a first frame
    // draws one layer fewer.
    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: page.model.onboarded
    }

    WindowConfigurator {
        id: configurator
        onAttach: window => page.model.attach(window)
    }

    Loader {
        objectName: "onboarding"
        anchors.fill: parent
        active: !page.model.onboarded
        sourceComponent: OnboardingView {
            model: page.model.onboarding
            Environment.area: Area.smartScan
            Environment.surface: Surface.immersive
        }
    }

    // The layout comes from its own file, loaded once the onboarding is done: a first start
    // loads none of the areas' screens, the sidebar or the sheets.
    Loader {
        objectName: "mainLayoutLoader"
        anchors.fill: parent
        active: page.model.onboarded
        Component.onCompleted: setSource("MainLayout.qml", {page: page})
    }

    // Over the onboarding too: the window's own buttons, as the platform's would be.
    WindowButtons {
        lights: configurator.lights
    }

    // The compact sidebar follows the shown screen's wish; the orb re-centres under the content.
    function setCompact(value) {
        if (value === compact) return;
        compact = value;
        model.floatingOrb.contentLeading = value ? Layout.railWidth : Layout.sidebarWidth;
    }
}
