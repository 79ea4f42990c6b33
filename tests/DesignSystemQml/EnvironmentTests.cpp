/*
 * Checks how values attached to an item through Environment reach the items below it in a QML
 * tree. The tests load small trees with test::loadQml, find probe items by objectName and read the
 * properties that the probes' bindings filled, so the values are seen as QML code sees them.
 * Between them they cover the defaults, the nearest setter winning, values passing through items
 * that set none, and updates after a move or a later write. The colour scheme test also changes
 * the shared AppearanceState, which outlives the tree, and puts it back to light at its end.
 */
#include <QColor>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/AppearanceState.h"
#include "DesignSystemQml/Environment.h"
#include "QmlTestSupport.h"

namespace kiv {
namespace {

// Each probe shows what its place in the tree sees.
const QByteArray probes = R"(
component Probe: Item {
    property int seenArea: Environment.currentArea
    property color seenTop: Environment.areaTheme.top
    property color seenAccent: Environment.areaTheme.accent
    property int seenSurface: Environment.surface
    property QtObject seenOrb: Environment.floatingOrb
}
)";

// The inline component goes just inside the root's opening brace, because loadQml puts the imports
// in front and a QML document has a single root object. The nesting carries the tests: the cleanup
// item sits inside the protection item and sets only the area, so its probe shows one value
// overridden and two inherited. The wrapper between that item and its probe sets nothing, which
// lets a test move it and see what the probe picks up.
const QByteArray tree = "Item {\n" + probes + R"(
    Probe { objectName: "outside" }
    Item {
        Environment.area: Area.smartScan
        Probe { objectName: "smartScan" }
    }
    Item {
        Environment.area: Area.menuBar
        Probe { objectName: "menuBar" }
    }
    Item {
        objectName: "protection"
        Environment.area: Area.protection
        Environment.surface: Surface.immersive
        Environment.floatingOrb: orb
        QtObject { id: orb; objectName: "orb" }
        Probe { objectName: "inProtection" }
        Item {
            Environment.area: Area.cleanup
            Item {
                objectName: "wrapper"
                Probe { objectName: "inCleanup" }
            }
        }
    }
    Item { objectName: "elsewhere"; Environment.area: Area.files }
}
)";

// The expected colour comes from the C++ theme and is converted to QColor, so both sides of a
// comparison have the same type.
QColor top(Area a) { return qml::toQColor(area::theme(a).top); }

// With no setter above it the probe reads area -1, the number QML knows as Area.none, together
// with the brand theme, surface 0 and a null orb.
TEST(Environment, OutsideAnyAreaTheDefaultsHold) {
    auto t = test::loadQml(tree);
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    QObject* outside = t.find("outside");
    EXPECT_EQ(outside->property("seenArea").toInt(), -1);
    EXPECT_EQ(outside->property("seenTop").value<QColor>(), qml::toQColor(AreaTheme::brand.top));
    EXPECT_EQ(outside->property("seenSurface").toInt(), 0);
    EXPECT_EQ(outside->property("seenOrb").value<QObject*>(), nullptr);
}

// Both areas give brand colours, so a colour cannot tell them apart; only the area number can.
// That is why each probe is checked for both.
TEST(Environment, SmartScanAndTheMenuBarShareTheBrandThemeButNotTheArea) {
    auto t = test::loadQml(tree);
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    QObject* smart = t.find("smartScan");
    QObject* menu = t.find("menuBar");
    EXPECT_EQ(smart->property("seenArea").toInt(), static_cast<int>(Area::smartScan));
    EXPECT_EQ(menu->property("seenArea").toInt(), static_cast<int>(Area::menuBar));
    EXPECT_EQ(smart->property("seenTop").value<QColor>(), qml::toQColor(AreaTheme::brand.top));
    EXPECT_EQ(menu->property("seenAccent").value<QColor>(), qml::toQColor(AreaTheme::brand.accent));
}

// inCleanup has two area setters above it, first cleanup and then protection, and takes the
// nearer. inProtection is checked as well, to show that the nested setter does not change what its
// sibling sees.
TEST(Environment, TheInnermostAreaWinsAndOtherValuesPassThrough) {
    auto t = test::loadQml(tree);
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    QObject* inner = t.find("inCleanup");
    QObject* outer = t.find("inProtection");
    EXPECT_EQ(inner->property("seenArea").toInt(), static_cast<int>(Area::cleanup));
    EXPECT_EQ(inner->property("seenTop").value<QColor>(), top(Area::cleanup));
    EXPECT_EQ(outer->property("seenArea").toInt(), static_cast<int>(Area::protection));
    EXPECT_EQ(outer->property("seenTop").value<QColor>(), top(Area::protection));
    // Surface and orb come from the protection item, through the cleanup item that set neither.
    EXPECT_EQ(inner->property("seenSurface").toInt(), 1);
    // Compared by address: the probe must see the very object that the protection item was given.
    EXPECT_EQ(inner->property("seenOrb").value<QObject*>(), t.find("orb"));
}

