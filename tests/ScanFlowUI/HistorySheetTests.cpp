// The history sheet's words, and its one load over the app's real database file and over a store
// that fails.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CleanerCore/Log.h"
#include "ScanFlowUI/HistorySheet.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Leaves the id and details at their defaults and gives each record the same title. Tests that
// depend on an id, a date or a distinct title set it afterwards.
HistoryRecord record(Area area, std::int64_t items, std::int64_t failed, std::int64_t bytes = 0) {
    HistoryRecord r;
    r.area = area;
    r.title = "T";
    r.itemCount = items;
    r.failedCount = failed;
    r.bytes = bytes;
    return r;
}

// The part about failures appears only for a positive count, so -1 reads like 0. Speed records say
// "done", while the other areas listed say "removed", even when the number is 0.
TEST(HistorySheet, TitlesCountLinesAndSizes) {
    EXPECT_EQ(historySheet::title(std::nullopt), "History");
    EXPECT_EQ(historySheet::title(Area::cloud), "Cloud history");
    EXPECT_EQ(historySheet::title(Area::protection), "Protection history");

    struct Row {
        Area area;
        std::int64_t items, failed;
        const char* line;
    } rows[] = {
        {Area::cleanup, 12, 0, "12 removed"},
        {Area::cleanup, 12, 2, "12 removed, 2 not"},
        {Area::speed, 3, 0, "3 done"},
        {Area::speed, 3, 1, "3 done, 1 not"},
        {Area::files, 0, 4, "0 removed, 4 not"},
        {Area::protection, 1, -1, "1 removed"},
    };
    for (const auto& r : rows) EXPECT_EQ(historySheet::countLine(record(r.area, r.items, r.failed)), r.line);

    // A size of zero or less gives no text at all, rather than "0 bytes". Units are decimal:
    // 1,500,000 bytes are 1.5 MB.
    EXPECT_FALSE(historySheet::sizeText(0));
    EXPECT_FALSE(historySheet::sizeText(-5));
    EXPECT_EQ(historySheet::sizeText(1'500'000), "1.5 MB");
}

TEST(HistorySheet, KeysAndShownDetails) {
    HistoryRecord r = record(Area::cleanup, 1, 0);
    EXPECT_EQ(historySheet::key(r), -1) << "a row without an id";
    r.id = 42;
    EXPECT_EQ(historySheet::key(r), 42);
    // The lengths 300 and 301 sit on either side of the cap. A longer list is cut at its end, so
    // the first detail stays first.
    for (std::size_t n : {0u, 1u, 300u, 301u, 450u}) {
        r.details.clear();
        for (std::size_t i = 0; i < n; ++i) r.details.push_back({"/p/" + std::to_string(i), 0, "Removed"});
        const auto shown = historySheet::shownDetails(r);
        EXPECT_EQ(shown.size(), std::min<std::size_t>(n, 300)) << n;
        if (!shown.empty()) {
            EXPECT_EQ(shown.front().path, "/p/0");
        }
    }
}

// The scheduler stands in for the main thread: an answer posted to it runs only when the test lets
// it, which makes the state before the answer observable.
class HistoryLoaderTest : public testing::Test {
protected:
    std::shared_ptr<test::ManualScheduler> main = std::make_shared<test::ManualScheduler>();

    // Loads through a loader and waits for the answer on the main scheduler.
    std::vector<HistoryRecord> load(std::shared_ptr<HistoryStoring> store, std::optional<Area> area) {
        auto loader = HistoryLoader::make(std::move(store), area, main);
        // The callback holds a reference to this local, so it has to run before the function
        // returns; waiting for the post below sees to that.
        int done = 0;
        loader->load([&] { ++done; });
        EXPECT_FALSE(loader->loaded()) << "the answer comes on a later turn of the main scheduler";
        EXPECT_TRUE(main->awaitPost());
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(loader->loaded());
        return loader->records();
    }
};

// Every fourth of the 800 rows is a cloud row. Without an area the limit of 500 leaves numbers 799
// down to 300. The 200 cloud rows all fit, and the newest is 796, the last multiple of four, which
// shows that the area is applied before the limit.
TEST_F(HistoryLoaderTest, TheNewest500RowsOfTheAreaComeNewestFirst) {
    test::TempDir dir;
    const std::string path = dir / "cleaner.sqlite";
    {
        // The inner scope destroys the writer before the same file is opened again for reading.
        CleanerDatabase writer(path);
        for (int i = 0; i < 800; ++i) {
            HistoryRecord r = record(i % 4 == 0 ? Area::cloud : Area::cleanup, i, 0);
            r.title = "clean " + std::to_string(i);
            // Dates rise by a minute per row, so the highest number is the newest.
            r.date = dateFromSeconds(1'700'000'000 + i * 60);
            writer.append(r);
        }
    }
    auto database = CleanerDatabase::openExisting(path);
    std::shared_ptr<HistoryStoring> store = std::move(database);

    const auto all = load(store, std::nullopt);
    ASSERT_EQ(all.size(), 500u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].title, "clean " + std::to_string(799 - i)) << i;

    const auto cloud = load(store, Area::cloud);
    ASSERT_EQ(cloud.size(), 200u);
    for (const auto& r : cloud) EXPECT_EQ(r.area, Area::cloud);
    EXPECT_EQ(cloud.front().title, "clean 796");
}

class FailingStore : public HistoryStoring {
public:
    void append(const HistoryRecord&) override {}
    std::vector<HistoryRecord> records(std::optional<Area>, std::int64_t) override {
        // Counted before the throw, so failed reads count too. The tests look at the number only
        // once the answer has come, when the read is over.
        ++calls;
        throw std::runtime_error("database disk image is malformed");
    }
    void clear() override {}
    int calls = 0;
};

// The exception does not reach the caller: the loader still reports itself loaded, with no rows,
// and the reason goes to the log once.
TEST_F(HistoryLoaderTest, AStoreThatThrowsGivesNoRowsAndOneStorageLine) {
    ScopedLogCapture log;
    auto store = std::make_shared<FailingStore>();
    EXPECT_TRUE(load(store, Area::cleanup).empty());
    EXPECT_EQ(store->calls, 1);
    EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[storage] History not read: database disk image is malformed"});
}

// A null store still answers through the scheduler, since the helper expects one callback and a
// loaded state here as well.
TEST_F(HistoryLoaderTest, NoStoreIsAnEmptyHistory) { EXPECT_TRUE(load(nullptr, std::nullopt).empty()); }

TEST_F(HistoryLoaderTest, ItAsksOnceAndDropsTheAnswerOfASheetThatClosed) {
    ScopedLogCapture log;
    auto store = std::make_shared<FailingStore>();
    auto loader = HistoryLoader::make(store, std::nullopt, main);
    int done = 0;
    loader->load([&] { ++done; });
    // Adds 10 instead of 1, so a total of 1 proves that the first callback ran and this one did
    // not.
    loader->load([&] { done += 10; });
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(store->calls, 1);
    EXPECT_EQ(log.sink().lines().size(), 1u);

    auto closed = HistoryLoader::make(store, std::nullopt, main);
    closed->load([&] { ++done; });
    // Drops the test's only reference while the answer is pending. The store is still read, which
    // brings its calls to 2, but neither the callback nor a second log line follows.
    closed.reset();
    EXPECT_TRUE(main->awaitPost()) << "the answer still comes back";
    EXPECT_EQ(done, 1) << "but nobody hears it";
    EXPECT_EQ(store->calls, 2);
    EXPECT_EQ(log.sink().lines().size(), 1u);
}

}  // namespace
}  // namespace kiv
