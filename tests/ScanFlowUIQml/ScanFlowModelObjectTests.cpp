/*
 * Checks the object through which QML sees a scan flow: the signals of each transition, the words
 * of each screen, and the question that can hold back a clean. With the fakes of Flow, a scan or
 * clean waits until the test takes it with nextScan or nextClean and ends it, and its outcome
 * comes back through the scheduler `main`. The same properties and operations are used from C++
 * and from QML expressions. The last case puts a QtScheduler in place of the fake one and turns
 * the event loop from scan to done.
 */
#include "ScanFlowModelObject.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>

#include "CleanerCore/Bytes.h"
#include "EventLoop.h"
#include "QtScheduler.h"
#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;
using qml::ScanFlowModelObject;

ScanFlowScreen cleanupScreen() {
    ScanFlowScreen s;
    s.start = {"trash", "Cleanup", "Finds caches and logs.", "Scan", {{"folder", "Caches"}, {"doc", "Logs"}}, {"Fast", "Safe"}};
    // Only "Logs" gets a link, so the tests can tell a start row that can be pressed from one that
    // can't.
    s.startLinks["Logs"] = [] {};
    s.cleanTitle = "Clean";
    s.reviewAllTitle = "Review All";
    return s;
}

class ScanFlowModelObjectTest : public testing::Test, public Flow {
protected:
    // Built over the fixture's model; a test can put another object here, with its own screen, and
    // keep the same model.
    std::unique_ptr<ScanFlowModelObject> flow = std::make_unique<ScanFlowModelObject>(model, cleanupScreen());
};

// Counts every signal of the object, by name.
class SignalCounter {
public:
    explicit SignalCounter(QObject* object) {
        const QMetaObject* meta = object->metaObject();
        // Starting at methodOffset leaves out what the base classes declare, such as QObject's own
        // signals.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() != QMetaMethod::Signal) continue;
            spies_.emplace(m.name().toStdString(), std::make_unique<QSignalSpy>(object, m));
        }
    }
    // The signals that fired since the last call, each with its count.
    std::map<std::string, int> take() {
        std::map<std::string, int> fired;
        for (auto& [name, spy] : spies_) {
            // Signals that didn't fire are left out, so an empty map means silence. Clearing each
            // spy makes the next call count from zero.
            if (spy->count()) fired[name] = static_cast<int>(spy->count());
            spy->clear();
        }
        return fired;
    }

private:
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

