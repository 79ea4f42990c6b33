// The small components' choices: the tick box's symbol, tint and spoken state, the row tint, the
// usage bar's fill and spoken percentage, the lock notice's button, and the relative date's
// "just now" before the locale's words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DesignSystem/Components.h"

namespace kiv {
namespace {

using namespace looks;

TEST(TriStateCheckbox, EachStateHasItsSymbolTintAndSpokenValue) {
    // The mixed state shares the active tint with the ticked one, so a partly ticked box differs
    // from a full one only by its symbol and its spoken value.
    struct Row {
        TriStateCheckboxState state;
        const char* symbol;
        bool active;
        const char* spoken;
    } rows[] = {
        {TriStateCheckboxState::on, "checkmark.square.fill", true, "ticked"},
        {TriStateCheckboxState::off, "square", false, "not ticked"},
        {TriStateCheckboxState::mixed, "minus.square.fill", true, "partly ticked"},
    };
    for (const auto& r : rows) {
        auto look = triStateCheckbox(r.state);
        EXPECT_EQ(look.symbol, r.symbol);
        EXPECT_EQ(look.tintActive, r.active) << r.symbol;
        EXPECT_EQ(look.spokenValue, r.spoken);
        // Size and frame are the same in all three states, so a row does not shift when its box is
        // clicked.
        EXPECT_DOUBLE_EQ(look.symbolSize, 15);
        EXPECT_DOUBLE_EQ(look.frame, 20);
    }
}

TEST(RowTint, AProminentRowIsWhiteThenTheSurfacesTintThenSecondary) {
    const AreaTheme theme = area::theme(Area::storageMap);
    const Color secondaryLight = SystemColor::secondaryLabel.light, secondaryDark = SystemColor::secondaryLabel.dark;
    // The rows follow the order of the rule. Prominent wins over all else and gives white, even
    // when the row is not active. Next, an active row takes the theme's accent on an immersive
    // surface and the app's blue on a standard one. What is left gets the secondary label colour
    // of its appearance.
    struct Row {
        bool active, prominent;
        Surface surface;
        Appearance appearance;
        Color expected;
    } rows[] = {
        {true, true, Surface::immersive, Appearance::light, Color::white},
        {false, true, Surface::standard, Appearance::light, Color::white},
        {true, false, Surface::immersive, Appearance::light, theme.accent},
        {true, false, Surface::standard, Appearance::dark, Color::kivBlue},
        {false, false, Surface::immersive, Appearance::light, secondaryLight},
        {false, false, Surface::standard, Appearance::dark, secondaryDark},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rowTint(r.active, r.prominent, r.surface, theme, r.appearance), r.expected)
            << r.active << r.prominent << static_cast<int>(r.surface);
}

TEST(UsageBar, TheFillIsHeldToTheBarWithANubAndTheSpokenPercentIsNot) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // A double outside these limits has no defined conversion to an integer in C++, so the
    // percentage must be held to them before it is converted.
    constexpr auto top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    // In a bar 200 wide, 0.426 fills 85.2, 0.005 would fill 1 and is raised to 4, and 1.5 would
    // fill 300 and is cut to 200. Percentages are not cut to 0 to 100, and halves round away from
    // zero: 12.5 becomes 13 and -0.5 becomes -1. Not a number gives the nub and 0. 9.2e16 times
    // 100 still fits in 64 bits, so it is kept, whereas 1e300 stops at the top.
    struct Row {
        double fraction;
        double fill;  // in a bar 200 wide
        std::int64_t percent;
    } rows[] = {
        {0, 4, 0},          {0.426, 85.2, 43},       {0.125, 25, 13},  {0.005, 4, 1},
        {-0.005, 4, -1},    {-0.2, 4, -20},          {1.5, 200, 150},  {1, 200, 100},
        {nan, 4, 0},        {1e300, 200, top},       {-1e300, 4, bottom},
        {inf, 200, top},    {-inf, 4, bottom},       {9.2e16, 200, 9200000000000000000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.fraction);
        // The fill may be off by a rounding error of the multiplication; the percentage is a whole
        // number and must match exactly.
        EXPECT_NEAR(usageBarFill(200, r.fraction), r.fill, 1e-9);
        EXPECT_EQ(usageBarPercent(r.fraction), r.percent);
    }
    // A bar with no room still shows its nub.
    EXPECT_DOUBLE_EQ(usageBarFill(0, 0.5), 4);
    EXPECT_EQ(usageBar(Appearance::dark).track, (Paint{SystemColor::secondaryLabel.dark, 0.2}));
    EXPECT_DOUBLE_EQ(usageBar(Appearance::light).height, 6);
}

TEST(LockNotice, OnlyFullDiskAccessWithAnActionHasAButton) {
    // A button needs both a requirement that a setting can meet and an action to run. An
    // administrator's password gets no button, even when an action is given.
    struct Row {
        Requirement requirement;
        bool action, button;
    } rows[] = {
        {Requirement::fullDiskAccess, true, true},
        {Requirement::fullDiskAccess, false, false},
        {Requirement::administrator, true, false},
        {Requirement::administrator, false, false},
    };
    for (const auto& r : rows) EXPECT_EQ(lockNotice(r.requirement, r.action).showsButton, r.button);
    EXPECT_EQ(lockNotice(Requirement::administrator, true).message, "Removing these needs an administrator password.");
    // Without an action the notice still explains itself; only the button goes.
    EXPECT_EQ(lockNotice(Requirement::fullDiskAccess, false).message,
              "macOS shows these files only to apps with Full Disk Access.");
    // The title ends in the single ellipsis character, not in three full stops.
    EXPECT_EQ(lockNotice(Requirement::fullDiskAccess, true).buttonTitle, "Allow Full Disk Access\u2026");
    EXPECT_EQ(lockNotice(Requirement::fullDiskAccess, true).fill, (Paint{Color::kivGold, 0.12}));
}

TEST(RelativeText, UnderAMinuteAgoOrAheadIsJustNowElseTheLocalesWords) {
    // Midsummer, so that no clock change lies in the days counted back.
    const Date now = dateFromSeconds(1750075200);  // 2025-06-16 12:00 UTC
    // Counts back from the fixed now, so the results do not depend on when the test runs.
    const auto ago = [&](double seconds) { return now - Seconds(seconds); };
    // The border is exactly 60 seconds: 59.999 is still "just now" and 60 is "1 minute ago". A
    // date ahead has a negative age, so even an hour ahead reads "just now". That phrase is the
    // same in every locale, as the German row shows, while the counted texts follow the locale.
    struct Row {
        Date date;
        const char* locale;
        const char* text;
    } rows[] = {
        {ago(59), "en_US", "just now"},
        {ago(59.999), "de_DE", "just now"},
        {now, "en_US", "just now"},
        {now + Seconds(3600), "en_US", "just now"},
        {ago(60), "en_US", "1 minute ago"},
        {ago(60), "de_DE", "vor 1 Minute"},
        {ago(2 * 3600), "en_US", "2 hours ago"},
        {ago(2 * 3600), "de_DE", "vor 2 Stunden"},
        {ago(3 * 86400), "en_US", "3 days ago"},
        {ago(3 * 86400), "de_DE", "vor 3 Tagen"},
        // Counted, never named: no "yesterday".
        {ago(86400), "en_US", "1 day ago"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(relativeText(r.date, now, r.locale), r.text) << r.locale << " " << (now - r.date).count();
}

}  // namespace
}  // namespace kiv
