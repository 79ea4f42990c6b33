/*
 * Checks how command line arguments become AppOptions, or an OptionsError with a message for the
 * user. The tests go through two helpers that unpack the parser's result from opposite sides, one
 * expecting options and the other a refusal. Together they cover the defaults, the reading of each
 * value and the exact wording of the refusals.
 */
#include <gtest/gtest.h>

#include "AppOptions.h"

namespace kiv::app {
namespace {

// A refusal is recorded as a failure with its message, and default options are returned so that
// the test can go on without reading the wrong alternative of the variant.
AppOptions parsed(const std::vector<std::string>& arguments) {
    auto result = parseOptions(arguments);
    if (auto error = std::get_if<OptionsError>(&result)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<AppOptions>(result);
}

std::string refused(const std::vector<std::string>& arguments) {
    auto result = parseOptions(arguments);
    auto error = std::get_if<OptionsError>(&result);
    // "accepted" is not one of the expected reasons, so arguments that wrongly pass show up as a
    // plain mismatch.
    return error ? error->message : "accepted";
}

TEST(AppOptions, DefaultsShowTheMainWindowInTheCleanupAreaImmersive) {
    AppOptions o = parsed({});
    EXPECT_EQ(o.page, "main");
    EXPECT_EQ(o.area, Area::cleanup);
    EXPECT_EQ(o.surface, Surface::immersive);
    EXPECT_FALSE(o.size);
    EXPECT_FALSE(o.reduceMotion);
    EXPECT_FALSE(o.floatingOrb);
    EXPECT_FALSE(o.tree);
}

TEST(AppOptions, EveryOptionIsRead) {
    AppOptions o = parsed({"--page", "controls", "--area", "storageMap", "--surface", "standard", "--size", "640x480",
                           "--reduce-motion", "--floating-orb", "--appearance", "dark", "--screenshot", "a.png", "--tree",
                           "a.json"});
    EXPECT_EQ(o.page, "controls");
    EXPECT_EQ(o.area, Area::storageMap);
    EXPECT_EQ(o.surface, Surface::standard);
    EXPECT_EQ(o.size, (Size{640, 480}));
    EXPECT_TRUE(o.reduceMotion);
    EXPECT_TRUE(o.floatingOrb);
    EXPECT_EQ(o.appearance, "dark");
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.tree, "a.json");
    // "none" is a valid value that clears the area, whereas leaving the option out gives cleanup.
    EXPECT_FALSE(parsed({"--area", "none"}).area) << "outside any area";
    const AppOptions results = parsed({"--page", "results", "--result", "r.json", "--log-services"});
    EXPECT_EQ(results.page, "results");
    EXPECT_EQ(results.result, "r.json");
    EXPECT_TRUE(results.logServices);
    // Back to the first set of options, which named neither of these, to show that they stay unset
    // unless given.
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(o.logServices);
    EXPECT_EQ(parsed({"--page", "review", "--confirm", "Move them?"}).confirm, "Move them?");
    EXPECT_FALSE(o.confirm);
    EXPECT_EQ(parsed({"--size", "300x900"}).size, (Size{300, 900})) << "below the window's smallest size too";
}

TEST(AppOptions, BadValuesAreRefusedWithAReason) {
    const std::string size = "--size takes WIDTHxHEIGHT in whole points, such as 900x620";
    // Arguments and the full message expected for them. A missing value gets the same message as a
    // bad one, area names are matched with their case, and an empty file name counts as none.
    struct Row {
        std::vector<std::string> arguments;
        std::string reason;
    } rows[] = {
        {{"--size", "1200"}, size},
        {{"--size", "0x100"}, size},
        {{"--size", "-5x100"}, size},
        {{"--size", "12.5x100"}, size},
        {{"--size", "100x"}, size},
        {{"--size"}, size},
        {{"--area", "Cleanup"}, "--area takes an area's raw value (such as cleanup) or none"},
        {{"--area"}, "--area takes an area's raw value (such as cleanup) or none"},
        {{"--surface", "glass"}, "--surface takes standard or immersive"},
        {{"--page", "orbs"}, "--page takes main, tokens, fonts, controls, glass, components, hero, results, history, flow, review, smartscan, cleanup or files"},
        {{"--result"}, "--result needs a file name"},
        {{"--result", ""}, "--result needs a file name"},
        {{"--tree", "t.json"}, "--tree needs --screenshot"},
        {{"--tree"}, "--tree needs a file name"},
        {{"--confirm"}, "--confirm needs the question's text"},
    };
    // The first argument labels a failure, so a row must have at least one.
    for (const auto& r : rows) EXPECT_EQ(refused(r.arguments), r.reason) << r.arguments.front();
}

}  // namespace
}  // namespace kiv::app
