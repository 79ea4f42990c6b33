// The looks in the app's own window: the controls page on a private X server, pressed, hovered
// and clicked through QTest, its pixels grabbed and compared with what the looks promise.
#include <QFont>
#include <QQmlProperty>

#include <gtest/gtest.h>

#include <cmath>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystemQml/AccessibilityState.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/Environment.h"
#include "DesignSystemQml/FlowChrome.h"
#include "ScreenshotTaker.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::attached;
using test::blend;
using test::colourDistance;

// The starting options for the tests below: the controls page, by default on glass and in the
// light appearance. Each test opens a window from them, finds controls by object name, and reads
// either their properties or grabbed pixels. Pixel tests first take the colour behind a control,
// then compute what the look should give over it, so they depend on no fixed backdrop colour.
// Looks that animate are checked after moving the animation clock by hand, and those that switch
// at once are checked without moving it.
app::AppOptions controls(Surface surface = Surface::immersive, std::string appearance = "light") {
    app::AppOptions o;
    o.page = "controls";
    o.surface = surface;
    o.appearance = appearance;
    return o;
}

// Gets the Environment attached to an item, creating it if the item has none, so a test can read
// or change what the item sees. The cast gives null if the attached object is of another type.
qml::EnvironmentValues* environmentOf(QQuickItem* item) {
    return qobject_cast<qml::EnvironmentValues*>(qmlAttachedPropertiesObject<qml::Environment>(item, true));
}

// Colours drawn through gradients and blending land within a step or two of the exact value.
constexpr int near = 2;

// A point of a button's fill clear of its label and its edge.
QPointF fillPoint(const QQuickItem* button) { return {5, button->height() / 2}; }

// What lies behind an item where it stands: the same grab with the item drawn at opacity 0
// (hidden, rows would close the gap).
QColor behind(AppWindowFixture& w, QQuickItem* item, QPointF local) {
    // The old opacity is kept and not assumed to be 1, since a disabled control stands at 0.45 and
    // must go back to that before its own pixel is read.
    const double opacity = item->opacity();
    item->setOpacity(0);
    QColor c = w.pixel(item, local);
    item->setOpacity(opacity);
    return c;
}

TEST(LooksWindow, AreaBackgroundIsTheGradientWithTheGlowAndTheFarShade) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* backdrop = w.item("AreaBackground.page");
    ASSERT_TRUE(backdrop);
    // Nothing of the page stands over these three points.
    for (const char* name : {"scroller", "FlowTopBar.startOver", "BarBackground.rest"}) w.item(name)->setVisible(false);
    // One grab serves all three points, so they are read from the same frame.
    const QImage grab = w.grab();
    const AreaTheme t = area::theme(Area::cleanup);
    const QColor top = qml::toQColor(t.top), bottom = qml::toQColor(t.bottom), glow = qml::toQColor(t.glow);
    // m, the longer side, is the unit for the shade's radii: it begins 0.6 m from the top-leading
    // corner and is full at 1.25 m.
    const double W = backdrop->width(), H = backdrop->height(), m = std::max(W, H);
    // Pins the default width, so the distances below are those of the wide window the points were
    // chosen for.
    ASSERT_EQ(W, 1200);

    // The top-leading corner: far from the glow, nearer than 0.6 m, so neither glow nor shade.
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, backdrop, {0.5, 0.5}), top, near);

    // The bottom-trailing corner: the gradient's end under part of the shade.
    const QPointF corner(W - 0.5, H - 0.5);
    // On a 1200 × 720 backdrop d is about 1398.7, the shade runs from 720 to 1500, and the corner
    // gets 0.35 × 678.7 / 780, or about 0.30 of black.
    const double d = std::hypot(corner.x(), corner.y());
    const double shade = 0.35 * (d - 0.6 * m) / (1.25 * m - 0.6 * m);
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, backdrop, corner), blend(bottom, Qt::black, shade), 3);

    // The glow's centre: the gradient where it stands, with the glow at 0.55 over it.
    const QPointF centre(0.4 * W, 0.48 * H);
    // The gradient runs from corner to corner, so the point is projected onto the diagonal. At
    // 1200 × 720 the centre is (480, 345.6), which gives 824832 / 1958400, or about 0.42 of the
    // way from top to bottom. It is about 591 from the top-leading corner, short of 720, so no
    // shade enters the sum.
    const double along = (centre.x() * W + centre.y() * H) / (W * W + H * H);
    EXPECT_COLOUR_NEAR(AppWindowFixture::pixel(grab, backdrop, centre), blend(blend(top, bottom, along), glow, 0.55), 3);
}

