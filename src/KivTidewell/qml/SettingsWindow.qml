import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem

// The window "settings": the settings view, fixed at its size.
Controls.ApplicationWindow {
    id: window
    required property QtObject settings

    title: "Settings"
    width: content.width
    height: content.height
    minimumWidth: content.width
    maximumWidth: content.width
    minimumHeight: content.height
    maximumHeight: content.height
    color: Color.kivBackground
    font: Looks.bodyFont

    SettingsView {
        id: content
        settings: window.settings
    }
}
