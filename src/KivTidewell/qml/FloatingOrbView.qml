import QtQuick
import Kiv.DesignSystem

// The orb panel's content: the shared orb's registered action as a floating orb in the panel's
// centre, nothing without one. It always draws in the dark scheme.
Item {
    id: view
    required property QtObject orb
    required property QtObject host

    width: 256
    height: 256
    Accessible.ignored: true
    Environment.colorScheme: ColorScheme.dark

    // Made only while there is an action: its glow's shader is built when it is made, and the
    // window starts without one.
    Loader {
        anchors.centerIn: parent
        active: view.orb.hasSpec
        sourceComponent: ScanOrb {
            objectName: "ScanOrb.floating"
            floating: true
            title: view.orb.title
            ring: view.orb.ring
            theme: view.orb.theme
            enabled: view.orb.isEnabled
            onClicked: view.host.press()
        }
    }
}
