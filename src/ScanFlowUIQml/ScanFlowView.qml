import QtQuick
import QtQuick.Controls as Controls
import Kiv.DesignSystem
import Kiv.ScanFlow

// The one screen through which every cleaning area scans, reviews and cleans: exactly one screen
// per phase of the flow, each press forwarded to the flow's operations. Its only state of its own
// is the confirmation question, and that lives in the flow object too. A phase change fades the
// new screen in, at once under Reduce Motion.
Item {
    id: view
    objectName: "ScanFlowView"

    required property ScanFlowModelObject flow
    // An extra view for the start screen, when the feature has one.
    property Component startExtra: null

    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property Item screen: loader.item

    FlowChrome.prefersCompactSidebar: flow.prefersCompactSidebar

    Loader {
        id: loader
        objectName: "screen"
        anchors.fill: parent
        sourceComponent: {
            switch (view.flow.screen) {
            case "scanning": return scanning
            case "summary": return summary
            case "review": return review
            case "empty": return empty
            case "cleaning": return cleaning
            case "done": return done
            case "failure": return failure
            default: return start
            }
        }
        // The first screen is simply there; only a change of screen fades.
        property bool changed: false
        onLoaded: {
            if (!changed || view.reduceMotion) {
                changed = true
                return
            }
            fade.target = item
            fade.restart()
        }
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
        id: scanning
        FlowWorking {}
    }
    Component {
        id: cleaning
        FlowWorking {}
    }
    component FlowWorking: WorkingView {
        heading: view.flow.workingHeading
        detail: view.flow.workingDetail
        detailIsPath: view.flow.workingDetailIsPath
        ringTurning: view.flow.ringTurning
        ringFraction: view.flow.ringFraction
        spokenValue: view.flow.workingSpokenValue
        cancelTitle: view.flow.workingCancelTitle
        cancel: () => view.flow.cancel()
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
