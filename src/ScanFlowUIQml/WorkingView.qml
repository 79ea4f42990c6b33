import QtQuick
import Kiv.DesignSystem
import Kiv.ScanFlow

// The progress screen: the area's emblem floating gently, the heading and the detail line, and the
// orb that stops the work, with Escape as its shortcut. It only shows what it is handed; `cancel`
// is a function. Assistive technologies read it as one element named by the heading, its value
// (the percentage or the detail line) leading the description.
HeroStack {
    id: view
    objectName: "WorkingView"

    property string heading
    property string detail
    property bool detailIsPath: false
    property bool ringTurning: true
    property real ringFraction: 0
    property string spokenValue
    property string cancelTitle
    property var cancel: null

    // Turns true once shown and stays so; each time the screen comes back it floats anew.
    property bool floatingUp: false
    property real animatedLift: 0
    readonly property bool reduceMotion: Accessibility.reduceMotion
    readonly property real lift: reduceMotion ? (floatingUp ? 1 : 0) : animatedLift
    readonly property var metrics: FlowLayout.working(width, height)
    readonly property var emblem: FlowLayout.emblem(Environment.currentArea)
    readonly property bool hasFloatingOrb: Environment.floatingOrb !== null
    // The size the emblem was last drawn at: the first size at once, later ones once they hold
    // on screen. While the screen is hidden the last drawing is kept: the next scan most often
    // ends up at the same size (the room the tab bar leaves), so it need not be drawn again.
    property real drawnEmblemSize: 0
    readonly property real emblemSize: metrics.emblemSize
    onEmblemSizeChanged: {
        if (drawnEmblemSize <= 0)
            drawnEmblemSize = emblemSize
        else if (visible)
            emblemSettle.restart()
    }
    Timer {
        id: emblemSettle
        interval: 150
        onTriggered: view.drawnEmblemSize = view.emblemSize
    }

    function pressCancel() {
        if (typeof cancel === "function")
            cancel()
    }

    FlowChrome.prefersCompactSidebar: true
    Component.onCompleted: {
        floatingUp = true
        if (drawnEmblemSize <= 0)
            drawnEmblemSize = emblemSize
    }

    onVisibleChanged: {
        if (!visible) {
            animatedLift = 0
            emblemSettle.stop()
        } else if (emblemSize !== drawnEmblemSize) {
            emblemSettle.restart()
        }
    }

    Accessible.role: Accessible.Grouping
    Accessible.name: heading
    Accessible.description: spokenValue

    SequentialAnimation {
        objectName: "float"
        running: view.floatingUp && !view.reduceMotion && view.visible
        loops: Animation.Infinite
        NumberAnimation { target: view; property: "animatedLift"; to: 1; duration: 2400; easing.type: Easing.InOutQuad }
        NumberAnimation { target: view; property: "animatedLift"; to: 0; duration: 2400; easing.type: Easing.InOutQuad }
    }

    Shortcut {
        sequence: "Escape"
        enabled: view.visible
        onActivated: view.pressCancel()
    }

    FlowTopBar {
        objectName: "topBar"
        width: view.width
        confirm: true
    }

    Column {
        objectName: "column"
        y: view.metrics.top
        width: view.width
        spacing: 0

        // The emblem takes the size the space gives it, but is drawn anew only once that size
        // holds still: while it changes (the tab bar sliding away, a resize) the last drawing is
        // scaled to it, so its layers and blurs are not made again every frame.
        Item {
            objectName: "emblemBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.metrics.emblemSize
            height: emblem.implicitHeight * emblem.fit

            GlassEmblem {
                id: emblem
                objectName: "emblem"
                // The share of its drawn size the emblem is shown at.
                readonly property real fit: size > 0 ? view.metrics.emblemSize / size : 1
                x: (parent.width - width) / 2
                symbol: view.emblem.symbol
                corners: view.emblem.corners
                theme: view.Environment.areaTheme
                size: view.drawnEmblemSize
                transform: [
                    Scale {
                        origin.x: emblem.width / 2
                        xScale: emblem.fit
                        yScale: emblem.fit
                    },
                    Scale {
                        origin.x: emblem.width / 2
                        origin.y: emblem.implicitHeight * emblem.fit / 2
                        xScale: 1 + 0.02 * view.lift
                        yScale: 1 + 0.02 * view.lift
                    },
                    Translate { y: -5 * view.lift }
                ]
            }
        }
        Item { width: 1; height: view.metrics.headingTop }
        Text {
            objectName: "heading"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, view.width - 80)
            text: view.heading
            font: Fonts.workingTitleStyle
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(Fonts.workingTitleStyle.pixelSize * 0.6)
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "detail"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, view.metrics.detailWidth)
            text: view.detail
            font: Fonts.heroSubtitleStyle
            color: Qt.rgba(1, 1, 1, 0.75)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: view.detailIsPath ? Text.NoWrap : Text.WordWrap
            maximumLineCount: view.detailIsPath ? 1 : 2
            elide: view.detailIsPath ? Text.ElideMiddle : Text.ElideRight
        }
    }

    OrbSlot {
        objectName: "orb"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: view.hasFloatingOrb ? 0 : 28
        title: view.cancelTitle
        help: qsTr("Stop")
        ring: view.ringTurning ? OrbRing.turning : OrbRing.fraction(view.ringFraction)
        action: () => view.pressCancel()
    }
}
