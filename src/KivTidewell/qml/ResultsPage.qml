import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// The scan flow over a result that is already there: the results summary while not reviewing,
// the review screen while reviewing, the empty screen for a result without categories. Screens
// of other phases stand as placeholders until the flow screen comes. The review page is this
// page opened on the review.
Item {
    id: page
    objectName: "ResultsPage"

    required property ScanFlowModelObject flow
    required property QtObject host
    // What a surrounding tabbed area would be asked for.
    readonly property bool prefersCompactSidebar: observer.value

    AreaBackground {
        objectName: "AreaBackground.page"
        anchors.fill: parent
        theme: page.Environment.areaTheme
    }

    CompactSidebarObserver {
        id: observer
        anchors.fill: parent

        Loader {
            objectName: "screen"
            anchors.fill: parent
            sourceComponent: {
                switch (page.flow.screen) {
                case "summary": return summary
                case "review": return review
                case "empty": return empty
                default: return other
                }
            }
        }
    }

    Component {
        id: summary
        ResultsSummaryView {
            flow: page.flow
            title: page.flow.resultsTitle
            reviewAllTitle: page.flow.reviewAllTitle
            cleanTitle: page.flow.cleanTitle
            // What the flow screen does: the feature's question first, when it has one.
            clean: ids => page.flow.requestClean(ids)
        }
    }

    Component {
        id: review
        ReviewView {
            flow: page.flow
            cleanTitle: page.flow.cleanTitle
        }
    }

    Component {
        id: empty
        EmptyResultView {
            title: page.flow.emptyTitle
            message: page.flow.emptyMessage
            backTitle: page.flow.emptyBackTitle
            back: () => page.flow.emptyBack()
        }
    }

    // Every other phase, until the flow screen comes.
    Component {
        id: other
        HeroStack {
            objectName: "FlowScreen." + page.flow.screen
            FlowChrome.prefersCompactSidebar: page.flow.prefersCompactSidebar
            PagePlaceholder {
                anchors.centerIn: parent
                heading: page.flow.screen === "start" ? page.flow.startTitle
                       : page.flow.screen === "done" ? page.flow.doneHeadline
                       : page.flow.screen === "failure" ? page.flow.failureMessage
                       : page.flow.workingTitle
                message: page.flow.screen === "start" ? page.flow.startSubtitle
                       : page.flow.screen === "done" ? page.flow.doneDetail : ""
                actions: page.flow.screen === "start"
                         ? [{title: page.flow.startButton, name: "scan", run: () => page.flow.scan()}]
                         : page.flow.screen === "done"
                           ? (page.flow.offersBackToResults
                              ? [{title: qsTr("Back to the Results"), name: "backToResults", run: () => page.flow.backToReview()}]
                              : []).concat([{title: qsTr("Done"), name: "done", run: () => page.flow.backToStart()}])
                           : page.flow.screen === "failure"
                             ? [{title: qsTr("Back"), name: "back", run: () => page.flow.backToStart()}]
                             : []
            }
        }
    }
}
