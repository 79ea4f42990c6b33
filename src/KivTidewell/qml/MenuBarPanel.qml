import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The menu-bar extra's window: the panel, at its own size. The shell makes it a frameless popup,
// which a click outside closes.
Controls.ApplicationWindow {
    id: window
    required property QtObject panel

    title: "Kiv Tidewell"
    width: content.width
    height: content.height
    color: "transparent"
    font: Looks.bodyFont

    MenuPanel {
        id: content
        panel: window.panel
        onDismiss: window.close()
    }
    onVisibleChanged: if (visible) content.forceActiveFocus()
}
