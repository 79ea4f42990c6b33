// The server's set-up over fixture bundles and homes: what it takes from a bundle's Info.plist, and
// that the build it reads decides whether a cached signed rule pack is used.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CleanerCore/Log.h"
#include "PlatformKit/PropertyList.h"
#include "RuleSigning.h"
#include "TestSupport/TestSupport.h"
#include "kiv_cleaner_mcp/ServerStart.h"

namespace kiv {
namespace {

using platform::PropertyList;

// The tests write an Info.plist into a temporary bundle and hand over the path of an executable
// inside it, from which the bundle's information is found. The first follows the build number from
// the plist through ServerStart to the choice of rule pack. The second reads the information
// alone, with keys missing, mistyped or in binary form, and the third checks which bundle
// identifiers lead to a settings store. The home folder lies inside the same temporary folder.
class ServerStartTest : public ::testing::Test {
protected:
    // An executable inside Fixture.app/Contents/Helpers whose Info.plist holds these keys.
    std::string bundleWith(const PropertyList& info, PropertyList::Format format = PropertyList::Format::xml) {
        // Only Contents is made: the returned path names a Helpers folder and an executable that
        // do not exist. Each call overwrites the plist of the call before.
        test::makeDirs(dir_ / "Fixture.app/Contents");
        platform::writePropertyListAtomically(dir_ / "Fixture.app/Contents/Info.plist", info, format);
        return dir_ / "Fixture.app/Contents/Helpers/kiv-cleaner-mcp";
    }

    ScopedLogCapture quiet_;
    test::TempDir dir_{"kiv-mcp-start"};
    // Needs dir_ to be declared first, as its home is a path below it.
    Locations locations_{dir_ / "home", "/", 501};
};

TEST_F(ServerStartTest, TheBuildIsStrictDecimalAndDecidesWhetherTheCachedRulePackFits) {
    // The built-in pack is version 2; the cached one is newer and needs build 50.
    test::RuleSigner signer;
    // Signed with a key made for this test, whose public half goes to each ServerStart below; the
    // cached pack is accepted against that key.
    test::writeFile(locations_.ownSupportFolder() + "/rules.signed.json", signer.signedFile(test::packJSON(3, 50)));
    struct Row {
        PropertyList build;
        std::int64_t expected;
    };
    // The whole text must be a number that fits 64 bits, with an optional sign and leading zeros
    // allowed. Anything else gives build 1, so one past the largest value falls to 1 and is not
    // clamped.
    const std::vector<Row> rows = {
        {"50", 50},
        {"+50", 50},
        {"0050", 50},
        {"-3", -3},
        {"49", 49},
        {"50a", 1},
        {"5.0", 1},
        {" 50", 1},
        {"", 1},
        {"+", 1},
        {"--5", 1},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 1},
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", 1},
        {"٥٠", 1},  // Arabic-Indic digits are not decimal digits here
        {50, 1},     // a number, not a text
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.build.text() ? "\"" + *row.build.text() + "\"" : std::string("the number 50"));
        const ServerStart start(locations_, bundleWith(PropertyList::Dictionary{{"CFBundleVersion", row.build}}),
                                signer.publicKeyBase64());
        EXPECT_EQ(start.app().build, row.expected);
        EXPECT_EQ(start.rules()->appBuild(), row.expected);
        // Build 50 gets the cached version 3, while 49 stays on the built-in version 2. So does
        // every unreadable build, because its fallback of 1 is below 50.
        EXPECT_EQ(start.rules()->current().version, row.expected >= 50 ? 3 : 2);
    }
}

TEST_F(ServerStartTest, EachKeyOfTheAppInformationFallsBackOnItsOwn) {
    struct Row {
        const char* name;
        // Empty means that no plist is written, and not even the Contents folder is made.
        std::optional<PropertyList> info;
        AppInformation expected;
    };
    const PropertyList::Dictionary all{{"CFBundleShortVersionString", "2.4.1"},
                                       {"CFBundleVersion", "240"},
                                       {"CFBundleIdentifier", "com.kiv.tidewell.mac"}};
    // One bad key leaves the others alone. The identifier "../x" is reported unchanged here; it is
    // appDefaults that turns it down.
    const std::vector<Row> rows = {
        {"all three", all, {"2.4.1", 240, "com.kiv.tidewell.mac"}},
        {"only a version", PropertyList::Dictionary{{"CFBundleShortVersionString", "3.0"}}, {"3.0", 1, std::nullopt}},
        {"only an identifier", PropertyList::Dictionary{{"CFBundleIdentifier", "../x"}}, {"development", 1, "../x"}},
        {"keys of other types",
         PropertyList::Dictionary{{"CFBundleShortVersionString", 3}, {"CFBundleIdentifier", true}, {"CFBundleVersion", 2.0}},
         {"development", 1, std::nullopt}},
        {"not a dictionary", PropertyList(PropertyList::Array{"2.4.1"}), {}},
        {"no file", std::nullopt, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has a bundle of its own, so the row without a file cannot pick up the plist of
        // an earlier one.
        const std::string contents = dir_ / (std::string(row.name) + ".app/Contents");
        if (row.info) {
            test::makeDirs(contents);
            platform::writePropertyListAtomically(contents + "/Info.plist", *row.info);
        }
        const std::string executable = contents + "/Helpers/kiv-cleaner-mcp";
        EXPECT_EQ(AppInformation::of(executable), row.expected);
    }
    EXPECT_EQ(AppInformation::of(std::nullopt), AppInformation{});
    EXPECT_EQ(AppInformation::of(bundleWith(all, PropertyList::Format::binary)),
              (AppInformation{"2.4.1", 240, "com.kiv.tidewell.mac"}));
}

TEST_F(ServerStartTest, ABundleIdentifierThatIsNoPlainFileNameOpensNoSettings) {
    for (const char* identifier : {"", ".", "..", "../x", "a/b", "/etc/passwd"}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(appDefaults(locations_, std::string(identifier)), nullptr);
    }
    // The explicit length keeps the zero byte inside the string; built from the literal alone it
    // would end after "a" and be an ordinary name.
    EXPECT_EQ(appDefaults(locations_, std::string("a\0b", 3)), nullptr);
    EXPECT_EQ(appDefaults(locations_, std::nullopt), nullptr);
    EXPECT_NE(appDefaults(locations_, std::string("com.kiv.tidewell.mac")), nullptr);
    // Even the accepted identifier leaves no trace: asking for the settings must not create a
    // Library folder in the home.
    EXPECT_FALSE(test::exists(dir_ / "home/Library"));
}

}  // namespace
}  // namespace kiv
