// The glass pieces in the app's own window: the glass page on a private X server, hovered, pressed
// and clicked through QTest, its animation clock moved by hand, its pixels grabbed and compared
// with what the looks promise.
#include <QCursor>
#include <QFont>
#include <QQmlProperty>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/Environment.h"
#include "DesignSystemQml/OrbTypes.h"
#include "ScreenshotTaker.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::attached;
using test::child;
using test::blend;
using test::colourDistance;

app::AppOptions glass(Surface surface = Surface::immersive, std::string appearance = "light") {
    app::AppOptions o;
    o.page = "glass";
    o.surface = surface;
    o.appearance = appearance;
    return o;
}

int pageCount(AppWindowFixture& w, const char* name) { return w.page()->property(name).toInt(); }

// The pixel under any point of an item, left of or above it too.
QColor scenePixel(const QImage& grab, const QQuickItem* item, QPointF local) {
    const QPointF p = item->mapToScene(local) * grab.devicePixelRatio();
    return grab.pixelColor(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

// Out of the scene for good: a binding on `visible` would show a hidden item again.
void hide(QQuickItem* item) { item->setParentItem(nullptr); }

// The same grab with the item drawn at opacity 0: what lies behind it.
QImage behindGrab(AppWindowFixture& w, QQuickItem* item) {
    const double opacity = item->opacity();
    item->setOpacity(0);
    QImage grab = w.grab();
    item->setOpacity(opacity);
    return grab;
}

TEST(GlassWindow, EmblemsHaveTheirAreasShapes) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    struct Point {
        double x, y;  // shares of the face's frame
        bool inside;
    };
    struct Row {
        const char* name;
        Area backdrop;  // one that the emblem's own colours stand out from
        std::vector<Point> points;
    } rows[] = {
        // An octagon: flat top, bottom and sides, cut corners.
        {"GlassEmblem.protection", Area::cleanup,
         {{0.5, 0.015, true}, {0.4, 0.015, true}, {0.6, 0.015, true}, {0.5, 0.985, true},
          {0.015, 0.5, true}, {0.015, 0.4, true}, {0.015, 0.6, true}, {0.985, 0.5, true}, {0.985, 0.6, true},
          {0.03, 0.03, false}, {0.97, 0.03, false}, {0.03, 0.97, false}, {0.97, 0.97, false}}},
        // A hexagon: flat top and bottom, pointed left and right.
        {"GlassEmblem.applications", Area::speed,
         {{0.5, 0.015, true}, {0.4, 0.015, true}, {0.5, 0.985, true}, {0.02, 0.5, true}, {0.98, 0.5, true},
          {0.02, 0.3, false}, {0.98, 0.3, false}, {0.1, 0.03, false}, {0.9, 0.03, false}}},
        // A square with rounded corners fills its frame.
        {"GlassEmblem.cleanup", Area::protection, {{0.02, 0.5, true}, {0.5, 0.015, true}, {0.12, 0.12, true}, {0.01, 0.01, false}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* emblem = w.item(r.name);
        ASSERT_TRUE(emblem);
        qobject_cast<qml::EnvironmentValues*>(qmlAttachedPropertiesObject<qml::Environment>(w.page(), true))
            ->setArea(static_cast<int>(r.backdrop));
        const double s = emblem->width(), h = 0.82 * s;
        EXPECT_DOUBLE_EQ(s, 150);
        EXPECT_DOUBLE_EQ(emblem->height(), 150 * 0.865);
        const QImage drawn = w.grab(), under = behindGrab(w, emblem);
        for (const auto& p : r.points) {
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
            const QPointF local(p.x * s, p.y * h);
            // The face stands out from the backdrop; outside it only the soft glow does.
            const int d = colourDistance(AppWindowFixture::pixel(drawn, emblem, local), AppWindowFixture::pixel(under, emblem, local));
            if (p.inside) {
                EXPECT_GT(d, 60);
            } else {
                EXPECT_LT(d, 40);
            }
        }
    }
}

TEST(GlassWindow, TheLargeEmblemIsThePageAreasAtFullSize) {
    for (Area a : {Area::protection, Area::speed}) {
        app::AppOptions o = glass();
        o.area = a;
        AppWindowFixture w(o);
        ASSERT_TRUE(w.ok());
        QQuickItem* large = w.item("GlassEmblem.large");
        ASSERT_TRUE(large);
        EXPECT_DOUBLE_EQ(large->width(), 330);
        EXPECT_DOUBLE_EQ(large->height(), 285.45);
        EXPECT_EQ(large->property("corners").toInt(), area::emblemCorners(a));
        EXPECT_EQ(large->property("symbol").toString().toStdString(), area::emblemSymbol(a));
        EXPECT_EQ(attached(large, "QQuickAccessibleAttached", "ignored"), "true");
    }
}

TEST(GlassWindow, FeatureTilesAreExactlyTheirSide) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    for (int side : {28, 54, 102}) {
        QQuickItem* tile = w.item(QStringLiteral("FeatureTile.%1").arg(side));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->width(), side);
        EXPECT_EQ(tile->height(), side);
        // The face's colour at its centre-left, clear of the symbol: the area's colours.
        const QColor c = w.pixel(tile, {side * 0.08, side * 0.5});
        EXPECT_GT(c.saturation(), 60) << side;
    }
}

TEST(GlassWindow, AFeatureRowWithAnActionFadesItsChevronPointsAndDimsWhileHeld) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* row = w.item("FeatureRow.link");
    ASSERT_TRUE(row);
    QQuickItem* chevron = child(row, "chevron");
    QQuickItem* content = child(row, "content");
    QQuickItem* button = child(row, "button");
    QQuickItem* title = child(row, "title");
    ASSERT_TRUE(chevron && content && button && title);

    // 8 points after the title, 12 points square.
    EXPECT_DOUBLE_EQ(chevron->mapToItem(row, {0, 0}).x(), title->x() + title->width() + 8);
    EXPECT_DOUBLE_EQ(chevron->width(), 12);
    EXPECT_EQ(chevron->property("name").toString(), "chevron.right");

    EXPECT_EQ(chevron->opacity(), 0);
    EXPECT_EQ(w.window()->cursor().shape(), Qt::ArrowCursor);
    w.hover(row, {row->width() - 2, row->height() / 2});
    test::advanceAnimations(48);
    EXPECT_GT(chevron->opacity(), 0) << "fading in";
    EXPECT_LT(chevron->opacity(), 1);
    test::advanceAnimations(80);
    EXPECT_EQ(chevron->opacity(), 1) << "within 0.12 s";
    EXPECT_EQ(w.window()->cursor().shape(), Qt::PointingHandCursor);
    // In the gap between tile and title the row is still the row.
    w.hover(row, {title->x() - 10, row->height() / 2});
    EXPECT_EQ(w.window()->cursor().shape(), Qt::PointingHandCursor);

    w.press(row);
    EXPECT_DOUBLE_EQ(content->opacity(), 0.7) << "at once, the whole row";
    EXPECT_EQ(pageCount(w, "featureOpens"), 0) << "not before the release";
    w.release(row);
    EXPECT_DOUBLE_EQ(content->opacity(), 1);
    EXPECT_EQ(pageCount(w, "featureOpens"), 1);

    w.hoverAway();
    EXPECT_EQ(w.window()->cursor().shape(), Qt::ArrowCursor);
    test::advanceAnimations(48);
    EXPECT_GT(chevron->opacity(), 0) << "fading out";
    test::advanceAnimations(100);
    EXPECT_EQ(chevron->opacity(), 0);

    EXPECT_EQ(attached(button, "QQuickAccessibleAttached", "name"), "Maintenance tasks");
    EXPECT_EQ(attached(button, "QQuickAccessibleAttached", "description"), "Opens Maintenance tasks");
}

