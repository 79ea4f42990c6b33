import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// A ready-made corner button: `symbol` in its filled form where it has one, and `label` as both
// its tooltip and its spoken name. React with onClicked.
GlassSquareButtonStyle {
    id: button
    objectName: "GlassIconButton"

    property string symbol
    property string label

    Accessible.name: label
    Controls.ToolTip.text: label
    Controls.ToolTip.visible: hovered && label !== ""
    Controls.ToolTip.delay: 600

    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: Looks.filledSymbol(button.symbol)
            size: Looks.glassIconSymbolSize
            color: button.foreground
        }
    }
}
