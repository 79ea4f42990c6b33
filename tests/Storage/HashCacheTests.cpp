#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "DatabaseFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

constexpr double day = 86'400;

class HashCache : public DatabaseFile {
protected:
    double now = 1'700'000'000;
    Clock clock = [this] { return dateFromSeconds(now); };
};

TEST_F(HashCache, OnlyKeysWhoseSizeAndDateStillMatchAreFound) {
    CleanerDatabase db(path, clock);
    EXPECT_TRUE(db.cachedHashes({}).empty());

    const FileHashKey both{1, 10, 100, 1000}, partialOnly{1, 11, 100, 1000}, neither{2, 10, 5, 6};
    db.storeHashes({{both, {"p1", "f1"}}, {partialOnly, {"p2", std::nullopt}}, {neither, {}}});

    auto found = db.cachedHashes({both, partialOnly, neither, {1, 10, 101, 1000}, {1, 11, 100, 999}, {3, 3, 3, 3}});
    EXPECT_EQ(found, (HashMap{{both, {"p1", "f1"}}, {partialOnly, {"p2", std::nullopt}}, {neither, {}}}));
}

// Asked for much of the table, the cache reads it in one pass; asked for a few keys, one lookup
// each. Both give the same answer.
TEST_F(HashCache, AFewKeysAndMostOfTheTableGiveTheSameAnswer) {
    CleanerDatabase db(path, clock);
    HashMap stored;
    for (std::int64_t i = 0; i < 200; ++i) stored[{7, i, 100 + i, 1000}] = {"p" + std::to_string(i), std::nullopt};
    db.storeHashes(stored);
    const FileHashKey stale{7, 3, 1, 1}, fresh{7, 3, 103, 1000};
    auto few = db.cachedHashes({stale, fresh, {7, 4, 104, 1000}, {8, 4, 104, 1000}});
    EXPECT_EQ(few, (HashMap{{fresh, {"p3", std::nullopt}}, {{7, 4, 104, 1000}, {"p4", std::nullopt}}}));
    std::vector<FileHashKey> all{stale};
    for (const auto& [key, hash] : stored) all.push_back(key);
    EXPECT_EQ(db.cachedHashes(all), stored);
}

// Read ahead while a walk runs, the rows answer the next lookup alone, as the table would have;
// a store in between makes that lookup read the table again.
TEST_F(HashCache, AReadAheadAnswersAsTheTableDoesUntilTheNextStore) {
    CleanerDatabase db(path, clock);
    HashMap stored;
    for (std::int64_t i = 0; i < 50; ++i)
        stored[{7, i, 100 + i, 1000}] = {"p" + std::to_string(i), i % 2 ? std::optional<std::string>("f") : std::nullopt};
    db.storeHashes(stored);
    const std::vector<FileHashKey> asked = {{7, 3, 103, 1000}, {7, 3, 1, 1}, {7, 4, 104, 1000}, {9, 4, 104, 1000}};
    const HashMap plain = db.cachedHashes(asked);
    ASSERT_EQ(plain.size(), 2u);

    db.readAhead();
    EXPECT_EQ(db.cachedHashes(asked), plain);
    std::vector<FileHashKey> all;
    for (const auto& [key, hash] : stored) all.push_back(key);
    db.readAhead();
    EXPECT_EQ(db.cachedHashes(all), stored);

    db.readAhead();
    db.storeHashes({{{7, 3, 103, 1000}, {"changed", "changed"}}, {{9, 4, 104, 1000}, {"new", std::nullopt}}});
    HashMap expected = plain;
    expected[{7, 3, 103, 1000}] = {"changed", "changed"};
    expected[{9, 4, 104, 1000}] = {"new", std::nullopt};
    EXPECT_EQ(db.cachedHashes(asked), expected);
}

// A table of many thousand rows is matched a run of keys at a time on several threads; the
// answer is still the table's, stale rows and unknown keys in every run included.
TEST_F(HashCache, AReadAheadOfAManyThousandRowTableAnswersAsTheTableDoes) {
    CleanerDatabase db(path, clock);
    HashMap stored;
    std::vector<FileHashKey> asked;
    for (std::int64_t i = 0; i < 30'000; ++i) {
        const FileHashKey key{5, i, 4096 + i, 2000};
        stored[key] = {"p" + std::to_string(i), i % 3 ? std::optional<std::string>("f" + std::to_string(i)) : std::nullopt};
        // Every seventh asked with another date, every eleventh never stored.
        asked.push_back(i % 7 == 0 ? FileHashKey{5, i, 4096 + i, 2001} : key);
        if (i % 11 == 0) asked.push_back({6, i, 4096 + i, 2000});
    }
    db.storeHashes(stored);
    const HashMap plain = db.cachedHashes(asked);
    EXPECT_EQ(plain.size(), 30'000u - (30'000u + 6) / 7);
    db.readAhead();
    const HashMap ahead = db.cachedHashes(asked);
    EXPECT_EQ(ahead, plain);
}

