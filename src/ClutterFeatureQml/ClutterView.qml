import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow
import Kiv.ClutterFeature

// The Files area: the file flow alone until the user starts something, then a tab bar labelled
// "Show" over the file flow or the photo flow. The flows and the tab live in the screen object
// (the shell's), so the view keeps nothing; the change between the two forms fades in 0.2 s, at
// once under Reduce Motion. One file flow screen serves both forms: it moves into the tabs when
// they come, so its working screen is never made twice.
Item {
    id: view
    objectName: "ClutterView"

    required property ClutterScreen screen
    // The photo library's question, when the photo flow may delete.
    property PhotoDeletionQuestion photoQuestion: null

    readonly property bool tabBarShown: screen.showsTabBar && screen.photos !== null
    readonly property bool photosShown: tabBarShown && screen.tab === "photos"

    ScreenBackground {
        anchors.fill: parent
    }

    // The file flow's room while it is alone.
    Item {
        id: alone
        anchors.fill: parent
        visible: !view.tabBarShown
    }
    // Made when the tabs first come, then kept.
    Loader {
        id: tabs
        objectName: "clutterForm"
        anchors.fill: parent
        active: false
        visible: view.tabBarShown
        sourceComponent: tabbed
    }
    onTabBarShownChanged: if (tabBarShown) tabs.active = true
    Component.onCompleted: {
        if (tabBarShown)
            tabs.active = true
        shownForm = form
    }

    // The first form is simply there; only a change of form fades.
    readonly property Item form: tabBarShown ? tabs.item : alone
    property Item shownForm: null
    onFormChanged: {
        if (!form)
            return
        const first = shownForm === null
        shownForm = form
        const ms = view.screen.changeDuration(Accessibility.reduceMotion)
        if (first || ms === 0)
            return
        fade.duration = ms
        fade.target = form
        fade.restart()
    }

    NumberAnimation {
        id: fade
        objectName: "clutterFade"
        property: "opacity"
        from: 0
        to: 1
        easing.type: Easing.InOutQuad
    }

    ScanFlowView {
        objectName: "filesFlow"
        parent: view.tabBarShown && tabs.item ? tabs.item.filesRoom : alone
        anchors.fill: parent
        visible: !view.photosShown
        flow: view.screen.files
        // The form's own fade is the one change the user sees.
        fadeHeld: fade.running
    }

    Component {
        id: tabbed
        TabbedArea {
            objectName: "ClutterTabs"
            readonly property Item filesRoom: room
            tabs: GlassTabs {
                id: tabBar
                objectName: "clutterTabBar"
                label: qsTr("Show")
                values: view.screen.tabs
                title: value => view.screen.tabTitle(value)
                onSelectionChanged: if (selection !== view.screen.tab) view.screen.tab = selection
                Binding on selection { value: view.screen.tab }
            }
            // Ahead of the file flow's room, so a search through the items meets the shown flow first.
            Loader {
                objectName: "clutterTabContent"
                anchors.fill: parent
                active: view.photosShown
                sourceComponent: photosTab
            }
            Item {
                id: room
                anchors.fill: parent
            }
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