TEST(LooksWindow, GlassFillsBlendWhiteIntoTheBackdropAndSwitchAtOnceWhenHeld) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    struct Row {
        const char* name;
        // The share of white laid over the backdrop at rest and while held. The plain glass gets
        // brighter when pressed, while the prominent one is solid white at rest and lets the
        // backdrop through when held.
        double rest, held;
    } rows[] = {
        {"GlassButtonStyle.rest", 0.17, 0.26},
        {"GlassButtonStyle.large", 0.17, 0.26},
        {"GlassButtonStyle.prominent", 1.0, 0.8},
        {"GlassButtonStyle.prominentLarge", 1.0, 0.8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* button = w.item(r.name);
        ASSERT_TRUE(button);
        const QPointF p = fillPoint(button);
        // Taken once before the press, since the press changes the button and not what lies behind
        // it.
        const QColor under = behind(w, button, p);
        EXPECT_COLOUR_NEAR(w.pixel(button, p), blend(under, Qt::white, r.rest), near);
        // The clock isn't advanced between the press and the reading, so a fill that faded would
        // still show its rest colour here.
        w.press(button);
        EXPECT_COLOUR_NEAR(w.pixel(button, p), blend(under, Qt::white, r.held), near) << "no transition";
        w.release(button);
        EXPECT_COLOUR_NEAR(w.pixel(button, p), blend(under, Qt::white, r.rest), near);
    }
}

TEST(LooksWindow, DisabledGlassControlsAreDrawnAtFortyFivePercentAsAWhole) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* disabled = w.item("GlassButtonStyle.disabled");
    ASSERT_TRUE(disabled);
    const QPointF p = fillPoint(disabled);
    // Opacity applies to the whole control, so it multiplies the fill's own share: 0.17 × 0.45
    // leaves 0.0765 of white.
    EXPECT_COLOUR_NEAR(w.pixel(disabled, p), blend(behind(w, disabled, p), Qt::white, 0.17 * 0.45), near);
    // Pressing a disabled control changes nothing.
    const QColor before = w.pixel(disabled, p);
    w.press(disabled);
    // No tolerance, because two drawings of an unchanged control must agree exactly.
    EXPECT_COLOUR_NEAR(w.pixel(disabled, p), before, 0);
    w.release(disabled);

    for (const char* name : {"GlassButtonStyle.disabled", "QuietGlassButtonStyle.disabled", "GlassLinkStyle.disabled",
                             "LightButtonStyle.disabled"}) {
        SCOPED_TRACE(name);
        EXPECT_DOUBLE_EQ(w.item(name)->opacity(), 0.45);
    }
    // The disabled panel button belongs to this list: it shows its state by a colour of its own,
    // checked in the next test, and not by fading.
    for (const char* name : {"GlassButtonStyle.rest", "QuietGlassButtonStyle.rest", "GlassLinkStyle.rest",
                             "LightButtonStyle.rest", "PanelButtonStyle.disabled"}) {
        SCOPED_TRACE(name);
        EXPECT_DOUBLE_EQ(w.item(name)->opacity(), 1.0);
    }
}

