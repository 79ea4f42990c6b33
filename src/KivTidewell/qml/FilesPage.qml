import QtQuick
import Kiv.DesignSystem
import Kiv.ClutterFeature

// The Files area on its backdrop, over the app's own file and photo flows.
Item {
    id: page
    objectName: "FilesPage"

    required property ClutterScreen screen
    required property PhotoDeletionQuestion photoQuestion

    AreaBackground {
        anchors.fill: parent
        visible: page.Environment.surface === Surface.immersive
        theme: page.Environment.areaTheme
    }
    ClutterView {
        anchors.fill: parent
        screen: page.screen
        photoQuestion: page.photoQuestion
    }
}
