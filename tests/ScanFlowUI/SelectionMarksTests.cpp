// The model answers group states, the selected items and their bytes from tick marks it keeps
// beside the hash set, and follows every write of the set with them. A session of every kind of
// write runs here over results whose ids are all distinct and results where two items share one;
// after each step every answer is compared with one worked out from selection() alone. The marks may
// hold the ticks alone until the set is read, so the same session runs again without reading it, and
// its answers must not differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;

// Drives the model through a fixed run of selection edits, cleans and an ignore, and checks its
// tick answers two ways. One helper recomputes the answers from the selection set, another
// captures them as a comparable snapshot without touching that set. The main test runs the steps
// twice per sample result, first with both helpers after each step, then with snapshots alone,
// which must equal the first run's. Steps build on the state left by earlier ones, so their order
// matters. A separate test checks two items sharing an id in a list of thousands.
class SelectionMarksTest : public testing::Test, public Flow {
protected:
    // Returns the addresses of the model's own items in listing order, not copies. They hold only
    // while the result stays as it is, so callers fetch them afresh after a step that removes
    // items.
    std::vector<const ScanItem*> pointers() const {
        std::vector<const ScanItem*> all;
        for (const auto& c : model->result().categories)
            for (const auto& g : c.groups)
                for (const auto& i : g.items) all.push_back(&i);
        return all;
    }

