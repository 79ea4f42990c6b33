/*
 * Tests the flow that takes a user from scan to review to clean and back, through its phases,
 * results, selection, progress, logs and notices. The fixture supplies a scanner and a cleaner
 * whose calls are held until the test finishes, fails or stops them, plus a main thread and clock
 * that the test moves by hand. The usual path is to start an action, take its held call, end that
 * call, then wait for the post that brings the outcome back to the model. Expectations on the
 * model hold only after that post has run. Tests with rows that must not affect each other build a
 * separate Flow per row.
 */
#include "ScanFlowUI/ScanFlowModel.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "CleanerCore/Log.h"
#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;
using Phase = ScanFlowModel::Phase;
using Field = ScanFlowModel::Field;

class ScanFlowModelTest : public testing::Test, public Flow {};

// MARK: Transitions

TEST_F(ScanFlowModelTest, EveryTransitionOfThePhaseTable) {
    using Step = std::function<void(Flow&)>;
    const Step toStart = [](Flow&) {};
    // Waits until the engine holds the call; a later step can then end it by its index 0.
    const Step toScanning = [](Flow& t) {
        t.model->scan();
        t.nextScan();
    };
    const Step toReview = [](Flow& t) { t.model->show(sample()); };
    // The phase is review while the scan is still held. Showing a result does not let go of the
    // scan, so its stop or failure still moves the phase later.
    const Step toReviewWhileScanning = [&](Flow& t) {
        toScanning(t);
        t.model->show(sample());
    };
    const Step toCleaning = [](Flow& t) {
        t.model->show(sample());
        t.model->clean();
        t.nextClean();
    };
    const Step toDone = [](Flow& t) { t.cleanEverything(); };
    const Step toFailed = [](Flow& t) {
        t.model->scan();
        t.nextScan()->fail("disk gone");
        ASSERT_TRUE(t.main->awaitPost());
    };
    // Going back to the start does not end the clean: when it returns, the flow still moves to
    // done.
    const Step toStartWhileCleaning = [&](Flow& t) {
        toCleaning(t);
        t.model->backToStart();
    };
    const std::vector<std::pair<const char*, Step>> every = {
        {"start", toStart}, {"scanning", toScanning}, {"review", toReview},
        {"cleaning", toCleaning}, {"done", toDone}, {"failed", toFailed}};

    const Step scan = [](Flow& t) { t.model->scan(); };
    const Step show = [](Flow& t) { t.model->show(sample()); };
    // Ticks an id that no result contains and hands over a matching item. The clean needs a
    // ticked, unlocked item and not a result, so this event works from the start screen too.
    const Step clean = [](Flow& t) {
        t.model->setSelected("/elsewhere", true);
        t.model->clean({item("/elsewhere", 1)});
    };
    const Step backToReview = [](Flow& t) { t.model->backToReview(); };
    const Step backToStart = [](Flow& t) { t.model->backToStart(); };
    const Step cancel = [](Flow& t) { t.model->cancel(); };
    // Takes the call by index because the setup step has already taken it as the next one.
    const Step scanSucceeds = [](Flow& t) {
        t.scanner->await(0)->finish(sample());
        ASSERT_TRUE(t.main->awaitPost());
    };
    const Step scanStopsItself = [](Flow& t) {
        t.scanner->await(0)->stop();
        ASSERT_TRUE(t.main->awaitPost());
    };
    const Step scanFails = [](Flow& t) {
        t.scanner->await(0)->fail("broken");
        ASSERT_TRUE(t.main->awaitPost());
    };
    const Step cleanReturns = [](Flow& t) { t.finishClean(t.cleaner->await(0), {}); };

    struct Row {
        std::string from;
        Step setup;
        std::string event;
        Step happen;
        Phase next;
    };
    std::vector<Row> rows;
    // Five events have the same outcome whatever the phase, so they are crossed with all six
    // phases for 30 rows; the 13 rows below depend on where they begin, which makes 43.
    for (const auto& [name, setup] : every) {
        rows.push_back({name, setup, "scan()", scan, ScanFlowModel::scanning});
        rows.push_back({name, setup, "show(_:)", show, ScanFlowModel::review});
        rows.push_back({name, setup, "clean(_:)", clean, ScanFlowModel::cleaning});
        rows.push_back({name, setup, "backToReview()", backToReview, ScanFlowModel::review});
        rows.push_back({name, setup, "backToStart()", backToStart, ScanFlowModel::start});
    }
    // Cancelling changes the phase only during a scan; elsewhere the phase stays, and a failure
    // keeps its message.
    rows.insert(rows.end(), {
        {"scanning", toScanning, "cancel()", cancel, ScanFlowModel::start},
        {"start", toStart, "cancel()", cancel, ScanFlowModel::start},
        {"review", toReview, "cancel()", cancel, ScanFlowModel::review},
        {"cleaning", toCleaning, "cancel()", cancel, ScanFlowModel::cleaning},
        {"done", toDone, "cancel()", cancel, ScanFlowModel::done},
        {"failed", toFailed, "cancel()", cancel, Phase::failed("The scan stopped: disk gone")},
        {"scanning", toScanning, "the scan succeeds", scanSucceeds, ScanFlowModel::review},
        {"scanning", toScanning, "the scan ends in a cancellation", scanStopsItself, ScanFlowModel::start},
        {"review during a scan", toReviewWhileScanning, "the scan ends in a cancellation", scanStopsItself,
         ScanFlowModel::start},
        {"scanning", toScanning, "the scan fails", scanFails, Phase::failed("The scan stopped: broken")},
        {"review during a scan", toReviewWhileScanning, "the scan fails", scanFails,
         Phase::failed("The scan stopped: broken")},
        {"cleaning", toCleaning, "the clean returns", cleanReturns, ScanFlowModel::done},
        {"start during a clean", toStartWhileCleaning, "the clean returns", cleanReturns, ScanFlowModel::done},
    });

    for (const auto& row : rows) {
        SCOPED_TRACE(row.from + " + " + row.event);
        // A new flow per row, so that call 0 is the row's own call and no phase carries over.
        Flow t;
        row.setup(t);
        row.happen(t);
        EXPECT_EQ(t.model->phase(), row.next);
    }
}