TEST(GlassWindow, APlainFeatureRowIsInertAndReadAsItsTitle) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* row = w.item("FeatureRow.plain");
    ASSERT_TRUE(row);
    QQuickItem* content = child(row, "content");
    EXPECT_FALSE(child(row, "chevron")->isVisible());
    w.hover(row);
    EXPECT_EQ(w.window()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(row->property("hovering").toBool());
    w.press(row);
    EXPECT_DOUBLE_EQ(content->opacity(), 1);
    w.release(row);
    EXPECT_EQ(pageCount(w, "featureOpens"), 0);
    EXPECT_EQ(attached(row, "QQuickAccessibleAttached", "name"), "Duplicate files");
    EXPECT_EQ(attached(row, "QQuickAccessibleAttached", "ignored"), "false");
}

TEST(GlassWindow, OnlyTheOrbsDiscTakesClicks) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* orb = w.item("ScanOrb.fraction");
    ASSERT_TRUE(orb);
    EXPECT_EQ(orb->width(), 96);
    EXPECT_EQ(orb->height(), 96);
    QQuickItem* ring = child(orb, "ring");
    EXPECT_EQ(ring->width(), 108);
    EXPECT_EQ(ring->height(), 108);
    EXPECT_EQ(ring->mapToItem(orb, {54, 54}), QPointF(48, 48)) << "centred on the disc";

    for (QPointF miss : {QPointF(3, 3), QPointF(93, 93), QPointF(48, -4), QPointF(101, 48)}) {
        w.click(orb, miss);
        EXPECT_EQ(pageCount(w, "orbClicks"), 0) << miss.x() << ", " << miss.y();
    }
    w.click(orb, {48, 48});
    w.click(orb, {48, 2});  // just inside the edge
    EXPECT_EQ(pageCount(w, "orbClicks"), 2);
    EXPECT_EQ(attached(orb, "QQuickAccessibleAttached", "name"), "Clean");
}

