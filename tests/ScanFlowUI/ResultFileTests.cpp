/*
 * Checks the JSON form of a scan result in both directions. A result built in memory is converted,
 * dumped to a temporary file and read back, and both copies must equal the first. Malformed
 * documents are made by changing one place in a valid one, and the decoder's message has to begin
 * with the path of that place. Reading takes the finish time as an argument, so the tests share
 * one fixed date. The built-in sample is also run through the tile builder, which ties it to what
 * the summary can draw.
 */
#include "ScanFlowUI/ResultFile.h"

#include <gtest/gtest.h>

#include <set>

#include "ScanFlowUI/ResultTiles.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Goes into the built result and into the reads alike, so finishedAt can't be what makes two
// results differ.
const Date when = dateFromSeconds(1'750'000'000);

// Every member of the form, optional ones both present and absent.
ScanResult everyMember() {
    // Sets the optional members as well. The path mixes spaces and non-ASCII letters, so it also
    // shows that text comes back from the file unchanged.
    ScanItem full;
    full.id = full.path = "/Users/u/Library/Caches/é ü/Data";
    full.title = "Data";
    full.subtitle = "Spotify";
    // Far above the 32-bit limit of about 4.29 billion, so a size narrowed on the way out or in
    // would break the comparison.
    full.bytes = 9'000'000'000'000;
    full.safety = SafetyLevel::risky;
    full.privilege = Privilege::admin;
    // Two flags at once: a conversion that kept a single bit would not compare equal.
    full.flags = ItemFlags{ItemFlags::locked | ItemFlags::ownerRunning};
    full.reason = "Spotify is running.";
    full.iconPath = "/Users/u/Pictures/a.kivthumb.png";
    // Leaves subtitle, flags, reason and iconPath unset, which the round-trip test relies on when
    // it looks for missing keys. The privilege keeps its default and still has to be written,
    // because the decoder rejects an item without one.
    ScanItem bare;
    bare.id = bare.path = "/Users/u/.Trash/x";
    bare.title = "x";
    // Zero is the smallest size the decoder takes; -1 is among the rejected values below.
    bare.bytes = 0;
    bare.safety = SafetyLevel::review;

    // The malformed cases address this category as index 0 and need both its lock and its section,
    // so keep it first and keep both set.
    ScanCategory sectioned{"userCaches", "User cache files", "archivebox", "Why", {}, Requirement::administrator,
                           ScanSection{"systemJunk", "System Junk", "Because"}};
    sectioned.groups.push_back(ScanGroup{"g1", "Safari", "subtitle", {full, bare}});
    // A group with no title, no subtitle and no items. It has to be written with an empty items
    // array, since a group whose items key is missing is rejected.
    sectioned.groups.push_back(ScanGroup{"g2", "", std::nullopt, {}});
    ScanCategory plain{"duplicates", "Duplicates", "doc.on.doc", "", {}, std::nullopt, std::nullopt};
    return {{sectioned, plain, ScanCategory{"mail", "Mail", "paperclip", "", {}, Requirement::fullDiskAccess,
                                            std::nullopt}},
            when};
}

TEST(ResultFileTest, AResultSurvivesTheFileUnchanged) {
    const auto original = everyMember();
    const Json written = resultFile::toJSON(original);
    // Converts in memory before any file is involved, so a failure here points at the conversion
    // and one at the end of the test at writing or reading.
    EXPECT_EQ(resultFile::fromJSON(written, when), original);
    // Absent optionals are missing keys, and the enumerations keep their usual texts.
    const Json& bare = written["categories"][0]["groups"][0]["items"][1];
    EXPECT_FALSE(bare.contains("flags"));
    EXPECT_FALSE(bare.contains("reason"));
    EXPECT_FALSE(bare.contains("subtitle"));
    EXPECT_EQ(bare["safety"], "review");
    EXPECT_EQ(written["categories"][0]["lock"], "administrator");
    EXPECT_FALSE(written["categories"][1].contains("section"));

    // The dump is indented by two spaces, so this also shows that reading doesn't depend on a
    // compact layout.
    test::TempDir dir;
    const auto path = test::writeFile(dir / "result.json", written.dump(2));
    EXPECT_EQ(resultFile::read(path, when), original);
}

TEST(ResultFileTest, AnItemsIdIsItsPathAndSafetyMayBeANumber) {
    // Written by hand because toJSON would not be a test of this: the item carries no id key, and
    // its safety is a number instead of a text.
    const auto r = resultFile::fromJSON(Json::parse(R"({"categories":[{"id":"c","title":"C","symbol":"s",
        "explanation":"","groups":[{"id":"g","title":"","items":[{"path":"/a/b","title":"b","bytes":1,
        "safety":2,"privilege":"user"}]}]}]})"),
                                        when);
    const auto& item = r.categories[0].groups[0].items[0];
    EXPECT_EQ(item.id, "/a/b");
    // The number 2 reads as risky, which is the highest accepted; 3 is rejected in the test of
    // malformed members.
    EXPECT_EQ(item.safety, SafetyLevel::risky);
    EXPECT_EQ(r.finishedAt, when);
}

