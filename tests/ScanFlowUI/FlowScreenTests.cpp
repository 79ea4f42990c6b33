/*
 * Checks the functions that turn a flow's phase, scan result, progress and clean report into the
 * screen to show and the words on it. They are called directly on values built in the test, so no
 * scan, clean or scheduler has to run. Tables of cases go through one loop, with a trace that
 * tells which row failed. Where two texts could both apply, the rows fix which one wins: a path
 * before counts, bytes before items, and a stop or an empty removal before a caller's own
 * headline.
 */
#include "ScanFlowUI/FlowScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CleanerCore/Bytes.h"
#include "ScanFlowUI/Flow.h"

namespace kiv {
namespace {

using namespace test;
using Phase = ScanFlowModel::Phase;

// The defaults mean no detail, an unknown fraction and nothing found, so a row spells out only the
// values its expected text depends on.
ScanProgress progress(std::string phase = "", std::optional<std::string> detail = std::nullopt,
                      std::optional<double> fraction = std::nullopt, std::int64_t items = 0, std::int64_t bytes = 0) {
    return {std::move(phase), std::move(detail), fraction, items, bytes};
}

// Takes its own copy, so the item passed in keeps its method. The method is what moves an item's
// bytes from "cleaned" to "moved to the Trash" in the done screen's texts.
ScanItem trashed(ScanItem i) {
    i.method = RemovalMethod::trash;
    return i;
}

// The phase alone picks the screen except in review, where the result and the reviewing flag
// decide as well.
TEST(FlowScreenTest, EachPhaseShowsOneScreen) {
    const ScanResult some = sample(), none = result({});
    struct Case {
        Phase phase;
        // A reference, so the results must outlive the table. Both are locals declared before it.
        const ScanResult& result;
        bool reviewing;
        FlowScreen screen;
    };
    // In review an empty result beats the flag: both rows with `none` give the empty screen. The
    // start row passes a true flag and the done row an empty result to show that neither matters
    // outside review.
    const std::vector<Case> cases = {
        {ScanFlowModel::start, some, true, FlowScreen::start},
        {ScanFlowModel::scanning, some, false, FlowScreen::scanning},
        {ScanFlowModel::review, some, false, FlowScreen::summary},
        {ScanFlowModel::review, some, true, FlowScreen::review},
        {ScanFlowModel::review, none, false, FlowScreen::empty},
        {ScanFlowModel::review, none, true, FlowScreen::empty},
        {ScanFlowModel::cleaning, some, false, FlowScreen::cleaning},
        {ScanFlowModel::done, none, false, FlowScreen::done},
        {Phase::failed("x"), some, false, FlowScreen::failure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(flowScreen::name(c.screen)));
        EXPECT_EQ(flowScreen::screen(c.phase, c.result, c.reviewing), c.screen);
        // The expected value is derived from the screen column: the sidebar is compact in each
        // listed phase but start, the failed one included.
        EXPECT_EQ(flowScreen::prefersCompactSidebar(c.phase), c.screen != FlowScreen::start);
    }
    EXPECT_EQ(flowScreen::emptyBackTitle(true), "Back");
    EXPECT_EQ(flowScreen::emptyBackTitle(false), "Done");
    // These two titles are also what the heading falls back to when the engine's phase text is of
    // no use, as the heading test below shows with "Scanning…".
    EXPECT_EQ(workingScreen::title(ScanFlowModel::scanning), "Scanning…");
    EXPECT_EQ(workingScreen::title(ScanFlowModel::cleaning), "Removing…");
}

// The title gives the total size when there is one and otherwise counts items over all categories,
// with a singular for one. In the last row the sizes 0, 0, 0 and 1500 add up to 1500, so its four
// items are not mentioned.
TEST(FlowScreenTest, ResultsTitles) {
    const ScanGroup sizeless = group("g", {item("/a", 0), item("/b", 0), item("/c", 0)});
    struct Case {
        const char* name;
        ScanResult result;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"one item, no size", result({categoryWith("c", {group("g", {item("/a", 0)})})}), "1 item found to review."},
        {"three items, no size", result({categoryWith("c", {sizeless})}), "3 items found to review."},
        {"nothing", result({categoryWith("c", {})}), "0 items found to review."},
        {"a size", result({categoryWith("c", {sizeless}), categoryWith("d", {group("g", {item("/d", 1500)})})}),
         Bytes::string(1500) + " found to review."},
    };
    // No title function is set here, so the built-in wording is used.
    ScanFlowScreen plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flowScreen::resultsTitle(plain, c.result), c.title);
    }
    ScanFlowScreen own;
    // A screen's own function replaces the built-in title even when there is a size to show. Row 3
    // holds two categories, hence "2 places"; the index relies on the order of the table.
    own.resultsTitle = [](const ScanResult& r) { return std::to_string(r.categories.size()) + " places"; };
    EXPECT_EQ(flowScreen::resultsTitle(own, cases[3].result), "2 places");
}

