// The tabbed area and the start screen in the app's own window: the hero page on a private X
// server, in both surfaces and at the sizes the layout is worked out for, with a compact flow's
// wish raised and lowered while the animation clock is moved by hand.
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/FlowChrome.h"
#include "ScreenshotTaker.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::attached;
using test::child;

// The settings one hero test varies; options() turns them into AppOptions, from which the window
// fixture opens the page. A default Hero is the cleanup area on glass at the app's own window
// size, which the first test relies on as 1200 × 720. The rows of the sizing test fill the members
// by position, so inserting or reordering one changes what those rows mean.
struct Hero {
    std::optional<Area> area = Area::cleanup;
    Surface surface = Surface::immersive;
    std::optional<Size> size;
    bool floatingOrb = false;
    bool reduceMotion = false;
    std::string appearance = "light";
};

// Copies each setting across and fixes the page to "hero". A size left empty stays empty, so the
// app picks the window size itself.
app::AppOptions options(const Hero& h) {
    app::AppOptions o;
    o.page = "hero";
    o.area = h.area;
    o.surface = h.surface;
    o.size = h.size;
    o.floatingOrb = h.floatingOrb;
    o.reduceMotion = h.reduceMotion;
    o.appearance = h.appearance;
    return o;
}

// The hero stack of the layout: its first child, where the layout draws.
QQuickItem* stackOf(QQuickItem* hero) { return child(hero, "HeroStack"); }

// Casts or withdraws a compact vote as a flow inside the tabs would, through the attached
// FlowChrome object, which is created if the voter has none yet. On return the vote has been
// counted, but any slide it started still waits for the animation clock to be advanced.
void preferCompact(AppWindowFixture& w, QQuickItem* voter, bool compact) {
    qmlAttachedPropertiesObject<qml::FlowChrome>(voter, true)->setProperty("prefersCompactSidebar", compact);
    // The observer counts the votes on the loop's next turn.
    w.settle();
}

TEST(HeroWindow, OnGlassTheBarFloatsOverTheContentWhichIsPushedDownByItsHeight) {
    AppWindowFixture w(options({}));
    ASSERT_TRUE(w.ok());
    QQuickItem* area = w.item("TabbedArea.page");
    QQuickItem* hero = w.item("HeroLayout.page");
    ASSERT_TRUE(area && hero);
    QQuickItem* content = child(area, "content");
    QQuickItem* bar = child(area, "tabBar");
    ASSERT_TRUE(content && bar);
    // 46 is the bar's 30 with 8 above it and 8 below.
    EXPECT_EQ(content->y(), 46);
    EXPECT_EQ(content->height(), 720 - 46);
    EXPECT_EQ(hero->property("inset").toDouble(), 46) << "the content learns the bar's height";
    EXPECT_EQ(bar->y(), 8);
    EXPECT_EQ(bar->height(), 30);
    EXPECT_DOUBLE_EQ(bar->x() + bar->width() / 2, 600);
    EXPECT_GT(bar->z(), content->z()) << "drawn over the content";
    EXPECT_TRUE(child(w.item("GlassTabs.page"), "glassForm"));
    // The start screen reaches up under the bar: it centres on the whole window.
    QQuickItem* stack = stackOf(hero);
    ASSERT_TRUE(stack);
    // The content starts at 46, so a stack at scene y 0 lies 46 above its parent's top, and its
    // 720 is the content's 674 plus that 46.
    EXPECT_EQ(stack->mapToScene({0, 0}).y(), 0);
    EXPECT_EQ(stack->height(), 720);
}

