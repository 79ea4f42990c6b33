// The least menu-bar panel over actions that record their calls and answer when the test says.
#include <gtest/gtest.h>

#include "MenuFeature/MenuPanel.h"

namespace kiv {
namespace {

// Stands in for the application behind the panel. The lambdas hold `this`, so a `Recorded` must
// stay where it is and live as long as anything that may still call its actions.
struct Recorded {
    std::vector<std::string> calls;
    std::vector<MenuActions::Done<std::string>> memoryAnswers;
    MenuActions actions() {
        MenuActions a;
        // The two texts tell whether an area was passed. The first test expects plain "openApp",
        // so the panel's button must open the app without naming an area.
        a.openApp = [this](std::optional<Area> area) { calls.push_back(area ? "openApp area" : "openApp"); };
        a.freeUpMemory = [this](MenuActions::Done<std::string> done) {
            calls.push_back("freeUpMemory");
            // The callback is stored, not called, so the run stays unfinished until the test
            // answers it.
            memoryAnswers.push_back(std::move(done));
        };
        a.openSettings = [this] { calls.push_back("openSettings"); };
        a.quit = [this] { calls.push_back("quit"); };
        return a;
    }
};

TEST(MenuPanel, HeadingThenFourButtonsEachCallingItsActionOnce) {
    EXPECT_EQ(MenuPanel::heading, "Kiv Tidewell");
    EXPECT_EQ(MenuPanel::width, 320);
    std::vector<std::string_view> titles;
    for (const auto& b : MenuPanel::buttons()) titles.push_back(b.title);
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Open Kiv Tidewell", "Free Up Memory", "Settings\u2026",
                                                     "Quit Kiv Tidewell"}));
    Recorded r;
    MenuPanel panel(r.actions(), [] { return false; });
    // The memory run is never answered here, so this also shows that the settings and quit buttons
    // still work while it is in progress. Comparing the whole list afterwards catches a missing,
    // doubled or misplaced call.
    for (const auto& b : MenuPanel::buttons()) panel.press(b.button);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"openApp", "freeUpMemory", "openSettings", "quit"}));
}

TEST(MenuPanel, FreeingMemoryShowsItsTextAndDropsAPressWhileItRuns) {
    Recorded r;
    int asked = 0;
    // Answers true on odd calls and false on even ones. The two checks at the end therefore rely
    // on nothing having asked before them: one earlier call would swap their results.
    MenuPanel panel(r.actions(), [&] { return ++asked % 2 == 1; });
    int changes = 0;
    auto watch = panel.subscribe([&] { ++changes; });
    panel.press(MenuPanel::Button::freeUpMemory);
    EXPECT_TRUE(panel.freeingMemory());
    panel.press(MenuPanel::Button::freeUpMemory);
    // Only one callback was stored for two presses, so the second never reached the action. This
    // is an `ASSERT` because `front()` below needs an element.
    ASSERT_EQ(r.memoryAnswers.size(), 1u);
    EXPECT_FALSE(panel.memoryText());
    r.memoryAnswers.front()("1.5 GB more memory available.");
    EXPECT_FALSE(panel.freeingMemory());
    EXPECT_EQ(panel.memoryText(), "1.5 GB more memory available.");
    // One change for the start of the run and one for its answer. The dropped press must not
    // notify anyone.
    EXPECT_EQ(changes, 2);
    // A second run replaces the text.
    panel.press(MenuPanel::Button::freeUpMemory);
    // `back()` is the callback of the second run; the first one, at the front, has already been
    // used.
    r.memoryAnswers.back()("Done. Available memory did not change.");
    EXPECT_EQ(panel.memoryText(), "Done. Available memory did not change.");
    // The access test is asked at each call, never kept.
    EXPECT_TRUE(panel.hasFullDiskAccess());
    EXPECT_FALSE(panel.hasFullDiskAccess());
}

TEST(MenuPanel, AnAnswerAfterThePanelWentIsDropped) {
    Recorded r;
    auto panel = std::make_unique<MenuPanel>(r.actions(), nullptr);
    panel->press(MenuPanel::Button::freeUpMemory);
    // The unanswered callback lives on in `r`, so it outlasts the panel that handed it out.
    panel.reset();
    r.memoryAnswers.front()("late");  // must not touch the freed panel
    SUCCEED();
}

}  // namespace
}  // namespace kiv
