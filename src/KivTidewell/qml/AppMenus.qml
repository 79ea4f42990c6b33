import QtQuick
import QtQuick.Controls as Controls

// The app's menus. This desktop has no menu bar of the app's own at the top of the screen, so a
// button in the title strip, right of the window buttons, opens them; the shortcuts work anywhere
// in the window, with Ctrl where the Mac has Command.
Item {
    id: menus
    required property QtObject commands

    x: 88
    width: 22
    height: 52

    Rectangle {
        objectName: "menuButton"
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 18
        radius: 5
        color: Qt.rgba(1, 1, 1, buttonArea.containsMouse || menu.visible ? 0.28 : 0.12)
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: "Menu"
        Column {
            anchors.centerIn: parent
            spacing: 2
            Repeater {
                model: 3
                Rectangle { width: 10; height: 1.5; radius: 1; color: "white" }
            }
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: menu.popup(parent, 0, parent.height + 4)
        }
    }

    Controls.Menu {
        id: menu
        objectName: "appMenu"
        Controls.Menu {
            objectName: "menu.app"
            title: "Kiv Tidewell"
            Controls.MenuItem { objectName: "item.about"; text: "About Kiv Tidewell"; onTriggered: menus.commands.about() }
            Controls.MenuItem {
                objectName: "item.checkForUpdates"
                text: "Check for Updates\u2026"
                enabled: menus.commands.canCheckForUpdates
                onTriggered: menus.commands.checkForUpdates()
            }
            Controls.MenuItem { objectName: "item.settings"; text: "Settings\u2026"; onTriggered: menus.commands.openSettings() }
            Controls.MenuSeparator {}
            Controls.MenuItem { objectName: "item.quit"; text: "Quit Kiv Tidewell"; onTriggered: menus.commands.quit() }
        }
        Controls.Menu {
            objectName: "menu.view"
            title: "View"
            Controls.MenuItem { objectName: "item.history"; text: "History"; onTriggered: menus.commands.showHistory() }
        }
        Controls.Menu {
            id: goMenu
            objectName: "menu.go"
            title: "Go"
            Repeater {
                model: menus.commands.goItems
                delegate: Controls.MenuItem {
                    required property var modelData
                    objectName: "item.go." + modelData.area
                    text: modelData.title
                    onTriggered: menus.commands.go(modelData.area)
                }
            }
        }
        Controls.Menu {
            objectName: "menu.help"
            title: "Help"
            Controls.MenuItem { objectName: "item.feedback"; text: "Send Feedback\u2026"; onTriggered: menus.commands.sendFeedback() }
            Controls.MenuSeparator {}
            Controls.MenuItem { objectName: "item.uninstall"; text: "Uninstall Kiv Tidewell\u2026"; onTriggered: menus.commands.uninstall() }
        }
    }

    Shortcut { sequence: "Ctrl+,"; context: Qt.WindowShortcut; onActivated: menus.commands.openSettings() }
    Shortcut { sequence: "Ctrl+Y"; context: Qt.WindowShortcut; onActivated: menus.commands.showHistory() }
    Shortcut { sequence: "Ctrl+Q"; context: Qt.WindowShortcut; onActivated: menus.commands.quit() }
    Repeater {
        model: menus.commands.goItems
        delegate: Item {
            required property var modelData
            Shortcut {
                sequence: modelData.shortcut
                context: Qt.WindowShortcut
                onActivated: menus.commands.go(modelData.area)
            }
        }
    }
}