TEST(GlassWindow, ADisabledOrbIsDimInertAndWithoutGlow) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* off = w.item("ScanOrb.disabled");
    QQuickItem* on = w.item("ScanOrb.none");
    ASSERT_TRUE(off && on);
    EXPECT_DOUBLE_EQ(off->opacity(), 0.45);
    EXPECT_DOUBLE_EQ(on->opacity(), 1);
    w.click(off);
    EXPECT_EQ(pageCount(w, "orbClicks"), 0);
    w.click(on);
    EXPECT_EQ(pageCount(w, "orbClicks"), 1);

    // Below the disc the inline glow shows, 6 points down; a disabled orb has none.
    const QPointF below(48, 96 + 10);
    const QImage drawn = w.grab();
    EXPECT_GT(colourDistance(AppWindowFixture::pixel(drawn, on, below), AppWindowFixture::pixel(behindGrab(w, on), on, below)), 8);
    EXPECT_LE(colourDistance(AppWindowFixture::pixel(drawn, off, below), AppWindowFixture::pixel(behindGrab(w, off), off, below)), 1);
}

// A point on the ring's centre line at an angle, clockwise from 3 o'clock, in the orb's frame.
QPointF onRing(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {48 + 54 * std::cos(a), 48 + 54 * std::sin(a)};
}

struct RingProbe {
    QImage drawn, base;
    // How the ring draws at an angle: 2 for the arc, 1 for the bare track.
    int at(const QQuickItem* orb, double degrees) const {
        const QColor under = scenePixel(base, orb, onRing(degrees));
        const QColor got = scenePixel(drawn, orb, onRing(degrees));
        if (colourDistance(got, blend(under, Qt::white, 0.92)) <= 8) return 2;
        if (colourDistance(got, blend(under, Qt::white, 0.16)) <= 4) return 1;
        ADD_FAILURE() << "neither arc nor track at " << degrees << "°: " << got.name().toStdString();
        return 0;
    }
};

// Drawn with and without the ring; hiding it would stop and restart a turning arc.
RingProbe probe(AppWindowFixture& w, QQuickItem* orb) {
    QQuickItem* ring = child(orb, "ring");
    RingProbe p;
    p.drawn = w.grab();
    ring->setOpacity(0);
    p.base = w.grab();
    ring->setOpacity(1);
    return p;
}

