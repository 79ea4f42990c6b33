import QtQuick
import Kiv.DesignSystem

// Where an area's screen goes until it lands: the area's emblem and title over its backdrop. The
// menu bar has no screen here, so it leaves the detail empty.
Item {
    id: place
    property int area: Area.smartScan

    Column {
        objectName: "placeContent"
        visible: place.area !== Area.menuBar
        anchors.centerIn: parent
        spacing: 24
        GlassEmblem {
            objectName: "emblem"
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: Area.emblemSymbol(place.area)
            corners: Area.emblemCorners(place.area)
            theme: Area.theme(place.area)
            size: Math.min(Layout.emblemSize, place.height * Layout.emblemHeightShare)
        }
        Text {
            objectName: "placeTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Area.title(place.area)
            font: Fonts.kivScreenTitle
            color: "white"
        }
    }
}
