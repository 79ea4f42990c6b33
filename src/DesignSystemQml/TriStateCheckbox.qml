import QtQuick
import QtQuick.Templates as T
import Kiv.DesignSystem

// A three-state tick box: a plain button showing its state's symbol, tinted as a row's content
// (active when on or mixed); the whole 20-point square takes clicks. `checkState` takes
// TriStateCheckboxState's cases (Item already owns `state`); the action is `onClicked` (the button
// already owns `action`). Qt Quick has no value text for its items, so the spoken state is the
// description.
T.AbstractButton {
    id: root
    objectName: "TriStateCheckbox"

    property int checkState: TriStateCheckboxState.off
    property string label
    readonly property var look: Looks.triStateCheckbox(checkState)
    readonly property color tint: Looks.rowTint(look.tintActive, Environment.prominentRow, Environment.surface,
                                                Environment.areaTheme, Environment.dark)

    implicitWidth: look.frame
    implicitHeight: look.frame
    padding: 0
    text: label
    focusPolicy: Qt.TabFocus

    contentItem: Item {}
    background: Item {
        Symbol {
            objectName: "symbol"
            anchors.centerIn: parent
            name: root.look.symbol
            size: root.look.symbolSize
            color: root.tint
        }
    }

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.description: look.spokenValue
    Accessible.checkable: true
    Accessible.checked: checkState === TriStateCheckboxState.on
    Accessible.checkStateMixed: checkState === TriStateCheckboxState.mixed
}
