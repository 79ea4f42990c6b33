// The user defaults kept in a preferences file of a temporary home.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
    defaults->flush();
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

TEST(FileUserDefaults, AForeignValueThatCannotBeWrittenAgainIsTheOnlyOneLeftOut) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    const std::string file = home / "Library/Preferences/d.plist";
    // {"bad": an ASCII text of byte FF, "far": a date in 2951, "kept": [true]}, as another program wrote it.
    std::string farDate = "\x33";
    const double seconds = 3e10;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int k = 7; k >= 0; --k) farDate += static_cast<char>((bits >> (8 * k)) & 0xff);
    test::writeFile(file, test::binaryPropertyList({"\xD3\x01\x02\x03\x04\x05\x06", "\x53" "bad", "\x53" "far",
                                                    "\x54" "kept", "\x51\xFF", farDate, "\xA1\x07", "\x09"}));
    auto defaults = platform::openUserDefaults(locations, "d");
    ASSERT_EQ(defaults->text("bad"), "\xFF");

    ScopedLogCapture capture;
    EXPECT_NO_THROW(defaults->set("mine", 1));
    EXPECT_NO_THROW(defaults->remove("mine"));
    EXPECT_NO_THROW(defaults->set("mine", 2));
    defaults->flush();
    EXPECT_EQ(capture.sink().lines().size(), 1u);
    EXPECT_FALSE(defaults->object("bad"));
    const Date far = dateFromSeconds(3e10 + 978307200.0);
    EXPECT_EQ(PropertyList::fromFile(file),
              PropertyList(PropertyList::Dictionary{{"far", far}, {"kept", PropertyList::Array{true}}, {"mine", 2}}));
}

// Changes are written by the domain's own thread: reads never wait for the disk, the file ends
// with the last change, and it is there once the domain is gone.
TEST(FileUserDefaults, ARapidRunOfChangesIsReadAtOnceAndLeavesTheLastInTheFile) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    const std::string file = home / "Library/Preferences/d.plist";
    {
        auto defaults = platform::openUserDefaults(locations, "d");
        for (int i = 0; i < 200; ++i) {
            defaults->set("count", i);
            defaults->set("name", "n" + std::to_string(i));
            ASSERT_EQ(defaults->integer("count"), i);
            ASSERT_EQ(defaults->text("name"), "n" + std::to_string(i));
        }
        defaults->remove("name");
        EXPECT_FALSE(defaults->object("name"));
        // Another domain of this process, opened now, reads what was changed so far.
        EXPECT_EQ(platform::openUserDefaults(locations, "d")->integer("count"), 199);
        defaults->set("count", 200);
    }
    EXPECT_EQ(PropertyList::fromFile(file), PropertyList(PropertyList::Dictionary{{"count", 200}}));
    EXPECT_EQ(test::entries(home / "Library/Preferences"), std::vector<std::string>{"d.plist"});  // no temporary left
}

TEST(FileUserDefaults, AFileThatCannotBeWrittenIsLoggedAndTheValuesAreKept) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    test::writeFile(home / "Library/Preferences", "a file where the folder belongs");
    ScopedLogCapture capture;
    {
        auto defaults = platform::openUserDefaults(locations, "d");
        defaults->set("k", 1);
        defaults->flush();
        ASSERT_EQ(capture.sink().lines().size(), 1u);
        EXPECT_TRUE(capture.sink().lines()[0].starts_with("[storage] The settings could not be saved to " +
                                                          home / "Library/Preferences/d.plist"))
            << capture.sink().lines()[0];
        EXPECT_EQ(defaults->integer("k"), 1);
        defaults->set("k", 2);
        EXPECT_EQ(defaults->integer("k"), 2);
    }
    EXPECT_EQ(capture.sink().lines().size(), 2u);  // the last write, at the end, failed and said so too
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
