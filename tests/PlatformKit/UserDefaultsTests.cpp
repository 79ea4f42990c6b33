// The user defaults kept in a preferences file of a temporary home.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CleanerCore/Log.h"
#include "PlatformKit/UserDefaults.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;

TEST(FileUserDefaults, ChangesPersistInTheDomainFileAndAMissingFileIsEmpty) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    const std::string file = home / "Library/Preferences/com.example.app.plist";
    auto defaults = platform::openUserDefaults(locations, "com.example.app");
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    EXPECT_FALSE(test::exists(file));

    defaults->set("on", true);
    defaults->set("when", dateFromSeconds(1700000000.25));
    defaults->set("gone", "soon");
    defaults->remove("gone");
    defaults->remove("never there");
    EXPECT_EQ(PropertyList::fromFile(file),
              PropertyList(PropertyList::Dictionary{{"on", true}, {"when", dateFromSeconds(1700000000.25)}}));

    auto reopened = platform::openUserDefaults(locations, "com.example.app");
    EXPECT_EQ(reopened->boolean("on"), true);
    EXPECT_EQ(reopened->date("when"), dateFromSeconds(1700000000.25));
    EXPECT_FALSE(reopened->object("gone"));
    EXPECT_EQ(test::entries(home / "Library/Preferences"), std::vector<std::string>{"com.example.app.plist"});
}

TEST(FileUserDefaults, AnUnreadableFileIsAnEmptyDomainAndIsLogged) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    for (const char* contents : {"garbage", "<plist><array/></plist>"}) {
        test::writeFile(home / "Library/Preferences/d.plist", contents);
        ScopedLogCapture capture;
        auto defaults = platform::openUserDefaults(locations, "d");
        EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
        ASSERT_EQ(capture.sink().lines().size(), 1u) << contents;
        defaults->set("k", 1);
        EXPECT_EQ(platform::openUserDefaults(locations, "d")->integer("k"), 1);
    }
}

TEST(FileUserDefaults, RefusesValuesItCannotWriteAndDomainsThatAreNoFileName) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    auto defaults = platform::openUserDefaults(locations, "d");
    defaults->set("k", "kept");
    EXPECT_THROW(defaults->set("k", std::string("a\0b", 3)), platform::PropertyListError);
    EXPECT_EQ(defaults->text("k"), "kept");
    EXPECT_EQ(platform::openUserDefaults(locations, "d")->text("k"), "kept");
    for (const char* domain : {"", "../escape", ".hidden", "a/b"})
        EXPECT_THROW(platform::openUserDefaults(locations, domain), std::invalid_argument) << domain;
}

TEST(UserDefaults, TypedReadsGiveNoneForOtherKinds) {
    platform::InMemoryUserDefaults d(PropertyList::Dictionary{
        {"flag", 1},
        {"count", true},
        {"wide", PropertyList::Unsigned{UINT64_MAX}},
        {"names", PropertyList::Array{"a", 2}},
        {"runs", PropertyList::Dictionary{{"a", 1.5}, {"b", 2}}},
        {"badRuns", PropertyList::Dictionary{{"a", 1.5}, {"b", "x"}}},
    });
    EXPECT_FALSE(d.boolean("flag"));
    EXPECT_FALSE(d.integer("count"));
    EXPECT_FALSE(d.integer("wide"));
    EXPECT_FALSE(d.texts("names"));
    EXPECT_FALSE(d.text("missing"));
    EXPECT_EQ(d.numbers("runs"), (std::map<std::string, double>{{"a", 1.5}, {"b", 2.0}}));
    EXPECT_FALSE(d.numbers("badRuns"));
}

}  // namespace
}  // namespace kiv
