import QtQuick
import Kiv.DesignSystem

// The first start's welcome, over the Smart Scan backdrop: the first page's header and its
// Continue, which here completes the onboarding.
Item {
    id: onboarding
    signal finished()

    AreaBackground {
        anchors.fill: parent
        theme: Area.theme(Area.smartScan)
        glowCenter: Qt.point(0.5, 0.4)
    }
    Column {
        anchors.centerIn: parent
        spacing: 16
        HeroHeader {
            objectName: "onboardingHeader"
            anchors.horizontalCenter: parent.horizontalCenter
            symbol: "sparkles"
            title: "Welcome to Kiv Tidewell"
            subtitle: "Find what fills your Mac, and remove it safely."
        }
        Item { width: 1; height: 24 }
        PrimaryButtonStyle {
            objectName: "onboardingContinue"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Continue"
            onClicked: onboarding.finished()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: onboarding.finished()
    }
}
