/*
 * Turns one set of inputs into graded checks and sorted advice. A shared builder passes through
 * nine small functions in a fixed order; each judges one fact and appends at most one check and
 * one recommendation, and some add no check when their fact is missing. The report then averages
 * the check scores by weight, maps the average to a letter and sorts the recommendations by
 * priority. Because only the checks present are counted, an absent one neither raises nor lowers
 * the score.
 */
#include "HealthEngine/HealthReport.h"

#include <algorithm>
#include <cmath>

#include "CleanerCore/Bytes.h"
#include "CleanerCore/Unicode.h"

namespace kiv {

std::optional<HealthLevel> healthLevelFromRawValue(int raw) {
    // The range test comes before the cast because static_cast would accept 3 and yield a level
    // with no name.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<HealthLevel>(raw);
}

std::optional<Area> HealthAction::openedArea() const {
    if (const auto* o = std::get_if<Open>(&value_)) return o->area;
    return std::nullopt;
}

namespace healthgrade {
namespace {
struct Row {
    HealthGrade grade;
    std::string_view raw;
    std::string_view title;
};
// Indexed by the enumerator's number in rawValue() and title(), so the rows must stay in the order
// a to e.
constexpr Row rows[] = {{HealthGrade::a, "A", "Excellent"},
                        {HealthGrade::b, "B", "Good"},
                        {HealthGrade::c, "C", "Fair"},
                        {HealthGrade::d, "D", "Poor"},
                        {HealthGrade::e, "E", "Needs care"}};
}  // namespace
std::string_view rawValue(HealthGrade g) { return rows[static_cast<int>(g)].raw; }
std::string_view title(HealthGrade g) { return rows[static_cast<int>(g)].title; }
std::optional<HealthGrade> fromRawValue(std::string_view raw) {
    for (const auto& r : rows)
        if (r.raw == raw) return r.grade;
    return std::nullopt;
}
}  // namespace healthgrade

std::optional<Recommendation> HealthReport::todaysRecommendation() const {
    if (recommendations.empty()) return std::nullopt;
    return recommendations.front();
}

namespace {

// Seven days; a scan exactly this old no longer counts as recent, because the comparison is
// strict.
constexpr double smartScanFreshSeconds = 604800;
constexpr std::int64_t junkFair = 1000000000;
constexpr std::int64_t junkPoor = 5000000000;

// Changes ASCII capitals only and leaves other bytes alone, so UTF-8 text stays intact and no
// locale is involved.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Recommendation recommend(std::string id, std::string title, std::string detail, std::optional<HealthAction> action,
                         std::optional<std::string> button, int priority) {
    return {std::move(id), std::move(title), std::move(detail), std::move(action), std::move(button), priority};
}

// Collects results while the functions below run. Their call order becomes the order of the checks
// and breaks ties between recommendations of equal priority. A lower priority number is more
// urgent, from -2 for malware found to 7 for a restart.
struct Builder {
    std::vector<HealthCheck> checks;
    std::vector<Recommendation> recommendations;