TEST(LooksWindow, PanelAndLightButtonsDrawTheirExactColours) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    const QColor panel(0xFF, 0xFE, 0xFF), accent(0x00, 0x7A, 0xFF), face(0xF1, 0xEF, 0xF3);
    struct Row {
        const char* name;
        // A held button keeps 80 % of its fill over the panel colour. For the accent that is red
        // 0.2 × 255 = 51, green 0.2 × 254 + 0.8 × 122 = 148 and blue 255.
        QColor rest, held;
    } rows[] = {
        {"PanelButtonStyle.rest", accent, blend(panel, accent, 0.8)},
        {"LightButtonStyle.rest", face, blend(panel, face, 0.8)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* button = w.item(r.name);
        ASSERT_TRUE(button);
        const QPointF p = fillPoint(button);
        EXPECT_COLOUR_NEAR(w.pixel(button, p), r.rest, 1);
        // The label's colour is read as a property and not as a pixel, so it can be compared
        // exactly, free of the smoothing at the letters' edges.
        const QColor text = button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>();
        w.press(button);
        EXPECT_COLOUR_NEAR(w.pixel(button, p), r.held, 1);
        EXPECT_EQ(button->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(), text)
            << "the label keeps its colour";
        w.release(button);
    }
    EXPECT_COLOUR_NEAR(w.pixel(w.item("PanelButtonStyle.disabled"), {5, 20}), QColor(0xC9, 0xDD, 0xFB), 1);
    // The light button does fade when disabled, so its face is mixed with the panel at the same
    // 0.45 as its opacity.
    EXPECT_COLOUR_NEAR(w.pixel(w.item("LightButtonStyle.disabled"), {5, 16}), blend(panel, face, 0.45), 1);
    EXPECT_EQ(w.item("LightButtonStyle.rest")->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(),
              QColor(0x1D, 0x1D, 0x1F));
}

TEST(LooksWindow, PressScaleAndTheGlassSquareShrinkWhileHeldAnimatedBothWays) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    // Made here at a free spot with a content of a known size, so that the scale is tested on the
    // bare style too.
    QQuickItem* made = w.make(R"(
        PressScaleStyle {
            objectName: "PressScaleStyle.made"
            x: 600; y: 600
            contentItem: Rectangle { implicitWidth: 80; implicitHeight: 40; color: "white" }
        }
    )");
    ASSERT_TRUE(made);
    for (QQuickItem* control : {made, w.item("GlassSquareButtonStyle.ring"), w.item("GlassIconButton.rest")}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->scale(), 1.0);
        w.press(control);
        // The 60 ms must fall inside the transition and the 160 ms in total after its end, so a
        // new duration has to stay between the two or these steps must change.
        test::advanceAnimations(60);
        EXPECT_GT(control->scale(), 0.96);
        EXPECT_LT(control->scale(), 1.0);
        test::advanceAnimations(100);
        EXPECT_DOUBLE_EQ(control->scale(), 0.96);
        // The release starts from the settled 0.96, so the values between are those of the way
        // back and not a press cut short.
        w.release(control);
        test::advanceAnimations(60);
        EXPECT_GT(control->scale(), 0.96) << "the release animates too";
        EXPECT_LT(control->scale(), 1.0);
        test::advanceAnimations(100);
        EXPECT_DOUBLE_EQ(control->scale(), 1.0);
    }
}

TEST(LooksWindow, TheGlassSquareFillRisesWithThePress) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* square = w.item("GlassIconButton.rest");
    ASSERT_TRUE(square);
    // Near the left edge at half height, clear of the symbol in the middle. Shrinking a 32 wide
    // button to 0.96 moves its edge in by only 0.64, so a point 4 in remains on the fill.
    const QPointF p(4, 16);
    const QColor under = behind(w, square, p);
    EXPECT_COLOUR_NEAR(w.pixel(square, p), blend(under, Qt::white, 0.155), near);
    w.press(square);
    // Both the scale and the fill must have settled before the pixel is read; the scale alone
    // needs up to 160 ms in the test above.
    test::advanceAnimations(200);
    // Scaled to 0.96 about the centre, the point moves a little but stays in the fill.
    EXPECT_COLOUR_NEAR(w.pixel(square, p), blend(under, Qt::white, 0.24), near);
    w.release(square);
    test::advanceAnimations(200);
    EXPECT_COLOUR_NEAR(w.pixel(square, p), blend(under, Qt::white, 0.155), near);
}