// Part of a large table is read on a connection of its own; with the file gone from its folder
// that connection cannot open, and the scan's own connection reads that part as well.
TEST_F(HashCache, AReadAheadWhoseFileIsGoneStillAnswersAsTheTableDoes) {
    CleanerDatabase db(path, clock);
    HashMap stored;
    for (std::int64_t i = 0; i < 20'000; ++i) stored[{5, i, 4096 + i, 2000}] = {"p" + std::to_string(i), std::nullopt};
    db.storeHashes(stored);
    std::vector<FileHashKey> all;
    for (const auto& [key, hash] : stored) all.push_back(key);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    db.readAhead();
    EXPECT_EQ(db.cachedHashes(all), stored);
}

TEST_F(HashCache, StoringAChangedFileReplacesItsRow) {
    CleanerDatabase db(path, clock);
    db.storeHashes({{{1, 10, 100, 1000}, {"old", "old"}}});
    db.storeHashes({{{1, 10, 200, 2000}, {"new", std::nullopt}}});
    EXPECT_EQ(sql(path, "SELECT size, modified, partial, full IS NULL FROM fileHash"), "200|2000|new|1\n");
    EXPECT_TRUE(db.cachedHashes({{1, 10, 100, 1000}}).empty());
    EXPECT_EQ(db.cachedHashes({{1, 10, 200, 2000}}).size(), 1u);
}

TEST_F(HashCache, DevicesAndInodesKeepAll64Bits) {
    // An inode above 2^63 reaches the cache as its bit pattern in a signed key.
    const FileHashKey key{std::bit_cast<std::int64_t>(std::uint64_t{0xffffffffffffffff}),
                          std::bit_cast<std::int64_t>(std::uint64_t{0x8000000000000005}), 1, -1};
    {
        CleanerDatabase db(path, clock);
        db.storeHashes({{key, {"p", "f"}}});
    }
    EXPECT_EQ(sql(path, "SELECT device, inode FROM fileHash"), "-1|-9223372036854775803\n");
    CleanerDatabase db(path, clock);
    auto found = db.cachedHashes({key});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(found.begin()->first.inode), 0x8000000000000005u);
}

TEST_F(HashCache, EntriesNotStoredFor90DaysGoOnTheNextStoreEvenIfRead) {
    CleanerDatabase db(path, clock);
    const FileHashKey old{1, 1, 1, 1}, recent{1, 2, 1, 1}, edge{1, 3, 1, 1}, fresh{1, 4, 1, 1};
    db.storeHashes({{old, {"a", "a"}}});
    now += 1 * day;
    db.storeHashes({{edge, {"c", "c"}}});
    now += 2 * day;
    db.storeHashes({{recent, {"b", "b"}}});

    now += 60 * day;
    EXPECT_EQ(db.cachedHashes({old}).size(), 1u);  // reading does not keep it alive

    now += 28 * day;  // old: 91 days, edge: exactly 90, recent: 88
    EXPECT_EQ(db.cachedHashes({old}).size(), 1u);  // nothing goes before the next store
    db.storeHashes({{fresh, {"d", "d"}}});
    EXPECT_EQ(db.cachedHashes({old, recent, edge, fresh}).size(), 3u);
    EXPECT_EQ(sql(path, "SELECT inode FROM fileHash ORDER BY inode"), "2\n3\n4\n");
}

TEST_F(HashCache, AStoreWhoseFifthInsertFailsStoresNothing) {
    {
        CleanerDatabase db(path, clock);
        db.storeHashes({{{9, 9, 9, 9}, {"stale", "stale"}}});
    }
    sql(path, "CREATE TABLE inserts (n INTEGER); INSERT INTO inserts VALUES (0);"
              "CREATE TRIGGER fifth BEFORE INSERT ON fileHash BEGIN "
              "UPDATE inserts SET n = n + 1; SELECT RAISE(ABORT, 'fifth insert refused') WHERE (SELECT n FROM inserts) = 5; END;");
    const std::string before = dump(path);

    now += 100 * day;  // the purge would remove the stale row, were the store to succeed
    CleanerDatabase db(path, clock);
    HashMap six;
    for (std::int64_t i = 1; i <= 6; ++i) six[{1, i, 1, 1}] = {"p", "f"};
    try {
        db.storeHashes(six);
        ADD_FAILURE() << "the store succeeded";
    } catch (const sqlite::Error& e) {
        EXPECT_EQ(e.extendedCode(), 1811 /* SQLITE_CONSTRAINT_TRIGGER */);
        EXPECT_STREQ(e.what(), "fifth insert refused");
    }
    EXPECT_EQ(dump(path), before);
}

}  // namespace
