/*
 * Checks the tree of measured nodes: how a flat list is assembled into sums and ordered child
 * lists, how paths and indices translate into each other, and how removals and moves adjust the
 * totals. Most tests share one hand-built tree whose two main branches hold equal bytes, so ties
 * are tested as well. The last test applies random changes to random trees and walks the result
 * after every step. A node's index is its position in the list, and the tests rely on it staying
 * the same through removals and moves.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "SpaceEngine/SpaceTree.h"

namespace kiv {
namespace {

using Kind = SpaceNode::Kind;

// Folders start with 0 bytes and 0 files, which leaves the sums to the assembly.
SpaceNode folder(std::string name, std::int32_t parent, std::int64_t modified) {
    return {std::move(name), parent, Kind::folder, 0, 0, false, false, modified};
}
SpaceNode file(std::string name, std::int32_t parent, std::int64_t bytes, std::int64_t modified) {
    return {std::move(name), parent, Kind::file, bytes, 1, false, false, modified};
}
// One node stands for several files, so the count goes into both the name and the file count.
SpaceNode small(std::int32_t count, std::int32_t parent, std::int64_t bytes, std::int64_t modified) {
    return {SpaceNode::smallFilesName(count), parent, Kind::smallFiles, bytes, count, false, false, modified};
}

// Both spellings show the same name but differ in their bytes. The nodes store the composed one
// and lookups use the other, so a plain byte comparison would fail.
const std::string cafe = "Caf\xC3\xA9";             // composed é
const std::string cafeDecomposed = "Cafe\xCC\x81";  // e + combining acute

// /Users/me/{Documents/{film.mov, 3 small files}, Library/cache.db, Café/a.bin},
// /Applications/Tool.app/{Tool, Helper, 3 small files}. Users and Applications both hold 9,030,000.
std::vector<SpaceNode> fixture() {
    // Each parent is given by its position and comes before its children. The totals tie on
    // purpose: 5,000,000 + 30,000 + 2,000,000 + 2,000,000 for Users and 5,000,000 + 4,000,000 +
    // 30,000 for Applications.
    return {
        folder("Macintosh HD", -1, 0),              // 0
        folder("Users", 0, 10),                     // 1
        folder("me", 1, 20),                        // 2
        folder("Documents", 2, 30),                 // 3
        file("film.mov", 3, 5'000'000, 400),        // 4
        small(3, 3, 30'000, 500),                   // 5
        folder("Library", 2, 40),                   // 6
        file("cache.db", 6, 2'000'000, 100),        // 7
        folder(cafe, 2, 50),                        // 8
        file("a.bin", 8, 2'000'000, 60),            // 9
        folder("Applications", 0, 70),              // 10
        folder("Tool.app", 10, 80),                 // 11
        file("Tool", 11, 5'000'000, 90),            // 12
        file("Helper", 11, 4'000'000, 95),          // 13
        small(3, 11, 30'000, 85),                   // 14
    };
}

SpaceTree tree(std::string root = "/") { return SpaceTree::assemble(std::move(root), fixture(), 1.5, 2); }

TEST(SpaceTree, AssemblingAddsUpFoldersAndOrdersChildrenLargestFirstLaterFirstOnTies) {
    SpaceTree t = tree();
    EXPECT_EQ(t.nodeCount(), 15u);
    EXPECT_EQ(t.seconds(), 1.5);
    EXPECT_EQ(t.unreadableFolders(), 2);
    EXPECT_EQ(t.totalBytes(), 18'060'000);

    struct Row {
        int index;
        std::int64_t bytes;
        std::int32_t files;
        std::int64_t modified;
        std::vector<int> children;
    };
    // A folder's time becomes the newest of its own and those below it: node 10 starts with 70,
    // holds a folder with 80 and files up to 95, and ends with 95. Node 2 shows order and tie
    // together: 3 leads with 5,030,000, then 8 comes before 6 at 2,000,000 each.
    for (const Row& r : std::vector<Row>{
             {0, 18'060'000, 11, 500, {10, 1}},  // equal totals: the later node first
             {1, 9'030'000, 6, 500, {2}},
             {2, 9'030'000, 6, 500, {3, 8, 6}},
             {3, 5'030'000, 4, 500, {4, 5}},
             {6, 2'000'000, 1, 100, {7}},
             {8, 2'000'000, 1, 60, {9}},
             {10, 9'030'000, 5, 95, {11}},
             {11, 9'030'000, 5, 95, {12, 13, 14}},
             {4, 5'000'000, 1, 400, {}},
         }) {
        SCOPED_TRACE(r.index);
        SpaceNode n = t.node(r.index);
        EXPECT_EQ(n.bytes, r.bytes);
        EXPECT_EQ(n.fileCount, r.files);
        EXPECT_EQ(n.modified, r.modified);
        EXPECT_EQ(t.children(r.index), r.children);
    }
    EXPECT_EQ(t.node(8).name, cafe);
    EXPECT_EQ(t.node(5), (SpaceNode{"3 small files", 3, Kind::smallFiles, 30'000, 3, false, false, 500}));
    EXPECT_EQ(SpaceNode::smallFilesName(1), "1 small file");
    EXPECT_EQ(SpaceNode::kindFromRawValue(2), Kind::smallFiles);
    EXPECT_EQ(SpaceNode::kindFromRawValue(3), std::nullopt);
    // Node 1 names node 2 as its parent, which comes later in the list, and assembling refuses
    // that order.
    EXPECT_THROW(SpaceTree::assemble("/", {folder("r", -1, 0), folder("a", 2, 0), folder("b", 0, 0)}, 0, 0),
                 std::invalid_argument);
}

TEST(SpaceTree, PathsIndicesAndTrailsUnderTheSystemRootAndAnotherRoot) {
    struct Row {
        std::string root;
        std::vector<std::pair<int, std::string>> paths;
        std::vector<std::pair<std::string, std::optional<int>>> lookups;
    };
    // A small-files node answers with its folder's path, since its name is no real file, and
    // looking that name up finds nothing. An index below 0 gives the root's path. Under the second
    // root, a folder that merely starts with the same letters must not match, nor may a path above
    // the root.
    const std::vector<Row> rows = {
        {"/",
         {{0, "/"}, {-4, "/"}, {1, "/Users"}, {4, "/Users/me/Documents/film.mov"}, {5, "/Users/me/Documents"},
          {14, "/Applications/Tool.app"}},
         {{"/", 0},
          {"/Users", 1},
          {"//Users//me/", 2},
          {"/Users/me/" + cafeDecomposed, 8},
          {"/Users/me/" + cafeDecomposed + "/a.bin", 9},
          {"/Users/me/Documents/3 small files", std::nullopt},
          {"/Users/me/Documents/film.mov/inside", std::nullopt},
          {"/Users/you", std::nullopt},
          {"Users", std::nullopt}}},
        {"/Volumes/" + cafe,
         {{0, "/Volumes/" + cafe}, {1, "/Volumes/" + cafe + "/Users"}, {5, "/Volumes/" + cafe + "/Users/me/Documents"}},
         {{"/Volumes/" + cafeDecomposed, 0},
          {"/Volumes/" + cafe + "/", 0},
          {"/Volumes/" + cafeDecomposed + "/Users/me", 2},
          {"/Volumes/" + cafe + "s/Users", std::nullopt},
          {"/Volumes", std::nullopt},
          {"/Users", std::nullopt}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.root);
        SpaceTree t = tree(r.root);
        for (const auto& [index, path] : r.paths) EXPECT_EQ(t.path(index), path) << index;
        for (const auto& [path, index] : r.lookups) EXPECT_EQ(t.index(path), index) << path;
    }
    SpaceTree t = tree();
    EXPECT_EQ(t.trail(0), (std::vector<int>{0}));
    EXPECT_EQ(t.trail(2), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t.trail(9), (std::vector<int>{0, 1, 2, 8, 9}));
    // Unlike path, which falls back to the root, trail gives an empty list for an index below 0.
    EXPECT_EQ(t.trail(-1), (std::vector<int>{}));

    // A root without children keeps the bytes it was given, so the 7 is not overwritten by an
    // empty sum.
    SpaceTree alone = SpaceTree::assemble("/data", {SpaceNode{"data", -1, Kind::folder, 7, 0, false, true, 0}}, 0, 1);
    EXPECT_EQ(alone.totalBytes(), 7);
    EXPECT_EQ(alone.children(0), (std::vector<int>{}));
    EXPECT_EQ(alone.index("/data"), 0);
    EXPECT_EQ(alone.index("/data/"), 0);
    EXPECT_EQ(alone.index("/data/x"), std::nullopt);
    EXPECT_EQ(SpaceTree().totalBytes(), 0);
}

// Each row changes a fresh copy of the tree and names the nodes to compare afterwards.
TEST(SpaceTree, RemovalsAndMovesChangeOnlyTheAncestorsAndKeepListsOrdered) {
    struct Expect {
        int index;
        std::int64_t bytes;
        std::int32_t files;
        std::vector<int> children;
    };
    struct Row {
        const char* what;
        std::function<void(SpaceTree&)> change;
        std::vector<Expect> expect;  // nodes not named keep their assembled values
        bool unchanged = false;
    };
    // Removing node 12 takes 5,000,000 off each ancestor: 9,030,000 becomes 4,030,000 and the
    // root's 18,060,000 becomes 13,060,000, which puts Users ahead of Applications. The removed
    // node drops to 0 bytes but keeps its file count and its own list. A moved node is placed
    // behind siblings of equal bytes, so 7 follows 9 in node 8, while assembling puts the later
    // node first.
    const std::vector<Row> rows = {
        {"a file three levels down goes",
         [](SpaceTree& t) { t.markRemoved(12); },
         {{12, 0, 1, {}}, {11, 4'030'000, 4, {13, 14}}, {10, 4'030'000, 4, {11}}, {0, 13'060'000, 10, {1, 10}}}},
        {"removing it twice counts it out once",
         [](SpaceTree& t) { t.markRemoved(12); t.markRemoved(12); },
         {{11, 4'030'000, 4, {13, 14}}, {0, 13'060'000, 10, {1, 10}}}},
        {"removing inside a removed folder leaves the live totals",
         [](SpaceTree& t) { t.markRemoved(11); t.markRemoved(12); },
         {{11, 0, 5, {13, 14}}, {10, 0, 0, {}}, {0, 9'030'000, 6, {1, 10}}}},
        {"a removed node cannot be moved back in",
         [](SpaceTree& t) { t.markRemoved(11); t.markMoved(11, 2); },
         {{10, 0, 0, {}}, {2, 9'030'000, 6, {3, 8, 6}}, {0, 9'030'000, 6, {1, 10}}}},
        {"into another folder, behind its sibling of equal bytes",
         [](SpaceTree& t) { t.markMoved(7, 8); },
         {{6, 0, 0, {}}, {8, 4'000'000, 2, {9, 7}}, {2, 9'030'000, 6, {3, 8, 6}}, {0, 18'060'000, 11, {10, 1}}}},
        {"across the root",
         [](SpaceTree& t) { t.markMoved(12, 2); },
         {{2, 14'030'000, 7, {3, 12, 8, 6}}, {11, 4'030'000, 4, {13, 14}}, {0, 18'060'000, 11, {1, 10}}}},
        {"into its own parent: behind the sibling of equal bytes",
         [](SpaceTree& t) { t.markMoved(8, 2); },
         {{2, 9'030'000, 6, {3, 6, 8}}, {0, 18'060'000, 11, {10, 1}}}},
        {"into its own descendant", [](SpaceTree& t) { t.markMoved(2, 9); }, {}, true},
        {"into itself", [](SpaceTree& t) { t.markMoved(3, 3); }, {}, true},
        {"the root", [](SpaceTree& t) { t.markMoved(0, 10); }, {}, true},
    };
    const SpaceTree original = tree();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SpaceTree t = original;
        r.change(t);
        // A refused move must leave the whole tree equal to the original, which says more than
        // comparing single nodes.
        if (r.unchanged) {
            EXPECT_TRUE(t == original);
        }
        for (const Expect& e : r.expect) {
            SCOPED_TRACE(e.index);
            EXPECT_EQ(t.bytes(e.index), e.bytes);
            EXPECT_EQ(t.fileCount(e.index), e.files);
            EXPECT_EQ(t.children(e.index), e.children);
        }
    }
    EXPECT_TRUE(original == tree());  // each copy changes alone

    SpaceTree t = tree();
    t.markMoved(7, 8);
    // Paths follow the current parent, so a move shows in both directions of the lookup.
    EXPECT_EQ(t.path(7), "/Users/me/" + cafe + "/cache.db");
    EXPECT_EQ(t.index("/Users/me/" + cafeDecomposed + "/cache.db"), 7);
    t.markRemoved(4);
    EXPECT_EQ(t.path(4), "/Users/me/Documents/film.mov");  // still its old path
    EXPECT_EQ(t.index("/Users/me/Documents/film.mov"), std::nullopt);
    // The tree has 15 nodes, so 15 is the first index past the end.
    EXPECT_THROW(t.markRemoved(15), std::out_of_range);
}

// Random trees, then random removals and moves; after each step every reachable folder holds the
// sums of its children, every reachable list is ordered, and every reachable node sits in exactly
// one list, its parent's.
TEST(SpaceTree, RandomRemovalsAndMovesKeepEveryInvariant) {
    // The seed is fixed and traced, so a failing tree can be built again on the same standard
    // library.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        std::vector<SpaceNode> nodes = {folder("root", -1, 0)};
        std::vector<int> folders = {0};
        const int count = 2 + pick(120);
        for (int i = 1; i < count; ++i) {
            // The parent is drawn from folders already made, which keeps parents ahead of their
            // children as assembling demands.
            const int parent = folders[static_cast<std::size_t>(pick(static_cast<int>(folders.size())))];
            // Of ten values, 0 to 3 make a folder, 4 to 7 a file, and 8 and 9 a small-files node.
            const int k = pick(10);
            const std::int64_t bytes = static_cast<std::int64_t>(pick(6)) * 1'000'000;  // many ties
            if (k < 4) {
                nodes.push_back(folder("d" + std::to_string(i), parent, i));
                folders.push_back(i);
            } else if (k < 8) {
                nodes.push_back(file("f" + std::to_string(i), parent, bytes, i));
            } else {
                nodes.push_back(small(1 + pick(5), parent, pick(900'000), i));
            }
        }
        SpaceTree t = SpaceTree::assemble("/r", nodes, 0, 0);
        auto check = [&t](const std::string& step) {
            SCOPED_TRACE(step);
            // The root is in no child list, so it starts out as seen; a list that held it would
            // fail the insertion below.
            std::set<int> seen = {0};
            std::vector<int> todo = {0};
            while (!todo.empty()) {
                int n = todo.back();
                todo.pop_back();
                std::int64_t bytes = 0;
                std::int32_t files = 0;
                // Starts at the largest value so that the first child passes; from then on no
                // child may be larger than the one before it.
                std::int64_t previous = INT64_MAX;
                for (int c : t.children(n)) {
                    ASSERT_TRUE(seen.insert(c).second) << c << " is listed twice";
                    ASSERT_EQ(t.parent(c), n);
                    ASSERT_LE(t.bytes(c), previous) << "list of " << n;
                    previous = t.bytes(c);
                    bytes += t.bytes(c);
                    files += t.fileCount(c);
                    todo.push_back(c);
                }
                // A file or small-files node has bytes of its own, so the sum over its children
                // applies to folders alone.
                if (t.kind(n) == Kind::folder) {
                    ASSERT_EQ(t.bytes(n), bytes) << n;
                    ASSERT_EQ(t.fileCount(n), files) << n;
                }
            }
        };
        check("assembled");
        for (int step = 0; step < 60; ++step) {
            const int n = static_cast<int>(t.nodeCount());
            if (pick(3) == 0) {
                // The root is never picked, but a node that is already removed may be, which must
                // change nothing.
                int victim = 1 + pick(n - 1);
                t.markRemoved(victim);
                check("removed " + std::to_string(victim));
            } else {
                // Both are drawn freely, so the root, a node into itself or into its own
                // descendant, and removed nodes all come up, and the tree must stay consistent
                // through them.
                int moved = pick(n), target = pick(n);
                t.markMoved(moved, target);
                check("moved " + std::to_string(moved) + " into " + std::to_string(target));
            }
            // A failed ASSERT inside the lambda leaves just the lambda, so the loop has to ask and
            // stop here.
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace
}  // namespace kiv
