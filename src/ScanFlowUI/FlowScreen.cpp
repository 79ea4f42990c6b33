/*
 * Decides what a scan flow's screens show from the phase, progress, result and report passed in;
 * no function here keeps state between calls. On the working screen, `fraction` first drops values
 * that are not finite, `ringFraction` and `percentage` round what is left, and `spokenValue` falls
 * back to `detailLine` when there is no percentage. On the done screen, `tally` walks the report
 * once, and the overloads that take a `Tally` let a caller reuse that pass for the headline,
 * detail and icon.
 */
#include "ScanFlowUI/FlowScreen.h"

#include <cmath>
#include <limits>

#include "CleanerCore/Bytes.h"
#include "ScanFlowUI/ByteSum.h"

namespace kiv {

using Kind = ScanFlowModel::Phase::Kind;

const EmptyText EmptyText::nothingToClean{"Nothing to clean", "Your Mac has nothing here to remove right now."};

namespace {

// The plural is a bare "s", so `what` must be a word that takes one: 0 gives "0 items", 1 gives "1
// item".
std::string counted(std::int64_t n, std::string_view what) {
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

// Looks at the first character only, so "~/Library" counts as a path and an empty text does not.
bool isPath(std::string_view text) { return text.starts_with('/') || text.starts_with('~'); }

}  // namespace

// MARK: Flow

namespace flowScreen {

// An empty result wins over `reviewing`, so an open review panel also gives way to the empty
// screen. The test is on categories, not on items.
FlowScreen screen(const ScanFlowModel::Phase& phase, const ScanResult& result, bool reviewing) {
    switch (phase.kind) {
        case Kind::start: return FlowScreen::start;
        case Kind::scanning: return FlowScreen::scanning;
        case Kind::review:
            if (result.categories.empty()) return FlowScreen::empty;
            return reviewing ? FlowScreen::review : FlowScreen::summary;
        case Kind::cleaning: return FlowScreen::cleaning;
        case Kind::done: return FlowScreen::done;
        case Kind::failed: return FlowScreen::failure;
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new kind is not handled above.
    return FlowScreen::start;
}

std::string_view name(FlowScreen screen) {
    switch (screen) {
        case FlowScreen::start: return "start";
        case FlowScreen::scanning: return "scanning";
        case FlowScreen::summary: return "summary";
        case FlowScreen::review: return "review";
        case FlowScreen::empty: return "empty";
        case FlowScreen::cleaning: return "cleaning";
        case FlowScreen::done: return "done";
        case FlowScreen::failure: return "failure";
    }
    return "start";
}

bool prefersCompactSidebar(const ScanFlowModel::Phase& phase) { return phase.kind != Kind::start; }

std::size_t itemCount(const ScanResult& result) {
    std::size_t n = 0;
    for (const auto& c : result.categories)
        for (const auto& g : c.groups) n += g.items.size();
    return n;
}

std::string defaultResultsTitle(const ScanResult& result) {
    std::int64_t bytes = 0;
    for (const auto& c : result.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items) bytes = addBytes(bytes, i.bytes);
    return defaultResultsTitle(bytes, itemCount(result));
}

// Sizes come first, and the count stands in when they add up to nothing: 0 bytes in 3 items reads
// "3 items found to review."
std::string defaultResultsTitle(std::int64_t bytes, std::size_t itemCount) {
    if (bytes > 0) return Bytes::string(bytes) + " found to review.";
    return counted(static_cast<std::int64_t>(itemCount), "item") + " found to review.";
}

std::string resultsTitle(const ScanFlowScreen& screen, const ScanResult& result) {
    return screen.resultsTitle ? screen.resultsTitle(result) : defaultResultsTitle(result);
}

// Counts removals against everything `result` lists, not against what was picked for cleaning: 7
// removed of 10 listed gives true, 10 of 10 gives false.
bool offersBackToResults(const CleanReport& report, const ScanResult& result) {
    return report.removedCount() < static_cast<std::int64_t>(itemCount(result));
}

std::string_view emptyBackTitle(bool reviewing) { return reviewing ? "Back" : "Done"; }

}  // namespace flowScreen

// MARK: Start

namespace startScreen {

// Features and points are never mixed: a single feature is enough to keep all points out of the
// rows, and `buttonHelp` then carries them instead.
std::vector<StartText::Feature> rows(const StartText& text) {
    std::vector<StartText::Feature> shown;
    if (!text.features.empty()) {
        for (std::size_t i = 0; i < text.features.size() && i < maxRows; ++i) shown.push_back(text.features[i]);
    } else {
        for (std::size_t i = 0; i < text.points.size() && i < maxRows; ++i)
            shown.push_back({std::string(pointSymbol), text.points[i]});
    }
    return shown;
}

std::string buttonHelp(const StartText& text) {
    if (text.features.empty()) return {};
    std::string help;
    // The separator goes in front of a point once there is text before it, so "A" and "B" give "A.
    // B" with nothing trailing.
    for (const auto& p : text.points) help += (help.empty() ? "" : ". ") + p;
    return help;
}

}  // namespace startScreen

// MARK: Working

namespace workingScreen {

std::string_view title(const ScanFlowModel::Phase& phase) {
    return phase.kind == Kind::cleaning ? removingTitle : scanningTitle;
}

std::optional<std::string> note(const ScanFlowModel::Phase& phase, const StartText& start) {
    if (phase.kind == Kind::scanning) return start.subtitle;
    return std::nullopt;
}

// Trims the phase and gives it one ellipsis: " Reading caches " becomes "Reading caches…". A blank
// phase or "Done" falls back to `title`, since neither describes work under way.
std::string heading(const ScanProgress& progress, std::string_view title) {
    std::string_view phase = progress.phase;
    const auto first = phase.find_first_not_of(" \t");
    phase = first == std::string_view::npos ? std::string_view() : phase.substr(first);
    // For a blank phase the search returns npos, and npos + 1 wraps to 0, which leaves an empty
    // view rather than an out-of-range one.
    phase = phase.substr(0, phase.find_last_not_of(" \t") + 1);
    if (phase.empty() || phase == "Done") return std::string(title);
    if (phase.ends_with("…") || phase.ends_with("...")) return std::string(phase);
    return std::string(phase) + "…";
}

// The order is the priority: a path, then bytes, then items, then the note, then other detail
// text. While scanning, `note` supplies the start subtitle, so a detail that is not a path shows
// only when there is no note.
std::string detailLine(const ScanProgress& progress, const std::optional<std::string>& note) {
    if (progress.detail && isPath(*progress.detail)) return *progress.detail;
    if (progress.bytesFound > 0) return Bytes::string(progress.bytesFound) + " found so far";
    if (progress.itemsFound > 0) return counted(progress.itemsFound, "item") + " found so far";
    if (note) return *note;
    if (progress.detail) return *progress.detail;
    return "This takes a moment.";
}

bool detailIsPath(const ScanProgress& progress) { return progress.detail && isPath(*progress.detail); }

std::optional<double> fraction(const ScanProgress& progress) {
    if (!progress.fraction || !std::isfinite(*progress.fraction)) return std::nullopt;
    return progress.fraction;
}

std::optional<double> ringFraction(const ScanProgress& progress) {
    const auto f = fraction(progress);
    if (!f) return std::nullopt;
    // Past 2^52 hundredths a double has no fraction left to round, and the product could overflow.
    if (std::abs(*f) >= 0x1p52 / 100) return f;
    // Small changes in progress give the same ring value: 0.456 and 0.461 both become 0.46.
    return std::round(*f * 100) / 100;
}

// The value is not limited to 0 to 100: a fraction of 0.456 gives 46, and 1.2 gives 120.
std::optional<std::int64_t> percentage(const ScanProgress& progress) {
    const auto f = fraction(progress);
    if (!f) return std::nullopt;
    const double percent = std::round(*f * 100);
    // 2^63 is the first double past the 64-bit range.
    if (percent >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (percent <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
    // Converting a double outside the 64-bit range is undefined behaviour, so both bounds must be
    // tested before this cast.
    return static_cast<std::int64_t>(percent);
}

std::string spokenValue(const ScanProgress& progress, const std::optional<std::string>& note) {
    if (const auto p = percentage(progress)) return std::to_string(*p) + " percent";
    return detailLine(progress, note);
}

}  // namespace workingScreen

// MARK: Done

namespace doneScreen {

// Skipped and failed items both count as problems and add no bytes. For removed ones, the item's
// removal method alone picks the sum their freed bytes go to.
Tally tally(const CleanReport& report) {
    Tally t;
    for (const auto& res : report.results) {
        if (!res.outcome.isRemoved()) {
            ++t.problems;
            continue;
        }
        ++t.removed;
        auto& sum = res.item.method == RemovalMethod::trash ? t.trashed : t.other;
        sum = addBytes(sum, res.outcome.freedBytes());
    }
    return t;
}

std::int64_t trashedBytes(const CleanReport& report) { return tally(report).trashed; }
// The freed bytes less those in the Trash, which are the removed bytes of every other item.
std::int64_t netBytes(const CleanReport& report) { return tally(report).other; }

std::string headline(const CleanReport& report,
                     const std::function<std::optional<std::string>(const CleanReport&)>& custom) {
    return headline(report, tally(report), custom);
}

std::string headline(const CleanReport& report, const Tally& counts,
                     const std::function<std::optional<std::string>(const CleanReport&)>& custom) {
    // Comes before `custom`, so a feature's own headline cannot claim success for a clean that
    // removed nothing.
    if (counts.removed == 0) return report.cancelled ? "Stopped" : "Nothing was removed";
    if (custom)
        if (auto text = custom(report)) return *text;
    // Bytes outside the Trash take the headline even when some went to the Trash; `detail` then
    // names the trashed amount.
    if (counts.other > 0) return Bytes::string(counts.other) + " cleaned";
    return Bytes::string(counts.trashed) + " moved to the Trash";
}

std::string detail(const CleanReport& report) { return detail(report, tally(report)); }

std::string detail(const CleanReport& report, const Tally& counts) {
    std::string text = counted(counts.removed, "item") + " removed.";
    // Only a mixed clean needs this sentence. With trashed bytes alone, the default headline
    // already gives the amount.
    if (counts.trashed > 0 && counts.other > 0) text += " " + Bytes::string(counts.trashed) + " went to the Trash.";
    if (counts.trashed > 0) text += " Empty the Trash to get that space back.";
    if (report.cancelled) text += " You stopped it before the end.";
    return text;
}

Icon icon(const CleanReport& report) { return icon(tally(report)); }
Icon icon(const Tally& counts) { return counts.problems == 0 ? Icon::success : Icon::problems; }

std::string_view iconSymbol(Icon icon) {
    return icon == Icon::success ? "checkmark.circle.fill" : "exclamationmark.circle.fill";
}

// Keeps report order and stops reading once the limit is reached, so use `problemCount` for the
// full number: 250 problems give 200 rows but a count of 250.
std::vector<ProblemRow> problemRows(const CleanReport& report) {
    std::vector<ProblemRow> rows;
    for (const auto& res : report.results) {
        if (rows.size() == maxProblemRows) break;
        if (res.outcome.isRemoved()) continue;
        rows.push_back({res.item.title, res.outcome.isFailed() ? res.outcome.reason() : res.outcome.text()});
    }
    return rows;
}

std::size_t problemCount(const CleanReport& report) {
    std::size_t n = 0;
    for (const auto& res : report.results) n += !res.outcome.isRemoved();
    return n;
}

}  // namespace doneScreen

}  // namespace kiv