    void check(std::string id, std::string title, std::string detail, HealthLevel level, std::string symbol,
               int score, int weight) {
        checks.push_back({std::move(id), std::move(title), std::move(detail), level, std::move(symbol), score, weight});
    }
};

void freeSpace(const HealthInputs& in, Builder& b) {
    // Without a positive total there is no ratio to judge, and this also rules out a division by
    // zero.
    if (!in.disk || in.disk->total <= 0) return;
    const double ratio = static_cast<double>(in.disk->available) / static_cast<double>(in.disk->total);
    // Both limits belong to the better level: exactly 20% is good and exactly 10% is fair.
    const HealthLevel level = ratio >= 0.2 ? HealthLevel::good : ratio >= 0.1 ? HealthLevel::fair : HealthLevel::poor;
    const int score = level == HealthLevel::good ? 100 : level == HealthLevel::fair ? 60 : 15;
    b.check("disk", "Free space", Bytes::string(in.disk->available) + " of " + Bytes::string(in.disk->total) + " free",
            level, "internaldrive", score, 3);
    if (level == HealthLevel::good) return;
    // Truncated so that the text does not show a limit that was missed: 199 of 1000 is fair, and
    // reads 19% rather than 20%.
    const auto percent = static_cast<std::int64_t>(std::trunc(ratio * 100));
    // The priority follows the level: 0 when poor, behind only malware found and a failing drive,
    // but 3 when fair, which lets updates, memory and junk go first.
    b.recommendations.push_back(recommend(
        "disk", "Make room on your Mac",
        "Only " + std::to_string(percent) + "% of the startup disk is free. Macs slow down when it fills up.",
        HealthAction::open(Area::storageMap), "See what takes space", level == HealthLevel::fair ? 3 : 0));
}

void memory(const HealthInputs& in, Builder& b) {
    if (!in.memory) return;
    const MemoryPressure p = in.memory->pressure;
    // Pressure other than normal or warning counts as poor, so a value added to the enum would
    // land there too.
    const HealthLevel level = p == MemoryPressure::normal    ? HealthLevel::good
                              : p == MemoryPressure::warning ? HealthLevel::fair
                                                             : HealthLevel::poor;
    const int score = level == HealthLevel::good ? 100 : level == HealthLevel::fair ? 60 : 25;
    b.check("memory", "Memory", "Pressure: " + lower(title(p)), level, "memorychip", score, 2);
    if (p == MemoryPressure::normal) return;
    b.recommendations.push_back(recommend("memory", "Free up memory",
                                          "Apps are short of memory, so your Mac swaps to disk and slows down.",
                                          HealthAction::open(Area::speed), "Open Speed", 2));
}

void battery(const HealthInputs& in, Builder& b) {
    // A Mac with no battery, or one whose battery health is not known, gets no check and so no
    // penalty.
    if (!in.battery || !in.battery->health) return;
    const double health = *in.battery->health;
    HealthLevel level;
    // The reported condition outranks the figure: at health 0.9, a condition containing "service"
    // in any letter case still gives poor and a score of 35. Otherwise 0.8 and up is good, and 0.6
    // up to 0.8 is fair.
    if (in.battery->condition && Unicode::lowercased(*in.battery->condition).find("service") != std::string::npos)
        level = HealthLevel::poor;
    else
        level = health < 0.6 ? HealthLevel::poor : health < 0.8 ? HealthLevel::fair : HealthLevel::good;
    const int score = level == HealthLevel::good ? 100 : level == HealthLevel::fair ? 70 : 35;
    std::string detail = std::to_string(std::lround(health * 100)) + "% of its original capacity";
    if (in.battery->cycleCount) detail += ", " + std::to_string(*in.battery->cycleCount) + " cycles";
    b.check("battery", "Battery", detail, level, "battery.75", score, 1);
    // A fair battery scores 70 but brings no advice, unlike the fair level of the other checks.
    if (level != HealthLevel::poor) return;
    b.recommendations.push_back(recommend(
        "battery", "Have the battery checked",
        "It holds much less than when it was new. Apple or an authorised service provider can replace it.",
        std::nullopt, std::nullopt, 6));
}

void startupDisk(const HealthInputs& in, Builder& b) {
    switch (in.diskHealth) {
        case DiskHealth::Status::verified:
            b.check("drive", "Startup disk", "Its own health check passes", HealthLevel::good, "checkmark.seal", 100, 1);
            return;
        case DiskHealth::Status::failing:
            // Weight 4, against 1 when verified, makes the problem pull the average down hard, and
            // the score of 0 also triggers the cap on the grade in report().
            b.check("drive", "Startup disk", "Its own health check reports a problem", HealthLevel::poor,
                    "exclamationmark.triangle", 0, 4);
            b.recommendations.push_back(recommend("drive", "Back up now",
                                                  "The startup disk reports a problem. Make a Time Machine backup "
                                                  "and contact Apple or a service provider.",
                                                  std::nullopt, std::nullopt, -1));
            return;
        // No check is added, so a status that could not be read is not held against the Mac.
        case DiskHealth::Status::unknown:
            return;
    }
}

void lastRestart(const HealthInputs& in, Builder& b) {
    const int d = in.uptimeDays;
    // Advice starts at 7 days, the same point where the level stops being good. From 30 days the
    // score falls from 75 to 50, while the advice and its priority stay the same.
    const HealthLevel level = d < 7 ? HealthLevel::good : d < 30 ? HealthLevel::fair : HealthLevel::poor;
    const int score = level == HealthLevel::good ? 100 : level == HealthLevel::fair ? 75 : 50;
    const std::string detail = d == 0 ? "Today" : d == 1 ? "1 day ago" : std::to_string(d) + " days ago";
    b.check("uptime", "Last restart", detail, level, "restart", score, 1);
    if (d < 7) return;
    b.recommendations.push_back(recommend("uptime", "Restart your Mac",
                                          "It has been running for " + std::to_string(d) +
                                              " days. A restart clears out memory and finishes updates.",
                                          std::nullopt, std::nullopt, 7));
}

void updates(const HealthInputs& in, Builder& b) {
    if (in.macUpdates.empty()) {
        b.check("updates", "macOS updates", "None waiting", HealthLevel::good, "gear.badge.checkmark", 100, 1);
        return;
    }
    // The joined titles serve both the check and the advice. Waiting updates are fair however many
    // there are, with weight 2 instead of 1.
    std::string titles;
    for (const auto& u : in.macUpdates) titles += (titles.empty() ? "" : ", ") + u.title();
    b.check("updates", "macOS updates", titles, HealthLevel::fair, "gear.badge", 55, 2);
    const bool one = in.macUpdates.size() == 1;
    b.recommendations.push_back(
        recommend("updates", one ? "Install the update" : "Install " + std::to_string(in.macUpdates.size()) + " updates",
                  titles + (one ? " is" : " are") + " ready. Updates fix security problems.",
                  HealthAction::softwareUpdate(), "Open Software Update", 1));
}

// Tells three cases apart: no value means no scan yet (fair, 70), 0 means a scan that found
// nothing (good, 100), and another count means findings (poor, 0).
void malware(const HealthInputs& in, Builder& b, const platform::RelativeDateFormatter& relative, const Clock& clock) {
    if (!in.threatsFound) {
        b.check("threats", "Malware", "Not checked yet", HealthLevel::fair, "shield", 70, 2);
        b.recommendations.push_back(recommend("threats", "Check for malware",
                                              "No malware scan has been run on this Mac yet.",
                                              HealthAction::open(Area::protection), "Open Protection", 4));
        return;
    }
    const std::int64_t n = *in.threatsFound;
    if (n == 0) {
        std::string detail = "Nothing found";
        // The clock is read just here, and only if the scan's date is known; it affects the
        // wording, not the score.
        if (in.lastThreatScan) detail += ", checked " + relative.phrase(*in.lastThreatScan, clock());
        b.check("threats", "Malware", detail, HealthLevel::good, "checkmark.shield", 100, 2);
        return;
    }
    // Like a failing drive, this carries weight 4 and score 0. Its priority of -2 is the lowest
    // number used, so it becomes today's recommendation.
    b.check("threats", "Malware", std::to_string(n) + " found", HealthLevel::poor, "xmark.shield", 0, 4);
    b.recommendations.push_back(recommend("threats", "Remove what was found",
                                          "The last malware scan found " + std::to_string(n) + " item" +
                                              (n == 1 ? "" : "s") + ".",
                                          HealthAction::open(Area::protection), "Review", -2));
}

void fullDiskAccess(const HealthInputs& in, Builder& b) {
    if (in.hasFullDiskAccess) {
        b.check("access", "Full Disk Access", "Allowed", HealthLevel::good, "lock.open", 100, 1);
        return;
    }
    b.check("access", "Full Disk Access", "Not allowed: some places cannot be checked", HealthLevel::fair, "lock", 60, 1);
    b.recommendations.push_back(recommend("access", "Allow Full Disk Access",
                                          "Without it, Mail, Safari and other places are left out of every scan.",
                                          HealthAction::fullDiskAccess(), "Open System Settings", 5));
}

// Judges the junk figure only while the last Smart Scan is recent. An older or absent scan adds
// advice to scan but no check, so a stale figure cannot sway the score.
void junk(const HealthInputs& in, Builder& b, Date now) {
    // A scan dated after `now` counts as recent.
    const bool recent = in.lastSmartScan && (now - *in.lastSmartScan).count() < smartScanFreshSeconds;
    if (!recent) {
        b.recommendations.push_back(recommend("smartscan", "Run Smart Scan",
                                              "One scan checks junk, apps, files and speed at once.",
                                              HealthAction::open(Area::smartScan), "Open Smart Scan", 3));
        return;
    }
    // A recent scan without a junk figure counts as 0 bytes and so reads as clean.
    const std::int64_t j = in.junkBytes.value_or(0);
    // Exactly 1,000,000,000 bytes is already fair and 5,000,000,000 is poor. Below the first limit
    // the amount is still shown, but no advice is given.
    const HealthLevel level = j < junkFair ? HealthLevel::good : j < junkPoor ? HealthLevel::fair : HealthLevel::poor;
    const int score = level == HealthLevel::good ? 100 : level == HealthLevel::fair ? 70 : 45;
    b.check("junk", "Junk", j <= 0 ? "Clean" : Bytes::string(j) + " to clean", level, "trash", score, 2);
    if (j < junkFair) return;
    b.recommendations.push_back(recommend("junk", "Clean " + Bytes::string(j) + " of junk",
                                          "Caches, logs and other files your Mac makes again by itself.",
                                          HealthAction::open(Area::cleanup), "Open Cleanup", 2));
}

// Each limit belongs to the better grade, so 75 is b and 74 is c.
HealthGrade gradeFor(int score) {
    if (score >= 90) return HealthGrade::a;
    if (score >= 75) return HealthGrade::b;
    if (score >= 60) return HealthGrade::c;
    if (score >= 40) return HealthGrade::d;
    return HealthGrade::e;
}

}  // namespace

