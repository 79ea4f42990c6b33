import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.ClutterFeature

// The Files area: the file flow alone until the user starts something, then a tab bar labelled
// "Show" over the file flow or the photo flow. The flows and the tab live in the screen object
// (the shell's), so the view keeps nothing; the change between the two forms fades in 0.2 s, at
// once under Reduce Motion.
Item {
    id: view
    objectName: "ClutterView"

    required property ClutterScreen screen
    // The photo library's question, when the photo flow may delete.
    property PhotoDeletionQuestion photoQuestion: null

    readonly property bool tabBarShown: screen.showsTabBar && screen.photos !== null

    ScreenBackground {
        anchors.fill: parent
    }

    Loader {
        id: form
        objectName: "clutterForm"
        anchors.fill: parent
        sourceComponent: view.tabBarShown ? tabbed : alone
        property bool changed: false
        onLoaded: {
            const ms = view.screen.changeDuration(Accessibility.reduceMotion)
            if (!changed || ms === 0) {
                changed = true
                return
            }
            fade.duration = ms
            fade.target = item
            fade.restart()
        }
    }

    NumberAnimation {
        id: fade
        objectName: "clutterFade"
        property: "opacity"
        from: 0
        to: 1
        easing.type: Easing.InOutQuad
    }

    Component {
        id: alone
        ScanFlowView {
            objectName: "filesFlow"
            flow: view.screen.files
        }
    }

    Component {
        id: tabbed
        TabbedArea {
            objectName: "ClutterTabs"
            tabs: GlassTabs {
                id: tabBar
                objectName: "clutterTabBar"
                label: qsTr("Show")
                values: view.screen.tabs
                title: value => view.screen.tabTitle(value)
                onSelectionChanged: if (selection !== view.screen.tab) view.screen.tab = selection
                Binding on selection { value: view.screen.tab }
            }
            Loader {
                objectName: "clutterTabContent"
                anchors.fill: parent
                sourceComponent: view.screen.tab === "photos" ? photosTab : filesTab
            }
        }
    }
    Component {
        id: filesTab
        ScanFlowView {
            objectName: "filesFlow"
            flow: view.screen.files
        }
    }
    Component {
        id: photosTab
        PhotosFlowView {
            flow: view.screen.photos
        }
    }

    Loader {
        active: view.photoQuestion !== null
        sourceComponent: PhotoLibraryDialog {
            question: view.photoQuestion
        }
    }
}