TEST_F(ScanFlowModelTest, AScanRunsOffTheMainThreadWithAFreshContextAndShowsItsResultBeforeTellingTheShell) {
    model->scan();
    EXPECT_EQ(model->phase(), ScanFlowModel::scanning);
    EXPECT_EQ(model->progress(), (ScanProgress{"Getting ready", std::nullopt, std::nullopt, 0, 0}));
    auto call = nextScan();
    // The engine must run on a thread other than the one that called scan().
    EXPECT_NE(call->thread, std::this_thread::get_id());
    ASSERT_TRUE(model->lastScanContext());
    EXPECT_EQ(model->lastScanContext()->runningBundleIDs, std::set<std::string>{"context.1"});
    // The engine gets the same context that the model keeps as its last one, here the first one
    // made.
    EXPECT_EQ(call->context->runningBundleIDs, std::set<std::string>{"context.1"});

    call->finish(sample());
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(model->result(), sample());
    // Showing the result ticks two of its four items; "/c/b" and the locked one stay clear.
    EXPECT_EQ(sorted(model->selection()), (std::vector<std::string>{"/c/a", "/l/a"}));
    EXPECT_EQ(model->focusedCategory(), "caches");
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0].first, sample());
    // The second value is the phase that came with the callback: the model is already in review
    // when the shell hears of the result.
    EXPECT_EQ(scanned[0].second, ScanFlowModel::review);
    // One notice per transition, naming what it stored.
    const auto& shown = changes.back();
    for (auto f : {Field::result, Field::selection, Field::focusedCategory, Field::phase}) EXPECT_TRUE(shown.contains(f));
    EXPECT_FALSE(shown.contains(Field::report));
}

TEST_F(ScanFlowModelTest, ShowWithoutCategoriesFocusesNothingAndStillReviews) {
    // Sets both values first, so that show() has something to clear.
    model->setReviewing(true);
    model->setFocusedCategory("old");
    model->show(test::result({}));
    EXPECT_EQ(model->phase(), ScanFlowModel::review);
    EXPECT_EQ(model->focusedCategory(), std::nullopt);
    EXPECT_FALSE(model->reviewing());
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(ScanFlowModelTest, ALateResultAfterCancelIsDiscarded) {
    model->scan();
    auto call = nextScan();
    // The phase changes at once, without waiting for the engine, which merely finds its flag
    // raised.
    model->cancel();
    EXPECT_EQ(model->phase(), ScanFlowModel::start);
    EXPECT_TRUE(call->flag->isCancelled());
    call->finish(sample());
    // The ended scan still posts to the main thread; waiting for that post proves that the result
    // arrived and was dropped, not that it was still on its way.
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(model->phase(), ScanFlowModel::start);
    EXPECT_TRUE(model->result().categories.empty());
    EXPECT_TRUE(scanned.empty());
}

TEST_F(ScanFlowModelTest, AFailedScanShowsTheEnginesWordsAndLogsOneLine) {
    model->show(sample());
    // Makes the selection differ from the one show() sets, so a failed scan that reset it would be
    // noticed.
    model->toggle(sample().items()[1]);
    const auto selection = model->selection();
    ScopedLogCapture log;
    model->scan();
    nextScan()->fail("The disk went away.");
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(model->phase(), Phase::failed("The scan stopped: The disk went away."));
    EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[scan] Scan failed: The disk went away."});
    EXPECT_EQ(log.sink().records().at(0).level, LogLevel::error);
    EXPECT_EQ(model->result(), sample());
    EXPECT_EQ(model->selection(), selection);
    // The failed scan's context is kept, and it is the first one made, so show() makes none.
    EXPECT_EQ(model->lastScanContext()->runningBundleIDs, std::set<std::string>{"context.1"});
    EXPECT_TRUE(scanned.empty());
}

// MARK: Clean

TEST_F(ScanFlowModelTest, CancelWhileCleaningWaitsForThePartialReportThenEndsLikeEveryClean) {
    model->show(sample());
    model->clean();
    EXPECT_EQ(model->phase(), ScanFlowModel::cleaning);
    EXPECT_EQ(model->progress().phase, "Removing");
    auto call = nextClean();
    // The model and the engine must share one flag object, or cancel() would raise a flag the
    // engine does not look at.
    EXPECT_EQ(call->flag, model->cancelFlag().get());
    EXPECT_NE(call->thread, std::this_thread::get_id());
    // A clean cannot just be dropped like a scan, because items may already be gone. Cancelling
    // raises the flag, and the phase stays until the engine returns its partial report.
    model->cancel();
    EXPECT_TRUE(call->flag->isCancelled());
    EXPECT_EQ(model->phase(), ScanFlowModel::cleaning);

    CleanReport partial{{removed(call->items[0])}, true};
    finishClean(call, partial);
    EXPECT_EQ(model->phase(), ScanFlowModel::done);
    EXPECT_EQ(model->report(), partial);
    const auto rows = history->appended();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].area, Area::cleanup);
    EXPECT_EQ(rows[0].title, "Cleanup");
    // One item of 10 bytes, although two were handed over: the row counts what the report lists as
    // removed.
    EXPECT_EQ(rows[0].itemCount, 1);
    EXPECT_EQ(rows[0].bytes, 10);
    ASSERT_EQ(cleaned.size(), 1u);
    EXPECT_EQ(cleaned[0].first, partial);
    EXPECT_EQ(cleaned[0].second, ScanFlowModel::done);
}