TEST(Environment, ValuesFollowReparentingAndLaterChanges) {
    auto t = test::loadQml(tree);
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    QObject* inner = t.find("inCleanup");
    auto* wrapper = qobject_cast<QQuickItem*>(t.find("wrapper"));
    auto* elsewhere = qobject_cast<QQuickItem*>(t.find("elsewhere"));

    // The wrapper carries no values itself; the probe below it must still notice the move.
    wrapper->setParentItem(elsewhere);
    // The move leaves both cleanup and protection behind. The area becomes files, and the surface,
    // which the new parent does not set, drops from 1 back to 0 instead of keeping its old value.
    EXPECT_EQ(inner->property("seenArea").toInt(), static_cast<int>(Area::files));
    EXPECT_EQ(inner->property("seenTop").value<QColor>(), top(Area::files));
    EXPECT_EQ(inner->property("seenSurface").toInt(), 0);

    // Passing false asks for an attached object without creating one, so the assertion holds only
    // because the QML text already attached an Environment to this item.
    QObject* env = qmlAttachedPropertiesObject<qml::Environment>(elsewhere, false);
    ASSERT_TRUE(env);
    // The write goes by property name through the meta-object, and the probe two levels below must
    // follow without the tree being loaded again.
    env->setProperty("area", static_cast<int>(Area::tools));
    EXPECT_EQ(inner->property("seenArea").toInt(), static_cast<int>(Area::tools));
    EXPECT_EQ(inner->property("seenAccent").value<QColor>(), qml::toQColor(area::theme(Area::tools).accent));

    // With no visual parent the wrapper has no setter above it, so the defaults return. It stays
    // alive, since setParentItem leaves the QObject parent that owns it unchanged.
    wrapper->setParentItem(nullptr);
    EXPECT_EQ(inner->property("seenArea").toInt(), -1);
    EXPECT_EQ(inner->property("seenTop").value<QColor>(), qml::toQColor(AreaTheme::brand.top));
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Three cases in one tree: a probe with no scheme above it, one below a dark scheme, and one below
// a light scheme nested in the dark one.
const QByteArray schemes = R"(
Item {
    component Seen: Item {
        property bool seenDark: Environment.dark
        property color seenBackground: Environment.colors.kivBackground
        property color seenLabel: Environment.colors.label
    }
    Seen { objectName: "outside" }
    Item {
        objectName: "darkRoot"
        Environment.colorScheme: ColorScheme.dark
        Seen { objectName: "inDark" }
        Item {
            Environment.colorScheme: ColorScheme.light
            Seen { objectName: "lightInDark" }
        }
    }
}
)";

TEST(Environment, AColourSchemeDecidesTheDynamicColoursBelowItAndNoneFollowsTheWindow) {
    auto& appearance = qml::AppearanceState::shared();
    // Set before the tree loads, so that the first checks do not depend on what ran earlier in the
    // process.
    appearance.setAppearance(Appearance::light);
    auto t = test::loadQml(schemes);
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    auto dark = [&](const char* name) { return t.find(name)->property("seenDark").toBool(); };
    auto background = [&](const char* name) { return t.find(name)->property("seenBackground").value<QColor>(); };
    const QColor night = qml::toQColor(Color::kivNight), canvas = qml::toQColor(Color::kivCanvas);

    EXPECT_FALSE(dark("outside"));
    EXPECT_EQ(background("outside"), canvas);
    EXPECT_TRUE(dark("inDark"));
    EXPECT_EQ(background("inDark"), night);
    // Lightness runs from 0 to 255, so a value above 200 means nearly white text without fixing
    // the exact shade.
    EXPECT_GT(t.find("inDark")->property("seenLabel").value<QColor>().lightness(), 200);
    EXPECT_FALSE(dark("lightInDark")) << "the innermost scheme wins";

    // The Controls palette of the item that forces the scheme draws light text.
    auto* palette = t.find("darkRoot")->property("palette").value<QObject*>();
    ASSERT_TRUE(palette);
    EXPECT_GT(palette->property("windowText").value<QColor>().lightness(), 200);

    // Only the probe without a scheme may change now. lightInDark was light before and must stay
    // so, which shows that its scheme is not merely agreeing with the window.
    appearance.setAppearance(Appearance::dark);
    EXPECT_TRUE(dark("outside")) << "no scheme follows the window";
    EXPECT_EQ(background("outside"), night);
    EXPECT_FALSE(dark("lightInDark"));
    EXPECT_EQ(background("lightInDark"), canvas);
    appearance.setAppearance(Appearance::light);
}

// The two values are set on different items. The row probe gets 46 from the outer item and true
// from the nearer one; the compact probe gets its own 0 and still inherits true.
TEST(Environment, TheTabBarInsetAndTheProminentRowPassDownAndTheInnermostWins) {
    auto t = test::loadQml(R"(
Item {
    component Seen: Item {
        property real seenInset: Environment.tabBarInset
        property bool seenProminent: Environment.prominentRow
    }
    Seen { objectName: "outside" }
    Item {
        objectName: "tabbed"
        Environment.tabBarInset: 46
        Item {
            Environment.prominentRow: true
            Seen { objectName: "row" }
            Item {
                Environment.tabBarInset: 0
                Seen { objectName: "compact" }
            }
        }
    }
}
)");
    ASSERT_TRUE(t.root) << t.errors.toStdString();
    auto inset = [&](const char* name) { return t.find(name)->property("seenInset").toDouble(); };
    auto prominent = [&](const char* name) { return t.find(name)->property("seenProminent").toBool(); };
    EXPECT_EQ(inset("outside"), 0);
    EXPECT_FALSE(prominent("outside"));
    EXPECT_EQ(inset("row"), 46);
    EXPECT_TRUE(prominent("row"));
    EXPECT_EQ(inset("compact"), 0) << "an inner inset of 0 is a value, not none";
    EXPECT_TRUE(prominent("compact"));

    // This is the object on the outermost setter. The row probe has no nearer inset, so it goes
    // from 46 to 0 with this write.
    QObject* env = qmlAttachedPropertiesObject<qml::Environment>(t.find("tabbed"), false);
    ASSERT_TRUE(env);
    env->setProperty("tabBarInset", 0.0);
    EXPECT_EQ(inset("row"), 0) << "a change reaches those below";
}

}  // namespace
}  // namespace kiv
