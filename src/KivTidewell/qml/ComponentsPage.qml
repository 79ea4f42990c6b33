import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.App

// The small components and the glass inputs on the area's backdrop: tick boxes, file icons of
// files made for the page, usage bars, a card, lock notices, glass fields, both forms of the tab
// switcher and relative dates. Each sample is named Type.variant.
Item {
    id: page
    objectName: "ComponentsPage"

    // What the samples' actions did.
    property int checkboxClicks: 0
    property int lockActions: 0
    property string tab: "Overview"
    readonly property var tabValues: ["Overview", "Login Items", "Maintenance"]
    // One moment for every date on the page.
    readonly property date now: new Date()

    SampleFiles { id: files }

    component Caption: Text {
        font: Fonts.kivPanelSize
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    component Label: Text {
        font: Looks.bodyFont
        color: "white"
    }

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        theme: page.Environment.areaTheme
        glowCenter: Looks.heroGlowCenter
    }

    Flickable {
        objectName: "scroller"
        anchors.fill: parent
        contentHeight: content.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Flow {
            id: content
            x: 40
            y: 28
            width: parent.width - 80
            spacing: 40

            Column {
                spacing: 14

                Caption { text: "Tick boxes" }
                Row {
                    spacing: 24
                    Repeater {
                        model: [
                            {name: "on", state: TriStateCheckboxState.on},
                            {name: "off", state: TriStateCheckboxState.off},
                            {name: "mixed", state: TriStateCheckboxState.mixed}
                        ]
                        Row {
                            required property var modelData
                            spacing: 8
                            TriStateCheckbox {
                                objectName: "TriStateCheckbox." + parent.modelData.name
                                anchors.verticalCenter: parent.verticalCenter
                                checkState: parent.modelData.state
                                label: "Caches, " + parent.modelData.name
                                onClicked: page.checkboxClicks++
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: parent.modelData.name
                            }
                        }
                    }
                }

                Caption { text: "File icons at 42" }
                Row {
                    spacing: 24
                    Repeater {
                        model: [
                            {name: "thumb", path: files.thumbnail},
                            {name: "folder", path: files.folder},
                            {name: "text", path: files.text},
                            {name: "missing", path: files.missing}
                        ]
                        Column {
                            required property var modelData
                            spacing: 6
                            FileIcon {
                                objectName: "FileIcon." + parent.modelData.name
                                anchors.horizontalCenter: parent.horizontalCenter
                                path: parent.modelData.path
                                size: 42
                            }
                            Caption {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: parent.modelData.name
                            }
                        }
                    }
                }
                GlassLinkStyle {
                    objectName: "FinderActions.reveal"
                    text: "Show Notes in the File Manager"
                    onClicked: FinderActions.reveal(files.text)
                }

                Caption { text: "Usage bars" }
                Repeater {
                    model: [
                        {name: "zero", fraction: 0},
                        {name: "part", fraction: 0.426},
                        {name: "over", fraction: 1.5},
                        {name: "negative", fraction: -0.2}
                    ]
                    Row {
                        required property var modelData
                        spacing: 12
                        UsageBar {
                            objectName: "UsageBar." + parent.modelData.name
                            anchors.verticalCenter: parent.verticalCenter
                            width: 220
                            fraction: parent.modelData.fraction
                            tint: page.Environment.areaTheme.accent
                        }
                        Caption {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.name + ": " + Looks.usageBarValue(parent.modelData.fraction)
                        }
                    }
                }

                Caption { text: "Relative dates" }
                Repeater {
                    model: [
                        {name: "seconds", ago: 45},
                        {name: "hours", ago: 2 * 3600},
                        {name: "days", ago: 3 * 86400}
                    ]
                    Label {
                        required property var modelData
                        objectName: "RelativeDate." + modelData.name
                        text: Looks.relativeText(new Date(page.now.getTime() - modelData.ago * 1000), page.now)
                    }
                }
            }

            Column {
                spacing: 14
                width: 420

                Caption { text: "Card" }
                Card {
                    objectName: "Card.rest"
                    width: parent.width
                    Column {
                        spacing: 6
                        Text {
                            text: "Memory"
                            font: Fonts.kivToolTitle
                            color: page.Environment.surface === Surface.immersive ? "white" : page.Environment.colors.label
                        }
                        Text {
                            text: "Padded by 16 on every side, as wide as it is offered."
                            font: Fonts.kivToolNote
                            color: page.Environment.surface === Surface.immersive ? Qt.rgba(1, 1, 1, 0.72)
                                                                                : page.Environment.colors.secondaryLabel
                        }
                    }
                }

                Caption { text: "Lock notices" }
                // Light, as in the review panel that shows them.
                Rectangle {
                    width: parent.width
                    height: notices.implicitHeight + 24
                    radius: Layout.panelRadius
                    color: PanelPalette.background
                    Environment.colorScheme: ColorScheme.light
                    Column {
                        id: notices
                        x: 12
                        y: 12
                        width: parent.width - 24
                        spacing: 10
                        LockNotice {
                            objectName: "LockNotice.fullDiskAccess"
                            width: parent.width
                            requirement: Requirement.fullDiskAccess
                            action: () => page.lockActions++
                        }
                        LockNotice {
                            objectName: "LockNotice.administrator"
                            width: parent.width
                            requirement: Requirement.administrator
                            action: () => page.lockActions++
                        }
                    }
                }

                Caption { text: "Glass fields" }
                GlassField {
                    objectName: "GlassField.empty"
                    width: parent.width
                    placeholder: text === "" ? "Search" : null
                }
                GlassField {
                    objectName: "GlassField.focused"
                    width: parent.width
                    text: "Caches"
                    focus: true
                }

                Caption { text: "Tabs" }
                GlassTabs {
                    id: glassTabs
                    objectName: "GlassTabs.glass"
                    Environment.surface: Surface.immersive
                    label: "Speed sections"
                    values: page.tabValues
                    onSelectionChanged: page.tab = selection
                }
                Binding { target: glassTabs; property: "selection"; value: page.tab }
                GlassTabs {
                    id: segmentedTabs
                    objectName: "GlassTabs.segmented"
                    Environment.surface: Surface.standard
                    label: "Speed sections"
                    values: page.tabValues
                    onSelectionChanged: page.tab = selection
                }
                Binding { target: segmentedTabs; property: "selection"; value: page.tab }
            }
        }
    }
}
