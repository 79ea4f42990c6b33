import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem

// The column of area buttons: the main group from the top, the assistant and tools pinned to the
// bottom, rows shrinking together on short windows. A row selects its area; no selection counts
// as Smart Scan. Compact, the rows show their symbols only and their titles become tooltips.
Item {
    id: sidebar

    required property QtObject model
    property bool compact: false
    readonly property var layout: model.sidebarLayout(model.environment.visibleAreas, height)
    readonly property int selected: model.shownArea

    Accessible.role: Accessible.List
    Accessible.name: "Areas"

    component Group: Column {
        id: group
        property var areas: []
        x: 16
        width: sidebar.width - 32
        spacing: sidebar.layout.rowGap
        Repeater {
            model: group.areas
            delegate: SidebarRow {
                required property int modelData
                area: modelData
                width: group.width
            }
        }
    }

    Group {
        objectName: "mainGroup"
        y: 67
        areas: sidebar.layout.main
    }
    Group {
        objectName: "bottomGroup"
        y: sidebar.height - 20 - height
        areas: sidebar.layout.bottom
    }

    component SidebarRow: T.AbstractButton {
        id: row
        property int area
        readonly property bool isSelected: area === sidebar.selected
        objectName: "SidebarRow." + Area.rawValue(area)
        height: sidebar.layout.rowHeight
        hoverEnabled: true
        clip: true
        text: Area.title(area)
        onClicked: sidebar.model.selectArea(area)

        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.selectable: true
        Accessible.selected: isSelected
        Controls.ToolTip.text: text
        Controls.ToolTip.visible: sidebar.compact && hovered
        Controls.ToolTip.delay: 600

        background: Rectangle {
            objectName: "background"
            radius: Layout.sidebarRowRadius
            color: !row.isSelected && row.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
            border.width: row.isSelected ? 1 : 0
            border.color: Qt.rgba(1, 1, 1, 0.14)
            gradient: row.isSelected ? selectedFill : null
            Gradient {
                id: selectedFill
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.20) }
                GradientStop { position: 0.2; color: Qt.rgba(1, 1, 1, 0.13) }
                GradientStop { position: 0.7; color: Qt.rgba(1, 1, 1, 0.065) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.08) }
            }
        }

        contentItem: Item {
            SidebarSymbol {
                id: symbol
                objectName: "symbol"
                x: sidebar.compact ? 14 : Layout.sidebarIconLeading
                anchors.verticalCenter: parent.verticalCenter
                area: row.area
                isSelected: row.isSelected
            }
            Text {
                objectName: "title"
                x: symbol.x + symbol.width + Layout.sidebarIconToLabel
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: Layout.sidebarLabelDrop
                text: row.text
                font: Fonts.kivSidebar
                color: "white"
                elide: Text.ElideNone
                opacity: sidebar.compact ? 0 : 1
                visible: opacity > 0
                Accessible.ignored: true
                Behavior on opacity {
                    enabled: !Accessibility.reduceMotion
                    NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
                }
            }
        }
        leftPadding: 0
        rightPadding: 0
        topPadding: 0
        bottomPadding: 0
    }

    // The area's symbol, filled, painted top to bottom: in the area's accent when selected, else
    // white fading towards the window theme's top colour.
    component SidebarSymbol: Item {
        id: mark
        property int area
        property bool isSelected
        readonly property color accent: Area.theme(area).accent
        readonly property color windowTop: Environment.areaTheme.top
        width: Layout.sidebarIconBox
        height: Layout.sidebarIconBox
        Accessible.ignored: true
        GradientSymbol {
            anchors.centerIn: parent
            name: Looks.filledSymbol(Area.symbol(mark.area))
            size: Layout.sidebarSymbolSize
            topColor: mark.isSelected ? Color.mixed(mark.accent, "white", 0.6) : "white"
            bottomColor: mark.isSelected ? Color.mixed(mark.accent, "white", 0.2)
                                         : Color.mixed("white", mark.windowTop, Layout.sidebarSymbolShade)
            shadow: ({color: Qt.rgba(0, 0, 0, mark.isSelected ? 0.25 : 0.12), radius: 1, offsetX: 0, offsetY: 1})
        }
    }
}