TEST_F(ScanFlowModelTest, HistoryRowsCarryTheGivenTitleOrElseTheAreas) {
    // Without a title the row is named after its area, "Files"; a title that is given wins, and
    // the area stays the same in both.
    for (const auto& [title, want] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {std::nullopt, "Files"}, {"Large files", "Large files"}}) {
        Flow t;
        t.model = t.makeModel(title, Area::files);
        EXPECT_EQ(t.model->historyTitle(), want);
        t.cleanEverything();
        ASSERT_EQ(t.history->appended().size(), 1u);
        EXPECT_EQ(t.history->appended()[0].title, want);
        EXPECT_EQ(t.history->appended()[0].area, Area::files);
    }
}

TEST_F(ScanFlowModelTest, AnEmptyReportWritesNoRowButStillEndsAndTellsTheShell) {
    model->show(sample());
    model->clean();
    // Nothing was removed or failed, so a history row would say nothing, but the shell must still
    // hear that the clean ended.
    finishClean(nextClean(), {});
    EXPECT_EQ(model->phase(), ScanFlowModel::done);
    EXPECT_TRUE(history->appended().empty());
    EXPECT_EQ(cleaned.size(), 1u);
}

TEST_F(ScanFlowModelTest, CleaningNothingSelectableChangesNothing) {
    const ScanResult r = sample();
    const auto all = r.items();
    struct Case {
        const char* name;
        std::vector<ScanItem> items;
    };
    // In the sample, item 1 is not ticked and item 2 is locked. Item 2 is ticked by hand below, so
    // its lock alone must keep it out.
    for (const auto& c : std::vector<Case>{{"none ticked", {all[1]}},
                                          {"only a locked item, ticked", {all[2]}},
                                          {"no items", {}}}) {
        SCOPED_TRACE(c.name);
        Flow t;
        t.model->show(r);
        t.model->setSelected(all[2].id, true);
        // A scan is left running on purpose. A clean that replaced the flag or the task before
        // finding that it had nothing to do would cut the flow off from that scan.
        t.model->scan();
        t.nextScan();
        const auto flag = t.model->cancelFlag();
        const auto task = t.model->task();
        const auto progress = t.model->progress();
        // Counted after the scan has begun, so a single extra notice from clean() shows.
        const auto notices = t.changes.size();
        t.model->clean(c.items);
        EXPECT_EQ(t.model->phase(), ScanFlowModel::scanning);
        EXPECT_EQ(t.model->progress(), progress);
        EXPECT_EQ(t.model->cancelFlag(), flag);
        EXPECT_EQ(t.model->task(), task);
        EXPECT_EQ(t.changes.size(), notices);
        EXPECT_EQ(t.cleaner->count(), 0u);
    }
}