    // Ticks everything, locked items too, and cleans the selection or the result's items as a list.
    void cleanAndReview(bool asList, bool reportInOrder) {
        const auto all = pointers();
        model->setSelected(all, true);
        if (asList)
            model->clean(model->result().items());
        else
            model->clean();
        auto call = nextClean();
        // Every item was ticked above, locked ones included, so this shows that a tick alone does
        // not get a locked item cleaned.
        EXPECT_TRUE(std::none_of(call->items.begin(), call->items.end(), [](const ScanItem& i) { return i.isLocked(); }));
        CleanReport report;
        ItemIDSet gone;
        // Alternates the outcomes by position: of five items, those at 0, 2 and 4 are reported
        // removed and those at 1 and 3 skipped.
        for (std::size_t k = 0; k < call->items.size(); ++k) {
            report.results.push_back(k % 2 == 0 ? removed(call->items[k]) : skipped(call->items[k]));
            if (k % 2 == 0) gone.insert(call->items[k].id);
        }
        // Whatever shares an id with a removed item goes with it.
        std::vector<std::string> kept;
        // Ids are copied out as strings before finishClean, because the pointers lead into the
        // result that the report is about to shrink.
        for (const auto* i : all)
            if (!gone.contains(i->id)) kept.push_back(i->id);
        // Only the report is turned round; the expected ids are already worked out, so the outcome
        // must not depend on results arriving in the order of the items.
        if (!reportInOrder) std::reverse(report.results.begin(), report.results.end());
        finishClean(call, report);
        model->backToReview();
        std::vector<std::string> left = ids(model->result());
        std::sort(left.begin(), left.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(left, kept);
    }

    // Every answer the model gives without reading its set.
    struct Answers {
        // Two entries per group: one asked with the group's own vector, one with a list of
        // pointers to the same items.
        std::vector<TriState> states;
        std::vector<std::int64_t> bytes;
        std::vector<bool> selected;
        Ticks ticks;
        std::vector<std::string> items;
        std::int64_t total = 0;
        bool operator==(const Answers&) const = default;
    };
    Answers answers() const {
        Answers a;
        for (const auto& c : model->result().categories)
            for (const auto& g : c.groups) {
                std::vector<const ScanItem*> items;
                for (const auto& i : g.items) {
                    items.push_back(&i);
                    a.selected.push_back(model->isSelected(i));
                }
                a.states.push_back(model->state(g.items));
                a.states.push_back(model->state(std::span<const ScanItem* const>(items)));
                a.bytes.push_back(model->selectedBytes(std::span<const ScanItem* const>(items)));
            }
        a.ticks = model->ticks();
        for (const auto& i : model->selectedItems()) a.items.push_back(i.id);
        a.total = model->selectedBytes();
        return a;
    }

    void expectAgreesWithTheSet() {
        // Reading the set comes first here, so the answers checked below are those given after a
        // read. The run that uses answers() alone covers the other case.
        const ItemIDSet& ticked = model->selection();
        Ticks ticks;
        for (const auto& i : model->result().items()) ticks.push_back(ticked.contains(i.id));
        EXPECT_EQ(model->ticks(), ticks);
        std::vector<std::string> selected;
        std::int64_t bytes = 0;
        for (const auto& c : model->result().categories)
            for (const auto& g : c.groups) {
                // Locked items stay out of both counts, so a group whose two unlocked items are
                // ticked is on even if a third, locked item is not.
                std::size_t unlocked = 0, on = 0;
                std::int64_t groupBytes = 0;  // locked items too
                std::vector<const ScanItem*> items;
                for (const auto& i : g.items) {
                    items.push_back(&i);
                    if (ticked.contains(i.id)) groupBytes += i.bytes;
                    if (i.isLocked()) continue;
                    ++unlocked;
                    if (!ticked.contains(i.id)) continue;
                    ++on;
                    // Items are listed one by one, not by id, so two unlocked items sharing a
                    // ticked id both appear here and both add their bytes.
                    selected.push_back(i.id);
                    bytes += i.bytes;
                }
                // Testing for zero first matters: a group that is empty or wholly locked has 0 of
                // 0 ticked and must be off, not on.
                const TriState state = on == 0 ? TriState::off : on == unlocked ? TriState::on : TriState::mixed;
                // The copied items sit at other addresses, so the model has to give the same state
                // and bytes for items that are not its own objects.
                const std::vector<ScanItem> copy = g.items;
                EXPECT_EQ(model->state(g.items), state) << g.id;
                EXPECT_EQ(model->state(std::span<const ScanItem* const>(items)), state) << g.id;
                EXPECT_EQ(model->state(copy), state) << g.id;
                std::vector<const ScanItem*> copied;
                for (const auto& i : copy) copied.push_back(&i);
                // With all of a0 ticked this is 1 + 2 + 4 = 7, while the total further down takes
                // only 3 from that group, since /a/2 is locked.
                EXPECT_EQ(model->selectedBytes(std::span<const ScanItem* const>(items)), groupBytes) << g.id;
                EXPECT_EQ(model->selectedBytes(std::span<const ScanItem* const>(copied)), groupBytes) << g.id;
            }
        std::vector<std::string> got;
        for (const auto& i : model->selectedItems()) got.push_back(i.id);
        EXPECT_EQ(got, selected);
        EXPECT_EQ(model->selectedBytes(), bytes);
    }
};

ScanResult distinctIDs() {
    // Sizes are distinct powers of two from 1 to 512, so a wrong sum shows exactly which items
    // were counted. Group a2 is empty on purpose to cover the off state of a group without items.
    return result({
        categoryWith("a", {group("a0", {item("/a/0", 1), withSafety(item("/a/1", 2), SafetyLevel::review),
                                        lockedItem(item("/a/2", 4))}),
                           group("a1", {item("/a/3", 8), item("/a/4", 16), item("/a/5", 32)}), group("a2", {})}),
        categoryWith("b", {group("b0", {withSafety(item("/b/0", 64), SafetyLevel::review), item("/b/1", 128)})}),
        categoryWith("l", {group("l0", {item("/l/0", 256), item("/l/1", 512)})}, Requirement::fullDiskAccess),
    });
}

// An item of "b" carrying the id of one of "a".
ScanResult withTwin(ScanItem twin) {
    ScanResult r = distinctIDs();
    // The twin lands last in b0, in another category than its partner, and its 1024 bytes keep the
    // sums unambiguous.
    r.categories[1].groups[0].items.push_back(std::move(twin));
    return r;
}
ScanResult twoTicked() { return withTwin(item("/a/3", 1024)); }
ScanResult twoUnticked() { return withTwin(withSafety(item("/a/1", 1024), SafetyLevel::review)); }
// The partners differ in safety level, yet the set holds one entry per id, so both must answer
// alike.
ScanResult tickedAndUnticked() { return withTwin(withSafety(item("/a/0", 1024), SafetyLevel::review)); }

TEST_F(SelectionMarksTest, EveryWriteOfTheSelectionKeepsStatesAndSelectedItemsRight) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The lambdas look up the model's result when they run, not when the list is built, because
    // earlier steps change it and each step runs once per pass.
    const std::vector<Step> steps = {
        {"shown", [] {}},
        {"toggleAll of a copy of every item", [&] { model->toggleAll(model->result().items()); }},
        {"toggleAll of a group's own items", [&] { model->toggleAll(model->result().categories[0].groups[1].items); }},
        {"toggleAll of a category's items backwards",
         [&] {
             auto items = model->result().categories[0].items();
             std::reverse(items.begin(), items.end());
             model->toggleAll(items);
         }},
        {"all but first", [&] { model->selectAllButFirst(model->result().categories[0]); }},
        {"all but first of a copy", [&] { model->selectAllButFirst(ScanCategory(model->result().categories[1])); }},
        {"toggle of the result's own item", [&] { model->toggle(model->result().categories[0].groups[0].items[1]); }},
        {"toggle of a copy", [&] { model->toggle(ScanItem(model->result().categories[0].groups[0].items[1])); }},
        {"unticking pointers out of order",
         [&] {
             // Takes the last three items, last first. With a twin these are /l/1, /l/0 and the
             // twin, so unticking by pointer must also untick its partner in category a.
             auto all = pointers();
             std::reverse(all.begin(), all.end());
             all.resize(3);
             model->setSelected(all, false);
         }},
        {"ticking by id", [&] { model->setSelected("/a/3", true); }},
        {"a set written whole", [&] { model->setSelection({"/a/1", "/b/1", "/gone"}); }},
        {"an edit that says it changed nothing",
         [&] {
             // The step before wrote a set without /l/0, so this insert is a real change although
             // the callback returns false. The answers must still match whatever selection() then
             // holds.
             model->changeSelection([](ItemIDSet& s) {
                 s.insert("/l/0");
                 return false;
             });
         }},
        {"clean with the report in order, then back to review", [&] { cleanAndReview(false, true); }},
        {"toggleAll after the result shrank", [&] { model->toggleAll(model->result().items()); }},
        {"clean with the report backwards, then back to review", [&] { cleanAndReview(false, false); }},
        {"clean of a list, then back to review", [&] { cleanAndReview(true, true); }},
        {"ignore of the result's own item", [&] { model->ignore(*pointers().front()); }},
        {"toggleAll after ignore", [&] { model->toggleAll(model->result().items()); }},
    };
    // Factories rather than values, so that both passes start from an equal, freshly built result.
    const std::vector<std::pair<const char*, ScanResult (*)()>> results = {
        {"distinct ids", &distinctIDs},
        {"an id on two items ticked by default", &twoTicked},
        {"an id on two unticked items", &twoUnticked},
        {"an id on a ticked and an unticked item", &tickedAndUnticked},
    };
    for (const auto& [name, make] : results) {
        SCOPED_TRACE(name);
        std::vector<Answers> read;
        model->show(make());
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.run();
            expectAgreesWithTheSet();
            // Taken after the set was read in this step; entry k is what the second pass must
            // reproduce after step k.
            read.push_back(answers());
        }
        // A sorted copy is kept because the model is reset before the second pass.
        const auto finalSet = sorted(model->selection());
        model->backToStart();

