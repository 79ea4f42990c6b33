import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A feature tile beside its title. With an action (a function) the whole row is a button that
// dims while held, shows the pointing hand and fades a chevron in under the pointer, and says
// "Opens <title>"; without one it is a plain, inert row read as its title.
Item {
    id: row
    objectName: "FeatureRow"

    property string symbol
    property string title
    property areaTheme theme: Environment.areaTheme
    property var action: null

    readonly property bool hasAction: typeof action === "function"
    readonly property bool hovering: hasAction && hover.hovered
    readonly property bool pressed: hasAction && button.pressed
    readonly property var look: Looks.featureRow

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.ignored: hasAction

    Item {
        id: content
        objectName: "content"
        // The chevron is pulled towards the title and takes only what it has beyond the pull.
        implicitWidth: label.width + (row.hasAction ? row.look.spacing + Math.max(0, chevron.width + row.look.chevronLeading) : 0)
        implicitHeight: label.height
        opacity: Looks.featureLinkOpacity(row.pressed)

        Row {
            id: label
            spacing: row.look.spacing

            FeatureTile {
                anchors.verticalCenter: parent.verticalCenter
                symbol: row.symbol
                theme: row.theme
                size: row.look.tile
            }
            Text {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                font: row.look.titleFont
                color: row.look.titleColor
                Accessible.ignored: true
            }
        }
        Symbol {
            id: chevron
            objectName: "chevron"
            visible: row.hasAction
            x: label.width + row.look.spacing + row.look.chevronLeading
            anchors.verticalCenter: parent.verticalCenter
            name: row.look.chevron
            size: row.look.chevronSize
            color: row.look.chevronColor
            opacity: Looks.featureChevronOpacity(row.hovering)
            Behavior on opacity { MotionAnimation {} }
            Accessible.ignored: true
        }
    }

    T.AbstractButton {
        id: button
        objectName: "button"
        anchors.fill: parent
        visible: row.hasAction
        text: row.title
        onClicked: row.action()

        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.description: qsTr("Opens %1").arg(row.title)

        HoverHandler {
            id: hover
            enabled: row.hasAction
            cursorShape: Qt.PointingHandCursor
        }
    }
}