TEST_F(ScanFlowModelTest, AMixedListCleansOnlyTheTickedUnlockedItemsInTheirOrder) {
    const auto all = sample().items();
    model->show(sample());
    model->setSelected(all[2].id, true);  // locked, ticked by hand
    // Given as items 3, 1, 2, 0. Item 1 is not ticked and item 2 is locked, which leaves 3 and 0,
    // in the order of the list and not of the result.
    model->clean({all[3], all[1], all[2], all[0]});
    std::vector<std::string> handed;
    for (const auto& i : nextClean()->items) handed.push_back(i.id);
    EXPECT_EQ(handed, (std::vector<std::string>{"/l/a", "/c/a"}));
    // A cancel given before a clean never stops it: each clean gets a fresh flag.
    model->cancel();
    // The first clean is cancelled and then ended before the next begins, so the second flag can
    // be checked for a raise left over from the first.
    finishClean(cleaner->await(0), {});
    model->show(sample());
    model->clean();
    EXPECT_FALSE(nextClean()->flag->isCancelled());
}

TEST_F(ScanFlowModelTest, SelectedItemsLeaveOutALockedItemThatIsTicked) {
    const auto all = sample().items();
    model->show(sample());
    model->setSelected(all[2].id, true);
    EXPECT_TRUE(model->isSelected(all[2]));
    std::vector<std::string> selected;
    for (const auto& i : model->selectedItems()) selected.push_back(i.id);
    EXPECT_EQ(selected, (std::vector<std::string>{"/c/a", "/l/a"}));
    // 10 for "/c/a" and 5 for "/l/a"; the ticked locked item adds no bytes.
    EXPECT_EQ(model->selectedBytes(), 15);
}

// MARK: Selection

TEST_F(ScanFlowModelTest, GroupStatesAndTheirToggles) {
    const ScanItem a = item("/a", 1), b = item("/b", 1), c = item("/c", 1), l = lockedItem(item("/l", 1));
    struct Case {
        const char* name;
        std::vector<ScanItem> items;
        std::vector<std::string> before;
        TriState state;
        std::vector<std::string> afterToggleAll;
    };
    // Locked items have no say in the state and are not touched by the toggle. A mixed group
    // toggles to on, and "on" toggles to clear: with "/a" and "/l" ticked the state is on, and the
    // toggle removes "/a" but leaves "/l". An empty or locked-only group is off and its toggle
    // changes nothing.
    const std::vector<Case> cases = {
        {"empty", {}, {"/a"}, TriState::off, {"/a"}},
        {"locked only, even ticked", {l}, {"/l"}, TriState::off, {"/l"}},
        {"none ticked", {a, b}, {}, TriState::off, {"/a", "/b"}},
        {"some ticked", {a, b, l}, {"/a"}, TriState::mixed, {"/a", "/b"}},
        {"all unlocked ticked", {a, b, l}, {"/a", "/b"}, TriState::on, {}},
        {"a ticked locked item stays", {a, l}, {"/a", "/l"}, TriState::on, {"/l"}},
        {"ids of other groups stay", {a}, {"/c"}, TriState::off, {"/a", "/c"}},
    };
    (void)c;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ItemIDSet before(k.before.begin(), k.before.end());
        model->setSelection(before);
        // Read before the toggle below, which changes the selection that the state is worked out
        // from.
        EXPECT_EQ(model->state(k.items), k.state);
        model->toggleAll(k.items);
        EXPECT_EQ(sorted(model->selection()), k.afterToggleAll);
    }
    model->setSelection({});
    model->toggle(l);
    EXPECT_TRUE(model->selection().empty());
    // Toggling "/a" twice brings it back to clear, so only "/b" remains.
    model->toggle(a);
    model->toggle(b);
    model->toggle(a);
    EXPECT_EQ(sorted(model->selection()), std::vector<std::string>{"/b"});
}