TEST(GlassWindow, AProgressRingShowsAtLeastTwoPercentAndAtMostTheWholeCircle) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* made = w.make(R"(
        Row {
            x: 300; y: 560
            spacing: 60
            ScanOrb { objectName: "zero"; title: "Scan"; ring: OrbRing.fraction(0) }
            ScanOrb { objectName: "negative"; title: "Scan"; ring: OrbRing.fraction(-1) }
            ScanOrb { objectName: "over"; title: "Scan"; ring: OrbRing.fraction(1.5) }
            ScanOrb { objectName: "quarter"; title: "Scan"; ring: OrbRing.fraction(0.25) }
        }
    )");
    ASSERT_TRUE(made);
    // Nothing else of the page behind them.
    hide(w.item("scroller"));
    for (const char* name : {"zero", "negative"}) {
        SCOPED_TRACE(name);
        QQuickItem* orb = w.item(name);
        RingProbe p = probe(w, orb);
        // 2 % is 7.2° clockwise from 12 o'clock.
        EXPECT_EQ(p.at(orb, -86.4), 2);
        EXPECT_EQ(p.at(orb, -70), 1);
        EXPECT_EQ(p.at(orb, -105), 1) << "it grows clockwise";
        EXPECT_EQ(p.at(orb, 90), 1);
    }
    QQuickItem* over = w.item("over");
    RingProbe full = probe(w, over);

    for (double a = -180; a < 180; a += 30) EXPECT_EQ(full.at(over, a), 2) << a;

    QQuickItem* quarter = w.item("quarter");
    RingProbe q = probe(w, quarter);
    EXPECT_EQ(q.at(quarter, -45), 2);
    EXPECT_EQ(q.at(quarter, -10), 2);
    EXPECT_EQ(q.at(quarter, 20), 1) << "ends at 3 o'clock";
    EXPECT_EQ(q.at(quarter, -120), 1);
}

TEST(GlassWindow, AProgressArcFollowsItsFractionWithAnEaseOut) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* orb = w.item("ScanOrb.fraction");
    QQuickItem* progress = child(orb, "progress");
    ASSERT_TRUE(progress);
    EXPECT_DOUBLE_EQ(progress->property("end").toDouble(), 0.25);
    orb->setProperty("ring", QVariant::fromValue(qml::OrbRingValue(FloatingOrb::Fraction{0.75})));
    test::advanceAnimations(64);
    const double early = progress->property("end").toDouble();
    // Ease-out: past a quarter of the way after a quarter of the time.
    EXPECT_GT(early, 0.25 + 0.5 * 0.25);
    EXPECT_LT(early, 0.75);
    test::advanceAnimations(200);
    EXPECT_DOUBLE_EQ(progress->property("end").toDouble(), 0.75);
    // Reduce Motion leaves this animation alone.
    qml::AccessibilityState::shared().setReduceMotion(true);
    orb->setProperty("ring", QVariant::fromValue(qml::OrbRingValue(FloatingOrb::Fraction{0.25})));
    test::advanceAnimations(64);
    EXPECT_GT(progress->property("end").toDouble(), 0.25);
    EXPECT_LT(progress->property("end").toDouble(), 0.75);
    qml::AccessibilityState::shared().setReduceMotion(false);
}

