import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The rule pack's message over the area's screen: a megaphone, the title and body, a button for
// its https link, and a close button.
Item {
    id: banner

    // {id, title, body, link, buttonTitle}; link empty for no button.
    property var announcement: ({})
    signal close()
    signal openLink(string url)

    implicitHeight: content.height + 24

    Rectangle {
        anchors.fill: parent
        readonly property color accent: banner.Environment.areaTheme.accent
        color: Qt.rgba(accent.r, accent.g, accent.b, 0.08)
    }
    Rectangle {
        objectName: "divider"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    Row {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 12

        Symbol {
            name: "megaphone"
            size: 16
            color: banner.Environment.areaTheme.accent
            Accessible.ignored: true
        }
        Column {
            id: texts
            width: content.width - 16 - closeButton.width - (link.visible ? link.width + 12 : 0) - 3 * 12 - 8
            spacing: 2
            Text {
                objectName: "bannerTitle"
                width: parent.width
                text: banner.announcement.title ?? ""
                font: Fonts.headline
                color: "white"
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "bannerBody"
                width: parent.width
                text: banner.announcement.body ?? ""
                font: Fonts.body
                color: Qt.rgba(1, 1, 1, 0.7)
                wrapMode: Text.WordWrap
            }
        }
        Item { width: 8; height: 1 }
        Controls.Button {
            id: link
            objectName: "bannerLink"
            visible: (banner.announcement.link ?? "") !== ""
            text: banner.announcement.buttonTitle ?? "Learn More"
            onClicked: banner.openLink(banner.announcement.link)
        }
        Controls.AbstractButton {
            id: closeButton
            objectName: "bannerClose"
            width: 24
            height: 24
            Accessible.name: "Close"
            Controls.ToolTip.text: "Close this message"
            Controls.ToolTip.visible: hovered
            Controls.ToolTip.delay: 600
            hoverEnabled: true
            contentItem: Item {
                Symbol {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 12
                    color: Qt.rgba(1, 1, 1, 0.8)
                }
            }
            onClicked: banner.close()
        }
    }
}
