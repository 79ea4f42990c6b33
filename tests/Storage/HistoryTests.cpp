/*
 * Checks how cleanup history is stored, trimmed, filtered and cleared, working on a real database
 * file. Records go in through append and come back through records, while the sqlite3 command line
 * plants rows that append would not write and reads the table without the class under test. Tests
 * that plant rows first open and close a CleanerDatabase, because that creates the tables the raw
 * SQL needs. The fixture gives every test its own home, so ids start at 1 and can be compared as
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "DatabaseFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class History : public DatabaseFile {
protected:
    // Rows written behind the object's back, as another version of the app or a damaged file would.
    void insertRaw(double date, const std::string& area, const std::string& details = "X''") {
        // The details argument is pasted in as an SQL expression, so callers bring their own
        // quotes, CAST or X'' form. Area is wrapped in quotes here and must not contain one.
        sql(path, "INSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) VALUES (" +
                      std::to_string(date) + ", '" + area + "', 'raw', 1, 1, 0, " + details + ")");
    }
    // Reduces records to their dates in the order returned, so one comparison checks order, filter
    // and limit together.
    std::vector<double> dates(const std::vector<HistoryRecord>& rs) {
        std::vector<double> out;
        for (const auto& r : rs) out.push_back(secondsSince1970(r.date));
        return out;
    }
};

TEST_F(History, ARecordReadsBackAsWrittenWithItsDetailsCappedAt5000) {
    CleanerDatabase db(path);
    auto big = record(1'700'000'123.456, Area::smartScan, "Smart Scan", 6000);
    big.itemCount = 6000;
    // Too large for 32 bits, so a narrowing anywhere on the way to the file and back would show.
    big.bytes = 9'000'000'000'000;
    big.failedCount = 3;
    db.append(big);

    auto rs = db.records(std::nullopt, 10);
    ASSERT_EQ(rs.size(), 1u);
    const auto& r = rs[0];
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.date, big.date);
    EXPECT_EQ(r.area, Area::smartScan);
    EXPECT_EQ(r.title, "Smart Scan");
    // The item count stays 6000 although fewer details are kept; it is stored on its own and not
    // taken from the list.
    EXPECT_EQ(r.itemCount, 6000);
    EXPECT_EQ(r.bytes, 9'000'000'000'000);
    EXPECT_EQ(r.failedCount, 3);
    ASSERT_EQ(r.details.size(), 5000u);
    // The range is bounded by the 5000 details read back, so this compares them with the first
    // 5000 of the 6000 written: the cap cuts the tail and keeps the order.
    EXPECT_TRUE(std::equal(r.details.begin(), r.details.end(), big.details.begin()));
}

TEST_F(History, APathThatIsNotUtf8CostsNeitherTheRowNorItsOtherDetails) {
    CleanerDatabase db(path);
    auto r = record(1, Area::cleanup, "Cleanup", 1);
    // A lone 0xE9 opens a three-byte sequence in UTF-8 that never follows. It goes in front of the
    // good detail, so a writer that stopped at the bad path would lose both.
    r.details.insert(r.details.begin(), {"/Users/ann/caf\xe9", 4, "Deleted"});
    db.append(r);
    auto back = db.records(std::nullopt, 1);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].details.size(), 2u);
    // The bad byte comes back as U+FFFD, the replacement character, so the stored path no longer
    // equals the one passed in.
    EXPECT_EQ(back[0].details[0].path, "/Users/ann/caf\xef\xbf\xbd");
    EXPECT_EQ(back[0].details[1], r.details[1]);
}

TEST_F(History, TheHistoryKeepsThe2000NewestByDate) {
    { CleanerDatabase db(path); }
    // 2000 rows whose dates are a shuffle of 10...2009, so the oldest is neither the first nor the last id.
    sql(path, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
              "INSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) "
              "SELECT 10 + ((i + 1000) * 7919) % 2000, 'cleanup', 'old', 1, 1, 0, X'' FROM n");
    // 7919 shares no factor with 2000, so the formula gives each date once. Row i = 1000 gets
    // (2000 * 7919) % 2000 = 0, hence date 10, and its id is i + 1 = 1001.
    ASSERT_EQ(sql(path, "SELECT id FROM history WHERE date = 10"), "1001\n");

    CleanerDatabase db(path);
    db.append(record(5000, Area::speed, "newest"));
    // The append makes 2001 rows and the trim takes the one dated 10, leaving 11 as the oldest.
    // Trimming by id would have removed id 1, dated 1010, and left 10 in place.
    EXPECT_EQ(sql(path, "SELECT count(*), min(date), max(id) FROM history"), "2000|11.0|2001\n");

    // A record older than everything kept is trimmed by its own append.
    db.append(record(1, Area::speed, "too old"));
    EXPECT_EQ(sql(path, "SELECT count(*), min(date) FROM history"), "2000|11.0\n");
    // Of the two speed records the one dated 5000 remains; the one dated 1 was the oldest of 2001
    // rows.
    EXPECT_EQ(db.records(Area::speed, 10).size(), 1u);
}

TEST_F(History, RecordsAreNewestFirstFilteredByAreaAndLimited) {
    CleanerDatabase db(path);
    // Dates are out of order on purpose, so sorting by id would give a different answer from
    // sorting by date.
    for (auto [date, area] : std::vector<std::pair<double, Area>>{
             {10, Area::cleanup}, {40, Area::files}, {20, Area::files}, {50, Area::cleanup}, {30, Area::speed}})
        db.append(record(date, area));

    EXPECT_EQ(dates(db.records(std::nullopt, 3)), (std::vector<double>{50, 40, 30}));
    EXPECT_EQ(dates(db.records(Area::files, 10)), (std::vector<double>{40, 20}));
    EXPECT_EQ(dates(db.records(Area::cleanup, 1)), (std::vector<double>{50}));
    EXPECT_TRUE(db.records(Area::tools, 10).empty());
    EXPECT_TRUE(db.records(std::nullopt, 0).empty());
}

TEST_F(History, RowsOfUnknownAreasAreDroppedAfterTheLimit) {
    CleanerDatabase db(path);
    for (int i = 1; i <= 9; ++i) db.append(record(i * 10));
    insertRaw(85, "laboratory");

    EXPECT_EQ(db.records(std::nullopt, 10).size(), 9u);
    // The limit of 3 takes 90, 85 and 80, then 85 is dropped for its area. The gap is not filled
    // with 70, so a caller can get fewer records than it asked for even when more exist.
    EXPECT_EQ(dates(db.records(std::nullopt, 3)), (std::vector<double>{90, 80}));
}

TEST_F(History, DetailsThatAreNotAListOfDetailsReadAsNone) {
    struct Case {
        const char* name;
        const char* details;  // an SQL literal
        // How many details the reader should return; 0 means the list reads as empty while the row
        // itself survives.
        size_t expected;
    } cases[] = {
        {"not JSON", "X'00ff7b'", 0},
        {"empty", "X''", 0},
        {"an object", "CAST('{\"path\":\"/a\",\"bytes\":1,\"outcome\":\"Deleted\"}' AS BLOB)", 0},
        {"a list of numbers", "CAST('[1,2]' AS BLOB)", 0},
        {"bytes as text", "CAST('[{\"path\":\"/a\",\"bytes\":\"1\",\"outcome\":\"Deleted\"}]' AS BLOB)", 0},
        {"a key missing", "CAST('[{\"path\":\"/a\",\"bytes\":1}]' AS BLOB)", 0},
        {"a null path", "CAST('[{\"path\":null,\"bytes\":1,\"outcome\":\"Deleted\"}]' AS BLOB)", 0},
        {"bytes not whole", "CAST('[{\"path\":\"/a\",\"bytes\":1.5,\"outcome\":\"Deleted\"}]' AS BLOB)", 0},
        {"a list in a list", "CAST('[[{\"path\":\"/a\",\"bytes\":1,\"outcome\":\"Deleted\"}]]' AS BLOB)", 0},
        {"cut short", "CAST('[{\"path\":\"/a\",\"bytes\":1,\"outcome\":\"Deleted\"}' AS BLOB)", 0},
        {"trailing text", "CAST('[{\"path\":\"/a\",\"bytes\":1,\"outcome\":\"Deleted\"}] x' AS BLOB)", 0},
        {"other keys passed over", "CAST('[{\"path\":\"/b\",\"note\":{\"a\":[1,{\"path\":2}]},\"bytes\":2,\"outcome\":\"Deleted\"}]' AS BLOB)", 1},
        {"spaced, reordered, as text", "'[ {\"outcome\": \"Deleted\", \"bytes\": 7, \"path\": \"/a\"} ]'", 1},
    };
    { CleanerDatabase db(path); }
    // The case index serves as the date, which gives every row a distinct place in the order.
    for (size_t i = 0; i < std::size(cases); ++i) insertRaw(static_cast<double>(i), "files", cases[i].details);

    CleanerDatabase db(path);
    auto rs = db.records(Area::files, 100);
    ASSERT_EQ(rs.size(), std::size(cases));
    // Records arrive newest first, so the last case leads; reversing lines them up with the cases
    // again.
    std::reverse(rs.begin(), rs.end());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(rs[i].title, "raw");
        EXPECT_EQ(rs[i].itemCount, 1);
        EXPECT_EQ(rs[i].details.size(), cases[i].expected);
    }
    EXPECT_EQ(rs.back().details[0], (HistoryDetail{"/a", 7, "Deleted"}));
    // The nested object under "note" has a "path" of its own, which must not replace the outer
    // "/b".
    EXPECT_EQ(rs[rs.size() - 2].details[0], (HistoryDetail{"/b", 2, "Deleted"}));
}

TEST_F(History, ClearEmptiesOnlyTheHistoryAndIdsGoOnUpwards) {
    CleanerDatabase db(path);
    EXPECT_EQ(db.totalFreedBytes(), 0);
    db.append(record(1));
    db.append(record(2));
    // Each record from the fixture carries 1000 bytes unless changed.
    EXPECT_EQ(db.totalFreedBytes(), 2000);
    // One row in each of the other two tables, to show that clearing leaves them alone.
    db.addIgnoreRule({std::nullopt, IgnoreRule::Kind::rule, "junk.user-caches", "Caches", dateFromSeconds(3)});
    db.storeHashes({{{1, 2, 3, 4}, {"ab", std::nullopt}}});

    db.clear();
    EXPECT_TRUE(db.records(std::nullopt, 10).empty());
    EXPECT_EQ(db.totalFreedBytes(), 0);
    EXPECT_EQ(db.ignoreRules().size(), 1u);
    EXPECT_EQ(db.cachedHashes({{1, 2, 3, 4}}).size(), 1u);

    db.append(record(3));
    // Ids 1 and 2 were used before the clear and are not handed out again, even though the table
    // was empty.
    EXPECT_EQ(db.records(std::nullopt, 10).at(0).id, 3);
}

TEST_F(History, AnAppendWhoseTrimFailsLeavesTheFileAsItWas) {
    { CleanerDatabase db(path); }
    sql(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
              "INSERT INTO history (date, area, title, itemCount, bytes, failedCount, details) "
              "SELECT i, 'cleanup', 'old', 1, 1, 0, X'' FROM n;"
              "CREATE TRIGGER keep BEFORE DELETE ON history BEGIN SELECT RAISE(ABORT, 'trim refused'); END;");
    // With 2000 rows in place the next append has to trim, and the trigger refuses every delete.
    // The dump also holds SQLite's id counter, so a counter left advanced would show as well.
    const std::string before = dump(path);

    CleanerDatabase db(path);
    try {
        db.append(record(5000));
        ADD_FAILURE() << "the append succeeded";
    } catch (const sqlite::Error& e) {
        EXPECT_EQ(e.code(), 19 /* SQLITE_CONSTRAINT */);
        EXPECT_STREQ(e.what(), "trim refused");
    }
    // ABORT undoes just the refused DELETE and leaves an open transaction standing, so equal dumps
    // show that the insert before it was rolled back too.
    EXPECT_EQ(dump(path), before);
    // The connection is usable afterwards.
    EXPECT_EQ(db.records(std::nullopt, 1).at(0).date, dateFromSeconds(2000));
}

}  // namespace