TEST(ResultFileTest, EachMalformedMemberIsRejectedByName) {
    const Json valid = resultFile::toJSON(everyMember());
    const std::string item = "/categories/0/groups/0/items/0";
    // One change to the valid document: a JSON pointer to the place, the value put there, and the
    // beginning of the message it must cause.
    struct Case {
        std::string pointer;
        std::optional<Json> value;  // none: the member is removed
        std::string expected;
    };
    // The pointers depend on the layout from everyMember(): group 0 holds the full item and then
    // the bare one, and group 1 is the empty group. Reordering them there would aim these cases at
    // other members. The messages write the same place with dots and brackets, so
    // /categories/0/groups/1/id becomes categories[0].groups[1].id.
    const std::vector<Case> cases = {
        {"/categories", std::nullopt, "categories: missing"},
        {"/categories", Json::object(), "categories: Expected an array but found object"},
        {"/categories/0", "x", "categories[0]: Expected an object but found string"},
        {"/categories/1/id", std::nullopt, "categories[1].id: missing"},
        {"/categories/0/title", 3, "categories[0].title: Expected a string but found number"},
        {"/categories/0/symbol", nullptr, "categories[0].symbol: null"},
        {"/categories/0/explanation", std::nullopt, "categories[0].explanation: missing"},
        {"/categories/0/lock", "root", "categories[0].lock: Cannot initialize Requirement from invalid String value root"},
        {"/categories/0/section", "systemJunk", "categories[0].section: Expected an object but found string"},
        {"/categories/0/section/title", std::nullopt, "categories[0].section.title: missing"},
        {"/categories/0/groups", std::nullopt, "categories[0].groups: missing"},
        {"/categories/0/groups/1", Json::array(), "categories[0].groups[1]: Expected an object but found array"},
        {"/categories/0/groups/1/id", false, "categories[0].groups[1].id: Expected a string but found boolean"},
        {"/categories/0/groups/0/subtitle", 1, "categories[0].groups[0].subtitle: Expected a string"},
        {"/categories/0/groups/1/items", std::nullopt, "categories[0].groups[1].items: missing"},
        {item + "/path", std::nullopt, "categories[0].groups[0].items[0].path: missing"},
        {item + "/path", "", "categories[0].groups[0].items[0].path: must not be empty"},
        {item + "/title", std::nullopt, "categories[0].groups[0].items[0].title: missing"},
        {item + "/bytes", "12", "categories[0].groups[0].items[0].bytes: Expected an integer but found string"},
        {item + "/bytes", 1.5, "categories[0].groups[0].items[0].bytes: Number 1.5 is not an integer that fits"},
        {item + "/bytes", -1, "categories[0].groups[0].items[0].bytes: must not be negative"},
        {item + "/bytes", Json::parse("18446744073709551615"), "categories[0].groups[0].items[0].bytes: Number"},
        {item + "/safety", "unsafe", "categories[0].groups[0].items[0].safety: Unknown safety level unsafe"},
        {item + "/safety", 3, "categories[0].groups[0].items[0].safety: Unknown safety level 3"},
        {item + "/privilege", "root", "categories[0].groups[0].items[0].privilege: Cannot initialize Privilege"},
        {item + "/privilege", std::nullopt, "categories[0].groups[0].items[0].privilege: missing"},
        {item + "/flags", "8", "categories[0].groups[0].items[0].flags: Expected an integer"},
        {item + "/reason", Json::array(), "categories[0].groups[0].items[0].reason: Expected a string"},
        {item + "/iconPath", true, "categories[0].groups[0].items[0].iconPath: Expected a string"},
        {"/categories/0/groups/0/items/1/subtitle", 0, "categories[0].groups[0].items[1].subtitle: Expected a string"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so an earlier change can't cause the error a later case
        // expects.
        Json doc = valid;
        const Json::json_pointer at(c.pointer);
        // Assigning through a pointer also adds a key that is absent, which the last case needs
        // because the bare item has no subtitle. Removal goes through the parent and erases by
        // key, so it works for object members and not for array elements.
        if (c.value)
            doc[at] = *c.value;
        else
            doc[at.parent_pointer()].erase(at.back());
        try {
            resultFile::fromJSON(doc, when);
            // Records the failure and lets the loop go on, so one run reports each document that
            // was wrongly accepted.
            ADD_FAILURE() << c.pointer << " was accepted";
        } catch (const DecodingError& e) {
            // rfind with position 0 matches at the very start or not at all, so the expected text
            // is a prefix. The bytes value 18446744073709551615, for example, is checked up to the
            // word Number.
            EXPECT_EQ(std::string(e.what()).rfind(c.expected, 0), 0u) << e.what();
        }
    }
    // An array at the root has no member to name, so the kind of error is all that is checked.
    EXPECT_THROW(resultFile::fromJSON(Json::array(), when), DecodingError);
}

TEST(ResultFileTest, AFileThatCannotBeReadOrIsNotJSONFailsClearly) {
    test::TempDir dir;
    EXPECT_THROW(resultFile::read(dir / "missing.json", when), std::runtime_error);
    // The text stops inside the array, so the file can be read but not parsed. The message must
    // tell that apart from a file that is missing.
    const auto broken = test::writeFile(dir / "broken.json", R"({"categories": [)");
    try {
        resultFile::read(broken, when);
        ADD_FAILURE() << "a broken file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is not JSON"), std::string::npos) << e.what();
    }
}