// Features fill the rows, and points do so only when there are no features; either list is cut
// after four. The help joins the points with ". " only when features took the rows. Without
// features the points are already on screen, so the help stays empty.
TEST(FlowScreenTest, StartRowsAndButtonHelp) {
    // Numbers from 1, so six features cut to four must end at "Feature 4" and the first symbol is
    // "symbol.1".
    auto features = [](int n) {
        std::vector<StartText::Feature> f;
        for (int i = 1; i <= n; ++i) f.push_back({"symbol." + std::to_string(i), "Feature " + std::to_string(i)});
        return f;
    };
    struct Case {
        const char* name;
        StartText text;
        std::vector<std::string> titles;
        std::string symbol;
        std::string help;
    };
    const std::vector<Case> cases = {
        {"six features and two points", {"s", "T", "S", "Scan", features(6), {"Fast", "Safe"}},
         {"Feature 1", "Feature 2", "Feature 3", "Feature 4"}, "symbol.1", "Fast. Safe"},
        {"no features, two points", {"s", "T", "S", "Scan", {}, {"Fast", "Safe"}}, {"Fast", "Safe"}, "checkmark", ""},
        {"no features, five points", {"s", "T", "S", "Scan", {}, {"1", "2", "3", "4", "5"}}, {"1", "2", "3", "4"},
         "checkmark", ""},
        {"one feature, no points", {"s", "T", "S", "Scan", features(1), {}}, {"Feature 1"}, "symbol.1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = startScreen::rows(c.text);
        std::vector<std::string> titles;
        for (const auto& r : rows) titles.push_back(r.title);
        EXPECT_EQ(titles, c.titles);
        // front() needs at least one row, which each case provides. A feature brings its own
        // symbol, while rows made from points share the checkmark.
        EXPECT_EQ(rows.front().symbol, c.symbol);
        EXPECT_EQ(startScreen::buttonHelp(c.text), c.help);
    }
    EXPECT_EQ(EmptyText::nothingToClean, (EmptyText{"Nothing to clean", "Your Mac has nothing here to remove right now."}));
}

// The phase text is trimmed of spaces and tabs and gets an ellipsis unless it already ends in one,
// written as three dots or as one character. Blank text and exactly "Done" give way to the title
// passed in. The match is on the whole word and its case, so "done" and "Done." are kept; a single
// full stop is no ellipsis, which makes "Done.…".
TEST(FlowScreenTest, WorkingHeadings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Scanning caches", "Scanning caches…"}, {"Looking...", "Looking..."}, {"Sorting…", "Sorting…"},
        {" \tWalking\t ", "Walking…"},           {"Done", "Scanning…"},       {" Done ", "Scanning…"},
        {"", "Scanning…"},                       {" \t ", "Scanning…"},       {"Done.", "Done.…"},
        {"done", "done…"},
    };
    for (const auto& [phase, heading] : cases) {
        // The quotes keep blank and padded phases readable in a failure message.
        SCOPED_TRACE("\"" + phase + "\"");
        EXPECT_EQ(workingScreen::heading(progress(phase), "Scanning…"), heading);
    }
}

