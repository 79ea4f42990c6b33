import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The tab switcher of tabbed screens. On the glass surface a dark capsule of chips, one per value
// in `values`, labelled by `title(value)`; the chip whose value equals `selection` is a white
// capsule, and a change of selection, from a click or from anywhere else, fades the old chip out
// and the new one in. On the standard surface a row of plain buttons, one checked. A click writes
// its value into `selection`; an owner that also sets the selection binds it with a Binding, so
// the click does not undo its binding.
Item {
    id: tabs
    objectName: "GlassTabs"

    property string label
    property var selection
    property var values: []
    property var title: value => String(value)

    readonly property bool glass: Looks.glassTabsUseGlass(Environment.surface)

    implicitWidth: form.implicitWidth
    implicitHeight: form.implicitHeight

    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    Loader {
        id: form
        sourceComponent: tabs.glass ? glassForm : segmentedForm
    }

    Component {
        id: glassForm
        Item {
            objectName: "glassForm"
            readonly property var look: Looks.glassTabs
            implicitWidth: chips.implicitWidth + 2 * look.padding
            implicitHeight: chips.implicitHeight + 2 * look.padding

            Rectangle {
                objectName: "capsule"
                anchors.fill: parent
                radius: height / 2
                color: parent.look.fill
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.color: parent.look.border
                border.width: parent.look.borderWidth
            }
            Row {
                id: chips
                x: parent.look.padding
                y: parent.look.padding
                spacing: parent.look.spacing
                Repeater {
                    model: tabs.values
                    T.AbstractButton {
                        id: chip
                        required property var modelData
                        required property int index
                        readonly property bool selected: tabs.selection === modelData
                        readonly property var look: Looks.glassTabChip(selected)

                        objectName: "chip" + index
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: chipText.implicitWidth + 2 * look.paddingH
                        implicitHeight: look.height
                        padding: 0
                        text: tabs.title(modelData)
                        focusPolicy: Qt.TabFocus

                        background: Rectangle {
                            objectName: "chipFill"
                            radius: height / 2
                            color: chip.look.fill
                            Behavior on color { MotionAnimation { motion: Looks.tabMotion } }
                        }
                        contentItem: Text {
                            id: chipText
                            objectName: "chipText"
                            text: chip.text
                            font: chip.look.font
                            color: chip.look.text
                            maximumLineCount: 1
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            Behavior on color { MotionAnimation { motion: Looks.tabMotion } }
                        }
                        onClicked: tabs.selection = modelData

                        Accessible.role: Accessible.PageTab
                        Accessible.name: text
                        Accessible.selected: selected
                    }
                }
            }
        }
    }

    Component {
        id: segmentedForm
        Row {
            objectName: "segmentedForm"
            // Written by hand, never toggled by a click, so the checks always follow the selection.
            Controls.ButtonGroup {
                id: group
                exclusive: false
                onClicked: button => tabs.selection = button.value
            }
            Repeater {
                model: tabs.values
                Controls.Button {
                    required property var modelData
                    required property int index
                    readonly property var value: modelData
                    objectName: "segment" + index
                    text: tabs.title(modelData)
                    checked: tabs.selection === modelData
                    Controls.ButtonGroup.group: group
                    Accessible.role: Accessible.PageTab
                    Accessible.selected: checked
                }
            }
        }
    }
}