TEST(GlassWindow, TheTurningRingTurnsClockwiseOnceIn1200MsAndStandsStillWithReduceMotion) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        app::AppOptions o = glass();
        o.reduceMotion = reduce;
        AppWindowFixture w(o);
        ASSERT_TRUE(w.ok());
        hide(w.item("scroller"));
        QQuickItem* orb = w.make(R"(ScanOrb { x: 400; y: 560; title: "Stop"; ring: OrbRing.turning })");
        ASSERT_TRUE(orb);
        QQuickItem* spinner = child(orb, "spinner");
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->rotation(), -90);
        test::advanceAnimations(600);
        RingProbe p = probe(w, orb);
        if (!reduce) {
            // Half a turn on, within a frame or two: the arc now starts at 6 o'clock.
            EXPECT_NEAR(spinner->rotation(), 90, 10);
            EXPECT_EQ(p.at(orb, 130), 2);
            EXPECT_EQ(p.at(orb, -50), 1);
            test::advanceAnimations(600);
            const double r = std::fmod(spinner->rotation() + 360, 360);
            EXPECT_TRUE(r > 250 || r < 10) << "a whole turn, round again: " << spinner->rotation();
        } else {
            EXPECT_EQ(spinner->rotation(), -90);
            // 79.2° clockwise from 12 o'clock.
            EXPECT_EQ(p.at(orb, -50), 2);
            EXPECT_EQ(p.at(orb, -20), 2);
            EXPECT_EQ(p.at(orb, 0), 1);
            EXPECT_EQ(p.at(orb, 130), 1);
        }
    }
    // Reduce Motion turned on while it turns stops it at its start.
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* spinner = child(w.item("ScanOrb.turning"), "spinner");
    test::advanceAnimations(300);
    EXPECT_NE(spinner->rotation(), -90);
    qml::AccessibilityState::shared().setReduceMotion(true);
    w.settle();
    EXPECT_EQ(spinner->rotation(), -90);
    qml::AccessibilityState::shared().setReduceMotion(false);
}

TEST(GlassWindow, ALongTitleShrinksToSeventyPercentThenIsCutOnOneLine) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    QQuickItem* made = w.make(R"(
        Row {
            y: 560
            ScanOrb { objectName: "fits"; title: "Scan" }
            ScanOrb { objectName: "shrinks"; title: "Review all" }
            ScanOrb { objectName: "cut"; title: "Remove everything selected now" }
            Text { objectName: "smallest"; text: "Remove"; font.family: "Inter"; font.pixelSize: 13 }
            Text { objectName: "full"; text: "Remove"; font.family: "Inter"; font.pixelSize: 18 }
        }
    )");
    ASSERT_TRUE(made);
    auto title = [&](const char* name) { return child(w.item(name), "title"); };
    const double smallest = w.item("smallest")->property("contentHeight").toDouble();
    const double full = w.item("full")->property("contentHeight").toDouble();
    ASSERT_LT(smallest, full);

    QQuickItem* fits = title("fits");
    EXPECT_EQ(fits->width(), 76) << "10 points of padding each side";
    EXPECT_DOUBLE_EQ(fits->property("contentHeight").toDouble(), full);
    EXPECT_FALSE(fits->property("truncated").toBool());

    QQuickItem* shrinks = title("shrinks");
    EXPECT_LT(shrinks->property("contentHeight").toDouble(), full);
    EXPECT_GT(shrinks->property("contentHeight").toDouble(), smallest);
    EXPECT_FALSE(shrinks->property("truncated").toBool());
    EXPECT_LE(shrinks->property("contentWidth").toDouble(), 76);

    QQuickItem* cut = title("cut");
    EXPECT_DOUBLE_EQ(cut->property("contentHeight").toDouble(), smallest) << "13 px, 72 % of 18, and no smaller";
    EXPECT_TRUE(cut->property("truncated").toBool());
    EXPECT_EQ(cut->property("lineCount").toInt(), 1);
    EXPECT_LE(cut->property("contentWidth").toDouble(), 76);
    EXPECT_EQ(cut->property("text").toString(), "Remove everything selected now") << "the orb adds nothing";
}