HealthReport HealthEngine::report(const HealthInputs& inputs, Date now) {
    // The formatter is needed only until the inner call returns: the report keeps the finished
    // phrase as text.
    return report(inputs, now, *platform::makeCurrentRelativeDateFormatter(), systemClock());
}

HealthReport HealthEngine::report(const HealthInputs& inputs, Date now,
                                  const platform::RelativeDateFormatter& relativeDates, const Clock& clock) {
    Builder b;
    freeSpace(inputs, b);
    memory(inputs, b);
    battery(inputs, b);
    startupDisk(inputs, b);
    lastRestart(inputs, b);
    updates(inputs, b);
    malware(inputs, b, relativeDates, clock);
    fullDiskAccess(inputs, b);
    junk(inputs, b, now);

    HealthReport report;
    int weights = 0, products = 0;
    for (const auto& c : b.checks) {
        weights += c.weight;
        products += c.score * c.weight;
    }
    // Guards the division; with no checks the report would keep its defaults, grade a and 100.
    if (weights > 0) {
        // Integer division drops the fraction: with all nine checks present and good except a fair
        // disk, 1280 / 14 gives 91, grade a.
        report.score = products / weights;
        report.grade = gradeFor(report.score);
        const bool anyZero = std::any_of(b.checks.begin(), b.checks.end(), [](const HealthCheck& c) { return c.score == 0; });
        // One check at 0 caps the grade at d, since the average could hide it: malware found with
        // the other eight good gives 1200 / 16 = 75, a b, which becomes d. The score stays 75, and
        // an e is left as it is.
        if (anyZero && report.grade != HealthGrade::d && report.grade != HealthGrade::e) report.grade = HealthGrade::d;
    }
    // Must be stable: memory and junk share priority 2, and a fair disk and the Smart Scan advice
    // share 3, so these ties rely on the order of the calls above.
    std::stable_sort(b.recommendations.begin(), b.recommendations.end(),
                     [](const Recommendation& x, const Recommendation& y) { return x.priority < y.priority; });
    report.checks = std::move(b.checks);
    report.recommendations = std::move(b.recommendations);
    return report;
}

}  // namespace kiv
