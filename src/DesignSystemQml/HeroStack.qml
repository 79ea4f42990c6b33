import QtQuick
import Kiv.DesignSystem

// The container of hero screens: the hero backdrop behind the content on the standard surface
// (the immersive window already draws one), and the dark colour scheme for everything inside,
// dynamic colours and Controls alike. Children place themselves (centred, as a rule).
Item {
    id: root
    objectName: "HeroStack"

    default property alias content: holder.data

    Environment.colorScheme: ColorScheme.dark

    // Made only where it is drawn: every flow screen is a hero stack, and most stand on a window
    // that draws its own backdrop.
    Loader {
        anchors.fill: parent
        active: Looks.heroStackDrawsBackground(root.Environment.surface)
        sourceComponent: HeroBackground {}
    }
    Item {
        id: holder
        objectName: "content"
        anchors.fill: parent
    }
}
