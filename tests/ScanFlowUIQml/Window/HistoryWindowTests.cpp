// The history sheet in the app's own window: the history page over a database file in a fixture
// home, and the sheet over a store the test holds, opened, clicked and keyed through QTest.
#include <QAbstractItemModel>
#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "CleanerCore/Locations.h"
#include "EventLoop.h"
#include "HistoryEntries.h"
#include "Items.h"
#include "ScanFlowUI/HistorySheet.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/TestSupport.h"
#include "WindowTestSupport.h"

namespace kiv {
namespace {

using test::AppWindowFixture;
using test::descendant;
using test::part;
using test::shown;
using test::text;

// Drives the history sheet through a real window and checks what it shows. HistoryHome points HOME
// at a temporary directory and fills the database there, so it has to exist before the
// AppWindowFixture that reads it. The sheet loads its entries after it opens, so a test calls
// awaitLoad before it looks at the list. The last test swaps the database for GateStore, whose
// answer is held back until the test releases it, which makes the time before the answer
// observable. Items are found by object name with the helpers of Items.h.
HistoryRecord record(Area area, const std::string& title, std::int64_t items, std::int64_t failed, std::int64_t bytes,
                     int minute, std::size_t details = 2) {
    HistoryRecord r;
    r.area = area;
    r.title = title;
    r.itemCount = items;
    r.failedCount = failed;
    r.bytes = bytes;
    // A larger minute is a newer record: minute 3 gives 1'700'000'180 seconds, 120 after minute 1.
    r.date = dateFromSeconds(1'700'000'000 + minute * 60);
    // Details are independent of the totals above: "Caches" claims 12 items but carries two
    // details, and the 450 of "Downloads" add up to far more than its 9'000'000 bytes. Detail 0
    // has no bytes, so both the hidden and the shown size can be checked.
    for (std::size_t i = 0; i < details; ++i)
        r.details.push_back({"/Users/u/" + title + "/" + std::to_string(i), i == 0 ? 0 : 2'000'000, "Removed"});
    return r;
}

// A fixture home whose database holds four cleans, newest first: a cloud clean of 450 details, a
// cleanup clean with failures, a speed run that freed nothing, and an older cloud clean.
class HistoryHome {
public:
    // getenv returns null when HOME is unset, and a std::string must not be built from null, hence
    // the test before the copy.
    HistoryHome() : saved_(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", home_.path().c_str(), 1);
        // The path is worked out after HOME has changed. The database object is local, so it is
        // gone when the constructor ends, before a window opens the same file.
        CleanerDatabase database(CleanerDatabase::defaultPath(Locations::current()));
        // Appended oldest first, the reverse of the order the tests expect on screen, so a list in
        // insertion order would fail.
        database.append(record(Area::cloud, "Old copies", 1, 0, 5'000'000, 1));
        database.append(record(Area::speed, "Maintenance", 3, 0, 0, 2));
        database.append(record(Area::cleanup, "Caches", 12, 2, 1'500'000'000, 3));
        database.append(record(Area::cloud, "Downloads", 450, 0, 9'000'000, 4, 450));
    }
    // The body runs before home_ is destroyed, so HOME has stopped naming the directory by then.
    ~HistoryHome() { ::setenv("HOME", saved_.c_str(), 1); }
    const std::string& path() const { return home_.path(); }

private:
    std::string saved_;
    test::TempDir home_{"kiv-history-home"};
};

app::AppOptions history(std::optional<Area> area) {
    app::AppOptions o;
    o.page = "history";
    o.area = area;
    return o;
}

// Waits for the sheet's one load.
void awaitLoad(AppWindowFixture& w) {
    // The content is looked for first: without that, a sheet not yet built would count as loaded,
    // because shown() is false for a null item. The same rule makes a missing indicator count as a
    // finished load.
    runLoopUntil([&] {
        QQuickItem* content = descendant(w.window()->contentItem(), "HistoryView.content");
        return content && !shown(descendant(content, "loading"));
    });
    w.settle();
}

QQuickItem* entry(AppWindowFixture& w, int row) { return w.item(QStringLiteral("HistoryEntry.%1").arg(row)); }

// The rows share one database and differ in the filter alone. No record belongs to Area::files, so
// that row covers a filter that matches nothing while the database itself is full.
TEST(HistoryWindow, EveryAreasHistoryOrOneAreasNewestFirst) {
    HistoryHome home;
    struct Row {
        std::optional<Area> area;
        const char* title;
        std::vector<QString> titles;
    } rows[] = {
        {std::nullopt, "History", {"Downloads", "Caches", "Maintenance", "Old copies"}},
        {Area::cloud, "Cloud history", {"Downloads", "Old copies"}},
        {Area::files, "Files history", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        // A window for each row, so that no sheet state carries over from the row before.
        AppWindowFixture w(history(r.area));
        ASSERT_TRUE(w.ok());
        awaitLoad(w);
        EXPECT_EQ(text(part(w.item("header"), "title")), r.title);
        QQuickItem* list = w.item("list");
        EXPECT_EQ(list->property("count").toInt(), static_cast<int>(r.titles.size()));
        for (std::size_t i = 0; i < r.titles.size(); ++i)
            EXPECT_EQ(text(part(entry(w, static_cast<int>(i)), "title")), r.titles[i]) << i;
        // The empty message and the list exclude each other, so both sides are checked against the
        // same condition.
        EXPECT_EQ(shown(w.item("empty")), r.titles.empty());
        EXPECT_EQ(shown(list), !r.titles.empty());
    }
}

TEST(HistoryWindow, EntriesShowTheirCountsSizesAndDatesAndOpenOneAtATime) {
    HistoryHome home;
    AppWindowFixture w(history(std::nullopt));
    ASSERT_TRUE(w.ok());
    awaitLoad(w);
    // The sheet is at least 560 × 420; the main window's asks 620 × 560.
    QQuickItem* content = w.item("HistoryView.content");
    EXPECT_EQ(content->width(), 620);
    EXPECT_EQ(content->height(), 560);

    // The failed count is not taken off the first number: 12 items with 2 failed read "12 removed,
    // 2 not". The speed run says "done" instead of "removed".
    struct Row {
        int row;
        const char* countLine;
        const char* size;  // empty: none shown
        const char* symbol;
    } rows[] = {
        {0, "450 removed", "9 MB", "icloud"},
        {1, "12 removed, 2 not", "1.5 GB", "trash"},
        {2, "3 done", "", "speedometer"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        QQuickItem* e = entry(w, r.row);
        ASSERT_TRUE(e);
        EXPECT_EQ(text(part(e, "countLine")), r.countLine);
        // An empty string starts with its terminator, so *r.size is 0 for the speed run and its
        // size must be hidden.
        EXPECT_EQ(shown(part(e, "size")), *r.size != 0);
        if (*r.size) {
            EXPECT_EQ(text(part(e, "size")), r.size);
        }
        EXPECT_EQ(part(e, "areaSymbol")->property("name").toString(), r.symbol);
        EXPECT_FALSE(shown(part(e, "details"))) << "every entry starts closed";
    }
    // Row 1 is "Caches", recorded at minute 3. The expected text comes from the same formatter, so
    // the test does not fix the wording of a date.
    EXPECT_EQ(text(part(entry(w, 1), "date")),
              QString::fromStdString(historySheet::dateText(dateFromSeconds(1'700'000'000 + 3 * 60))));

    // Opening one leaves the others closed (the list no longer builds them, so ask its model); it
    // lists its first 300 details in stored order.
    w.click(part(entry(w, 0), "disclosure"));
    EXPECT_TRUE(shown(part(entry(w, 0), "details")));
    auto* entries = content->findChild<QAbstractItemModel*>("entries");
    ASSERT_TRUE(entries);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(entries->index(row, 0).data(qml::HistoryEntries::ExpandedRole).toBool(), row == 0) << row;
    QQuickItem* details = part(entry(w, 0), "details");
    int rows300 = 0;
    // A matching name adds 1. The prefix keeps other children of the column out of the count.
    for (QQuickItem* c : details->childItems()) rows300 += c->objectName().startsWith("detail.");
    EXPECT_EQ(rows300, 300);
    QQuickItem* first = part(details, "detail.0");
    EXPECT_EQ(text(part(first, "path")), "/Users/u/Downloads/0");
    EXPECT_EQ(text(part(first, "outcome")), "Removed");
    EXPECT_FALSE(shown(part(first, "size"))) << "no size for 0 bytes";
    // Number 299 is the last of the 300 built, although 450 are stored. Its 2'000'000 bytes read
    // "2 MB".
    EXPECT_EQ(text(part(part(details, "detail.299"), "size")), "2 MB");
    // Cutting in the middle keeps both the start of a long path and its file name readable.
    EXPECT_EQ(part(first, "path")->property("elide").toInt(), Qt::ElideMiddle);

    // Closing it again.
    w.click(part(entry(w, 0), "disclosure"));
    EXPECT_FALSE(shown(part(entry(w, 0), "details")));
}

TEST(HistoryWindow, CloseAndEscapeDismissAndAReopenedSheetStartsOver) {
    HistoryHome home;
    AppWindowFixture w(history(std::nullopt));
    ASSERT_TRUE(w.ok());
    // Escape is sent as a key, and keys need an active window.
    w.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window()));
    awaitLoad(w);
    // Opens an entry so that the sheet has some state to lose when it is closed.
    w.click(part(entry(w, 1), "disclosure"));
    ASSERT_TRUE(shown(part(entry(w, 1), "details")));

    for (const char* how : {"Close", "Escape"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "Close")
            w.click(w.item("close"));
        else
            w.key(Qt::Key_Escape);
        // Uses descendant, which returns null quietly, since part would fail the test for the
        // absence that is wanted here.
        EXPECT_FALSE(descendant(w.window()->contentItem(), "HistoryView.content")) << "closed, and its state gone";
        w.click(w.item("showHistory"));
        awaitLoad(w);
        ASSERT_TRUE(entry(w, 1));
        EXPECT_FALSE(shown(part(entry(w, 1), "details"))) << "a reopened sheet starts closed";
    }
}

TEST(HistoryWindow, NoDatabaseIsAnEmptyHistoryAndNothingIsCreated) {
    test::TempDir home("kiv-no-history");
    const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    {
        // The inner block destroys the window before HOME is put back, so the app does not outlive
        // the home it was started with.
        AppWindowFixture w(history(Area::cleanup));
        ASSERT_TRUE(w.ok());
        awaitLoad(w);
        EXPECT_TRUE(shown(w.item("empty")));
        EXPECT_EQ(text(part(w.item("header"), "title")), "Cleanup history");
        EXPECT_EQ(w.item("HistoryView.content")->width(), 600) << "an area screen's sheet";
        EXPECT_EQ(w.item("HistoryView.content")->height(), 480);
    }
    ::setenv("HOME", saved.c_str(), 1);
    // Checked after the window is gone, so that anything written while closing would be found too.
    EXPECT_FALSE(test::exists(home / "Library")) << "the database is only ever read";
}

// A store the test holds back until it lets go, and then answers or throws.
class GateStore : public HistoryStoring {
public:
    void append(const HistoryRecord&) override {}
    void clear() override {}
    // Counts the call and wakes awaitAsked, then blocks until release. Waiting gives up the mutex,
    // which lets the test call release and calls meanwhile. The sheet has to call this off the
    // test's thread, or the test could not go on to open the gate.
    std::vector<HistoryRecord> records(std::optional<Area> area, std::int64_t limit) override {
        std::unique_lock guard(lock_);
        ++calls_;
        asked_.notify_all();
        // The predicate covers a wakeup without cause and a release that came before the call.
        // Since open_ is not reset, later calls pass straight through.
        opened_.wait(guard, [&] { return open_; });
        lastArea = area;
        lastLimit = limit;
        if (fails) throw std::runtime_error("database disk image is malformed");
        return rows;
    }
    void release() {
        std::lock_guard guard(lock_);
        open_ = true;
        opened_.notify_all();
    }
    // Waits, a minute at most, until the store has been asked.
    bool awaitAsked() {
        std::unique_lock guard(lock_);
        // Looks at the count, not just the signal, so a call made before this wait is noticed. A
        // timeout returns false, which fails the test instead of hanging it.
        return asked_.wait_for(guard, std::chrono::minutes(1), [&] { return calls_ > 0; });
    }
    int calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

    // The test reads and writes these four fields without the mutex, so order protects them: rows
    // and fails are set before the sheet opens, lastArea and lastLimit are read after awaitLoad.
    std::vector<HistoryRecord> rows;
    bool fails = false;
    std::optional<Area> lastArea;
    std::int64_t lastLimit = 0;

private:
    std::mutex lock_;
    // One condition for each direction: asked_ wakes the test, opened_ wakes the blocked call.
    std::condition_variable asked_, opened_;
    bool open_ = false;
    int calls_ = 0;
};

TEST(HistoryWindow, TheIndicatorShowsUntilTheStoreAnswersAndAFailureReadsAsEmpty) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        app::AppOptions o;
        o.page = "glass";
        AppWindowFixture w(o);
        ASSERT_TRUE(w.ok());
        auto store = std::make_shared<GateStore>();
        store->fails = fails;
        // The row is there in the failing round too, so an empty sheet can only come from the
        // exception.
        store->rows = {record(Area::cleanup, "Caches", 1, 0, 10, 1)};
        qml::HistoryStore handle(store);
        QQuickItem* holder = w.make(R"(
            import Kiv.ScanFlow
            Item {
                property alias sheet: sheet
                HistoryView { id: sheet; area: Area.protection }
            })");
        ASSERT_TRUE(holder);
        QObject* sheet = holder->property("sheet").value<QObject*>();
        // The store is set before the sheet opens, so that the load goes to it.
        sheet->setProperty("store", QVariant::fromValue(&handle));
        QMetaObject::invokeMethod(sheet, "open");
        w.settle();
        ASSERT_TRUE(store->awaitAsked());
        w.settle();
        EXPECT_TRUE(shown(w.item("loading")));
        EXPECT_FALSE(shown(w.item("list")));
        EXPECT_FALSE(shown(w.item("empty")));
        store->release();
        awaitLoad(w);
        EXPECT_EQ(store->lastArea, Area::protection);
        EXPECT_EQ(store->lastLimit, 500);
        EXPECT_EQ(shown(w.item("empty")), fails) << "a store that fails is an empty history";
        EXPECT_EQ(shown(w.item("list")), !fails);
        // One opening asks the store once.
        EXPECT_EQ(store->calls(), 1);
        QMetaObject::invokeMethod(sheet, "close");
        w.settle();
        // The sheet holds a pointer to handle, a local that is destroyed before the window, so the
        // item has to go first.
        delete holder;
    }
}

}  // namespace
}  // namespace kiv