TEST(ResultFileTest, TheSampleShowsEveryKindOfPart) {
    const auto r = resultFile::sample(when);
    std::set<std::string> ids;
    bool admin = false, risky = false, lockedItem = false, lockedCategory = false;
    // One pass collects what the sample contains; a flag stays set once a single category or item
    // has shown the feature.
    for (const auto& c : r.categories) {
        ids.insert(c.id);
        lockedCategory |= c.lock.has_value();
        for (const auto& g : c.groups)
            for (const auto& i : g.items) {
                admin |= i.privilege == Privilege::admin;
                risky |= i.safety == SafetyLevel::risky;
                lockedItem |= i.isLocked();
            }
    }
    EXPECT_TRUE(ids.count("duplicates") && ids.count("photos.similar"));
    EXPECT_TRUE(admin && risky && lockedItem && lockedCategory);
    EXPECT_TRUE(hasSections(r));
    const auto tiles = ResultTiles::make(r, ResultTiles::limit, false);
    // Stops the test on a wrong count, as the lines below index into the list.
    ASSERT_EQ(tiles.size(), 5u);
    // Every kind of tile the summary draws, the lock tile among them.
    EXPECT_EQ(tiles[0].id, "section.category.duplicates");
    // A tile shows at most three symbols, so the sample needs three or more categories with items
    // in this section.
    EXPECT_EQ(tiles[1].id, "section.systemJunk");
    EXPECT_EQ(tiles[1].symbols.size(), 3u);
    EXPECT_TRUE(tiles.back().isLock);
    // The sample writes itself back as it reads.
    EXPECT_EQ(resultFile::fromJSON(resultFile::toJSON(r), when), r);
}

}  // namespace
}  // namespace kiv