TEST(HeroWindow, ACompactFlowFadesTheBarAndSlidesTheContentUpThenBack) {
    // Each pass opens its own window, since reduce motion is set through the options. Without
    // motion the end state must be there before the clock moves at all.
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        Hero h;
        h.reduceMotion = reduce;
        AppWindowFixture w(options(h));
        ASSERT_TRUE(w.ok());
        QQuickItem* area = w.item("TabbedArea.page");
        QQuickItem* hero = w.item("HeroLayout.page");
        QQuickItem* content = child(area, "content");
        QQuickItem* bar = child(area, "tabBar");
        ASSERT_TRUE(hero && content && bar);

        // The order matters: lowering starts from the hidden bar and the raised content that the
        // first pass leaves behind.
        for (bool compact : {true, false}) {
            SCOPED_TRACE(compact ? "raised" : "lowered");
            // Raising the wish takes the content from 46 to 0 and lowering it takes it from 0 to
            // 46; min and max below make one pair of bounds serve both directions.
            const double from = compact ? 46 : 0, to = compact ? 0 : 46;
            preferCompact(w, hero, compact);
            EXPECT_EQ(area->property("contentIsCompact").toBool(), compact);
            EXPECT_EQ(hero->property("inset").toDouble(), to) << "the inset itself changes at once";
            if (!reduce) {
                // 128 ms is about half of the 0.25 s slide. The bounds that follow are strict and
                // name no exact position, so they hold whatever the easing curve is.
                test::advanceAnimations(128);
                EXPECT_GT(content->y(), std::min(from, to)) << "sliding";
                EXPECT_LT(content->y(), std::max(from, to));
                EXPECT_GT(bar->opacity(), 0) << "fading";
                EXPECT_LT(bar->opacity(), 1);
                EXPECT_TRUE(bar->isVisible());
                // Together with the first step this makes 272 ms, just past the end of the 250 ms.
                test::advanceAnimations(144);
            }
            EXPECT_EQ(content->y(), to) << "within 0.25 s, or at once";
            EXPECT_EQ(bar->opacity(), compact ? 0 : 1);
            // The bar must be invisible at the end and not merely transparent, because an item at
            // opacity 0 can still take clicks in Qt Quick.
            EXPECT_EQ(bar->isVisible(), !compact);
            EXPECT_EQ(stackOf(hero)->mapToScene({0, 0}).y(), 0) << "the layout stays on the whole window";
        }
    }
    // The reduce motion flag is shared by the whole process and outlives the window, so it is put
    // back for the tests that run after this one.
    qml::AccessibilityState::shared().setReduceMotion(false);
}