TEST(GlassWindow, TheFloatingSlotRegistersItsActionAndTheStandInDrawsAndPressesIt) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    auto* orb = qobject_cast<qml::FloatingOrbObject*>(w.page()->findChild<QObject*>("FloatingOrb.page"));
    ASSERT_TRUE(orb);
    QQuickItem* slot = w.item("OrbSlot.floating");
    QQuickItem* standIn = w.item("ScanOrb.floating");
    ASSERT_TRUE(slot && standIn);
    ASSERT_TRUE(orb->hasSpec());
    EXPECT_EQ(orb->title(), "Scan");
    EXPECT_EQ(orb->help(), "Scan this Mac");
    EXPECT_TRUE(orb->ring() == qml::OrbRingValue(FloatingOrb::Fraction{0.6}));
    EXPECT_TRUE(orb->theme() == qml::AreaThemeValue(area::theme(Area::cleanup)));
    EXPECT_EQ(orb->owner(), slot->findChild<QObject*>()->property("owner").toString());
    EXPECT_FALSE(child(slot, "inlineOrb")->isVisible()) << "the window draws it";

    // Centre inset 16: the placeholder keeps 64 points, the stand-in's centre 16 above the bottom.
    EXPECT_EQ(slot->width(), 96);
    EXPECT_EQ(slot->height(), 64);
    EXPECT_DOUBLE_EQ(standIn->mapToItem(w.page(), {48, 48}).y(), w.page()->height() - 16);
    EXPECT_TRUE(standIn->property("floating").toBool());

    // The stand-in's press, the placeholder and Return all run the slot's action. Keys go to the
    // active window.
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    w.click(standIn, {48, 20});
    EXPECT_EQ(pageCount(w, "floatingRuns"), 1);
    w.click(child(slot, "placeholderButton"), {48, 2});
    EXPECT_EQ(pageCount(w, "floatingRuns"), 2);
    w.key(Qt::Key_Return);
    EXPECT_EQ(pageCount(w, "floatingRuns"), 3);

    // A disabled slot registers again: the window draws its orb dimmed, and it does nothing.
    slot->setEnabled(false);
    w.settle();
    EXPECT_FALSE(orb->isEnabled());
    EXPECT_DOUBLE_EQ(standIn->opacity(), 0.45);
    orb->press();
    w.click(standIn, {48, 20});
    EXPECT_EQ(pageCount(w, "floatingRuns"), 3);
    slot->setEnabled(true);

    // Hidden, it withdraws; shown again, it registers.
    slot->setVisible(false);
    w.settle();
    EXPECT_FALSE(orb->hasSpec());
    EXPECT_FALSE(standIn->isVisible());
    slot->setVisible(true);
    w.settle();
    EXPECT_TRUE(orb->hasSpec());
}

TEST(GlassWindow, ANewActionReachesTheRegisteredSpecWithoutRegisteringAgain) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    auto* orb = qobject_cast<qml::FloatingOrbObject*>(w.page()->findChild<QObject*>("FloatingOrb.page"));
    QQuickItem* slot = w.item("OrbSlot.floating");
    int registrations = 0;
    QObject::connect(orb, &qml::FloatingOrbObject::specChanged, [&] { ++registrations; });
    QQuickItem* counter = w.make(R"(
        Item {
            objectName: "counter"
            property int runs: 0
            function give(slot) { slot.action = () => runs++ }
        }
    )");
    ASSERT_TRUE(counter);
    QMetaObject::invokeMethod(counter, "give", Q_ARG(QVariant, QVariant::fromValue(static_cast<QObject*>(slot))));
    w.settle();
    EXPECT_EQ(registrations, 0);
    orb->press();
    EXPECT_EQ(counter->property("runs").toInt(), 1);
    EXPECT_EQ(pageCount(w, "floatingRuns"), 0) << "the old action is gone";

    slot->setProperty("ring", QVariant::fromValue(qml::OrbRingValue(FloatingOrb::Turning{})));
    w.settle();
    EXPECT_EQ(registrations, 1);
    EXPECT_TRUE(orb->ring().turning());
    EXPECT_TRUE(w.item("ScanOrb.floating")->property("ring").value<qml::OrbRingValue>().turning());
}

