import QtQuick
import Kiv.DesignSystem

// A numbered step: the number in a white circle, then the text, the two on one first baseline.
Item {
    id: step

    property int number: 1
    property string text
    readonly property real naturalWidth: circle.width + 8 + label.implicitWidth
    // How far the number's baseline sits below the circle's top.
    readonly property real numberBaseline: (circle.height - digit.height) / 2 + digit.baselineOffset
    readonly property real shift: label.baselineOffset - numberBaseline

    implicitHeight: Math.max(circle.y + circle.height, label.y + label.height)
    Accessible.role: Accessible.StaticText
    Accessible.name: number + ". " + text

    Rectangle {
        id: circle
        y: Math.max(0, step.shift)
        width: 22
        height: 22
        radius: 11
        color: "white"
        Text {
            id: digit
            anchors.centerIn: parent
            text: step.number
            font: Fonts.headline
            color: Color.kivNight
        }
    }
    Text {
        id: label
        objectName: "stepText"
        x: circle.width + 8
        y: Math.max(0, -step.shift)
        width: step.width - x
        text: step.text
        font: Fonts.body
        color: "white"
        wrapMode: Text.WordWrap
        Accessible.ignored: true
    }
}