TEST(LooksWindow, HoverLightsTheQuietButtonAndUnderlinesOnlyAnEnabledLink) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* quiet = w.item("QuietGlassButtonStyle.rest");
    ASSERT_TRUE(quiet);
    const QPointF p = fillPoint(quiet);
    const QColor under = behind(w, quiet, p);
    EXPECT_COLOUR_NEAR(w.pixel(quiet, p), under, 1) << "no fill at rest";

    // The pointer stays over the button from here until hoverAway, through the press and the
    // release.
    w.hover(quiet);
    test::advanceAnimations(48);
    const QColor midway = w.pixel(quiet, p);
    // Away from both ends by more than the drawing tolerance, so the colour is truly on its way
    // and neither still at rest nor already there.
    EXPECT_GT(colourDistance(midway, under), near);
    EXPECT_GT(colourDistance(midway, blend(under, Qt::white, 0.12)), near) << "the hover fades in";
    test::advanceAnimations(100);
    EXPECT_COLOUR_NEAR(w.pixel(quiet, p), blend(under, Qt::white, 0.12), near);
    // A press switches at once, with no time passing.
    w.press(quiet);
    EXPECT_COLOUR_NEAR(w.pixel(quiet, p), blend(under, Qt::white, 0.2), near);
    w.release(quiet);
    // The pointer is still over the button, so a release falls back to the hover fill of 0.12 and
    // not to no fill, again without time passing.
    EXPECT_COLOUR_NEAR(w.pixel(quiet, p), blend(under, Qt::white, 0.12), near);
    w.hoverAway();
    test::advanceAnimations(150);
    EXPECT_COLOUR_NEAR(w.pixel(quiet, p), under, 1);

    // Reads the underline from the label's font, which needs no pixels and no knowledge of where
    // the line is drawn.
    auto underlined = [](QQuickItem* link) {
        return link->property("contentItem").value<QQuickItem*>()->property("font").value<QFont>().underline();
    };
    QQuickItem* link = w.item("GlassLinkStyle.rest");
    QQuickItem* off = w.item("GlassLinkStyle.disabled");
    EXPECT_FALSE(underlined(link));
    w.hover(link);
    EXPECT_TRUE(underlined(link));
    // One move checks two things: leaving the enabled link takes its line away, and entering the
    // disabled one adds none.
    w.hover(off);
    EXPECT_FALSE(underlined(link)) << "moving away removes it";
    EXPECT_FALSE(underlined(off));
}

// Looks only at the bar's direct visual children and gives the first one named "title", or null if
// there is none, so a title nested deeper is not found.
QQuickItem* titleOf(QQuickItem* bar) {
    for (QQuickItem* c : bar->childItems())
        if (c->objectName() == "title") return c;
    return nullptr;
}

TEST(LooksWindow, TheTopBarShowsTheAreaAGivenTitleOrNothingOnOneLine) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* bar = w.item("FlowTopBar.startOver");
    ASSERT_TRUE(bar);
    QQuickItem* title = titleOf(bar);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Cleanup");
    EXPECT_EQ(title->width(), bar->width()) << "centred across the full width";
    EXPECT_EQ(title->property("horizontalAlignment").toInt(), Qt::AlignHCenter);

    // -1 stands for no area. The title empties, yet the bar keeps its 44, so the content below
    // doesn't jump.
    environmentOf(w.page())->setArea(-1);
    w.settle();
    EXPECT_EQ(title->property("text").toString(), "");
    EXPECT_EQ(bar->height(), 44);

    // 240 is far too narrow for this title, which forces the cut. The text property still holds
    // the whole string afterwards, because only the drawing is shortened.
    QQuickItem* made = w.make(R"(
        FlowTopBar {
            objectName: "FlowTopBar.long"
            y: 600
            width: 240
            title: "Développeur · caches of every tool that was ever installed on this Mac"
        }
    )");
    ASSERT_TRUE(made);
    QQuickItem* longTitle = titleOf(made);
    EXPECT_EQ(longTitle->property("text").toString(), "Développeur · caches of every tool that was ever installed on this Mac");
    EXPECT_EQ(longTitle->property("lineCount").toInt(), 1);
    EXPECT_TRUE(longTitle->property("truncated").toBool());
    // The button is created in any case and merely hidden when the bar has no action, so finding
    // it is not enough and its visibility is what counts.
    QQuickItem* noButton = made->findChild<QQuickItem*>("startOver");
    ASSERT_TRUE(noButton);
    EXPECT_FALSE(noButton->isVisible()) << "no action, no button";
}