TEST_F(ScanFlowModelObjectTest, EachTransitionEmitsOneSignalPerPropertyThatChanged) {
    SignalCounter fired(flow.get());
    // One step: what to do, and exactly which signals it may emit, each with its count. A signal
    // too many fails the case just like a missing one.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::map<std::string, int> fired;
    };
    // The steps share one flow and build on each other, so their order matters. "again" is silent
    // only because the review is already open, and ignoring /l/a moves the selection because that
    // item is still ticked.
    const std::vector<Case> cases = {
        {"show", [&] { model->show(sample()); },
         {{"phaseChanged", 1}, {"resultChanged", 1}, {"selectionChanged", 1}, {"focusedCategoryChanged", 1},
          {"screenChanged", 1}, {"workingChanged", 1}, {"doneChanged", 1}, {"selectedChanged", 1}}},
        {"tick one", [&] { flow->toggle("/c/b"); }, {{"selectionChanged", 1}, {"selectedChanged", 1}}},
        {"a locked item", [&] { flow->toggle("/c/locked"); }, {}},
        {"an unknown id", [&] { flow->toggle("/nowhere"); }, {}},
        {"open the review", [&] { flow->openReview(QVariant(), QVariant()); },
         {{"reviewingChanged", 1}, {"screenChanged", 1}}},
        {"again", [&] { flow->openReview(QVariant(), QVariant()); }, {}},
        {"focus by property", [&] { flow->setProperty("focusedCategory", "logs"); }, {{"focusedCategoryChanged", 1}}},
        {"never show it again", [&] { flow->ignore("/l/a"); },
         {{"resultChanged", 1}, {"selectionChanged", 1}, {"screenChanged", 1}, {"doneChanged", 1},
          {"selectedChanged", 1}}},
        {"scan", [&] { flow->scan(); },
         {{"phaseChanged", 1}, {"progressChanged", 1}, {"screenChanged", 1}, {"workingChanged", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(fired.take(), c.fired);
    }
    // The scan's context arrives apart from the start of the scan, and must announce itself alone.
    nextScan();
    EXPECT_EQ(fired.take(), (std::map<std::string, int>{{"lastScanContextChanged", 1}}));
}

TEST_F(ScanFlowModelObjectTest, TheWordsOfEachScreenFollowTheModel) {
    EXPECT_EQ(flow->screen(), "start");
    EXPECT_FALSE(flow->prefersCompactSidebar());
    // The screen's two points, joined into one sentence of help.
    EXPECT_EQ(flow->startButtonHelp(), "Fast. Safe");
    const QVariantList rows = flow->startRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["title"], "Caches");
    EXPECT_FALSE(rows[0].toMap()["isLink"].toBool());
    EXPECT_TRUE(rows[1].toMap()["isLink"].toBool());
    // Returns whether there was a link to run; "Caches" has none.
    EXPECT_FALSE(flow->runStartLink("Caches"));
    EXPECT_TRUE(flow->runStartLink("Logs"));
    EXPECT_FALSE(flow->needsFullDiskAccess());

    flow->scan();
    auto call = nextScan();
    EXPECT_EQ(flow->screen(), "scanning");
    EXPECT_TRUE(flow->prefersCompactSidebar());
    EXPECT_EQ(flow->workingTitle(), "Scanning…");
    EXPECT_EQ(flow->workingHeading(), "Getting ready…");
    // Before the first progress the start screen's subtitle stands in as the detail and as the
    // spoken value, and the ring turns because there is no fraction yet.
    EXPECT_EQ(flow->workingDetail(), "Finds caches and logs.");
    EXPECT_TRUE(flow->ringTurning());
    EXPECT_EQ(flow->workingSpokenValue(), "Finds caches and logs.");
    call->progress({"Reading caches", "/Users/u/Library/Caches", 0.456, 3, 0});
    // The test's clock has to move on before the reported progress is read from the properties.
    main->advance(Seconds(0.1));
    EXPECT_EQ(flow->workingHeading(), "Reading caches…");
    EXPECT_EQ(flow->workingDetail(), "/Users/u/Library/Caches");
    EXPECT_TRUE(flow->workingDetailIsPath());
    EXPECT_FALSE(flow->ringTurning());
    // 0.456 is rounded to whole percents: 0.46 for the ring and "46 percent" for the spoken value.
    EXPECT_DOUBLE_EQ(flow->ringFraction(), 0.46);
    EXPECT_EQ(flow->workingSpokenValue(), "46 percent");
    EXPECT_EQ(flow->progress()["bytesFound"].toLongLong(), 0);

    call->finish(sample());
    // The result comes back through `main`, so the summary can be read only after this wait.
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(flow->screen(), "summary");
    EXPECT_EQ(flow->resultsTitle(), QString::fromStdString(Bytes::string(65) + " found to review."));
    EXPECT_EQ(flow->selection(), (QStringList{"/c/a", "/l/a"}));
    // The title speaks of the 65 bytes found, while the selection holds just the two items ticked
    // from the start, 15 bytes together.
    EXPECT_EQ(flow->selectedCount(), 2);
    EXPECT_EQ(flow->selectedBytes(), 15);
    EXPECT_EQ(flow->result()["categories"].toList().size(), 2);
    EXPECT_EQ(flow->result()["itemCount"].toLongLong(), 4);
    // Mixed, because /c/a is ticked and /c/b is not.
    EXPECT_EQ(flow->stateOf({"/c/a", "/c/b", "/c/locked"}), "mixed");
    EXPECT_EQ(flow->selectChoices("caches"), (QStringList{"All", "None", "Recommended"}));
    flow->applySelectChoice("caches", "All");
    // "All" ticks /c/b as well. The locked item can't be ticked and doesn't keep the state from
    // being "on".
    EXPECT_EQ(flow->stateOf({"/c/a", "/c/b", "/c/locked"}), "on");
    const QVariantMap row = flow->itemRow("/c/locked");
    EXPECT_EQ(row["spokenValue"], "locked");
    EXPECT_TRUE(row["isLocked"].toBool());

    // cleanupScreen sets no confirmation, so the clean starts without a question.
    flow->requestCleanSelection();
    auto clean = nextClean();
    EXPECT_EQ(flow->screen(), "cleaning");
    EXPECT_EQ(flow->workingTitle(), "Removing…");
    EXPECT_EQ(flow->workingDetail(), "This takes a moment.");
    // One item goes and one fails. That gives the singular in the detail, the icon for problems,
    // and one entry in the list of what was not removed.
    finishClean(clean, {{removed(clean->items[0]), {clean->items[1], ItemOutcome::failed("busy")}}, false});
    EXPECT_EQ(flow->screen(), "done");
    EXPECT_EQ(flow->doneHeadline(), QString::fromStdString(Bytes::string(10) + " cleaned"));
    EXPECT_EQ(flow->doneDetail(), "1 item removed.");
    EXPECT_EQ(flow->doneIcon(), "problems");
    EXPECT_EQ(flow->doneIconSymbol(), "exclamationmark.circle.fill");
    ASSERT_EQ(flow->notRemoved().size(), 1);
    EXPECT_EQ(flow->notRemoved()[0].toMap()["reason"], "busy");
    EXPECT_TRUE(flow->offersBackToResults());

    flow->backToReview();
    EXPECT_EQ(flow->screen(), "summary");
    flow->setReviewing(true);
    // Ignoring the three items besides /c/a leaves the review open. A result that comes without
    // items, as the next one does, shows "empty" even with reviewing set.
    flow->ignore("/c/b");
    flow->ignore("/c/locked");
    flow->ignore("/l/a");
    EXPECT_EQ(flow->screen(), "review");
    model->show(result({}));
    flow->setReviewing(true);
    EXPECT_EQ(flow->screen(), "empty");
    EXPECT_EQ(flow->emptyBackTitle(), "Back");
    // The first press only leaves the review: the phase stays "review" and the button now says
    // "Done". The second press goes to the start.
    flow->emptyBack();
    EXPECT_EQ(flow->emptyBackTitle(), "Done");
    EXPECT_EQ(flow->phase(), "review");
    flow->emptyBack();
    EXPECT_EQ(flow->phase(), "start");
}

TEST_F(ScanFlowModelObjectTest, AFeaturesQuestionComesBeforeItsClean) {
    ScanFlowScreen asking = cleanupScreen();
    std::vector<std::size_t> askedFor;
    // Notes how many items it is asked about, and has a question only from two items up; nullopt
    // means that the clean needs none.
    asking.confirmation = [&](const std::vector<ScanItem>& items) -> std::optional<std::string> {
        askedFor.push_back(items.size());
        if (items.size() < 2) return std::nullopt;
        return "Remove " + std::to_string(items.size()) + " items?";
    };
    flow = std::make_unique<ScanFlowModelObject>(model, asking);
    model->show(sample());

    flow->requestClean({"/c/a", "/l/a"});
    EXPECT_EQ(flow->question(), "Remove 2 items?");
    EXPECT_EQ(flow->phase(), "review");
    // The request was only held: once the question is dismissed, no clean has started.
    flow->dismissQuestion();
    EXPECT_EQ(flow->question(), "");
    EXPECT_EQ(cleaner->count(), 0u);

    // The question counts all three ids asked for, although /c/b isn't ticked and will not be
    // handed over.
    flow->requestClean({"/c/a", "/l/a", "/c/b"});
    EXPECT_EQ(flow->question(), "Remove 3 items?");
    flow->confirmClean();
    EXPECT_EQ(flow->question(), "");
    // Only what is ticked and unlocked goes, as with every clean.
    std::vector<std::string> handed;
    for (const auto& i : nextClean()->items) handed.push_back(i.id);
    EXPECT_EQ(handed, (std::vector<std::string>{"/c/a", "/l/a"}));
    // The clean is ended before the next result is shown, so that the flow is no longer cleaning.
    finishClean(cleaner->await(0), {});

    model->show(sample());
    flow->requestClean({"/l/a"});
    EXPECT_EQ(flow->question(), "");
    EXPECT_EQ(flow->phase(), "cleaning");
    // One call for each request, with 2, 3 and 1 items; confirming doesn't ask the feature again.
    EXPECT_EQ(askedFor, (std::vector<std::size_t>{2, 3, 1}));
}

TEST_F(ScanFlowModelObjectTest, QmlBindingsFollowThePropertiesAndCallTheOperations) {
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("flow", flow.get());
    // Bindings as a view writes them; each is told when what it reads changes.
    auto binding = [&](const char* script) {
        auto e = std::make_unique<QQmlExpression>(engine.rootContext(), nullptr, QString::fromUtf8(script));
        e->setNotifyOnValueChanged(true);
        return e;
    };
    // Runs a script once, as a handler in a view would, and fails the test if the script has an
    // error, such as an unknown method.
    auto run = [&](const char* script) {
        QQmlExpression e(engine.rootContext(), nullptr, QString::fromUtf8(script));
        e.evaluate();
        EXPECT_FALSE(e.hasError()) << e.error().toString().toStdString();
    };
    auto screen = binding("flow.screen");
    auto heading = binding("flow.workingHeading");
    auto rows = binding("flow.startRows.length + ' rows, ' + flow.startRows[1].title");
    // An expression learns what it depends on by being evaluated, so this first evaluation is
    // needed before valueChanged can fire.
    EXPECT_EQ(screen->evaluate(), "start");
    EXPECT_EQ(rows->evaluate(), "2 rows, Logs");
    QSignalSpy screenChanged(screen.get(), &QQmlExpression::valueChanged);

    run("flow.scan()");
    EXPECT_EQ(screenChanged.count(), 1);
    EXPECT_EQ(screen->evaluate(), "scanning");
    EXPECT_EQ(heading->evaluate(), "Getting ready…");
    nextScan()->finish(sample());
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(screenChanged.count(), 2);
    EXPECT_EQ(screen->evaluate(), "summary");
    // No category has the id 'nowhere', so the review opens at the first one, "caches".
    run("flow.openReview(null, 'nowhere')");
    EXPECT_EQ(screen->evaluate(), "review");
    EXPECT_EQ(flow->focusedCategory(), "caches");
    // Index 1 of All, None, Recommended is "None": it unticks /c/a and leaves the item of the
    // other category alone.
    run("flow.applySelectChoice('caches', flow.selectChoices('caches')[1])");
    EXPECT_EQ(flow->selection(), QStringList{"/l/a"});
    run("flow.reviewing = false");
    EXPECT_EQ(screen->evaluate(), "summary");
}

TEST(ScanFlowModelObjectLoopTest, AFlowOnTheAppsMainSchedulerRunsFromScanToDone) {
    auto main = std::make_shared<QtScheduler>();
    FeatureServices services;
    // The `true` is what lastScanContext later gives as hasFullDiskAccess.
    services.makeContext = [] { return ScanContext{Locations("/home/u", "/", 501), true, {}, {}, {}}; };
    services.history = std::make_shared<RecordingHistory>();
    services.ignoreList = std::make_shared<RecordingIgnoreList>();
    // Scan and clean return at once here instead of waiting for the test; what they report reaches
    // the flow through the QtScheduler as the loop turns.
    auto model = ScanFlowModel::make(
        Area::cleanup, std::nullopt, services,
        [](const ScanContext&, const ProgressCallback& progress, CancellationFlag&) {
            progress({"Reading", std::nullopt, 0.5, 1, 0});
            return sample();
        },
        [](const ItemsToClean& items, const ProgressCallback&, CancellationFlag&) {
            CleanReport r;
            for (const auto& i : items) r.results.push_back(removed(i));
            return r;
        },
        main);
    ScanFlowModelObject flow(model, cleanupScreen());
    flow.scan();
    runLoopUntil([&] { return flow.screen() == "summary"; });
    EXPECT_TRUE(flow.lastScanContext().toMap()["hasFullDiskAccess"].toBool());
    flow.clean();
    runLoopUntil([&] { return flow.screen() == "done"; });
    // The clean took /c/a and /l/a, the two ticked from the start. The items left over are why the
    // way back to the results is offered.
    EXPECT_EQ(flow.doneDetail(), "2 items removed.");
    EXPECT_TRUE(flow.offersBackToResults());
}

}  // namespace
}  // namespace kiv
