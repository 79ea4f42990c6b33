// The Cleanup area's question before a clean and its results title.
#include <gtest/gtest.h>

#include "CleanerCore/Bytes.h"
#include "CleanupFeature/CleanupFeature.h"

namespace kiv {
namespace {

// The number goes into the id, so two items of one rule differ only if their numbers do. Each item
// weighs 1000 bytes, which makes an expected total the item count times 1000.
ScanItem item(const std::string& rule, int n) {
    ScanItem i;
    i.ruleID = rule;
    i.id = rule + "|/x/" + std::to_string(n);
    i.bytes = 1000;
    return i;
}

std::vector<ScanItem> items(std::initializer_list<std::pair<const char*, int>> counts) {
    std::vector<ScanItem> out;
    // Numbers run on across the rules: two backups and three Trash items get 0, 1 and then 2, 3,
    // 4.
    for (auto [rule, n] : counts)
        for (int k = 0; k < n; ++k) out.push_back(item(rule, static_cast<int>(out.size())));
    return out;
}

// Items in both kinds of Trash are added up and other rules are left out of the count: one
// external, one own and four caches ask about 2 items.
TEST(CleanupFeatureTest, AsksBeforeEmptyingATrashOrMovingBackupsAndNotOtherwise) {
    struct Case {
        const char* name;
        std::vector<ScanItem> items;
        std::optional<std::string> question;
    } cases[] = {
        {"one Trash item", items({{"junk.trash", 1}}), "Empty the Trash? The 1 item in it cannot be put back."},
        {"Trash wins over backups", items({{"junk.device-backups", 2}, {"junk.trash", 3}}),
         "Empty the Trash? The 3 items in it cannot be put back."},
        {"another drive's Trash", items({{"junk.external-trash", 1}, {"junk.trash", 1}, {"junk.user-caches", 4}}),
         "Empty the Trash? The 2 items in it cannot be put back."},
        {"two backups", items({{"junk.device-backups", 2}, {"junk.user-logs", 1}}), "Move 2 device backups to the Trash?"},
        {"one backup", items({{"junk.device-backups", 1}}), "Move 1 device backup to the Trash?"},
        {"caches and logs", items({{"junk.user-caches", 3}, {"junk.user-logs", 2}}), std::nullopt},
        // The comparison is the whole text, case and all.
        {"a look-alike rule", items({{"Junk.Trash", 1}, {"junk.trash.extra", 1}}), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function and the screen's own callback get the same items, so a screen wired to
        // another question fails here.
        EXPECT_EQ(CleanupFeature::confirmation(c.items), c.question);
        EXPECT_EQ(CleanupFeature::screen().confirmation(c.items), c.question);
    }
}

TEST(CleanupFeatureTest, ResultsTitleCountsTheWholeResult) {
    ScanResult empty;
    // A result without categories sums to zero and still gets a full sentence.
    EXPECT_EQ(CleanupFeature::resultsTitle(empty), "Your Mac has 0 KB of junk to clean.");
    ScanResult r;
    // Three items of 1000 bytes give the 3000 expected below.
    r.categories.push_back({"caches", "Caches", "archivebox", "", {{"g", "G", std::nullopt, items({{"junk.trash", 3}})}}});
    EXPECT_EQ(CleanupFeature::screen().resultsTitle(r), "Your Mac has " + Bytes::string(3000) + " of junk to clean.");
}

}  // namespace
}  // namespace kiv
