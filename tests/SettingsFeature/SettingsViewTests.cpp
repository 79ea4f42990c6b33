// The least settings view over a settings store on defaults the test keeps.
#include <gtest/gtest.h>

#include "PlatformKit/UserDefaults.h"
#include "SettingsFeature/SettingsView.h"

namespace kiv {
namespace {

TEST(SettingsView, TheTwoSwitchesReadAndWriteTheStoreItself) {
    auto defaults = std::make_shared<platform::InMemoryUserDefaults>();
    SettingsStore store(defaults);
    SettingsView view(store, {});
    std::vector<std::string_view> titles;
    for (const auto& r : SettingsView::rows()) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string_view>{"Show in the menu bar", "Show in the Dock"}));
    EXPECT_EQ(SettingsView::width, 780);
    EXPECT_EQ(SettingsView::height, 500);

    EXPECT_TRUE(view.value("menuBarEnabled"));
    EXPECT_TRUE(view.value("showDockIcon"));
    view.set("menuBarEnabled", false);
    EXPECT_FALSE(store.menuBarEnabled.value());
    EXPECT_TRUE(store.showDockIcon.value());
    store.showDockIcon.set(false);
    EXPECT_FALSE(view.value("showDockIcon"));
    // An unknown row reads off and writes nothing.
    view.set("playSounds", false);
    EXPECT_FALSE(view.value("playSounds"));
    EXPECT_TRUE(store.playSounds.value());
    // Written through: a store made afresh over the defaults reads the same.
    SettingsStore again(defaults);
    EXPECT_FALSE(again.menuBarEnabled.value());
}

}  // namespace
}  // namespace kiv
