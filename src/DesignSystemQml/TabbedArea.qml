import QtQuick
import Kiv.DesignSystem

// An area with tabs: the bar `tabs` (normally GlassTabs) above the content, 8 points above and
// below it. On the glass surface the bar floats over the top of the content, which is pushed down
// by the bar's height and learns it as Environment.tabBarInset; while anything shown in the
// content prefers the compact sidebar, the bar fades out and the content slides up (at once under
// Reduce Motion). On the standard surface bar, divider and content stack and the bar stays.
// Content children fill the content box themselves.
Item {
    id: area
    objectName: "TabbedArea"

    property Item tabs
    default property alias content: holder.data

    readonly property bool contentIsCompact: holder.value
    readonly property bool immersive: Environment.surface === Surface.immersive
    readonly property var layout: Looks.tabbedArea(Environment.surface, contentIsCompact)
    readonly property var motion: Looks.compactMotion(Accessibility.reduceMotion)
    readonly property real barPadding: Looks.tabBarPadding
    // 1 while the content is not compact, 0 while it is; only going compact and back animates,
    // never a change of surface or of size.
    property real expanded: contentIsCompact ? 0 : 1
    Behavior on expanded {
        enabled: area.motion !== undefined
        MotionAnimation { motion: area.motion ?? Looks.barsMotion }
    }
    readonly property real fullInset: Looks.tabbedArea(Environment.surface, false).inset

    onTabsChanged: if (tabs) tabs.parent = bar

    Item {
        id: bar
        objectName: "tabBar"
        z: 1
        width: area.tabs ? area.tabs.width : 0
        height: area.tabs ? area.tabs.height : 0
        x: (area.width - width) / 2
        y: area.barPadding
        opacity: area.immersive ? area.expanded : 1
        visible: opacity > 0
    }

    Rectangle {
        objectName: "divider"
        visible: !area.immersive
        y: bar.y + bar.height + area.barPadding
        width: area.width
        height: 1
        color: area.Environment.colors.separator
    }

    CompactSidebarObserver {
        id: holder
        objectName: "content"
        width: area.width
        y: area.immersive ? area.fullInset * area.expanded : bar.height + 2 * area.barPadding + 1
        height: area.height - y
        Environment.tabBarInset: area.layout.inset
    }
}