TEST(GlassWindow, TheFloatingPlaceholderKeepsTheOrbAboveItsCentreAndGlowsThere) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    auto* orb = qobject_cast<qml::FloatingOrbObject*>(w.page()->findChild<QObject*>("FloatingOrb.page"));
    orb->setCentreInset(72);
    w.settle();
    QQuickItem* slot = w.item("OrbSlot.floating");
    QQuickItem* glow = child(slot, "placeholderGlow");
    EXPECT_EQ(slot->width(), 96);
    EXPECT_EQ(slot->height(), 120);
    EXPECT_EQ(glow->width(), 260);
    EXPECT_EQ(glow->mapToItem(slot, {130, 130}), QPointF(48, 120 - 72)) << "72 above its bottom edge";
    EXPECT_DOUBLE_EQ(w.item("ScanOrb.floating")->mapToItem(slot, {48, 48}).y(), 48) << "the orb stands on it";

    // The glow, at 0.3 in its centre, fading out towards its edge; it takes no clicks.
    hide(w.item("ScanOrb.floating"));
    hide(w.item("scroller"));
    const QImage drawn = w.grab(), under = behindGrab(w, glow);
    const QColor glowColour = qml::toQColor(area::theme(Area::cleanup).glow);
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(drawn, glow, {130, 130}),
                       blend(AppWindowFixture::pixel(under, glow, {130, 130}), glowColour, 0.3), 2);
    EXPECT_LE(colourDistance(AppWindowFixture::pixel(drawn, glow, {130, 2}), AppWindowFixture::pixel(under, glow, {130, 2})), 2);
    w.click(glow, {20, 130});
    EXPECT_EQ(pageCount(w, "floatingRuns"), 0);

    // A disabled slot's glow is fainter.
    slot->setEnabled(false);
    EXPECT_COLOUR_NEAR(w.pixel(glow, {130, 130}), blend(AppWindowFixture::pixel(under, glow, {130, 130}), glowColour, 0.1), 2);
}

TEST(GlassWindow, WithoutAFloatingOrbTheSlotDrawsTheOrbItselfWithItsHelp) {
    AppWindowFixture w(glass());
    ASSERT_TRUE(w.ok());
    auto* orb = qobject_cast<qml::FloatingOrbObject*>(w.page()->findChild<QObject*>("FloatingOrb.page"));
    const QString owner = orb->owner();
    int changes = 0;
    QObject::connect(orb, &qml::FloatingOrbObject::specChanged, [&] { ++changes; });
    QQuickItem* made = w.make(R"(
        Item {
            x: 300; y: 560; width: 96; height: 96
            Environment.floatingOrb: null
            property int runs: 0
            OrbSlot {
                objectName: "inlineSlot"
                title: "Clean"
                help: "Cleans what you chose"
                ring: OrbRing.fraction(0.5)
                action: () => parent.runs++
            }
        }
    )");
    ASSERT_TRUE(made);
    QQuickItem* slot = w.item("inlineSlot");
    QQuickItem* inlineOrb = child(slot, "inlineOrb");
    EXPECT_TRUE(inlineOrb->isVisible());
    EXPECT_FALSE(child(slot, "placeholder")->isVisible());
    EXPECT_EQ(slot->width(), 96);
    EXPECT_EQ(slot->height(), 96);
    EXPECT_EQ(attached(inlineOrb, "QQuickToolTipAttached", "text"), "Cleans what you chose");
    EXPECT_EQ(attached(inlineOrb, "QQuickAccessibleAttached", "description"), "Cleans what you chose");
    EXPECT_FALSE(inlineOrb->property("floating").toBool());
    w.click(inlineOrb);
    EXPECT_EQ(made->property("runs").toInt(), 1);
    slot->setProperty("title", "Stop");
    w.settle();
    EXPECT_EQ(changes, 0) << "it never touches the window's orb";
    EXPECT_EQ(orb->owner(), owner);
}

TEST(GlassWindow, TheGlassPageDrawsWithoutAWarning) {
    const int before = app::warningCount();
    for (Surface s : {Surface::immersive, Surface::standard})
        for (const char* appearance : {"light", "dark"}) {
            AppWindowFixture w(glass(s, appearance));
            ASSERT_TRUE(w.ok());
            EXPECT_FALSE(w.grab().isNull());
        }
    EXPECT_EQ(app::warningCount(), before);
}

}  // namespace
}  // namespace kiv