TEST(LooksWindow, StartOverAsksFirstWhenToldAndCallsExactlyOnce) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* bar = w.item("FlowTopBar.startOver");
    QQuickItem* button = bar->findChild<QQuickItem*>("startOver");
    ASSERT_TRUE(button);
    auto count = [&] { return w.page()->property("startOverCount").toInt(); };
    // Looked up afresh on each call, and a message that can't be found counts as not shown, which
    // covers the time before the dialog has first been opened.
    auto dialogShown = [&] {
        QQuickItem* message = w.item("confirmationMessage");
        return message && message->isVisible();
    };
    EXPECT_EQ(button->property("text").toString(), "Start Over");
    EXPECT_EQ(button->x(), 20);
    EXPECT_EQ(button->y(), 10);

    w.click(button);
    // Checked before the dialog is answered, so an action run too early couldn't be mistaken for
    // the confirmed one.
    EXPECT_EQ(count(), 0) << "the first press only asks";
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(w.item("confirmationTitle")->property("text").toString(), "Start over?");
    EXPECT_EQ(w.item("confirmationMessage")->property("text").toString(),
              "These results are not kept: to see them again, scan again.");
    QQuickItem* cancel = w.item("cancel");
    QQuickItem* confirm = w.item("confirmStartOver");
    EXPECT_EQ(cancel->property("text").toString(), "Cancel");
    EXPECT_EQ(confirm->property("text").toString(), "Start Over");
    // Compared in scene coordinates, since the x of each button is relative to its own parent.
    EXPECT_LT(cancel->mapToScene({0, 0}).x(), confirm->mapToScene({0, 0}).x()) << "Cancel comes first";

    w.click(cancel);
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(count(), 0);
    // The bar's own flag must fall along with the dialog, or the bar would still believe it is
    // asking.
    EXPECT_FALSE(bar->property("asking").toBool());

    w.click(button);
    ASSERT_TRUE(dialogShown());
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(dialogShown()) << "Escape is Cancel";
    EXPECT_EQ(count(), 0);

    w.click(button);
    ASSERT_TRUE(dialogShown());
    // The button is looked up again for this opening and the pointer from the first one isn't
    // reused, so the test holds even if the dialog is built anew each time.
    w.click(w.item("confirmStartOver"));
    EXPECT_FALSE(dialogShown());
    // The third opening is the first to be confirmed, so a count of one shows that neither the
    // cancel button nor Escape had run the action.
    EXPECT_EQ(count(), 1);

    bar->setProperty("confirm", false);
    w.click(button);
    EXPECT_EQ(count(), 2) << "without confirm it calls at once";
    EXPECT_FALSE(dialogShown());
}

// Searches the visual children depth first, trying each child before what lies inside it, and
// gives null if nothing fits. A symbol is known by having both a name and a size property, so the
// search needs no C++ type for it.
QQuickItem* firstSymbol(QQuickItem* item) {
    for (QQuickItem* c : item->childItems()) {
        if (!c->property("name").isNull() && c->property("size").isValid()) return c;
        if (auto s = firstSymbol(c)) return s;
    }
    return nullptr;
}

TEST(LooksWindow, IconButtonsSayTheirLabelAsTooltipAndNameAndShowTheFilledSymbol) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    QQuickItem* settings = w.item("GlassIconButton.rest");
    ASSERT_TRUE(settings);
    EXPECT_EQ(attached(settings, "QQuickToolTipAttached", "text"), "Settings");
    EXPECT_EQ(attached(settings, "QQuickAccessibleAttached", "name"), "Settings");
    QQuickItem* symbol = firstSymbol(settings);
    ASSERT_TRUE(symbol);
    // The drawn name is checked here; the made button below shows the other case, where a symbol
    // without a filled form keeps the name it was given.
    EXPECT_EQ(symbol->property("name").toString(), "gearshape.fill");

    QQuickItem* made = w.make(R"(GlassIconButton { symbol: "arrow.counterclockwise"; label: "Again" })");
    ASSERT_TRUE(made);
    EXPECT_EQ(firstSymbol(made)->property("name").toString(), "arrow.counterclockwise") << "no filled form, the plain one";

    QQuickItem* startOver = w.item("FlowTopBar.startOver")->findChild<QQuickItem*>("startOver");
    // The tooltip explains what the press does while the accessible name stays the visible label,
    // so here the two differ, unlike on the icon button.
    EXPECT_EQ(attached(startOver, "QQuickToolTipAttached", "text"), "Leave these results and go back to the start");
    EXPECT_EQ(attached(startOver, "QQuickAccessibleAttached", "name"), "Start Over");
}

