/*
 * Checks a hash set of string ids by running the same operations on it and on a std::set, then
 * comparing return values, sizes and contents. The tests cover single inserts and erasures, a
 * probe that hands each id to a callback together with its hash, and building a set in bulk from
 * ids known to be distinct. Growth, erasure and rehashing happen along the way and must not lose,
 * double or revive an id.
 */
#include "ScanFlowUI/ItemIDSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Sorting makes the comparison independent of the set's own order. It would also hide an id
// visited twice, so sizes are compared separately.
std::set<std::string> contents(const ItemIDSet& ids) { return {ids.begin(), ids.end()}; }

// The fixed seed repeats the same draws on each run. 200,000 steps over 3001 ids touch each about
// 66 times, enough to insert, erase and insert it again.
TEST(ItemIDSetTest, AgreesWithAnOrderedSetThroughGrowthAndErasure) {
    // Few distinct ids and many operations: tables grow, fill with erased slots and rehash.
    std::mt19937 draw(7);
    std::vector<std::string> ids;
    for (int i = 0; i < 3000; ++i)
        ids.push_back(i % 3 == 0 ? "/Users/u/Library/Caches/com.example.app/" + std::to_string(i)
                                 : "/b/" + std::to_string(i));
    ids.push_back("");
    ItemIDSet set;
    std::set<std::string> model;
    for (int step = 0; step < 200'000; ++step) {
        const std::string& id = ids[draw() % ids.size()];
        switch (draw() % 3) {
            // Insert returns true only for a new id and erase only for one that was present, just
            // as the model reports.
            case 0: ASSERT_EQ(set.insert(id), model.insert(id).second) << id; break;
            case 1: ASSERT_EQ(set.erase(id), model.erase(id) == 1) << id; break;
            case 2: ASSERT_EQ(set.contains(id), model.contains(id)) << id; break;
        }
        ASSERT_EQ(set.size(), model.size());
        // Comparing the whole contents is costly, so it happens ten times; the size is compared
        // after each step.
        if (step % 20'000 == 0) {
            ASSERT_EQ(contents(set), model);
        }
    }
    EXPECT_EQ(contents(set), model);

    const ItemIDSet copy = set;
    EXPECT_EQ(copy, set);
    ItemIDSet moved = std::move(set);
    EXPECT_EQ(contents(moved), model);
    moved.insert("/new");
    EXPECT_FALSE(moved == copy);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_FALSE(moved.contains("/new"));
}

TEST(ItemIDSetTest, ProbeVisitsEveryElementInOrderWithItsHashAndMayChangeTheSet) {
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) ids.push_back("/p/" + std::to_string(i));
    // One id is present from the start, so the callback meets both an id to leave alone and ids to
    // insert.
    ItemIDSet set{"/p/3"};
    std::vector<std::string> seen;
    set.probe(ids, [](const std::string& s) { return std::string_view(s); },
              [&](const std::string& id, ItemIDSet::Hash h) {
                  EXPECT_EQ(h, ItemIDSet::hash(id));
                  seen.push_back(id);
                  // Inserting grows the table under the probe's prefetched slots.
                  if (id != "/p/3") {
                      // The hash passed along spares a second computation. It has to be the hash
                      // of this very id, which the check above confirms.
                      EXPECT_TRUE(set.insert(id, h));
                  }
              });
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(set.size(), ids.size());
    for (const auto& id : ids) EXPECT_TRUE(set.contains(id));

    ItemIDViews views;
    views.probe(ids, [](const std::string& s) { return std::string_view(s); },
                [&](const std::string& id, ItemIDViews::Hash h) { views.insert(id, h); });
    EXPECT_TRUE(views.contains("/p/999"));
    EXPECT_FALSE(views.contains("/p/1000"));
}

TEST(ItemIDSetTest, ASetOfDistinctIdsBehavesAsOneMadeByInsertsThroughErasureAndRegrowth) {
    struct Case {
        std::size_t count, room;
    };
    // No room at all, less room than ids (it grows while placing), and exactly enough.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{300, 10}, Case{5000, 5000}}) {
        SCOPED_TRACE(c.count);
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.count; ++i) ids.push_back("/d/" + std::to_string(i));
        ItemIDSet set = ItemIDSet::ofDistinct(ids, [](const std::string& s) { return std::string_view(s); }, c.room);
        std::set<std::string> model(ids.begin(), ids.end());
        EXPECT_EQ(contents(set), model);
        // Each id must be found as a duplicate, including those placed while the table was
        // growing.
        for (const auto& id : ids) EXPECT_FALSE(set.insert(id));
        // Erasing most leaves more gaps than ids, so the set closes them up along the way.
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (i % 10 != 0) {
                EXPECT_TRUE(set.erase(ids[i]));
                model.erase(ids[i]);
            }
        EXPECT_EQ(set.size(), model.size());
        EXPECT_EQ(contents(set), model);
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(set.contains(ids[i]), i % 10 == 0);
        for (std::size_t i = 0; i < ids.size(); i += 2) {
            // Every tenth id survived the erasure, so index 10 is refused and index 2 is new. For
            // 300 ids, 150 are tried and 120 go in.
            EXPECT_EQ(set.insert(ids[i]), i % 10 != 0);
            model.insert(ids[i]);
        }
        EXPECT_TRUE(set.insert("/new"));
        model.insert("/new");
        EXPECT_EQ(contents(set), model);
        EXPECT_EQ(ItemIDSet(set), set);
    }
}

}  // namespace
}  // namespace kiv
