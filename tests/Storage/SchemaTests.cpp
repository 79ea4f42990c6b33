/*
 * Pins down the file format and the ways of opening it. The first tests compare tables, indexes
 * and raw row contents with literal text, so a schema change that existing files would not share
 * fails here. The rest open missing, foreign, damaged and finished files, directly, as existing
 * files only, or in the background. They compare dumps, file contents and folder listings from
 * before and after to show what an open leaves on disk. Connections are mostly closed by a scope
 * or reset before the file is examined.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "DatabaseFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

class Schema : public DatabaseFile {};

TEST_F(Schema, TablesIndexesAndJournalAreAsStoredFilesExpect) {
    // The support folder must be absent at first, so that the open below has to create it along
    // with the file.
    ASSERT_FALSE(exists(locations.ownSupportFolder()));
    { CleanerDatabase db(path); }
    EXPECT_EQ(path, home.path() + "/Library/Application Support/Kiv Tidewell/cleaner.sqlite");

    // "notnull" is quoted because NOTNULL is an SQL keyword. The last column is the 1-based place
    // in the primary key, or 0 for a column outside it.
    auto columns = [&](const char* table) {
        return sql(path, std::string("SELECT name, type, \"notnull\", pk FROM pragma_table_info('") + table + "')");
    };
    EXPECT_EQ(columns("history"),
              "id|INTEGER|0|1\n"
              "date|DOUBLE|1|0\n"
              "area|TEXT|1|0\n"
              "title|TEXT|1|0\n"
              "itemCount|INTEGER|1|0\n"
              "bytes|INTEGER|1|0\n"
              "failedCount|INTEGER|1|0\n"
              "details|BLOB|1|0\n");
    EXPECT_EQ(columns("ignoreRule"),
              "id|INTEGER|0|1\n"
              "kind|TEXT|1|0\n"
              "value|TEXT|1|0\n"
              "title|TEXT|1|0\n"
              "added|DOUBLE|1|0\n");
    // Device and inode form the key together, in that order. Both hash columns accept NULL, which
    // is how a file with one hash or none is stored.
    EXPECT_EQ(columns("fileHash"),
              "device|INTEGER|1|1\n"
              "inode|INTEGER|1|2\n"
              "size|INTEGER|1|0\n"
              "modified|INTEGER|1|0\n"
              "partial|TEXT|0|0\n"
              "full|TEXT|0|0\n"
              "seen|DOUBLE|1|0\n");

    // AUTOINCREMENT is what keeps ids from being reused after rows go.
    EXPECT_EQ(sql(path, "SELECT name FROM sqlite_master WHERE sql LIKE '%id INTEGER PRIMARY KEY AUTOINCREMENT%' ORDER BY name"),
              "history\nignoreRule\n");
    // Origin u marks an index made by a UNIQUE constraint; it covers kind first and then value,
    // which is what allows one rule per pair.
    EXPECT_EQ(sql(path, "SELECT il.\"unique\", il.origin, ii.name FROM pragma_index_list('ignoreRule') il, "
                        "pragma_index_info(il.name) ii ORDER BY ii.seqno"),
              "1|u|kind\n1|u|value\n");
    EXPECT_EQ(sql(path, "SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = 'history_date'"), "history\n");
    EXPECT_EQ(sql(path, "SELECT name FROM pragma_index_info('history_date')"), "date\n");
    // The primary key's own index is the sole one on this table.
    EXPECT_EQ(sql(path, "SELECT origin FROM pragma_index_list('fileHash')"), "pk\n");
    // WAL mode is recorded in the file itself, so a separate connection that answers "delete"
    // shows the file was not switched to it.
    EXPECT_EQ(sql(path, "PRAGMA journal_mode"), "delete\n");
}

TEST_F(Schema, RowsHoldSecondsRawTextsAndCompactDetails) {
    {
        CleanerDatabase db(path);
        // A quarter of a second is exact in binary, so the date prints without rounding.
        auto r = record(1'700'000'000.25, Area::files, "Large files", 2);
        r.id = 77;  // ignored: SQLite assigns ids
        db.append(r);
    }
    EXPECT_EQ(sql(path, "SELECT id, typeof(date), date, area, title, itemCount, bytes, failedCount, typeof(details) FROM history"),
              "1|real|1700000000.25|files|Large files|2|1000|0|blob\n");
    std::string details = sql(path, "SELECT CAST(details AS TEXT) FROM history");
    details.pop_back();  // the command line's newline
    // This works because neither the paths nor the outcomes from the fixture contain a space;
    // whitespace found here would come from the JSON formatting.
    EXPECT_EQ(details.find_first_of(" \n\t"), std::string::npos) << details;
    Json j = Json::parse(details);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 2u);
    for (const auto& d : j) {
        ASSERT_EQ(d.size(), 3u) << d;
        EXPECT_TRUE(d.at("path").is_string());
        // Must be written as a whole number, since the reader treats a fractional or text value as
        // no detail at all.
        EXPECT_TRUE(d.at("bytes").is_number_integer());
        EXPECT_TRUE(d.at("outcome").is_string());
    }
    EXPECT_EQ(j[1], Json({{"path", "/Users/ann/Library/Caches/1"}, {"bytes", 1}, {"outcome", "Deleted"}}));
}

TEST_F(Schema, MigrationRunsOncePerFile) {
    {
        CleanerDatabase db(path);
        db.append(record(10));
        db.addIgnoreRule({std::nullopt, IgnoreRule::Kind::path, "/Users/ann/Movies", "Movies", dateFromSeconds(5)});
    }
    const std::string first = dump(path);
    { CleanerDatabase db(path); }
    // The second open finds the migration recorded and changes nothing, neither rows nor schema.
    EXPECT_EQ(dump(path), first);
    EXPECT_EQ(sql(path, "SELECT identifier FROM schemaMigration"), "v1\n");
}

TEST_F(Schema, AFileWithAHistoryTableButNoRecordOfTheMigrationIsRefusedAndKept) {
    // The command line creates a missing file but not its folder.
    makeDirs(locations.ownSupportFolder());
    sql(path, "CREATE TABLE history (id INTEGER PRIMARY KEY, note TEXT); INSERT INTO history (note) VALUES ('theirs');");
    const std::string before = dump(path);
    EXPECT_THROW(CleanerDatabase db(path), sqlite::Error);
    // The refused open must also leave no trace of its own, such as a migration table, because the
    // dump would include it.
    EXPECT_EQ(dump(path), before);
}

TEST_F(Schema, OpeningFailsWithAClearError) {
    // A file where the folder should be, and a file that is not a database.
    writeFile(home / "Library/Application Support", "not a folder");
    // Creating the folder fails before SQLite is involved, hence the system error and not
    // sqlite::Error.
    EXPECT_THROW(CleanerDatabase db(path), std::system_error);

    const std::string garbage = writeFile(home / "other/cleaner.sqlite", std::string(4096, 'x'));
    try {
        CleanerDatabase db(garbage);
        ADD_FAILURE() << "a file that is not a database opened";
    } catch (const sqlite::Error& e) {
        EXPECT_EQ(e.code(), 26 /* SQLITE_NOTADB */) << e.what();
    }
    // The file keeps its bytes: a failed open must not replace or reset what it could not read.
    EXPECT_EQ(readFile(garbage), std::string(4096, 'x'));
}

