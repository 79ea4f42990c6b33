// A database file in a fixture home, and the sqlite3 command line to look at it independently.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CleanerCore/Locations.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/TestSupport.h"

namespace kiv::test {

// Runs SQL on the file with the sqlite3 command line and returns what it printed (list mode,
// "|" between columns); a failing script fails the test.
inline std::string sql(const std::string& path, const std::string& script) {
    auto r = shell("sqlite3 -batch " + quote(path) + " " + quote(script) + " 2>&1");
    EXPECT_EQ(r.status, 0) << script << "\n" << r.out;
    return r.out;
}

inline std::string dump(const std::string& path) { return sql(path, ".dump"); }

inline HistoryRecord record(double date, Area area = Area::cleanup, std::string title = "Cleanup", int details = 0) {
    HistoryRecord r;
    r.date = dateFromSeconds(date);
    r.area = area;
    r.title = std::move(title);
    r.itemCount = details;
    r.bytes = 1000;
    r.failedCount = 0;
    for (int i = 0; i < details; ++i) r.details.push_back({"/Users/ann/Library/Caches/" + std::to_string(i), i, "Deleted"});
    return r;
}

class DatabaseFile : public ::testing::Test {
protected:
    TempDir home{"kiv-storage"};
    Locations locations{home.path(), "/", 501};
    std::string path = CleanerDatabase::defaultPath(locations);
};

}  // namespace kiv::test