TEST(HeroWindow, OnTheStandardSurfaceBarDividerAndContentStackAndTheBarStays) {
    Hero h;
    h.surface = Surface::standard;
    AppWindowFixture w(options(h));
    ASSERT_TRUE(w.ok());
    QQuickItem* area = w.item("TabbedArea.page");
    QQuickItem* hero = w.item("HeroLayout.page");
    QQuickItem* content = child(area, "content");
    QQuickItem* bar = child(area, "tabBar");
    QQuickItem* divider = child(area, "divider");
    ASSERT_TRUE(hero && content && bar && divider);
    EXPECT_TRUE(child(w.item("GlassTabs.page"), "segmentedForm"));
    EXPECT_EQ(bar->y(), 8);
    // With a 30 high bar the divider would stand at 46 and the content, one line lower, at 47.
    EXPECT_EQ(divider->y(), 8 + bar->height() + 8);
    EXPECT_EQ(divider->height(), 1);
    EXPECT_TRUE(divider->isVisible());
    EXPECT_EQ(content->y(), divider->y() + 1);
    // The content lies below the bar here and not under it, so it has no height to learn and the
    // stack needs no pull upwards.
    EXPECT_EQ(hero->property("inset").toDouble(), 0);
    EXPECT_EQ(stackOf(hero)->y(), 0) << "not pulled up";

    const double y = content->y();
    preferCompact(w, hero, true);
    // Longer than the 0.25 s slide on glass, so a slide started by mistake would have run to its
    // end and would show in the position.
    test::advanceAnimations(300);
    EXPECT_EQ(content->y(), y) << "a compact wish changes nothing here";
    EXPECT_EQ(bar->opacity(), 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(hero->property("inset").toDouble(), 0);
}

TEST(HeroWindow, TheLayoutSizesItselfFromTheWindow) {
    struct Row {
        const char* what;
        Hero hero;
        // emblem is an exact width, textMax only a ceiling. rowBottom and orbBottom are distances
        // up from the window's bottom edge to the end of the row and of the orb. At 700 wide the
        // text column starts at 352, so 324 ends it 24 short of the right edge; the wider windows
        // reach the cap of 380.
        double emblem, textMax, rowBottom, orbBottom;
        int corners;
    } rows[] = {
        {"protection 1000 × 700 with a floating orb", {Area::protection, Surface::immersive, Size{1000, 700}, true},
         313.5, 380, 76, 0, 8},
        {"cleanup 700 × 500", {Area::cleanup, Surface::immersive, Size{700, 500}}, 245, 324, 57.6, 28, 4},
        {"no area 1400 × 1000", {std::nullopt, Surface::immersive, Size{1400, 1000}}, 303.6, 380, 57.6, 28, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        AppWindowFixture w(options(r.hero));
        ASSERT_TRUE(w.ok());
        // Every row gives a size, so reading the optional without a check is valid; a new row
        // needs one too.
        const double W = r.hero.size->width, H = r.hero.size->height;
        QQuickItem* hero = w.item("HeroLayout.page");
        QQuickItem* stack = stackOf(hero);
        QQuickItem* emblem = child(hero, "emblem");
        QQuickItem* texts = child(hero, "texts");
        QQuickItem* row = child(hero, "row");
        QQuickItem* orb = child(hero, "orb");
        ASSERT_TRUE(stack && emblem && texts && row && orb);
        EXPECT_EQ(stack->width(), W);
        EXPECT_EQ(stack->height(), H);
        EXPECT_DOUBLE_EQ(emblem->width(), r.emblem);
        EXPECT_EQ(emblem->property("corners").toInt(), r.corners);
        // Centred in the left half, and with the text, in the height above the bottom reserve.
        EXPECT_DOUBLE_EQ(emblem->x() + emblem->width() / 2, W / 4);
        // For 700 × 500 the row is 500 - 57.6 = 442.4 high. The emblem's middle is then at 221.2
        // and the text's at 213.2, with the emblem centred on x 175 and the texts starting at 352.
        EXPECT_DOUBLE_EQ(row->height(), H - r.rowBottom);
        EXPECT_DOUBLE_EQ(emblem->y() + emblem->height() / 2, (H - r.rowBottom) / 2);
        EXPECT_DOUBLE_EQ(texts->x(), W / 2 + 2);
        EXPECT_DOUBLE_EQ(texts->y() + texts->height() / 2, (H - r.rowBottom) / 2 - 8) << "raised by 8";
        // The real width depends on the words and the font, so only the ceiling is fixed.
        EXPECT_LE(texts->width(), r.textMax);
        EXPECT_GT(texts->width(), 0);
        // Mapped into the stack, so the check doesn't depend on which item the orb is nested in.
        // At 700 × 500 its lower edge is at 472 and its middle at x 350; with the floating orb it
        // reaches the window's edge at 700.
        EXPECT_DOUBLE_EQ(orb->mapToItem(stack, {0, orb->height()}).y(), H - r.orbBottom);
        EXPECT_DOUBLE_EQ(orb->mapToItem(stack, {orb->width() / 2, 0}).x(), W / 2);
    }
}

TEST(HeroWindow, ALongTitleShrinksOnOneLineBeforeItIsCutAndTheSubtitleWraps) {
    AppWindowFixture w(options({}));
    ASSERT_TRUE(w.ok());
    QQuickItem* hero = w.item("HeroLayout.page");
    QQuickItem* title = child(hero, "heroTitle");
    QQuickItem* subtitle = child(hero, "heroSubtitle");
    QQuickItem* texts = child(hero, "texts");
    ASSERT_TRUE(title && subtitle && texts);
    EXPECT_EQ(title->property("text").toString(), "Cleanup");
    EXPECT_EQ(attached(title, "QQuickAccessibleAttached", "role"), "Heading");
    EXPECT_FALSE(title->property("truncated").toBool());

    // About 1.4 times the column at full size: it fits smaller, uncut.
    hero->setProperty("title", "Caches and Logs Cleanup");
    // The new title is laid out only when the event loop runs, so the line count and widths are
    // read after settling.
    w.settle();
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_FALSE(title->property("truncated").toBool());
    // contentWidth is the width of the text as laid out, after shrinking; the half point allows
    // for rounding in the font's measures.
    EXPECT_LE(title->property("contentWidth").toDouble(), texts->width() + 0.5);
    EXPECT_LE(title->width(), 380);
    // Far too long even at 60 %: cut, still one line.
    hero->setProperty("title", "Caches, Logs, Developer Leftovers, Mail Downloads and the Trash");
    w.settle();
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_TRUE(title->property("truncated").toBool());

    // The subtitle has not been touched by either title, and it wraps within the same cap of 380.
    EXPECT_GT(subtitle->property("lineCount").toInt(), 1);
    EXPECT_LE(subtitle->width(), 380);
}

TEST(HeroWindow, TheOrbRunsTheActionInlineOrThroughTheWindowsFloatingOrb) {
    for (bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "inline");
        Hero h;
        h.floatingOrb = floating;
        AppWindowFixture w(options(h));
        ASSERT_TRUE(w.ok());
        QQuickItem* orb = child(w.item("HeroLayout.page"), "orb");
        ASSERT_TRUE(orb);
        // The page's orb object exists in both modes; hasSpec tells whether the hero has handed it
        // an action. Only its properties are read, so it is looked up as a plain QObject.
        QObject* pageOrb = w.page()->findChild<QObject*>(QStringLiteral("FloatingOrb.page"));
        ASSERT_TRUE(pageOrb);
        EXPECT_EQ(pageOrb->property("hasSpec").toBool(), floating);
        // In floating mode the visible orb is an item of the window and not a child of the hero,
        // so it has to be found by its own name.
        QQuickItem* pressed = floating ? w.item("ScanOrb.floating") : child(orb, "inlineOrb");
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(pressed->isVisible());
        if (floating) {
            EXPECT_EQ(pageOrb->property("title").toString(), "Scan");
            EXPECT_EQ(pageOrb->property("help").toString(), "Scan for Cleanup");
        }
        w.click(pressed, {48, 30});
        // The window is new in each pass, so exactly one means that this click ran the action
        // once, by whichever route.
        EXPECT_EQ(w.page()->property("scans").toInt(), 1);
        // Three feature rows under the texts, each opening its feature.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.item(QStringLiteral("FeatureRow.%1").arg(i)));
        // Clicking the middle row shows that a row away from the ends answers, and that one click
        // opens one feature.
        w.click(w.item("FeatureRow.1"));
        EXPECT_EQ(w.page()->property("featureOpens").toInt(), 1);
    }
}

TEST(HeroWindow, TheHeroPageDrawsWithoutAWarning) {
    // The counter runs on for the whole process, so only the difference from this reading counts.
    const int before = app::warningCount();
    for (std::optional<Area> a : {std::optional(Area::cleanup), std::optional(Area::speed), std::optional<Area>()})
        for (Surface s : {Surface::immersive, Surface::standard})
            for (const char* appearance : {"light", "dark"}) {
                Hero h;
                h.area = a;
                h.surface = s;
                h.appearance = appearance;
                AppWindowFixture w(options(h));
                ASSERT_TRUE(w.ok());
                // Grabbing makes the scene really render, so warnings raised only while drawing
                // are counted as well as those from loading.
                EXPECT_FALSE(w.grab().isNull());
            }
    // Read after all twelve windows, three areas by two surfaces by two appearances, have been
    // closed, so warnings given during teardown count too.
    EXPECT_EQ(app::warningCount(), before);
}

}  // namespace
}  // namespace kiv