TEST(LooksWindow, AHeroStackDrawsNoBackdropWhenImmersiveAndItsInsideIsDark) {
    for (Surface surface : {Surface::immersive, Surface::standard}) {
        SCOPED_TRACE(static_cast<int>(surface));
        AppWindowFixture w(controls(surface, "light"));
        ASSERT_TRUE(w.ok());
        // The host sets the protection area while the page around it is cleanup. A backdrop drawn
        // by the stack itself would therefore differ in colour from the one behind it.
        QQuickItem* made = w.make(R"(
            Item {
                objectName: "heroHost"
                x: 300; y: 560; width: 200; height: 100
                Environment.area: Area.protection
                HeroStack {
                    anchors.fill: parent
                    Rectangle { objectName: "inside"; x: 10; y: 10; width: 20; height: 20; color: Environment.colors.label }
                    Controls.Label { objectName: "label"; x: 40; y: 10; text: "Label" }
                }
            }
        )");
        // The same square outside the stack is the counterpart: it shows that the dark setting
        // stays inside the stack and that the window itself is still light.
        QQuickItem* outside = w.make(R"(
            Rectangle { objectName: "outside"; x: 520; y: 570; width: 20; height: 20; color: Environment.colors.label }
        )");
        ASSERT_TRUE(made && outside);
        QQuickItem* host = w.item("heroHost");
        // Clear of the square and the label, which both sit near the host's top, so only a
        // backdrop could change this pixel.
        const QPointF p(150, 80);
        const QColor under = behind(w, host, p);
        const QColor drawn = w.pixel(host, p);
        if (surface == Surface::immersive) {
            EXPECT_COLOUR_NEAR(drawn, under, 0) << "only the window's backdrop";
        } else {
            // Far above the drawing tolerance, so it takes a really different backdrop and not a
            // rounding difference to pass.
            EXPECT_GT(colourDistance(drawn, under), 20) << "the protection backdrop of its own";
        }

        // The window is light, yet the system's label colour inside draws light.
        EXPECT_GT(w.pixel(w.item("inside"), {-1, -1}).lightness(), 200);
        // The label names no colour, so this checks that the control's default follows the dark
        // setting as well as a colour read from the environment does.
        EXPECT_GT(w.item("label")->property("color").value<QColor>().lightness(), 200);
        EXPECT_LT(w.pixel(outside, {-1, -1}).lightness(), 100);
    }
}

TEST(LooksWindow, MinimumSizesHoldForShortLabels) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    // Two-letter labels are narrower than any minimum, so what is measured is the style's own
    // limit. The row itself isn't kept, because its buttons are found by name.
    w.make(R"(
        Row {
            y: 600
            PanelButtonStyle { objectName: "panelOK"; text: "OK" }
            PrimaryButtonStyle { objectName: "primaryGo"; text: "Go" }
            GlassButtonStyle { objectName: "glassLargeGo"; text: "Go"; large: true }
        }
    )");
    struct Row {
        const char* name;
        double width, height;  // width 0: not fixed
    } rows[] = {
        {"PrimaryButtonStyle.rest", 0, 32}, {"primaryGo", 0, 32},   {"panelOK", 92, 40},
        {"PanelButtonStyle.rest", 92, 40},  {"glassLargeGo", 0, 40}, {"GlassButtonStyle.rest", 0, 32},
        {"FlowTopBar.startOver", 0, 44},    {"PanelCheckbox.on", 16, 16}, {"GlassIconButton.rest", 32, 32},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QQuickItem* i = w.item(r.name);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->height(), r.height);
        // Where a width is fixed, it must hold exactly; the others grow with their label and have
        // only the height in common.
        if (r.width > 0) {
            EXPECT_EQ(i->width(), r.width);
        }
    }
    // A one-word primary button is 16 points wider than its label on each side.
    QQuickItem* go = w.item("primaryGo");
    auto* label = go->property("contentItem").value<QQuickItem*>();
    // Measured against the label's implicit width, so the check follows whatever font is
    // installed. A minimum width wider than the label and its margins would break it.
    EXPECT_DOUBLE_EQ(go->width(), label->implicitWidth() + 32);
}

