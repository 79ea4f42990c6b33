// The flow over the app's real database file as both of its stores.
#include <gtest/gtest.h>

#include "CleanerCore/Log.h"
#include "ScanFlowUI/Flow.h"
#include "Storage/CleanerDatabase.h"
#include "Storage/SQLite.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// One database object serves as both stores, and a second one opened on the same path reads back
// what reached the file, so nothing is judged from the writer's own state.
TEST(ScanFlowDatabaseTest, IgnoreRulesReachTheFileAndAHistoryRowItRefusesIsLoggedOnce) {
    test::TempDir dir;
    const std::string path = dir / "cleaner.sqlite";
    auto database = std::make_shared<CleanerDatabase>(path);
    test::Flow flow;
    flow.historyStore = database;
    flow.ignoreStore = database;
    // Made again after both stores are replaced, so that the model works with the database.
    flow.model = flow.makeModel("Caches");

    flow.model->show(test::sample());
    const ScanItem ignored = test::sample().items()[0];
    flow.model->ignore(ignored);
    // The rule is stored away from the calling thread; reading before this post could find no rule
    // yet.
    ASSERT_TRUE(flow.main->awaitPost());
    CleanerDatabase reader(path);
    const auto rules = reader.ignoreRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].kind, IgnoreRule::Kind::path);
    EXPECT_EQ(rules[0].value, ignored.path);
    EXPECT_EQ(rules[0].title, ignored.title);

    // Root writes through a read-only file mode, so a trigger is what refuses the row.
    sqlite::Connection(path).execute(
        "CREATE TRIGGER frozen BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'history is frozen'); END");
    // Capturing starts here so that the count of one line covers the clean alone. The refused row
    // must not keep the flow from ending.
    ScopedLogCapture log;
    flow.cleanEverything();
    EXPECT_EQ(flow.model->phase(), ScanFlowModel::done);
    EXPECT_EQ(flow.cleaned.size(), 1u);
    const auto lines = log.sink().lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[storage] History not saved: ")) << lines[0];
    EXPECT_NE(lines[0].find("history is frozen"), std::string::npos) << lines[0];
    EXPECT_TRUE(reader.records(std::nullopt, 10).empty());
}

}  // namespace
}  // namespace kiv