TEST_F(ScanFlowModelTest, AllButFirstClearsEachGroupsFirstPositionAndTicksTheRest) {
    const ScanItem a = item("/a", 1), b = item("/b", 1), c = item("/c", 1);
    const ScanItem la = lockedItem(item("/la", 1)), lb = lockedItem(item("/lb", 1));
    struct Case {
        const char* name;
        std::vector<ScanGroup> groups;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    // "First" means position 0 and not the first unlocked item. With "/la" in front, both "/b" and
    // "/c" are ticked and "/la" keeps its tick. In the last case "/a" and "/c" each lead their
    // group, so both end clear.
    const std::vector<Case> cases = {
        {"three unlocked", {group("g", {a, b, c})}, {"/a"}, {"/b", "/c"}},
        {"locked first keeps its tick", {group("g", {la, b, c})}, {"/la"}, {"/b", "/c", "/la"}},
        {"locked later is left alone", {group("g", {a, lb, c})}, {"/a"}, {"/c"}},
        {"per group", {group("g", {a, b}), group("h", {c, la})}, {"/c"}, {"/b"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        model->setSelection(ItemIDSet(k.before.begin(), k.before.end()));
        model->selectAllButFirst(categoryWith("dupes", k.groups));
        EXPECT_EQ(sorted(model->selection()), k.after);
    }
}

// MARK: Review

TEST_F(ScanFlowModelTest, BackToReviewDropsWhatWasRemovedAndKeepsTheRest) {
    const ScanItem a = item("/a", 1), b = item("/b", 2), c = item("/c", 3), d = item("/d", 4), e = item("/e", 5);
    // One category per way of ending up: a group that empties beside one that does not, a category
    // that empties, one with a requirement, and one that was empty from the start.
    const ScanResult r = test::result({
        categoryWith("mixed", {group("gone", {a}), group("half", {b, c})}),
        categoryWith("emptied", {group("g", {d})}),
        categoryWith("locked", {group("g", {e})}, Requirement::fullDiskAccess),
        categoryWith("idle", {}),
    });
    // The clean task finds what its report removed after the done screen is up: going back at once
    // must leave the same review as going back once the task has ended.
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "right after the done screen" : "after the task has ended");
        model->show(r);
        // "/stale" matches no item and must be gone from the selection afterwards.
        model->setSelection({"/a", "/b", "/c", "/d", "/e", "/stale"});
        model->setReviewing(true);
        model->setFocusedCategory("emptied");
        model->clean();
        auto call = nextClean();
        // Removed items leave the result, while the skipped "/b" and the failed "/c" stay and keep
        // their ticks.
        const CleanReport report{{removed(a), skipped(b), removed(d), removed(e), {c, ItemOutcome::failed("busy")}}, false};
        // The flow is used for both rounds, so the callbacks heard so far are noted and one more
        // is awaited.
        const auto heard = cleaned.size();
        if (atOnce) {
            call->finish(report);
            // Stops as soon as the phase is done, before the shell is told, so the model goes back
            // while the task still has work left.
            runUntil([&] { return model->phase() == ScanFlowModel::done; });
            model->backToReview();
            runUntil([&] { return cleaned.size() > heard; });
        } else {
            finishClean(call, report);
            model->backToReview();
        }

        EXPECT_EQ(model->phase(), ScanFlowModel::review);
        std::vector<std::string> left;
        for (const auto& cat : model->result().categories) {
            left.push_back(cat.id);
            for (const auto& g : cat.groups) left.push_back(cat.id + "/" + g.id);
        }
        // Group "gone" and the category "emptied" are dropped, and so is "idle". "locked" stays
        // without its item because it has a requirement to show.
        EXPECT_EQ(left, (std::vector<std::string>{"mixed", "mixed/half", "locked"}));
        EXPECT_EQ(ids(model->result()), (std::vector<std::string>{"/b", "/c"}));
        EXPECT_EQ(sorted(model->selection()), (std::vector<std::string>{"/b", "/c"}));
        EXPECT_EQ(model->result().finishedAt, r.finishedAt);
        EXPECT_TRUE(model->reviewing());
        // The focus keeps its id even though that category has just been dropped.
        EXPECT_EQ(model->focusedCategory(), "emptied");
    }
}

TEST_F(ScanFlowModelTest, IgnoringTheOnlyItemOfACategoryKeepsTheCategoryAndStoresAPathRule) {
    model->show(sample());
    const ScanItem only = sample().categories[1].groups[0].items[0];
    // The argument is a reference into the result that ignore() changes, so the path and title
    // have to be right in the rule even though the item leaves the result.
    model->ignore(model->result().categories[1].groups[0].items[0]);  // the result's own item
    ASSERT_TRUE(main->awaitPost());
    ASSERT_EQ(model->result().categories.size(), 2u);
    // The emptied group goes and the category stays, unlike going back after a clean, which drops
    // an emptied category.
    EXPECT_TRUE(model->result().categories[1].groups.empty());
    EXPECT_FALSE(model->isSelected(only));
    const auto rules = ignoreList->ignoreRules();
    ASSERT_EQ(rules.size(), 1u);
    // The time is compared exactly, which works because the model takes it from the fixture's
    // clock.
    EXPECT_EQ(rules[0], (IgnoreRule{std::nullopt, IgnoreRule::Kind::path, only.path, only.title, main->now()}));
}

TEST_F(ScanFlowModelTest, OpenReviewFocusesByTheFirstRuleThatApplies) {
    const ScanSection media = test::section("media");
    const ScanResult r = test::result({categoryWith("empty", {}), categoryWith("photos", {group("g", {item("/p", 1)})}, std::nullopt, media),
                                       categoryWith("videos", {group("g", {item("/v", 1)})}, std::nullopt, media)});
    struct Case {
        const char* name;
        ScanResult result;
        std::optional<std::string> focusedBefore, category, section, focus;
    };
    // The cases go down the order of precedence: the given category, the section's first category,
    // the present focus, the first category with items, the first of all, then none. An unknown
    // name falls through to the next rule. In the second case the section wins over a focus that
    // still exists, so "photos" replaces "videos".
    const std::vector<Case> cases = {
        {"the category given", r, "photos", "videos", "media", "videos"},
        {"the section's first category", r, "videos", "nothing", "media", "photos"},
        {"the focus that still exists", r, "videos", "nothing", "nothing", "videos"},
        {"the first category with items", r, "gone", std::nullopt, std::nullopt, "photos"},
        {"the first when all are empty", test::result({categoryWith("a", {}), categoryWith("b", {})}), std::nullopt,
         std::nullopt, std::nullopt, "a"},
        {"none without categories", test::result({}), "gone", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        model->show(k.result);
        // Has to follow show(), which sets a focus of its own.
        model->setFocusedCategory(k.focusedBefore);
        model->openReview(k.category, k.section);
        EXPECT_EQ(model->focusedCategory(), k.focus);
        EXPECT_TRUE(model->reviewing());
        model->backToSummary();
        EXPECT_FALSE(model->reviewing());
    }
}

TEST_F(ScanFlowModelTest, BackToStartEmptiesTheFlowButKeepsWhatTheStartScreenDoesNotShow) {
    cleanEverything();
    model->setFocusedCategory("logs");
    model->setReviewing(true);
    const auto report = model->report();
    const auto flag = model->cancelFlag();
    // Moves the clock so that the emptied result's time must come from the moment of starting over
    // and not from the earlier scan.
    main->advance(Seconds(5));
    model->backToStart();
    EXPECT_EQ(model->phase(), ScanFlowModel::start);
    EXPECT_TRUE(model->result().categories.empty());
    EXPECT_EQ(model->result().finishedAt, main->now());
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->reviewing());
    // Focus, report and flag are kept as they were, and the flag is not raised, since no work was
    // stopped.
    EXPECT_EQ(model->focusedCategory(), "logs");
    EXPECT_EQ(model->report(), report);
    EXPECT_EQ(model->cancelFlag(), flag);
    EXPECT_FALSE(flag->isCancelled());
}

// MARK: Progress

TEST_F(ScanFlowModelTest, ProgressReachesTheScreenOnlyInItsOwnPhase) {
    model->scan();
    auto call = nextScan();
    const ScanProgress walking{"Walking", "/home/u", std::nullopt, 3, 300};
    call->progress(walking);
    // Progress is passed on by the clock, not at once; a tenth of a second is enough to deliver
    // it.
    main->advance(Seconds(0.1));
    EXPECT_EQ(model->progress(), walking);
    // Reported just before the scan ends, so it is still waiting when the phase changes. Even a
    // full second later it must not replace the last progress of the scan.
    call->progress({"Late", std::nullopt, std::nullopt, 4, 400});
    call->finish(sample());
    ASSERT_TRUE(main->awaitPost());
    main->advance(Seconds(1));
    EXPECT_EQ(model->phase(), ScanFlowModel::review);
    EXPECT_EQ(model->progress(), walking);

    // A clean's relay wants the cleaning phase, and keeps out of the done screen too.
    model->clean();
    auto clean = nextClean();
    clean->progress({"Removing /c/a", std::nullopt, 0.5, 1, 10});
    main->advance(Seconds(0.1));
    EXPECT_EQ(model->progress().fraction, 0.5);
    clean->progress({"After", std::nullopt, 1.0, 2, 20});
    finishClean(clean, {});
    main->advance(Seconds(1));
    EXPECT_EQ(model->progress().fraction, 0.5);
}

TEST_F(ScanFlowModelTest, FourThreadsAtTwentyKilohertzReachProgressAtMostOnceATenthOfASecond) {
    model->scan();
    auto call = nextScan();
    // Forgets the updates made by starting the scan, so that only the flood is counted.
    progressAt.clear();
    constexpr int threads = 4, ticks = 200, perTick = 50;  // 10 ms ticks: 4 × 50 × 100 = 20,000 a second
    // One place more than there are engines, for the main thread: a tick's 200 reports are in
    // before the clock moves on.
    std::barrier tick(threads + 1);
    std::vector<std::thread> engines;
    for (int t = 0; t < threads; ++t)
        engines.emplace_back([&, t] {
            for (int k = 0; k < ticks; ++k) {
                for (int n = 0; n < perTick; ++n)
                    call->progress({"Thread " + std::to_string(t), std::nullopt, std::nullopt, k * perTick + n, 0});
                tick.arrive_and_wait();
            }
        });
    for (int k = 0; k < ticks; ++k) {
        tick.arrive_and_wait();
        main->advance(Seconds(0.01));
    }
    for (auto& e : engines) e.join();
    // Gives the last waiting report time to be delivered.
    main->advance(Seconds(0.2));

    // A lower bound too, or a relay that passed on almost nothing would meet the limit. The clock
    // covers 200 steps of 0.01 plus 0.2, so 2.2 seconds, which allows 22 updates and one at the
    // very beginning.
    ASSERT_GE(progressAt.size(), 10u);
    EXPECT_LE(progressAt.size(), 2.2 / 0.1 + 1);
    for (std::size_t i = 1; i < progressAt.size(); ++i)
        EXPECT_GE((progressAt[i] - progressAt[i - 1]).count(), 0.1 - 1e-6) << "update " << i;
    // The last report of the flood is the one left on screen.
    EXPECT_EQ(model->progress().itemsFound, ticks * perTick - 1);
}

// MARK: Mended faults

TEST_F(ScanFlowModelTest, AScanLetGoChangesNothingWhenItsEngineStopsLate) {
    using End = std::function<void(test::HeldScan::Call&)>;
    const std::vector<std::pair<const char*, End>> ends = {
        {"stops", [](auto& c) { c.stop(); }},
        {"fails", [](auto& c) { c.fail("stopped halfway"); }},
        {"returns a result anyway", [](auto& c) { c.finish(test::result({categoryWith("old", {group("g", {item("/old", 1)})})})); }},
    };
    using LetGo = std::function<void(ScanFlowModel&)>;
    // The middle way never cancels: starting another scan is enough to let go of the first.
    const std::vector<std::pair<const char*, LetGo>> letGos = {
        {"Stop then Scan", [](ScanFlowModel& m) { m.cancel(); m.scan(); }},
        {"Scan again", [](ScanFlowModel& m) { m.scan(); }},
        {"Start Over then Scan", [](ScanFlowModel& m) { m.backToStart(); m.scan(); }},
    };
    for (const auto& [how, letGo] : letGos)
        for (const auto& [name, end] : ends) {
            SCOPED_TRACE(std::string(how) + ", the old engine " + name);
            Flow t;
            ScopedLogCapture log;
            t.model->scan();
            auto old = t.nextScan();
            letGo(*t.model);
            // The new scan is held before the old one ends, so both are open at once. This is the
            // overlap in which an old ending could be taken for the new one.
            auto fresh = t.nextScan();
            const auto context = t.model->lastScanContext();
            // The old relay delivers last, so only its generation keeps it off the screen.
            fresh->progress({"New engine", std::nullopt, std::nullopt, 2, 0});
            old->progress({"Old engine", std::nullopt, std::nullopt, 1, 0});
            end(*old);
            // Lets the old scan's ending reach the main thread before the checks; otherwise they
            // could pass before it had any chance to do harm.
            ASSERT_TRUE(t.main->awaitPost());
            t.main->advance(Seconds(0.1));
            EXPECT_EQ(t.model->phase(), ScanFlowModel::scanning);
            EXPECT_EQ(t.model->progress().phase, "New engine");
            EXPECT_EQ(t.model->lastScanContext()->runningBundleIDs, context->runningBundleIDs);
            fresh->finish(sample());
            ASSERT_TRUE(t.main->awaitPost());
            EXPECT_EQ(t.model->phase(), ScanFlowModel::review);
            EXPECT_EQ(t.model->result(), sample());
            // The shell hears of the new result alone, and the old engine's failure is not even
            // logged.
            EXPECT_EQ(t.scanned.size(), 1u);
            EXPECT_TRUE(log.sink().lines().empty());
            }
}

TEST_F(ScanFlowModelTest, AModelReleasedMidCleanStillGetsItsHistoryRowButTellsNobody) {
    model = makeModel("Caches");
    model->show(sample());
    model->clean();
    auto call = nextClean();
    const std::weak_ptr<ScanFlowModel> weak = model;
    model.reset();
    // The fixture holds a second pointer to the model, which must not be used once the model is
    // gone.
    liveModel = nullptr;
    // The clean is still held here, so this shows that a running clean does not keep the model
    // alive.
    EXPECT_TRUE(weak.expired());
    const auto notices = changes.size();
    call->finish({{removed(call->items[0]), skipped(call->items[1])}, false});
    // There is no phase left to wait for, so the history row itself is the sign that the clean has
    // ended.
    runUntil([&] { return !history->appended().empty(); });
    const auto rows = history->appended();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Caches");
    EXPECT_EQ(rows[0].area, Area::cleanup);
    EXPECT_EQ(rows[0].itemCount, 1);
    // The skipped item counts as failed in the row, and the one removed counts as the item.
    EXPECT_EQ(rows[0].failedCount, 1);
    EXPECT_TRUE(cleaned.empty());
    EXPECT_EQ(changes.size(), notices);
}

// A clean reads the result's own ticked items, not copies: whatever the flow does to its result
// while the clean runs, the clean still reads exactly what was ticked when it started.
TEST_F(ScanFlowModelTest, ACleanReadsTheItemsTickedAtItsStartWhateverBecomesOfTheResultMeanwhile) {
    // Texts too long to sit inside their strings, of one length whatever the prefix, so a freed
    // item's memory is soon another's.
    auto made = [](const std::string& prefix) {
        // Builds 3 × 4 × 20 = 240 items. The number c × 100 + g × 20 + i runs from 0 to 79, 100 to
        // 179 and 200 to 279, so no two paths are the same. In each group 7 items are for review
        // and 2 are locked, with item 13 being both, which leaves 12 that are safe and unlocked.
        std::vector<ScanCategory> categories;
        for (int c = 0; c < 3; ++c) {
            std::vector<ScanGroup> groups;
            for (int g = 0; g < 4; ++g) {
                std::vector<ScanItem> items;
                for (int i = 0; i < 20; ++i) {
                    ScanItem it = item(prefix + "/Library/Caches/com.example." + std::to_string(c * 100 + g * 20 + i), i);
                    if (i % 3 == 1) it.safety = SafetyLevel::review;
                    if (i % 7 == 6) it = lockedItem(it);
                    items.push_back(it);
                }
                groups.push_back(group(prefix + ".g" + std::to_string(c) + std::to_string(g), std::move(items)));
            }
            categories.push_back(categoryWith(prefix + ".c" + std::to_string(c), std::move(groups)));
        }
        return result(std::move(categories));
    };
    using Meanwhile = std::function<void(Flow&, const ScanItem& firstHanded)>;
    // Each entry changes or drops the result while the engine still holds its items: it is
    // released, replaced, emptied, made one item shorter, or kept with a return to the review.
    const std::vector<std::pair<const char*, Meanwhile>> cases = {
        {"the model is released",
         [](Flow& t, const ScanItem&) {
             t.model.reset();
             t.liveModel = nullptr;
         }},
        {"a new scan shows another result",
         [&](Flow& t, const ScanItem&) {
             t.model->scan();
             t.nextScan()->finish(made("/new"));
             t.runUntil([&] { return t.model->phase() == ScanFlowModel::review; });
         }},
        {"Start Over", [](Flow& t, const ScanItem&) { t.model->backToStart(); }},
        {"a handed item is ignored", [](Flow& t, const ScanItem& first) { t.model->ignore(first); }},
        {"back to the review", [](Flow& t, const ScanItem&) { t.model->backToReview(); }},
    };
    for (const auto& [name, meanwhile] : cases) {
        SCOPED_TRACE(name);
        Flow t;
        t.model->show(made("/old"));
        // Copied before the clean starts, to compare with what the engine reads later.
        const std::vector<ScanItem> ticked = t.model->selectedItems();
        ASSERT_FALSE(ticked.empty());
        t.model->clean();
        auto call = t.nextClean();
        meanwhile(t, ticked.front());
        // Takes a lot of memory of the same sizes after the change. If the handed items had been
        // freed, their space would now probably hold other texts, and the comparison below would
        // differ.
        const ScanResult other = made("/oth");
        EXPECT_EQ(call->handed.copy(), ticked);

        CleanReport report;
        for (const auto& i : call->items) report.results.push_back(removed(i));
        call->finish(report);
        // The row is written in each case, also when the model no longer exists.
        t.runUntil([&] { return !t.history->appended().empty(); });
        EXPECT_EQ(t.history->appended()[0].itemCount, static_cast<std::int64_t>(ticked.size()));
        // Three cases end here: the model is gone, its result is empty, or it shows another one.
        // Ignoring an item and going back to the review keep the old result and go on.
        if (!t.model || t.model->result().categories.empty() || t.model->result().categories[0].id != "/old.c0") continue;
        // The flow went on with the same result at new addresses: the review drops what was removed.
        t.runUntil([&] { return t.cleaned.size() == 1; });
        t.model->backToReview();
        const auto left = ids(t.model->result());
        // Holds for the ignored item as well, since it is one of those ticked and so is not
        // counted twice.
        EXPECT_EQ(left.size(), made("/old").items().size() - ticked.size());
        for (const auto& i : ticked) EXPECT_EQ(std::count(left.begin(), left.end(), i.id), 0) << i.id;
    }
}

TEST_F(ScanFlowModelTest, AnIgnoreRuleThatCannotBeStoredIsLoggedOnceAndTheItemStaysOut) {
    ignoreList->failWith("database is locked");
    ScopedLogCapture log;
    model->show(sample());
    const ScanItem first = sample().items()[0];
    model->ignore(first);
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[storage] Ignore rule not saved: database is locked"});
    // The item leaves the result and the selection even though its rule was not stored.
    EXPECT_EQ(ids(model->result()), (std::vector<std::string>{"/c/b", "/c/locked", "/l/a"}));
    EXPECT_FALSE(model->isSelected(first));
}

TEST_F(ScanFlowModelTest, AHistoryRowThatCannotBeStoredIsLoggedAndTheFlowStillEnds) {
    history->failWith("disk full");
    ScopedLogCapture log;
    cleanEverything();
    EXPECT_EQ(model->phase(), ScanFlowModel::done);
    EXPECT_EQ(log.sink().lines(), std::vector<std::string>{"[storage] History not saved: disk full"});
    // The shell is told as after any other clean; the failed write shows up only in the log.
    EXPECT_EQ(cleaned.size(), 1u);
}

}  // namespace
}  // namespace kiv