TEST_F(Schema, AnOpenOfAnExistingFileOnlyNeverCreatesTheFileOrItsFolders) {
    // A missing file in a missing folder, one in a folder that exists, and a dangling link.
    EXPECT_THROW(CleanerDatabase::openExisting(path), sqlite::Error);
    EXPECT_FALSE(exists(home / "Library"));
    makeDirs(locations.ownSupportFolder());
    EXPECT_THROW(CleanerDatabase::openExisting(path), sqlite::Error);
    // Also needed by the next step: a file left here by the failed open would make symlink fail.
    ASSERT_TRUE(entries(locations.ownSupportFolder()).empty());
    ASSERT_EQ(::symlink((home / "elsewhere.sqlite").c_str(), path.c_str()), 0);
    EXPECT_THROW(CleanerDatabase::openExisting(path), sqlite::Error);
    // An open allowed to create files would have followed the link and made its target.
    EXPECT_FALSE(exists(home / "elsewhere.sqlite"));
    ::unlink(path.c_str());

    // A folder where the file should be.
    makeDirs(path);
    // The read is part of the expression because the failure may come at the open or at the first
    // use; either one satisfies the test.
    EXPECT_THROW(CleanerDatabase::openExisting(path)->records(std::nullopt, 1), sqlite::Error);
    ::rmdir(path.c_str());

    // A file the app made is read as the app wrote it and left as it was.
    {
        CleanerDatabase app(path);
        app.append(record(20, Area::files, "Large files"));
    }
    const std::string before = dump(path);
    auto db = CleanerDatabase::openExisting(path);
    const auto records = db->records(std::nullopt, 10);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].title, "Large files");
    // Closes the connection first, so the dump and the folder listing show what it leaves behind.
    db.reset();
    EXPECT_EQ(dump(path), before);
    // No journal or other side file remains next to the database.
    EXPECT_EQ(entries(locations.ownSupportFolder()), std::vector<std::string>{"cleaner.sqlite"});
}

