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

    HeroBackground {
        anchors.fill: parent
        visible: Looks.heroStackDrawsBackground(root.Environment.surface)
    }
    Item {
        id: holder
        objectName: "content"
        anchors.fill: parent
    }
}
