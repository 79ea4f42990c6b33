import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Templates as T
import Kiv.DesignSystem
import Kiv.ScanFlow

// Where the user goes through everything a scan found before anything is removed: a light panel
// with the review's header (back, search, sort), up to three columns (sections on wide panels of
// sectioned results, categories, items) and a footer with the selection and the one clean
// button, which asks the feature's question first when it has one. Search, order and the
// pending question belong to this screen; everything else is the flow's.
Item {
    id: review
    objectName: "ReviewView"

    required property ScanFlowModelObject flow
    property string cleanTitle: flow.cleanTitle

    // The screen's own state.
    property var question: null
    property bool searching: false
    property string query: ""
    property string sort: "Size"
    property bool showsSort: false

    readonly property bool isEmpty: flow.result.categories.length === 0
    readonly property var metrics: ReviewPanel.metrics(width, flow.hasSections)
    readonly property bool canClean: flow.selectedCount > 0
    // The macOS system red, which the design system's tokens do not carry.
    readonly property color destructive: "#FF3B30"

    FlowChrome.prefersCompactSidebar: true

    function back() { flow.backToSummary() }
    function startSearching() {
        searching = true
        searchField.forceActiveFocus()
    }
    function stopSearching() {
        query = ""
        searching = false
        searchField.focus = false
    }
    function cleanPressed() {
        if (!canClean)
            return
        const asked = flow.reviewQuestion()
        if (asked === null || asked === undefined)
            flow.clean()
        else
            question = asked
    }

    Binding { target: review.flow.itemRows; property: "query"; value: review.query }
    Binding { target: review.flow.itemRows; property: "sort"; value: review.sort }
    Binding { target: review.flow.categories; property: "showsSections"; value: review.metrics.showsSections }
    Binding { target: review.flow.categories; property: "listsHeadings"; value: review.metrics.listsHeadings }

    Shortcut {
        objectName: "backShortcut"
        sequences: [StandardKey.Cancel]
        enabled: review.visible && !review.isEmpty && !review.searching && review.question === null
        onActivated: review.back()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: review.visible && !review.isEmpty && review.canClean && review.question === null
        onActivated: review.cleanPressed()
    }

    Loader {
        anchors.fill: parent
        active: review.isEmpty
        sourceComponent: EmptyResultView {
            title: qsTr("Nothing to clean")
            message: qsTr("Your Mac has nothing here to remove right now.")
            backTitle: qsTr("Done")
            back: () => review.flow.backToStart()
        }
    }

    // The panel's shape alone casts the shadow, so the panel itself stays visible and pressable.
    Rectangle {
        id: panelShape
        visible: false
        x: panel.x
        y: panel.y
        width: panel.width
        height: panel.height
        radius: panel.radius
        color: PanelPalette.background
    }
    LookShadow {
        anchors.fill: panelShape
        source: panelShape
        visible: !review.isEmpty
        shadow: ({color: Qt.rgba(0, 0, 0, 0.18), radius: 12, offsetX: 0, offsetY: 4})
    }

    Rectangle {
        id: panel
        objectName: "panel"
        visible: !review.isEmpty
        // Light whatever the appearance.
        Environment.colorScheme: ColorScheme.light
        y: Layout.panelTopInset
        width: review.metrics.panelWidth
        height: review.height - Layout.panelTopInset - Layout.panelBottomInset
        radius: Layout.panelRadius
        color: PanelPalette.background

        // Header.
        Item {
            id: header
            objectName: "header"
            width: parent.width
            height: Layout.panelHeaderHeight

            Text {
                objectName: "title"
                anchors.centerIn: parent
                text: review.flow.reviewTitle
                font: Fonts.kivPanelHeader
                color: PanelPalette.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            T.AbstractButton {
                id: backButton
                objectName: "back"
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                leftPadding: 16
                rightPadding: 16
                text: qsTr("Back")
                Accessible.name: text
                onClicked: review.back()
                HoverHandler { id: backHover }
                Controls.ToolTip.text: qsTr("Back to the results")
                Controls.ToolTip.visible: backHover.hovered
                Controls.ToolTip.delay: 600
                contentItem: Row {
                    spacing: 12
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.left"
                        size: 13
                        color: PanelPalette.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: backButton.text
                        font: Fonts.kivPanelControl
                        color: PanelPalette.text
                    }
                }
            }

            Row {
                id: tools
                anchors.right: parent.right
                anchors.rightMargin: 28
                anchors.verticalCenter: parent.verticalCenter
                layoutDirection: Qt.LeftToRight

                Rectangle {
                    objectName: "searchBox"
                    visible: review.searching
                    anchors.verticalCenter: parent.verticalCenter
                    width: 180 + 10
                    height: 28
                    color: "transparent"
                    Rectangle {
                        width: 180
                        height: 28
                        radius: 7
                        color: Qt.rgba(239 / 255, 239 / 255, 243 / 255, 1)
                        TextInput {
                            id: searchField
                            objectName: "searchField"
                            x: 10
                            width: parent.width - 20
                            anchors.verticalCenter: parent.verticalCenter
                            font.family: Fonts.kivPanelControl.family
                            font.pixelSize: 13
                            color: PanelPalette.text
                            clip: true
                            Accessible.role: Accessible.EditableText
                            Accessible.name: qsTr("Search")
                            onTextEdited: review.query = text
                            Keys.onEscapePressed: review.stopSearching()
                            Connections {
                                target: review
                                function onQueryChanged() {
                                    if (searchField.text !== review.query)
                                        searchField.text = review.query
                                }
                            }
                            Text {
                                objectName: "placeholder"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: searchField.text === ""
                                text: qsTr("Search")
                                font: searchField.font
                                color: PanelPalette.secondary
                            }
                        }
                    }
                }

                T.AbstractButton {
                    id: searchButton
                    objectName: "searchButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28 + 22
                    height: 28
                    Accessible.name: review.searching ? qsTr("Stop searching") : qsTr("Search")
                    onClicked: review.searching ? review.stopSearching() : review.startSearching()
                    HoverHandler { id: searchHover }
                    Controls.ToolTip.text: review.searching ? qsTr("Stop searching") : qsTr("Search the items")
                    Controls.ToolTip.visible: searchHover.hovered
                    Controls.ToolTip.delay: 600
                    Symbol {
                        x: (28 - width) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        name: review.searching ? "xmark.circle.fill" : "magnifyingglass"
                        size: 14
                        color: PanelPalette.accent
                    }
                }

                T.AbstractButton {
                    id: sortButton
                    objectName: "sortButton"
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    anchors.verticalCenter: parent.verticalCenter
                    height: 28
                    Accessible.name: qsTr("Sort by ") + review.sort
                    onClicked: review.showsSort = true
                    contentItem: Row {
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Sort by:")
                            font: Fonts.kivPanelControl
                            color: PanelPalette.text
                        }
                        Text {
                            objectName: "sortTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: review.sort
                            font: Fonts.kivPanelControl
                            color: PanelPalette.accent
                        }
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            size: 10
                            color: PanelPalette.accent
                        }
                    }
                    Connections {
                        target: review
                        function onShowsSortChanged() { review.showsSort ? sortMenu.open() : sortMenu.close() }
                    }
                    ReviewPopup {
                        id: sortMenu
                        objectName: "sortMenu"
                        at: sortButton
                        edge: "bottom"
                        onClosed: review.showsSort = false
                        contentItem: ChoiceList {
                            objectName: "sortChoices"
                            choices: [{title: "Size", current: review.sort === "Size"},
                                      {title: "Name", current: review.sort === "Name"}]
                            choose: title => {
                                review.sort = title === "Name" ? "Name" : "Size"
                                review.showsSort = false
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: headerLine
            y: header.height
            width: parent.width
            height: 1
            color: PanelPalette.headerLine
        }

        // Columns.
        Row {
            id: columns
            objectName: "columns"
            y: headerLine.y + 1
            width: parent.width
            height: footer.y - y

            Loader {
                objectName: "sectionsLoader"
                active: review.metrics.showsSections
                visible: active
                width: active ? review.metrics.sectionsWidth + 1 : 0
                height: parent.height
                sourceComponent: Row {
                    SectionColumn {
                        width: review.metrics.sectionsWidth
                        height: columns.height
                        flow: review.flow
                    }
                    Rectangle {
                        width: 1
                        height: columns.height
                        color: PanelPalette.divider
                    }
                }
            }
            CategoryColumn {
                width: review.metrics.categoriesWidth
                height: parent.height
                flow: review.flow
            }
            Rectangle {
                width: 1
                height: parent.height
                color: PanelPalette.divider
            }
            ItemColumn {
                width: parent.width - x
                height: parent.height
                flow: review.flow
            }
        }

        // Footer.
        Rectangle {
            id: footer
            objectName: "footer"
            y: parent.height - height
            width: parent.width
            height: Layout.panelFooterHeight
            radius: Layout.panelRadius
            color: PanelPalette.footer
            // Square at the top, where it meets the columns.
            Rectangle {
                width: parent.width
                height: parent.radius
                color: parent.color
            }

            Row {
                objectName: "summary"
                anchors.centerIn: parent
                spacing: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: selectionText.text + ", " + selectionSize.text
                                 + (key.visible ? ", " + key.Accessible.name : "")
                Text {
                    id: selectionText
                    objectName: "selectionText"
                    text: review.flow.selectionText
                    font: Fonts.kivPanelControl
                    color: PanelPalette.text
                    Accessible.ignored: true
                }
                Text {
                    text: "|"
                    font: Fonts.kivPanelControl
                    color: Qt.rgba(138 / 255, 136 / 255, 147 / 255, 1)
                    Accessible.ignored: true
                }
                Text {
                    id: selectionSize
                    objectName: "selectionSize"
                    text: review.flow.selectedSize
                    font: Fonts.kivPanelControl
                    color: Qt.rgba(137 / 255, 136 / 255, 147 / 255, 1)
                    Accessible.ignored: true
                }
                Symbol {
                    id: key
                    objectName: "administratorNotice"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: review.flow.needsAdministrator
                    name: "key.fill"
                    size: 11
                    color: Qt.rgba(137 / 255, 136 / 255, 147 / 255, 1)
                    Accessible.name: qsTr("Some need an administrator password")
                    HoverHandler { id: keyHover }
                    Controls.ToolTip.text: qsTr("Some of these need an administrator password")
                    Controls.ToolTip.visible: keyHover.hovered
                    Controls.ToolTip.delay: 600
                }
            }

            PanelButtonStyle {
                objectName: "clean"
                anchors.right: parent.right
                anchors.rightMargin: Layout.panelButtonInset
                anchors.verticalCenter: parent.verticalCenter
                text: review.cleanTitle
                enabled: review.canClean
                onClicked: review.cleanPressed()
            }
        }
    }

    onQuestionChanged: question !== null ? questionDialog.open() : questionDialog.close()

    Controls.Dialog {
        id: questionDialog
        objectName: "reviewQuestion"
        parent: Controls.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Controls.Popup.CloseOnEscape
        onClosed: review.question = null

        Controls.Label {
            objectName: "questionTitle"
            width: 320
            text: review.question ?? ""
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }

        // The destructive button first, then Cancel.
        footer: Item {
            implicitWidth: buttons.implicitWidth + 24
            implicitHeight: buttons.implicitHeight + 24
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Controls.Button {
                    objectName: "confirmClean"
                    text: review.cleanTitle
                    palette.buttonText: review.destructive
                    onClicked: {
                        questionDialog.close()
                        review.flow.clean()
                    }
                }
                Controls.Button {
                    objectName: "cancelClean"
                    text: qsTr("Cancel")
                    onClicked: questionDialog.close()
                }
            }
        }
    }
}