// Opened aside: the file is made with its schema as a direct open makes it, whether or not an
// operation came first, and the first operation sees the finished file; a file that cannot be
// opened is reported once and leaves a private database in memory, with nothing written.
TEST_F(Schema, AnOpeningInTheBackgroundEndsAsADirectOneOrFallsBackToMemory) {
    std::vector<std::string> told;
    // Captures the list by reference, so the list is declared before every database here and
    // outlives them. It is read after an opening has ended, by destruction or by waiting, and not
    // while one may still be reporting.
    auto tell = [&told](const std::exception& e) { told.push_back(e.what()); };
    {
        auto db = CleanerDatabase::openInBackground(path, tell);
        // Issued without waiting, so the opening may still be under way; the append must land in
        // the file and not be lost.
        db->append(record(20, Area::files, "Large files"));
        EXPECT_EQ(db->records(std::nullopt, 10).size(), 1u);
    }
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(sql(path, "SELECT title FROM history;"), "Large files\n");
    // The reference schema for the two files below, which no operation touches before they are
    // compared.
    const std::string schema = sql(path, ".schema");

    const std::string untouched = home / "untouched/cleaner.sqlite";
    // Destroyed straight after the call, so the destructor has to let the opening finish and not
    // abandon it.
    CleanerDatabase::openInBackground(untouched, tell).reset();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(sql(untouched, ".schema"), schema) << "made in full with no operation asked for";

    // Waited for, the opening has ended while the object lives: its folder holds the finished
    // file alone.
    const std::string waited = home / "waited/cleaner.sqlite";
    auto open = CleanerDatabase::openInBackground(waited, tell);
    open->waitUntilOpen();
    EXPECT_EQ(entries(home / "waited"), std::vector<std::string>{"cleaner.sqlite"});
    EXPECT_EQ(sql(waited, ".schema"), schema);
    open.reset();

    const std::string garbage = writeFile(home / "other/cleaner.sqlite", std::string(4096, 'x'));
    // The second path uses the garbage file as if it were a folder, so its failure comes from the
    // file system and not from the file's contents.
    for (const std::string& bad : {garbage, std::string(home / "other/cleaner.sqlite/inside.sqlite")}) {
        SCOPED_TRACE(bad);
        // The list is shared by both rounds; without clearing it the second would count two
        // messages.
        told.clear();
        auto db = CleanerDatabase::openInBackground(bad, tell);
        db->waitUntilOpen();
        EXPECT_EQ(told.size(), 1u) << "told by the time the opening has ended";
        EXPECT_TRUE(db->records(std::nullopt, 10).empty());
        db->append(record(30));
        EXPECT_EQ(db->records(std::nullopt, 10).size(), 1u);
        // Still one: using the database in memory does not report the failed opening again.
        EXPECT_EQ(told.size(), 1u);
    }
    EXPECT_EQ(readFile(garbage), std::string(4096, 'x'));
}

// Uses no fixture, since a database constructed without a path needs no home folder.
TEST(InMemoryDatabase, IsPrivateToItsObject) {
    CleanerDatabase a;
    CleanerDatabase b;
    a.append(record(1));
    EXPECT_EQ(a.records(std::nullopt, 10).size(), 1u);
    EXPECT_TRUE(b.records(std::nullopt, 10).empty());
}

}  // namespace
