/*
 * Checks the functions that turn a control's state, surface, area theme or size into a plain value
 * describing how it is drawn: colours with opacities, paddings, radii, shadows and gradients. The
 * tests mostly walk a table of rows, pass a row's inputs to one function and compare the returned
 * look with the row's numbers, while SCOPED_TRACE names the row that failed. Area colours are
 * taken from area::theme rather than written out, so a changed theme colour passes but a changed
 * opacity, stop or factor does not. The tests share only a helper for white paint and no mutable
 * state, so they can run in any order. One path crosses functions: the emblem's shadow radius is
 * fed into the blur stepping, to check that the two work together during an animation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "DesignSystem/AreaTheme.h"
#include "DesignSystem/Looks.h"
#include "DesignSystem/Symbols.h"

namespace kiv {
namespace {

using namespace looks;

// White at opacity o. Expected values built with it are whole paints, so a comparison covers the
// colour as well as the opacity.
constexpr Paint white(double o) { return {Color::white, o}; }

// The 800 by 600 size tells the two rules apart: its larger side is 800 but its diagonal is 1000,
// so a glow radius taken from the diagonal would be 420 instead of 336. The tall 300 by 900 size
// shows that height counts when it is the larger, and the empty size must give plain zeros.
TEST(AreaBackground, RadiiComeFromTheLargerSideNotTheDiagonal) {
    const AreaTheme theme = area::theme(Area::cleanup);
    struct Row {
        Size size;
        // The larger side of the size, from which the three expected radii are multiplied.
        double m;
    } rows[] = {{{800, 600}, 800}, {{300, 900}, 900}, {{0, 0}, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.m);
        auto look = areaBackground(theme, r.size);
        EXPECT_DOUBLE_EQ(look.extent, r.m);
        EXPECT_DOUBLE_EQ(look.glowRadius, 0.42 * r.m);
        EXPECT_DOUBLE_EQ(look.shadeFrom, 0.6 * r.m);
        EXPECT_DOUBLE_EQ(look.shadeTo, 1.25 * r.m);
    }
    // The first row again with its results written out, so the factors are also held by fixed
    // numbers: 0.42, 0.6 and 1.25 of 800.
    auto look = areaBackground(theme, {800, 600});
    EXPECT_DOUBLE_EQ(look.glowRadius, 336);
    EXPECT_DOUBLE_EQ(look.shadeFrom, 480);
    EXPECT_DOUBLE_EQ(look.shadeTo, 1000);
    EXPECT_EQ(look.glow, (Paint{theme.glow, 0.55}));
    EXPECT_EQ(look.shade, (Paint{Color::black, 0.35}));
}

// Standard follows the appearance through the dynamic colours; immersive is the same in both.
TEST(Surfaces, EachPieceFollowsTheSurfaceAndOnlyStandardFollowsTheAppearance) {
    // The standard card and screen colours the table expects: the card is white in light and
    // cardDark in dark, the screen is canvas in light and night in dark. The standard bar reuses
    // the screen's colour at 0.85.
    const Color cardDark{0x262654u}, night = Color::kivNight, canvas = Color::kivCanvas;
    struct Row {
        Surface surface;
        Appearance appearance;
        CardFillLook card;
        // Empty where the surface supplies no background colour of its own, as for immersive. The
        // same expectation serves the screen and the list surface, so the two must stay in step.
        std::optional<Color> screen;
        BarBackgroundLook bar;
    } rows[] = {
        {Surface::immersive, Appearance::light, {white(0.08), white(0.12)}, std::nullopt,
         {{Color::black, 0.18}, white(0.1)}},
        {Surface::immersive, Appearance::dark, {white(0.08), white(0.12)}, std::nullopt,
         {{Color::black, 0.18}, white(0.1)}},
        {Surface::standard, Appearance::light, {{Color::white, 1}, {{0, 0, 0, 0.5}, 0.15}}, canvas,
         {{canvas, 0.85}, std::nullopt}},
        {Surface::standard, Appearance::dark, {{cardDark, 1}, {{1, 1, 1, 0.55}, 0.15}}, night,
         {{night, 0.85}, std::nullopt}},
    };
    for (const auto& r : rows) {
        // Reads as two digits in a failure message, the surface in the tens and the appearance in
        // the units.
        SCOPED_TRACE(static_cast<int>(r.surface) * 10 + static_cast<int>(r.appearance));
        EXPECT_EQ(cardFill(r.surface, r.appearance), r.card);
        // The rows leave the border width out, so the comparison above takes it from the struct's
        // own default. This line holds that width to 1.
        EXPECT_EQ(cardFill(r.surface, r.appearance).borderWidth, 1);
        EXPECT_EQ(screenBackground(r.surface, r.appearance), r.screen);
        EXPECT_EQ(listSurface(r.surface, r.appearance), r.screen);
        EXPECT_EQ(barBackground(r.surface, r.appearance), r.bar);
    }
}

TEST(PrimaryButton, OnlyTheFillDimsAndDisabledWinsOverPressed) {
    const AreaTheme theme = area::theme(Area::protection);
    struct Row {
        bool pressed, enabled;
        double fill;
    } rows[] = {{false, true, 1.0}, {true, true, 0.75}, {false, false, 0.4}, {true, false, 0.4}};
    // Both surfaces run the same rows, because the surface may change the fill and border but not
    // the dimming, the label or the measures.
    for (Surface s : {Surface::standard, Surface::immersive})
        for (const auto& r : rows) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(s) << r.pressed << r.enabled);
            auto look = primaryButton(r.pressed, r.enabled, s, theme);
            EXPECT_DOUBLE_EQ(look.fillOpacity, r.fill);
            EXPECT_EQ(look.label, Color::white);
            EXPECT_EQ(look.minHeight, 32);
            EXPECT_EQ(look.paddingH, 16);
            EXPECT_EQ(look.paddingV, 8);
        }
}

TEST(PrimaryButton, StandardIsBlueWithAnInvisibleBorderImmersiveTheAccentGradient) {
    const AreaTheme theme = area::theme(Area::files);
    auto standard = primaryButton(false, true, Surface::standard, theme);
    // The fill is a variant. std::get throws when it holds the other alternative, so a gradient
    // here fails the test before any colour is compared.
    EXPECT_EQ(std::get<Color>(standard.fill), Color::kivBlue);
    // The border is still there, with a width of 1 and zero opacity, rather than being left out.
    EXPECT_EQ(standard.border, white(0));
    EXPECT_EQ(standard.borderWidth, 1);

    auto immersive = primaryButton(false, true, Surface::immersive, theme);
    // A reference into immersive.fill, so it is valid only as long as that look lives and keeps
    // its gradient.
    const auto& g = std::get<LinearGradient>(immersive.fill);
    EXPECT_EQ(g.colors[0], theme.accent);
    EXPECT_EQ(g.colors[1], theme.top);
    EXPECT_EQ(g.startPoint.y, 0);
    EXPECT_EQ(g.endPoint.y, 1);
    EXPECT_EQ(g.startPoint.x, g.endPoint.x) << "runs from the top edge straight down";
    EXPECT_EQ(immersive.border, white(0.3));
}

TEST(HeroAndPress, FixedNumbers) {
    EXPECT_EQ(pressScale(true), 0.96);
    EXPECT_EQ(pressScale(false), 1.0);
    // The curves are spelled out here as control points, while later tests compare with named ones
    // such as motion::easeOut.
    EXPECT_EQ(motion::press, (Motion{0.12, {0, 0, 0.58, 1}}));
    EXPECT_EQ(motion::bars, (Motion{0.25, {0.42, 0, 0.58, 1}}));
    EXPECT_EQ(heroGlowCenter, (UnitPoint{0.4, 0.48}));
    EXPECT_TRUE(heroStackDrawsBackground(Surface::standard));
    EXPECT_FALSE(heroStackDrawsBackground(Surface::immersive));
    // A constant with no surface argument: the hero stack is dark whichever surface it is on.
    EXPECT_EQ(heroStackScheme, Appearance::dark);
    EXPECT_EQ(heroHeader.title, screenTitleStyle());
    EXPECT_EQ(heroHeader.subtitle, heroSubtitleStyle());
    EXPECT_EQ(heroHeader.subtitleMaxWidth, 520);
}

// What decides is whether a title was given, not whether it has text, so testing for emptiness
// would wrongly bring back the area's name. The title is also shown as it stands: the row with a
// percent placeholder must come back unexpanded, so it may not be used as a format string.
TEST(FlowTopBar, AGivenTitleWinsThenTheAreaThenNothing) {
    struct Row {
        std::optional<std::string> title;
        std::optional<Area> area;
        std::string shown;
    } rows[] = {
        {std::nullopt, Area::cleanup, "Cleanup"},
        {std::nullopt, std::nullopt, ""},
        {"Results · Développeur", Area::cleanup, "Results · Développeur"},
        {"", Area::cleanup, ""},  // an empty title is still a given one
        {"%lld items", std::nullopt, "%lld items"},
    };
    for (const auto& r : rows) EXPECT_EQ(flowTopBarTitle(r.title, r.area), r.shown);
    EXPECT_EQ(flowTopBar.height, 44);
    EXPECT_EQ(flowTopBar.buttonLeading, 20);
    EXPECT_EQ(flowTopBar.buttonTop, 10);
    EXPECT_EQ(flowTopBar.titleTop, 14);
}

// Two separate effects. Press and hover pick the label and fill, with press winning: both together
// give 0.2, the same as press alone. Being disabled changes only the overall opacity, so a hovered
// disabled button keeps its 0.12 fill and is then dimmed to 0.45.
TEST(QuietGlassButton, PressBeatsHoverAndDisabledDimsTheWhole) {
    struct Row {
        bool pressed, hovering, enabled;
        double label, fill, opacity;
    } rows[] = {
        {false, false, true, 0.75, 0, 1},    {false, true, true, 0.95, 0.12, 1}, {true, false, true, 0.95, 0.2, 1},
        {true, true, true, 0.95, 0.2, 1},    {false, false, false, 0.75, 0, 0.45},
        {false, true, false, 0.95, 0.12, 0.45},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pressed << r.hovering << r.enabled);
        auto look = quietGlassButton(r.pressed, r.hovering, r.enabled);
        EXPECT_EQ(look.label, white(r.label));
        EXPECT_EQ(look.fill, white(r.fill));
        EXPECT_EQ(look.opacity, r.opacity);
        EXPECT_EQ(look.minHeight, 32);
        EXPECT_EQ(look.radius, 8);
        EXPECT_EQ(look.paddingH, 12);
    }
}

// The looks are compared whole, so a highlight that changed anything besides the fill, 0.24 to
// 0.3, would fail.
TEST(ResultTileBackground, HighlightedIsBrighterWithTheSameBorder) {
    EXPECT_EQ(resultTileBackground(true), (ResultTileBackgroundLook{16, white(0.3), white(0.12), 1}));
    EXPECT_EQ(resultTileBackground(false), (ResultTileBackgroundLook{16, white(0.24), white(0.12), 1}));
}

// One vote for compact is enough, whichever side it comes from, so a later false cannot undo an
// earlier true.
TEST(CompactSidebar, VotesCombineByOr) {
    EXPECT_FALSE(reduceCompactSidebar(false, false));
    EXPECT_TRUE(reduceCompactSidebar(false, true));
    EXPECT_TRUE(reduceCompactSidebar(true, false));
}

// Unlike the primary button, the two states add up here: pressed and disabled gives a face fill of
// 0.8 inside a whole at 0.45.
TEST(LightButton, PressDimsOnlyTheFaceAndDisabledTheWhole) {
    struct Row {
        bool pressed, enabled;
        double fill, opacity;
    } rows[] = {{false, true, 1, 1}, {true, true, 0.8, 1}, {false, false, 1, 0.45}, {true, false, 0.8, 0.45}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pressed << r.enabled);
        auto look = lightButton(r.pressed, r.enabled);
        // lightButtonFace takes no enabled flag, so this equality keeps the disabled state out of
        // the face and in the outer opacity.
        EXPECT_EQ(look.face, lightButtonFace(r.pressed));
        EXPECT_EQ(look.face.fill, (Paint{Color(0xF1EFF3u), r.fill}));
        EXPECT_EQ(look.face.text, Color(0x1D1D1Fu));
        EXPECT_EQ(look.opacity, r.opacity);
        EXPECT_EQ(look.face.paddingH, 13);
        EXPECT_EQ(look.face.minHeight, 32);
    }
}

// Being disabled swaps the colour instead of lowering an opacity, and pressing then has no effect:
// the disabled colour stays at 1 where the accent would drop to 0.8.
TEST(PanelButton, DisabledKeepsItsColourWhenPressedEnabledDimsTheFill) {
    struct Row {
        bool pressed, enabled;
        Paint fill;
    } rows[] = {
        {false, true, {PanelPalette::accent, 1}},
        {true, true, {PanelPalette::accent, 0.8}},
        {false, false, {PanelPalette::disabledButton, 1}},
        {true, false, {PanelPalette::disabledButton, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pressed << r.enabled);
        auto look = panelButton(r.pressed, r.enabled);
        EXPECT_EQ(look.fill, r.fill);
        EXPECT_EQ(look.label, Color::white);
        EXPECT_EQ(look.minWidth, 92);
        EXPECT_EQ(look.minHeight, 40);
        EXPECT_EQ(look.radius, 10);
    }
    EXPECT_EQ(panelLink(false).label, (Paint{PanelPalette::accent, 1}));
    EXPECT_EQ(panelLink(true).label, (Paint{PanelPalette::accent, 0.6}));
}

TEST(PanelCheckbox, LockedShowsTheGreyLockInEveryState) {
    using S = PanelCheckboxState;
    // The lock hides the state underneath, so on, off and mixed must look identical: no fill, no
    // border and a grey symbol.
    for (S s : {S::on, S::off, S::mixed}) {
        SCOPED_TRACE(static_cast<int>(s));
        auto look = panelCheckbox(s, true);
        EXPECT_EQ(look.symbol, "lock.fill");
        EXPECT_EQ(look.symbolSize, 11);
        EXPECT_EQ(look.symbolColor, PanelPalette::secondary);
        // Both are optionals, so this asks for no fill at all, not for a transparent one.
        EXPECT_FALSE(look.fill);
        EXPECT_FALSE(look.border);
        EXPECT_EQ(look.box, 16);
    }
    struct Row {
        S state;
        std::optional<Color> fill;
        std::optional<Paint> border;
        std::string_view symbol;
    } rows[] = {
        {S::on, PanelPalette::accent, std::nullopt, "checkmark"},
        {S::mixed, PanelPalette::accent, std::nullopt, "minus"},
        {S::off, std::nullopt, Paint{PanelPalette::accent, 0.75}, ""},
    };
    // Unlocked, a box has either a fill or a border, never both: on and mixed are filled with a
    // white symbol, off is only outlined.
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.state));
        auto look = panelCheckbox(r.state, false);
        EXPECT_EQ(look.fill, r.fill);
        EXPECT_EQ(look.border, r.border);
        EXPECT_EQ(look.symbol, r.symbol);
        EXPECT_EQ(look.radius, 4);
        // Off has no symbol, so its symbol size and colour are left unchecked.
        if (!r.symbol.empty()) {
            EXPECT_EQ(look.symbolSize, 9.5);
            EXPECT_EQ(look.symbolColor, Color::white);
        }
    }
}

// The flags act on separate measures. Large changes only the padding, 13 to 17, and the height, 32
// to 40. Prominent turns the fill solid white, removes the edge and makes the text midnight so
// that it reads on white. Pressing moves the fill in opposite directions: up from 0.17 to 0.26 on
// plain glass, down from 1 to 0.8 on the prominent one.
TEST(GlassButton, FillEdgeAndPaddingByVariant) {
    struct Row {
        bool prominent, large, pressed, enabled;
        double fill, edge, padding, minHeight, opacity;
        Color text;
    } rows[] = {
        {false, false, false, true, 0.17, 1, 13, 32, 1, Color::white},
        {false, false, true, true, 0.26, 1, 13, 32, 1, Color::white},
        {true, false, false, true, 1.0, 0, 13, 32, 1, Color::kivMidnight},
        {true, false, true, true, 0.8, 0, 13, 32, 1, Color::kivMidnight},
        {false, true, false, true, 0.17, 1, 17, 40, 1, Color::white},
        {true, true, false, false, 1.0, 0, 17, 40, 0.45, Color::kivMidnight},
        {false, false, false, false, 0.17, 1, 13, 32, 0.45, Color::white},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.prominent << r.large << r.pressed << r.enabled);
        auto look = glassButton(r.prominent, r.large, r.pressed, r.enabled);
        EXPECT_EQ(look.fill, white(r.fill));
        EXPECT_EQ(look.edgeOpacity, r.edge);
        EXPECT_EQ(look.paddingH, r.padding);
        EXPECT_EQ(look.minHeight, r.minHeight);
        EXPECT_EQ(look.opacity, r.opacity);
        EXPECT_EQ(look.text, r.text);
        EXPECT_EQ(look.radius, 8);
        EXPECT_EQ(look.font, Font::kivGlassButton);
    }
    EXPECT_EQ(glassEdge.top, white(0.45));
    EXPECT_EQ(glassEdge.bottom, white(0.18));
    EXPECT_EQ(glassEdge.width, 1);
}

TEST(GlassSquare, PressRaisesTheFillAndARingIsDrawnOnlyWhenGiven) {
    auto rest = glassSquare(false, std::nullopt);
    EXPECT_EQ(rest.fill, white(0.155));
    // Without a colour there is no ring at all; a given colour comes back as a paint at full
    // opacity.
    EXPECT_FALSE(rest.ring);
    EXPECT_EQ(rest.side, 32);
    EXPECT_EQ(rest.radius, 8);
    EXPECT_EQ(rest.foreground, white(0.9));
    auto held = glassSquare(true, Color::kivGold);
    EXPECT_EQ(held.fill, white(0.24));
    EXPECT_EQ(held.ring, (Paint{Color::kivGold, 1}));
    EXPECT_EQ(held.ringWidth, 1.5);
}

TEST(GlassLink, UnderlinedOnlyWhileHoveredAndEnabled) {
    struct Row {
        bool pressed, hovering, enabled;
        double foreground;
        bool underline;
        double opacity;
    } rows[] = {
        {false, false, true, 1, false, 1}, {false, true, true, 1, true, 1},     {true, true, true, 0.7, true, 1},
        {false, true, false, 1, false, 0.45}, {true, false, false, 0.7, false, 0.45},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pressed << r.hovering << r.enabled);
        auto look = glassLink(r.pressed, r.hovering, r.enabled);
        EXPECT_EQ(look.foreground, white(r.foreground));
        EXPECT_EQ(look.underline, r.underline);
        EXPECT_EQ(look.opacity, r.opacity);
        EXPECT_EQ(look.weight, FontWeight::semibold);
    }
}

TEST(GlassInputs, FocusBrightensTheFieldAndTheChosenChipIsWhiteWithMidnightText) {
    struct Row {
        bool focused;
        double fill, border, width;
    } rows[] = {{false, 0.09, 0.18, 1}, {true, 0.14, 0.55, 1.5}};
    for (const auto& r : rows) {
        auto look = glassField(r.focused);
        EXPECT_EQ(look.fill, white(r.fill)) << r.focused;
        EXPECT_EQ(look.border, white(r.border)) << r.focused;
        EXPECT_DOUBLE_EQ(look.borderWidth, r.width) << r.focused;
        // Only the fill and the border follow focus.
        EXPECT_EQ(look.placeholder, white(0.4));
        EXPECT_EQ(look.font, (Font{14, FontWeight::regular}));
        EXPECT_DOUBLE_EQ(look.height, 40);
        EXPECT_DOUBLE_EQ(look.paddingH, 12);
    }

    EXPECT_EQ(glassTabChip(true).fill, white(1));
    EXPECT_EQ(glassTabChip(true).text, (Paint{Color::kivMidnight, 1}));
    // The chip that is not chosen still has a fill, white at zero opacity, so both states differ
    // only in the paint's values.
    EXPECT_EQ(glassTabChip(false).fill, white(0));
    EXPECT_EQ(glassTabChip(false).text, white(0.82));
    EXPECT_EQ(glassTabChip(false).font, (Font{12, FontWeight::semibold}));
    // 24 high chips in 3 points of padding make the 30-point bar.
    EXPECT_DOUBLE_EQ(glassTabChip(false).height + 2 * glassTabs.padding, 30);
    EXPECT_EQ(glassTabs.fill, (Paint{Color::black, 0.22}));
    EXPECT_EQ(glassTabs.border, white(0.12));
    EXPECT_TRUE(glassTabsUseGlass(Surface::immersive));
    EXPECT_FALSE(glassTabsUseGlass(Surface::standard));
    EXPECT_EQ(motion::tabSelection, (Motion{0.15, motion::easeOut}));
}

// The filled form is a lookup, not a suffix added blindly: a name already filled is not extended
// again, and a name without a filled form comes back unchanged instead of turning into one that
// has no drawing.
TEST(Symbols, TheFilledFormIsTakenWhereOneExists) {
    EXPECT_EQ(symbols::filledVariant("gearshape"), "gearshape.fill");
    EXPECT_EQ(symbols::filledVariant("trash.fill"), "trash.fill");
    EXPECT_EQ(symbols::filledVariant("arrow.counterclockwise"), "arrow.counterclockwise");
    EXPECT_EQ(symbols::filledVariant("sparkles"), "sparkles");
    for (auto name : {"arrow.counterclockwise", "lock.fill", "checkmark", "minus", "chevron.right"})
        EXPECT_TRUE(symbols::icon(name)) << name;
    // Every area's emblem symbol is drawn, in the filled form the emblem asks for.
    for (int a = 0; a <= static_cast<int>(Area::menuBar); ++a) {
        // The loop casts plain integers to Area, which relies on the values running without gaps
        // from zero and on menuBar being the last. An area added after menuBar would not be
        // checked until the bound is moved.
        auto name = symbols::filledVariant(area::emblemSymbol(static_cast<Area>(a)));
        EXPECT_TRUE(symbols::icon(name)) << name;
    }
}

// The radius is rounded up to a step, and the steps widen as it grows: 4.5 goes to 5, 10.5 to 12
// and 49.1 to 56. Values already on a step, such as 3 and 10, stay as they are, and a negative
// radius becomes zero.
TEST(Shadow, TheBlurRadiusIsSteppedSoAnAnimatedSizeKeepsOneBlur) {
    struct Row {
        double radius, drawn;
    } rows[] = {{0, 0}, {-3, 0}, {1.5, 2}, {3, 3}, {4.5, 5}, {10, 10}, {10.5, 12}, {49.1, 56}, {60.5, 64}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.radius);
        EXPECT_DOUBLE_EQ(shadowBlurRadius(r.radius), r.drawn);
    }
    // Never less, never more than a quarter more.
    for (double r = 0.25; r < 200; r += 0.37) {
        const double d = shadowBlurRadius(r);
        EXPECT_GE(d, r);
        // The quarter alone is too tight for small radii, where a whole point is a large share:
        // 1.5 is drawn as 2, above 1.25 × 1.5 = 1.875, so the next whole number is allowed as
        // well.
        EXPECT_LE(d, std::max(1.25 * r, std::ceil(r)));
    }
    // An emblem's shadow while a tab bar slides away: its size goes from 270 to 290 points.
    std::set<double> drawn;
    // The shadow's radius is 0.18 of the emblem's size, so these 41 sizes give radii from 48.6 to
    // 52.2. The set keeps the distinct blurs, and at most two may come out, so sliding the bar
    // changes the blur once at the most.
    for (double size = 270; size <= 290; size += 0.5) drawn.insert(shadowBlurRadius(glassEmblem(area::theme(Area::files), 4, size).shadow.radius));
    EXPECT_LE(drawn.size(), 2u);
}

TEST(GlassEmblem, EveryMeasureIsAShareOfItsSize) {
    const AreaTheme t = area::theme(Area::protection);
    auto look = glassEmblem(t, 8, 330);
    EXPECT_EQ(look.corners, 8);
    // The shares behind the numbers at size 330: corner radius 0.16, symbol 0.42, face height 0.82
    // and depth 0.045. They are products of inexact decimals, hence the comparison that allows a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(look.cornerRadius, 52.8);
    EXPECT_DOUBLE_EQ(look.symbolSize, 138.6);
    EXPECT_DOUBLE_EQ(look.faceHeight, 270.6);
    EXPECT_DOUBLE_EQ(look.depth, 14.85);
    // The face and the slab's depth together, 270.6 + 14.85, which is 0.865 of the size. The last
    // line of this test checks that sum at another size.
    EXPECT_DOUBLE_EQ(look.viewHeight, 285.45);
    EXPECT_EQ(look.shadow.color, (Paint{t.glow, 0.55}));
    EXPECT_DOUBLE_EQ(look.shadow.radius, 59.4);
    EXPECT_DOUBLE_EQ(look.shadow.offsetY, 26.4);
    EXPECT_EQ(look.shadow.offsetX, 0);
    EXPECT_EQ(look.symbolShadow, (Shadow{{t.bottom, 0.6}, 10, 0, 6})) << "fixed, whatever the size";
    EXPECT_DOUBLE_EQ(look.topLightRadius, 0.62 * 330);
    EXPECT_DOUBLE_EQ(look.bottomGlowRadius, 165);
    EXPECT_EQ(look.face[0], (GradientStop{{t.accent, 1}, 0}));
    EXPECT_EQ(look.face[1], (GradientStop{{t.top, 1}, 0.55}));
    EXPECT_EQ(look.face[2], (GradientStop{{t.bottom, 1}, 1}));
    EXPECT_EQ(look.slab, (Paint{t.bottom, 1}));
    EXPECT_EQ(look.bottomGlow, (Paint{t.glow, 0.35}));
    // Fewer than three corners are raised to three, the same floor RoundedPolygon applies, so the
    // look never reports a shape that cannot be drawn.
    EXPECT_EQ(glassEmblem(t, 2, 150).corners, 3);
    EXPECT_DOUBLE_EQ(glassEmblem(t, 4, 150).viewHeight, 150 * 0.865);
}

// The unit is the side divided by 28, so a side of 28 gives 1 and 84 gives 3. At 102 the unit is
// about 3.64 and the corner radius and symbol follow it, but the tile's shadow stays at the values
// for 3: a blur of 4.5 and an offset of 3. The symbol's own shadow has no such limit.
TEST(FeatureTile, MeasuresScaleWithTheSideAndTheShadowStopsGrowingAtThreeTimes) {
    const AreaTheme t = area::theme(Area::speed);
    struct Row {
        double side, unit, radius, symbol, symbolBlur, shadowBlur, shadowOffset;
    } rows[] = {
        {28, 1, 7, 17, 1, 1.5, 1},
        {54, 54.0 / 28, 13.5, 17 * 54.0 / 28, 54.0 / 28, 1.5 * 54.0 / 28, 54.0 / 28},
        {84, 3, 21, 51, 3, 4.5, 3},
        {102, 102.0 / 28, 25.5, 17 * 102.0 / 28, 102.0 / 28, 4.5, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.side);
        auto look = featureTile(t, r.side);
        EXPECT_DOUBLE_EQ(look.unit, r.unit);
        EXPECT_DOUBLE_EQ(look.cornerRadius, r.radius);
        EXPECT_DOUBLE_EQ(look.symbolSize, r.symbol);
        EXPECT_EQ(look.symbolShadow, (Shadow{{t.bottom, 0.35}, r.symbolBlur, 0, r.symbolBlur}));
        EXPECT_EQ(look.shadow, (Shadow{{Color::black, 0.22}, r.shadowBlur, 0, r.shadowOffset}));
        EXPECT_EQ(look.accentBottom, (Paint{t.accent, 0.62}));
    }
    // Rounded figures for two of the sides, 17 × 54 / 28 ≈ 32.79 and 17 × 102 / 28 ≈ 61.93, which
    // is why the tolerance is 0.05.
    EXPECT_NEAR(featureTile(t, 54).symbolSize, 32.8, 0.05);
    EXPECT_NEAR(featureTile(t, 102).symbolSize, 61.9, 0.05);
    EXPECT_EQ(featureLinkOpacity(true), 0.7);
    EXPECT_EQ(featureChevronOpacity(false), 0);
}

// Disabling takes the glow's opacity to zero but keeps its blur and offset, which belong to the
// placement: 22 and 6 inline, 24 and 0 floating. The whole orb dims to 0.45 in both.
TEST(ScanOrb, TheGlowIsThePlacementsAndGoesWhenDisabled) {
    const AreaTheme t = area::theme(Area::cleanup);
    struct Row {
        bool floating, enabled;
        Shadow glow;
        double opacity;
    } rows[] = {
        {false, true, {{t.glow, 0.7}, 22, 0, 6}, 1},
        {true, true, {{t.glow, 0.4}, 24, 0, 0}, 1},
        {false, false, {{t.glow, 0}, 22, 0, 6}, 0.45},
        {true, false, {{t.glow, 0}, 24, 0, 0}, 0.45},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.floating << r.enabled);
        auto look = scanOrb(t, r.floating, r.enabled);
        EXPECT_EQ(look.glow, r.glow);
        EXPECT_EQ(look.opacity, r.opacity);
    }
    // Apart from the glow, the placements look the same.
    auto inlineLook = scanOrb(t, false, true), floating = scanOrb(t, true, true);
    // Overwriting the one field that may differ lets the whole looks be compared, so a field added
    // later is covered too.
    floating.glow = inlineLook.glow;
    EXPECT_EQ(inlineLook, floating);
    EXPECT_EQ(inlineLook.ringSide, 108);
    EXPECT_EQ(inlineLook.disc[1], (GradientStop{{t.top, 1}, 0.35}));
    EXPECT_EQ(inlineLook.disc[2], (GradientStop{{t.accent, 1}, 1}));
}

TEST(ScanOrb, TheRingClampsItsArcAndTurnsOnlyWithMotion) {
    auto ring = [](FloatingOrb::Ring r) { return orbRing(r); };
    EXPECT_FALSE(ring(FloatingOrb::None{}).track);
    EXPECT_FALSE(ring(FloatingOrb::None{}).arc);
    struct Row {
        double fraction, arc;
    } rows[] = {{0, 0.02}, {-1, 0.02}, {0.01, 0.02}, {0.25, 0.25}, {1, 1}, {1.5, 1}, {std::nan(""), 0.02}};
    // The arc is held between 0.02 and 1, so even a fraction of zero shows a short piece. NaN must
    // land on 0.02 as well: it fails every ordered comparison, so a clamp that only asks whether
    // the value is below the low end or above the high end would let it through.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fraction);
        auto look = ring(FloatingOrb::Fraction{r.fraction});
        EXPECT_TRUE(look.track);
        EXPECT_EQ(look.arc, r.arc);
        EXPECT_FALSE(look.turning);
    }
    auto turning = ring(FloatingOrb::Turning{});
    EXPECT_TRUE(turning.turning);
    EXPECT_EQ(turning.arc, 0.22);
    // Its stroke covers radii 52.5 to 55.5: 4.5 points clear of the disc's edge at 48.
    EXPECT_EQ(turning.radius - turning.lineWidth / 2, 52.5);
    // With the line above, this fixes the radius at 54 and the stroke at 3. Twice that radius is
    // the ring side of 108 checked in the previous test.
    EXPECT_EQ(turning.radius + turning.lineWidth / 2, 55.5);
    // 270 and -90 are a full turn apart, so the arc looks the same at both ends and a repeated
    // turn shows no jump. The other two cases rest at -90.
    EXPECT_EQ(orbTurningRotation(true, false), 270);
    EXPECT_EQ(orbTurningRotation(true, true), -90);
    EXPECT_EQ(orbTurningRotation(false, false), -90);
    EXPECT_FALSE(orbTurningAnimates(true));
    EXPECT_EQ(motion::orbTurn, (Motion{1.2, motion::linear}));
    EXPECT_EQ(motion::orbProgress, (Motion{0.25, motion::easeOut}));
}

TEST(OrbPlaceholder, ItKeepsTheOrbAboveItsCentreAndGlowsThere) {
    const AreaTheme t = area::theme(Area::files);
    auto look = orbPlaceholder(t, 72, true);
    EXPECT_EQ(look.width, 96);
    EXPECT_EQ(look.height, 120);
    EXPECT_EQ(look.glowCentreAboveBottom, 72);
    EXPECT_EQ(look.glowDiameter, 260);
    EXPECT_EQ(look.glow, (Paint{t.glow, 0.3}));
    // The height is the given distance plus 48, half the placeholder's width: 72 + 48 = 120 and 16
    // + 48 = 64. The part above the orb's centre therefore stays the same while the space below it
    // varies.
    EXPECT_EQ(orbPlaceholder(t, 16, false).height, 64);
    EXPECT_EQ(orbPlaceholder(t, 16, false).glow, (Paint{t.glow, 0.1}));
}

}  // namespace
}  // namespace kiv
