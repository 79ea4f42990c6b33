import QtQuick
import QtQuick.Templates as T
import Qt5Compat.GraphicalEffects as GE
import Kiv.DesignSystem

// A summary tile's tick box: white with a check or a minus when its items are all or partly
// ticked, an outlined glass square when none are. The spoken state is the description, as Qt
// Quick items have no value text.
T.AbstractButton {
    id: box
    objectName: "SummaryCheckbox"

    property int checkState: TriStateCheckboxState.off
    property string label
    property string valueText

    readonly property bool filled: checkState !== TriStateCheckboxState.off

    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    focusPolicy: Qt.TabFocus
    text: label

    contentItem: Item {}
    background: Item {
        // Only for a box that shows: most tiles have none.
        Loader {
            anchors.fill: square
            active: box.visible
            sourceComponent: GE.DropShadow {
                source: square
                radius: 2
                samples: 5
                verticalOffset: 1
                color: Qt.rgba(0, 0, 0, 0.18)
                // Blurred again only when the box changes.
                cached: true
            }
        }
        Rectangle {
            id: square
            objectName: "square"
            width: 24
            height: 24
            radius: 6
            antialiasing: true
            color: box.filled ? "white" : Qt.rgba(1, 1, 1, 0.1)
            border.width: box.filled ? 0 : 1.5
            border.color: Qt.rgba(1, 1, 1, 0.7)
            Symbol {
                objectName: "symbol"
                visible: box.filled
                anchors.centerIn: parent
                name: box.checkState === TriStateCheckboxState.mixed ? "minus" : "checkmark"
                size: 13
                color: Color.kivMidnight
            }
        }
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.description: valueText
    Accessible.checkable: true
    Accessible.checked: checkState === TriStateCheckboxState.on
    Accessible.checkStateMixed: checkState === TriStateCheckboxState.mixed
}