TEST(LooksWindow, TheCompactSidebarObserverOrsTheVisibleVotesBelowIt) {
    AppWindowFixture w(controls());
    ASSERT_TRUE(w.ok());
    // Four cases side by side: mixed votes, no vote, a vote three levels down, and a voter outside
    // any observer. The outsider is moved in later on.
    QQuickItem* made = w.make(R"(
        Item {
            CompactSidebarObserver {
                objectName: "siblings"
                Item { objectName: "yes"; FlowChrome.prefersCompactSidebar: true }
                Item { objectName: "no"; FlowChrome.prefersCompactSidebar: false }
            }
            CompactSidebarObserver {
                objectName: "empty"
                Item { Item {} }
            }
            CompactSidebarObserver {
                objectName: "deep"
                Item { Item { Item { objectName: "deepVoter"; FlowChrome.prefersCompactSidebar: true } } }
            }
            Item { objectName: "outsider"; FlowChrome.prefersCompactSidebar: true }
        }
    )");
    ASSERT_TRUE(made);
    // Settles before reading, because a change of vote, parent or visibility reaches the
    // observer's value only on a later turn of the loop.
    auto value = [&](const char* name) {
        w.settle();
        return w.item(name)->property("value").toBool();
    };
    EXPECT_TRUE(value("siblings"));
    EXPECT_FALSE(value("empty")) << "no vote, and the voter beside it does not count";
    EXPECT_TRUE(value("deep"));

    QQuickItem* yes = w.item("yes");
    yes->setVisible(false);
    EXPECT_FALSE(value("siblings")) << "a hidden voter drops its vote";
    yes->setVisible(true);
    EXPECT_TRUE(value("siblings"));
    // The attached object already exists, as the voter sets the property in its QML, so none needs
    // to be created. Both voters now say no while still visible, which must give false.
    qmlAttachedPropertiesObject<qml::FlowChrome>(yes, false)->setProperty("prefersCompactSidebar", false);
    EXPECT_FALSE(value("siblings"));

    // Moving a voter in or out, and a voter going, count anew.
    QQuickItem* outsider = w.item("outsider");
    // Changes the visual parent only; the observer follows the visual tree and not QObject
    // ownership.
    outsider->setParentItem(w.item("empty"));
    EXPECT_TRUE(value("empty"));
    // Deleting an item takes it out of its parents by itself. The pointer must not be used after
    // this, and the observer has to let go of the vote without being told.
    delete outsider;
    EXPECT_FALSE(value("empty"));
    // The voter's own setting is untouched: it is hidden only because the item above it is, and
    // that must be enough to drop the vote.
    w.item("deepVoter")->parentItem()->setVisible(false);
    EXPECT_FALSE(value("deep")) << "hidden with an ancestor";
}

TEST(LooksWindow, SizeAndReduceMotionOptionsReachTheWindow) {
    app::AppOptions o = controls();
    o.size = Size{600, 400};
    o.reduceMotion = true;
    AppWindowFixture w(o);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.window()->width(), 600);
    EXPECT_EQ(w.window()->height(), 400);
    // The window must lower its minimum for a small size given in the options; otherwise the
    // window manager or the window could enforce a larger one.
    EXPECT_LE(w.window()->minimumWidth(), 600) << "below the window's own smallest size";
    EXPECT_TRUE(qml::AccessibilityState::shared().reduceMotion());
    // The environment holds the surface and the area as plain integers for QML, hence the casts.
    EXPECT_EQ(environmentOf(w.page())->surface(), static_cast<int>(Surface::immersive));
    EXPECT_EQ(environmentOf(w.page())->currentArea(), static_cast<int>(Area::cleanup));
}

TEST(LooksWindow, TheControlsPageDrawsWithoutAWarning) {
    // Read before the first of the four windows opens; the counter goes on through the whole
    // process, so only its growth matters.
    const int before = app::warningCount();
    for (Surface s : {Surface::immersive, Surface::standard})
        for (const char* appearance : {"light", "dark"}) {
            AppWindowFixture w(controls(s, appearance));
            ASSERT_TRUE(w.ok());
            // The grab forces a real frame for each pair of surface and appearance, so faults that
            // show only in drawing raise the count as well.
            EXPECT_FALSE(w.grab().isNull());
        }
    EXPECT_EQ(app::warningCount(), before);
}

}  // namespace
}  // namespace kiv
