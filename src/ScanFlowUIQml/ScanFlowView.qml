import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ScanFlow

// The one screen through which every cleaning area scans, reviews and cleans: exactly one screen
// per phase of the flow, each press forwarded to the flow's operations. Its only state of its own
// is the confirmation question, and that lives in the flow object too. A phase change fades the
// new screen in, at once under Reduce Motion. The working screen is made once and shown again for
// every scan and clean, and the summary is made while the first scan runs, so a result comes into
// a screen that is already there; the other screens are made when they come.
Item {
    id: view
    objectName: "ScanFlowView"

    required property ScanFlowModelObject flow
    // An extra view for the start screen, when the feature has one.
    property Component startExtra: null
    // The flow's screens this view leaves to its area, which shows its own there.
    property var leftOut: []
    // While true a change of screen does not fade: the area fades the whole view instead.
    property bool fadeHeld: false
    onFadeHeldChanged: if (fadeHeld && fade.running) {
        fade.stop()
        fade.target.opacity = 1
    }

    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property string shownName: leftOut.indexOf(flow.screen) >= 0 ? "" : flow.screen
    readonly property bool working: shownName === "scanning" || shownName === "cleaning"
    readonly property bool summaryShown: shownName === "summary"
    readonly property Item screen: working ? workingLoader.item : summaryShown ? summaryLoader.item : loader.item

    FlowChrome.prefersCompactSidebar: flow.prefersCompactSidebar

    // The screen on show hangs here, the kept ones wait hidden below `kept`: a search through the
    // item tree meets the shown screen first.
    Item {
        id: shown
        objectName: "screen"
        anchors.fill: parent
        readonly property Item item: view.screen
    }
    Item {
        id: kept
        anchors.fill: parent
        visible: false
    }

    Loader {
        id: loader
        parent: view.working || view.summaryShown ? kept : shown
        anchors.fill: parent
        sourceComponent: {
            switch (view.shownName) {
            case "review": return review
            case "empty": return empty
            case "done": return done
            case "failure": return failure
            case "start": return start
            default: return null
            }
        }
    }
    // Made in the frames' spare time from the start, and kept; finished at once when a scan
    // comes first.
    Loader {
        id: workingLoader
        parent: view.working ? shown : kept
        anchors.fill: parent
        asynchronous: !view.working
        sourceComponent: workingScreen
    }
    // Made the same way once a scan runs, so the result comes into a summary that is there.
    Loader {
        id: summaryLoader
        parent: view.summaryShown ? shown : kept
        anchors.fill: parent
        active: false
        asynchronous: !view.summaryShown
        sourceComponent: view.leftOut.indexOf("summary") >= 0 ? null : summary
    }
    onWorkingChanged: if (working) summaryLoader.active = true
    onSummaryShownChanged: if (summaryShown) summaryLoader.active = true
    Component.onCompleted: {
        if (working || summaryShown)
            summaryLoader.active = true
        faded = screen
    }

    // The first screen is simply there; only a change of screen fades. Coming from a screen the
    // area shows itself is a first screen too.
    property Item faded: null
    onScreenChanged: {
        if (fade.running) {
            fade.stop()
            if (fade.target)
                fade.target.opacity = 1
        }
        if (shownName === "") {
            faded = null
            return
        }
        // A screen still being made comes in a moment.
        if (!screen)
            return
        const first = faded === null
        faded = screen
        if (first || view.reduceMotion || view.fadeHeld) {
            screen.opacity = 1
            return
        }
        fade.target = screen
        fade.restart()
    }

    NumberAnimation {
        id: fade
        objectName: "fade"
        property: "opacity"
        from: 0
        to: 1
        duration: 250
        easing.type: Easing.InOutQuad
    }

    Component {
        id: start
        StartView {
            symbol: view.flow.startSymbol
            title: view.flow.startTitle
            subtitle: view.flow.startSubtitle
            button: view.flow.startButton
            buttonHelp: view.flow.startButtonHelp
            rows: view.flow.startRows
            // Asked afresh each time the start screen comes.
            needsFullDiskAccess: view.flow.needsFullDiskAccess()
            openSettings: () => view.flow.openFullDiskAccessSettings()
            openLink: title => view.flow.runStartLink(title)
            action: () => view.flow.scan()
            extra: view.startExtra
        }
    }
    Component {
        id: workingScreen
        WorkingView {
            heading: view.flow.workingHeading
            detail: view.flow.workingDetail
            detailIsPath: view.flow.workingDetailIsPath
            ringTurning: view.flow.ringTurning
            ringFraction: view.flow.ringFraction
            spokenValue: view.flow.workingSpokenValue
            cancelTitle: view.flow.workingCancelTitle
            cancel: () => view.flow.cancel()
        }
    }
    Component {
        id: summary
        ResultsSummaryView {
            flow: view.flow
            title: view.flow.resultsTitle
            reviewAllTitle: view.flow.reviewAllTitle
            cleanTitle: view.flow.cleanTitle
            clean: ids => view.flow.requestClean(ids)
        }
    }
    Component {
        id: review
        ReviewView {
            flow: view.flow
            cleanTitle: view.flow.cleanTitle
        }
    }
    Component {
        id: empty
        EmptyResultView {
            title: view.flow.emptyTitle
            message: view.flow.emptyMessage
            backTitle: view.flow.emptyBackTitle
            back: () => view.flow.emptyBack()
        }
    }
    Component {
        id: done
        DoneView {
            headline: view.flow.doneHeadline
            detail: view.flow.doneDetail
            icon: view.flow.doneIcon
            iconSymbol: view.flow.doneIconSymbol
            notRemoved: view.flow.notRemoved
            offersBackToResults: view.flow.offersBackToResults
            backToResults: () => view.flow.backToReview()
            done: () => view.flow.backToStart()
        }
    }
    Component {
        id: failure
        FailureView {
            message: view.flow.failureMessage
            retry: () => view.flow.scan()
            back: () => view.flow.backToStart()
        }
    }

    // The feature's question before a clean: its clean title on the destructive button, Cancel
    // beside it. Escape, a click outside and either button close it, and every way of closing
    // leaves no question behind.
    Controls.Dialog {
        id: question
        objectName: "confirmation"
        parent: Controls.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutside
        onClosed: {
            if (view.flow.question !== "")
                view.flow.dismissQuestion()
        }

        // The title in the content rather than Controls' header, whose width feeds back into
        // the dialog's.
        Controls.Label {
            objectName: "questionTitle"
            width: 320
            text: view.flow.question
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }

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
                    objectName: "cancelClean"
                    text: qsTr("Cancel")
                    onClicked: question.reject()
                }
                Controls.Button {
                    id: destructive
                    objectName: "confirmClean"
                    text: view.flow.cleanTitle
                    onClicked: view.flow.confirmClean()
                    contentItem: Text {
                        text: destructive.text
                        font: destructive.font
                        color: view.Environment.colors.systemRed
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    Connections {
        target: view.flow
        function onQuestionChanged() {
            if (view.flow.question !== "")
                question.open()
            else
                question.close()
        }
    }
}
