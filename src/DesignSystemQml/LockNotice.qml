import QtQuick
// Qualified: the design system has a Layout of its own.
import QtQuick.Layouts as L
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The notice that a category is locked behind full disk access or an administrator password: the
// gold lock and the reason on a faint gold ground; for full disk access with an action (a
// function), a button that asks for it. The button is a Controls Button unless `buttonStyle`
// names another AbstractButton.
Item {
    id: root
    objectName: "LockNotice"

    property int requirement: Requirement.fullDiskAccess
    property var action: null
    property Component buttonStyle: Controls.Button {}
    readonly property var look: Looks.lockNotice(requirement, typeof action === "function")

    implicitWidth: row.implicitWidth + 2 * look.padding
    implicitHeight: row.implicitHeight + 2 * look.padding

    Rectangle {
        anchors.fill: parent
        radius: root.look.radius
        color: root.look.fill
    }

    L.RowLayout {
        id: row
        x: root.look.padding
        y: root.look.padding
        width: root.width - 2 * root.look.padding
        height: root.height - 2 * root.look.padding
        spacing: root.look.spacing

        Symbol {
            L.Layout.alignment: Qt.AlignVCenter
            name: root.look.symbol
            size: root.look.symbolSize
            color: root.look.symbolColor
            Accessible.ignored: true
        }
        Text {
            objectName: "message"
            L.Layout.alignment: Qt.AlignVCenter
            L.Layout.fillWidth: true
            L.Layout.maximumWidth: implicitWidth
            text: root.look.message
            font: root.look.font
            color: root.Environment.colors.label
            wrapMode: Text.WordWrap
        }
        Item {
            L.Layout.fillWidth: true
            L.Layout.minimumWidth: root.look.minimumGap
        }
        Loader {
            objectName: "buttonLoader"
            L.Layout.alignment: Qt.AlignVCenter
            active: root.look.showsButton
            sourceComponent: root.buttonStyle
            onLoaded: {
                item.objectName = "button";
                item.text = Qt.binding(() => root.look.buttonTitle);
                item.clicked.connect(() => {
                    if (typeof root.action === "function") root.action();
                });
            }
        }
    }
}
