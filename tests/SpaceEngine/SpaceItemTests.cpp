/*
 * Measures a small disk laid out in a temporary folder and checks which nodes become items the
 * user may tick, which come back locked and with what reason, and which give no item. The fixture
 * ties the engine, the cleaner and the Trash to one made-up home. Files are written first, then
 * measured, and one is deleted afterwards so that tree and disk disagree. At the end a tickable
 * item is cleaned and must turn up in that home's Trash.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FileSystemKit/FileFacts.h"
#include "SpaceEngine/SpaceEngine.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using test::writeFile;

// Members are initialised in the order they are declared, and each of the first four builds on
// earlier ones: home on t, locations on both, context on locations. Reordering them would read a
// member before it exists.
struct Fixture {
    test::TempDir t{"kiv-space-item"};
    std::string home = t / "Users/me";
    Locations locations{home, t.path(), 0};
    ScanContext context{locations, false, {}, {}, {}};
    std::shared_ptr<ItemCleaner> cleaner;
    std::unique_ptr<SpaceEngine> engine;

    Fixture() {
        // The gate's protected paths and its Trash come from the same home as the measured files,
        // so a clean stays inside the temporary folder.
        auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), false, nullptr,
                                                  std::make_shared<platform::UserTrash>(home, 0));
        cleaner = std::make_shared<ItemCleaner>(gate, nullptr, 0);
        engine = std::make_unique<SpaceEngine>(cleaner, [](Seconds, std::stop_token) { return false; });
    }
    SpaceTree measure() {
        CancellationFlag cancel;
        return engine->measure(t.path(), context, nullptr, cancel);
    }
};

TEST(SpaceEngineItem, SaysWhetherEachNodeMayGoAndWhy) {
    Fixture f;
    const std::string& h = f.home;
    // Files over 1,000,000 bytes get a node of their own and can be looked up by path; `small.txt`
    // below is folded into the folder's small-files node.
    const std::string big = writeFile(h + "/Projects/big.bin", std::string(1'200'000, 'x'));
    writeFile(h + "/Projects/small.txt", "x");
    writeFile(h + "/.Trash/old.bin", std::string(1'100'000, 'x'));
    writeFile(f.t / "Volumes/USB/.Trashes/501/x.bin", std::string(1'100'000, 'x'));
    test::chownPath(writeFile(h + "/Projects/theirs.bin", std::string(1'100'000, 'x')), test::nobody);
    writeFile(h + "/Library/Caches/c", "x");
    writeFile(f.t / "top/file", "x");
    writeFile(h + "/Projects/gone.bin", std::string(1'100'000, 'x'));
    SpaceTree tree = f.measure();
    // Deleted after the measure: the tree still has the node, but there is no longer a file to
    // make an item from.
    ASSERT_EQ(::unlink((h + "/Projects/gone.bin").c_str()), 0);

    // An absent item could also mean that the path has no node, so the lookup is checked
    // separately.
    auto item = [&](const std::string& path) {
        auto index = tree.index(path);
        EXPECT_TRUE(index) << path;
        return index ? f.engine->item(*index, tree, f.context) : std::nullopt;
    };

    struct Row {
        std::string path;
        std::optional<std::string> lockedWith;  // absent: the user may tick it
        Privilege privilege = Privilege::user;
    };
    const std::vector<Row> rows = {
        {big, std::nullopt},
        {h + "/Projects", std::nullopt},
        {h + "/.Trash/old.bin", SpaceEngine::inTrashReason},
        {f.t / "Volumes/USB/.Trashes/501/x.bin", SpaceEngine::inTrashReason},
        {f.t / "Volumes/USB/.Trashes", SpaceEngine::inTrashReason},
        {h + "/Projects/theirs.bin", SpaceEngine::otherOwnerReason, Privilege::admin},
        {h + "/Library", std::string(ProtectedPaths::exactText)},
        {f.t / "top", "It is a top-level folder."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        auto i = item(r.path);
        ASSERT_TRUE(i);
        EXPECT_EQ(i->isLocked(), r.lockedWith.has_value());
        // An item that is not locked carries a reason too, the one for moving to the Trash.
        EXPECT_EQ(i->reason, r.lockedWith.value_or(SpaceEngine::trashReason));
        EXPECT_EQ(i->privilege, r.privilege);
    }

    const int bigIndex = *tree.index(big);
    const SpaceNode node = tree.node(bigIndex);
    EXPECT_EQ(*item(big), ScanItem(big, "big.bin", std::nullopt, node.bytes, SafetyLevel::review, RemovalMethod::trash,
                                   Privilege::user, "space.map", h + "/Projects", SpaceEngine::trashReason,
                                   FileFacts::identity(big), ItemFlags{ItemFlags::strictIdentity},
                                   dateFromSeconds(static_cast<double>(node.modified))));
    EXPECT_EQ(item(big)->id, "space.map|" + big);

    // Nothing to offer: the root, a small-files node, an entry gone since the measure.
    EXPECT_EQ(f.engine->item(0, tree, f.context), std::nullopt);
    EXPECT_EQ(item(h + "/Projects/gone.bin"), std::nullopt);
    std::optional<int> smallFiles;
    // A small-files node cannot be looked up by a path, so it is found by its kind among the
    // folder's children.
    for (int c : tree.children(*tree.index(h + "/Projects")))
        if (tree.kind(c) == SpaceNode::Kind::smallFiles) smallFiles = c;
    ASSERT_TRUE(smallFiles);
    EXPECT_EQ(f.engine->item(*smallFiles, tree, f.context), std::nullopt);

    // A tickable item goes to the fixture home's Trash through the item cleaner.
    CancellationFlag cancel;
    CleanReport report = f.engine->clean({*item(big)}, nullptr, cancel);
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].outcome, ItemOutcome::removed(node.bytes));
    EXPECT_FALSE(test::exists(big));
    EXPECT_TRUE(test::exists(h + "/.Trash/big.bin"));
}

}  // namespace
}  // namespace kiv