// The line is the first that applies of: a path, bytes found, items found, the note, a detail that
// is no path, a fixed sentence. With detail "caches", 3 items and 2000 bytes, the detail is no
// path, so the bytes are shown and the items are not.
TEST(FlowScreenTest, WorkingDetailLines) {
    const std::optional<std::string> note = "Looks through caches and logs.";
    struct Case {
        const char* name;
        ScanProgress progress;
        std::optional<std::string> note;
        std::string line;
        bool isPath;
    };
    const std::vector<Case> cases = {
        {"a path, even with finds", progress("p", "/Users/u/Library", std::nullopt, 7, 900), note, "/Users/u/Library", true},
        {"a home path", progress("p", "~/Downloads"), note, "~/Downloads", true},
        {"bytes before items", progress("p", "caches", std::nullopt, 3, 2000), note, Bytes::string(2000) + " found so far", false},
        {"one item", progress("p", std::nullopt, std::nullopt, 1, 0), note, "1 item found so far", false},
        {"three items", progress("p", std::nullopt, std::nullopt, 3, 0), note, "3 items found so far", false},
        {"the note", progress("p", "caches"), note, *note, false},
        {"a detail that is no path", progress("p", "caches"), std::nullopt, "caches", false},
        {"nothing at all", progress("p"), std::nullopt, "This takes a moment.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workingScreen::detailLine(c.progress, c.note), c.line);
        // Whether the detail is a path depends on the progress alone. It is false for "caches"
        // even in the row where that word ends up as the line.
        EXPECT_EQ(workingScreen::detailIsPath(c.progress), c.isPath);
    }
    // While scanning with nothing found the start screen's subtitle is shown; cleaning has no note.
    const StartText start{"s", "T", "Finds junk.", "Scan", {}, {}};
    EXPECT_EQ(workingScreen::detailLine(progress("p"), workingScreen::note(ScanFlowModel::scanning, start)), "Finds junk.");
    EXPECT_EQ(workingScreen::detailLine(progress("p"), workingScreen::note(ScanFlowModel::cleaning, start)),
              "This takes a moment.");
}

// The fraction is rounded to whole hundredths, halves away from zero: 0.125 is 12.5 percent, so
// the ring gets 0.13 and the percentage is 13. Values outside 0 to 1 are not clamped to that
// range.
TEST(FlowScreenTest, RingAndSpokenPercentage) {
    // NaN never equals itself, but no comparison here relies on it: the expected ring for a NaN
    // fraction is an absent value.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    constexpr auto top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        std::optional<double> fraction;
        std::optional<double> ring;
        std::optional<std::int64_t> percent;
        std::string spoken;
    };
    // A fraction that is absent or not finite gives neither ring nor percentage. A finite one too
    // large for 64 bits keeps its ring, while the percentage stops at the integer limit, since
    // converting such a double directly would be undefined. 9.2e16 times 100 is 9.2e18, just under
    // the limit of about 9.22e18, so it converts exactly.
    const std::vector<Case> cases = {
        {"0.456", 0.456, 0.46, 46, "46 percent"},
        {"half away from zero", 0.125, 0.13, 13, "13 percent"},
        {"negative", -0.456, -0.46, -46, "-46 percent"},
        {"whole", 1.0, 1.0, 100, "100 percent"},
        {"absent", std::nullopt, std::nullopt, std::nullopt, "3 items found so far"},
        {"not a number", nan, std::nullopt, std::nullopt, "3 items found so far"},
        {"infinite", inf, std::nullopt, std::nullopt, "3 items found so far"},
        {"minus infinite", -inf, std::nullopt, std::nullopt, "3 items found so far"},
        {"past 64 bits", 1e300, 1e300, top, std::to_string(top) + " percent"},
        {"below 64 bits", -1e300, -1e300, bottom, std::to_string(bottom) + " percent"},
        {"just inside", 9.2e16, 9.2e16, 9'200'000'000'000'000'000, "9200000000000000000 percent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three items and no bytes, so that without a percentage the spoken value falls back to
        // the detail line, "3 items found so far".
        const auto p = progress("p", std::nullopt, c.fraction, 3, 0);
        EXPECT_EQ(workingScreen::ringFraction(p), c.ring);
        EXPECT_EQ(workingScreen::percentage(p), c.percent);
        EXPECT_EQ(workingScreen::spokenValue(p, std::nullopt), c.spoken);
    }
}

// Headline, detail and icon all follow from what was really removed; the 5 bytes of the failed
// item appear in no total.
TEST(FlowScreenTest, DoneHeadlinesAndDetails) {
    const ScanItem a = item("/a", 100), b = item("/b", 200), t = trashed(item("/t", 100));
    const ItemResult failed{item("/f", 5), ItemOutcome::failed("busy")};
    struct Case {
        const char* name;
        CleanReport report;
        std::string headline, detail;
        doneScreen::Icon icon;
    };
    // With both kinds, the headline counts only the deleted 100 + 200 = 300 bytes and the detail
    // names the 100 in the Trash, yet the item count covers all three. One removal is enough for
    // the success icon, even after a stop. An empty report also counts as success, as nothing in
    // it went wrong.
    const std::vector<Case> cases = {
        {"two deleted", {{removed(a), removed(b)}, false}, Bytes::string(300) + " cleaned", "2 items removed.",
         doneScreen::Icon::success},
        {"one trashed", {{removed(t)}, false}, Bytes::string(100) + " moved to the Trash",
         "1 item removed. Empty the Trash to get that space back.", doneScreen::Icon::success},
        {"both", {{removed(a), removed(b), removed(t)}, false}, Bytes::string(300) + " cleaned",
         "3 items removed. " + Bytes::string(100) + " went to the Trash. Empty the Trash to get that space back.",
         doneScreen::Icon::success},
        {"stopped before anything", {{failed}, true}, "Stopped", "0 items removed. You stopped it before the end.",
         doneScreen::Icon::problems},
        {"stopped after one", {{removed(a)}, true}, Bytes::string(100) + " cleaned",
         "1 item removed. You stopped it before the end.", doneScreen::Icon::success},
        {"nothing removed", {{failed}, false}, "Nothing was removed", "0 items removed.", doneScreen::Icon::problems},
        {"an empty report", {}, "Nothing was removed", "0 items removed.", doneScreen::Icon::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null function means the caller has no headline of its own.
        EXPECT_EQ(doneScreen::headline(c.report, nullptr), c.headline);
        EXPECT_EQ(doneScreen::detail(c.report), c.detail);
        EXPECT_EQ(doneScreen::icon(c.report), c.icon);
    }
    EXPECT_EQ(doneScreen::iconSymbol(doneScreen::Icon::success), "checkmark.circle.fill");
    EXPECT_EQ(doneScreen::iconSymbol(doneScreen::Icon::problems), "exclamationmark.circle.fill");

    // Counts the calls to show when the caller's function is consulted at all. Rows 3 and 5
    // removed nothing, so their fixed headlines come without asking and the count stays at 1.
    int asked = 0;
    auto custom = [&](const CleanReport&) -> std::optional<std::string> {
        ++asked;
        return "Uninstalled";
    };
    EXPECT_EQ(doneScreen::headline(cases[0].report, custom), "Uninstalled");
    EXPECT_EQ(doneScreen::headline(cases[3].report, custom), "Stopped");
    EXPECT_EQ(doneScreen::headline(cases[5].report, custom), "Nothing was removed");
    EXPECT_EQ(asked, 1);
    // A function that answers with nothing leaves the built-in headline in place, here the one for
    // the Trash.
    EXPECT_EQ(doneScreen::headline(cases[1].report, [](const CleanReport&) { return std::optional<std::string>(); }),
              cases[1].headline);
}

// The list of rows is capped at 200, but the count is not, so the screen can still tell how many
// items were left. The removed item placed first must appear in neither: 251 results give a count
// of 250.
TEST(FlowScreenTest, NotRemovedRowsStopAtTwoHundred) {
    CleanReport report;
    report.results.push_back(removed(item("/kept", 1)));
    for (int i = 0; i < 250; ++i) {
        ScanItem it = item("/p/" + std::to_string(i), 1);
        // Even numbers fail and odd ones are skipped, so rows 0 and 1 cover both wordings: a
        // failure shows its bare reason, a skip gets a prefix.
        report.results.push_back(i % 2 ? ItemResult{it, ItemOutcome::skipped("in use")}
                                       : ItemResult{it, ItemOutcome::failed("Permission denied")});
    }
    const auto rows = doneScreen::problemRows(report);
    // Stops the test on a wrong size, because rows[199] is read below.
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(doneScreen::problemCount(report), 250u);
    EXPECT_EQ(rows[0], (doneScreen::ProblemRow{"0", "Permission denied"}));
    EXPECT_EQ(rows[1], (doneScreen::ProblemRow{"1", "Skipped: in use"}));
    // The last row is number 199, so the cap keeps the first 200 problems in the order of the
    // report.
    EXPECT_EQ(rows[199].title, "199");
}

// The offer compares the number of removed items with the number in the result. The same removed
// item is repeated on purpose: two of three leave one to go back to, three of three leave none. A
// skipped item is not counted as removed, and an empty result has nothing to return to.
TEST(FlowScreenTest, BackToTheResultsOnlyWhileItemsRemain) {
    const ScanResult three = result({categoryWith("c", {group("g", {item("/a", 1), item("/b", 1), item("/c", 1)})})});
    const ItemResult gone = removed(item("/a", 1)), kept = skipped(item("/b", 1));
    struct Case {
        const char* name;
        CleanReport report;
        ScanResult result;
        bool offers;
    };
    const std::vector<Case> cases = {
        {"two of three removed", {{gone, gone}, false}, three, true},
        {"all three removed", {{gone, gone, gone}, false}, three, false},
        {"nothing removed", {{kept}, false}, three, true},
        {"an empty result", {}, result({}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flowScreen::offersBackToResults(c.report, c.result), c.offers);
    }
}

}  // namespace
}  // namespace kiv
