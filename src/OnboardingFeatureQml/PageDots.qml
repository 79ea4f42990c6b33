import QtQuick

// The page dots: the shown page's filled white, the others faint; one element for assistive
// technologies, labelled by the model.
Row {
    id: dots

    property int page: 0
    property int count: 3
    property string label

    spacing: 6
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Repeater {
        model: dots.count
        delegate: Rectangle {
            required property int index
            objectName: "dot." + index
            width: 7
            height: 7
            radius: 3.5
            color: "white"
            opacity: index === dots.page ? 1 : 0.35
            Accessible.ignored: true
        }
    }
}
