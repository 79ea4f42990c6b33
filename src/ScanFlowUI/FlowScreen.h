// The words of the flow screen, decided here so that its views only bind: which screen each phase
// shows, what a feature tells its start and empty screens, the results title, the working
// screen's heading, detail line, ring and spoken value, and the done screen's headline, detail,
// icon and "Not removed" rows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanResult.h"
#include "ScanFlowUI/ScanFlowModel.h"

namespace kiv {

// What an area's start screen says.
struct StartText {
    struct Feature {
        std::string symbol;
        std::string title;
        bool operator==(const Feature&) const = default;
    };

    std::string symbol;
    std::string title;
    std::string subtitle;
    std::string button;
    std::vector<Feature> features;
    std::vector<std::string> points;
    bool operator==(const StartText&) const = default;
};

// What the empty-result screen says.
struct EmptyText {
    std::string title;
    std::string message;
    bool operator==(const EmptyText&) const = default;

    static const EmptyText nothingToClean;
};

// Everything a feature hands its flow screen besides the model.
struct ScanFlowScreen {
    StartText start;
    // Keyed by a feature row's title; a row without an entry is not a link.
    std::map<std::string, std::function<void()>, std::less<>> startLinks;
    std::string cleanTitle;
    // Asked before a clean; a text is the question put to the user.
    std::function<std::optional<std::string>(const std::vector<ScanItem>&)> confirmation;
    std::function<std::optional<std::string>(const CleanReport&)> doneHeadline;
    std::function<std::string(const ScanResult&)> resultsTitle;
    std::string reviewAllTitle;
    EmptyText empty = EmptyText::nothingToClean;
};

// The one screen a flow shows at a time.
enum class FlowScreen { start, scanning, summary, review, empty, cleaning, done, failure };

namespace flowScreen {

FlowScreen screen(const ScanFlowModel::Phase& phase, const ScanResult& result, bool reviewing);
std::string_view name(FlowScreen screen);
// The main window narrows its sidebar on every screen but the start screen.
bool prefersCompactSidebar(const ScanFlowModel::Phase& phase);

std::string defaultResultsTitle(const ScanResult& result);
// The same from the result's byte count (summed within the 64-bit range) and number of items.
std::string defaultResultsTitle(std::int64_t bytes, std::size_t itemCount);
// The feature's own title when it gave one.
std::string resultsTitle(const ScanFlowScreen& screen, const ScanResult& result);

// Whether the done screen offers "Back to the Results": only while items remain to review.
bool offersBackToResults(const CleanReport& report, const ScanResult& result);

// The empty screen's one button: "Back" closes the review panel, "Done" returns to the start.
std::string_view emptyBackTitle(bool reviewing);

// How many items a result lists, without copying them.
std::size_t itemCount(const ScanResult& result);

}  // namespace flowScreen

namespace startScreen {

inline constexpr std::size_t maxRows = 4;
inline constexpr std::string_view pointSymbol = "checkmark";

// The features, or one checkmark row per point when there are none; at most four.
std::vector<StartText::Feature> rows(const StartText& text);
// The points joined with ". ", only beside features.
std::string buttonHelp(const StartText& text);

}  // namespace startScreen

namespace workingScreen {

inline constexpr std::string_view scanningTitle = "Scanning…";
inline constexpr std::string_view removingTitle = "Removing…";
inline constexpr std::string_view cancelTitle = "Stop";

// "Scanning…" while scanning, "Removing…" while cleaning.
std::string_view title(const ScanFlowModel::Phase& phase);
// The start screen's subtitle while scanning; no note while cleaning.
std::optional<std::string> note(const ScanFlowModel::Phase& phase, const StartText& start);

std::string heading(const ScanProgress& progress, std::string_view title);
std::string detailLine(const ScanProgress& progress, const std::optional<std::string>& note);
// A path in the detail is drawn on one line cut in the middle; anything else on two, cut at the end.
bool detailIsPath(const ScanProgress& progress);

// A fraction that is not a finite number counts as absent.
std::optional<double> fraction(const ScanProgress& progress);
// The ring's value, rounded to hundredths; none while it turns.
std::optional<double> ringFraction(const ScanProgress& progress);
// The whole percentage, rounded half away from zero and kept inside 64 bits.
std::optional<std::int64_t> percentage(const ScanProgress& progress);
// What assistive technologies read as the screen's value: "46 percent", or the detail line.
std::string spokenValue(const ScanProgress& progress, const std::optional<std::string>& note);

}  // namespace workingScreen

namespace doneScreen {

inline constexpr std::size_t maxProblemRows = 200;

enum class Icon { success, problems };

struct ProblemRow {
    std::string title;
    std::string reason;
    bool operator==(const ProblemRow&) const = default;
};

// The report's counts, read in one pass: a large report is walked once for the whole screen.
struct Tally {
    std::int64_t removed = 0;
    // The removed bytes of items moved to the Trash, and of all the others.
    std::int64_t trashed = 0;
    std::int64_t other = 0;
    std::size_t problems = 0;
};
Tally tally(const CleanReport& report);

std::int64_t trashedBytes(const CleanReport& report);
std::int64_t netBytes(const CleanReport& report);

// `custom` is asked only when something was removed. `counts` is the report's tally.
std::string headline(const CleanReport& report,
                     const std::function<std::optional<std::string>(const CleanReport&)>& custom);
std::string headline(const CleanReport& report, const Tally& counts,
                     const std::function<std::optional<std::string>(const CleanReport&)>& custom);
std::string detail(const CleanReport& report);
std::string detail(const CleanReport& report, const Tally& counts);
Icon icon(const CleanReport& report);
Icon icon(const Tally& counts);
std::string_view iconSymbol(Icon icon);
// The first 200 items not removed, with the failure text or the skip's "Skipped: ..." text.
std::vector<ProblemRow> problemRows(const CleanReport& report);
std::size_t problemCount(const CleanReport& report);

}  // namespace doneScreen

}  // namespace kiv