        SCOPED_TRACE("set never read");
        model->show(make());
        for (std::size_t k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE(steps[k].name);
            steps[k].run();
            EXPECT_EQ(answers(), read[k]);
        }
        // The first read of the set in this pass, after all steps: edits held back until now must
        // add up to the same ids.
        EXPECT_EQ(sorted(model->selection()), finalSet);
        model->backToStart();
    }
}

}  // namespace
}  // namespace kiv

namespace kiv {
namespace {

// Two items that share an id among many share their tick: unticking one unticks the other, however
// far apart they are listed and wherever in a long id the others differ from it.
TEST(SelectionMarksTwinsTest, ATwinAmongManyIdsSharesItsTick) {
    struct Case {
        const char* name;
        std::string (*id)(std::size_t);
    };
    // The long ids have the same beginning and end, with only the number between them changing, so
    // telling them apart takes the middle of the string.
    const std::vector<Case> cases = {
        {"short ids", [](std::size_t k) { return "/t/" + std::to_string(k); }},
        {"long ids that differ in the middle",
         [](std::size_t k) { return "rule.caches|/Users/someone/Library/Caches/app" + std::to_string(k) + "/Cache.db"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::Flow flow;
        std::vector<ScanItem> items;
        for (std::size_t k = 0; k < 20000; ++k) items.push_back(test::item(c.id(k), 1));
        ScanItem twin = test::item(c.id(3), 1);
        // Item and twin now agree in id but not in path, so a shared tick can only come from the
        // id.
        twin.path = "/elsewhere";
        items.push_back(twin);
        flow.model->show(test::result({test::categoryWith("t", {test::group("t0", items)})}));
        // Refers to the model's own items, so the toggle below is given the object in the result
        // and not the local one.
        const auto& shown = flow.model->result().categories[0].groups[0].items;
        flow.model->toggle(shown[3]);
        EXPECT_FALSE(flow.model->isSelected(shown.back()));
        EXPECT_TRUE(flow.model->isSelected(shown[4]));
        // 20001 items were shown and one toggle unticks two of them, leaving 19999; a further id
        // wrongly matched to this one would lower the count.
        EXPECT_EQ(flow.model->selectedItems().size(), items.size() - 2);
    }
}

}  // namespace
}  // namespace kiv
