import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// A text field dressed as glass: white 14-point text, 12 points in from each side, 40 high, on a
// translucent fill whose fill and border brighten while `isFocused` (the field's own focus unless
// the caller says). `placeholder` (a string, or null for none) is drawn behind the text and takes
// no clicks; the caller passes one only while it wants one shown. The text, its binding and the
// focus belong to the caller.
Controls.TextField {
    id: field
    objectName: "GlassField"

    property bool isFocused: activeFocus
    property var placeholder: null
    readonly property var look: Looks.glassField(isFocused)
    readonly property bool hasPlaceholder: placeholder !== null && placeholder !== undefined

    font: look.font
    color: look.text
    placeholderText: ""
    leftPadding: look.paddingH
    rightPadding: look.paddingH
    topPadding: 0
    bottomPadding: 0
    height: look.height
    implicitHeight: look.height
    verticalAlignment: TextInput.AlignVCenter

    background: Item {
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: field.look.radius
            color: field.look.fill
            Behavior on color { MotionAnimation {} }
        }
        Rectangle {
            objectName: "border"
            anchors.fill: parent
            radius: field.look.radius
            color: "transparent"
            border.color: field.look.border
            border.width: field.look.borderWidth
            Behavior on border.color { MotionAnimation {} }
            Behavior on border.width { MotionAnimation {} }
        }
        Loader {
            objectName: "placeholderLayer"
            active: field.hasPlaceholder
            x: field.leftPadding
            width: parent.width - field.leftPadding - field.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Text {
                objectName: "placeholder"
                text: field.placeholder
                font: field.look.font
                color: field.look.placeholder
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
