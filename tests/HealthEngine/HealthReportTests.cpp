// The health report as a calculation: hand-made inputs to whole reports. Each row changes a perfect
// Mac in one way and states every check that then differs, the score, the grade and the whole list
// of recommendations.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "HealthEngine/HealthReport.h"

namespace kiv {

// Googletest finds this by argument-dependent lookup when two reports differ, so it stands in
// namespace kiv and outside the unnamed namespace, where that lookup would not reach it. Both
// reports are then printed field by field.
void PrintTo(const HealthReport& r, std::ostream* os) {
    *os << healthgrade::rawValue(r.grade) << " " << r.score << "\n";
    for (const auto& c : r.checks)
        *os << "  " << c.id << " | " << c.title << " | " << c.detail << " | " << static_cast<int>(c.level) << " | "
            << c.symbol << " | " << c.score << " x" << c.weight << "\n";
    // The area column stays blank both for no action and for an action that opens no area; a
    // missing button prints as "-".
    for (const auto& rec : r.recommendations)
        *os << "  -> " << rec.id << " | " << rec.title << " | " << rec.detail << " | "
            << (rec.action && rec.action->openedArea() ? area::rawValue(*rec.action->openedArea()) : "") << " | "
            << rec.button.value_or("-") << " | " << rec.priority << "\n";
}

namespace {

const Date clockNow = dateFromSeconds(1741215600);  // 2025-03-05 23:00 UTC
// Decimal gigabytes, as the expected texts count them: 200 * GB reads "200 GB". The 64-bit type
// matters because 500 * GB is far beyond 32 bits.
constexpr std::int64_t GB = 1000000000;

// The starting point of each row. All nine checks are at 100 and their weights 3, 2, 1, 1, 1, 1,
// 2, 1 and 2 add up to 14, so a changed check that keeps its weight lowers the score by its lost
// points times its weight, over 14. macUpdates is left empty, which gives "None waiting".
HealthInputs perfectMac() {
    HealthInputs in;
    // The third figure is the one the free-space check goes by: the row "ratio 0.1" sets 10 GB and
    // 50 GB and expects 50 GB. Here both are the same.
    in.disk = VolumeSpace(500 * GB, 200 * GB, 200 * GB);
    in.memory = MemorySnapshot{};
    in.battery = BatteryReading{};
    // The charge appears in no expected text; the percentage in the battery check comes from
    // health, so 1.0 reads as 100%.
    in.battery->percent = 90;
    in.battery->health = 1.0;
    in.battery->cycleCount = 312;
    in.diskHealth = DiskHealth::Status::verified;
    in.uptimeDays = 1;
    in.threatsFound = 0;
    in.lastThreatScan = clockNow - Seconds(86400);
    in.hasFullDiskAccess = true;
    // One day old and so below the seven-day limit; without a recent Smart Scan the junk check
    // would be missing.
    in.lastSmartScan = clockNow - Seconds(86400);
    in.junkBytes = 0;
    return in;
}

// The order is part of the expectation, because expected() copies the checks in this order and
// reports are compared as a whole. The last two numbers are score and weight.
const std::vector<HealthCheck> perfectChecks = {
    {"disk", "Free space", "200 GB of 500 GB free", HealthLevel::good, "internaldrive", 100, 3},
    {"memory", "Memory", "Pressure: normal", HealthLevel::good, "memorychip", 100, 2},
    {"battery", "Battery", "100% of its original capacity, 312 cycles", HealthLevel::good, "battery.75", 100, 1},
    {"drive", "Startup disk", "Its own health check passes", HealthLevel::good, "checkmark.seal", 100, 1},
    {"uptime", "Last restart", "1 day ago", HealthLevel::good, "restart", 100, 1},
    {"updates", "macOS updates", "None waiting", HealthLevel::good, "gear.badge.checkmark", 100, 1},
    {"threats", "Malware", "Nothing found, checked yesterday", HealthLevel::good, "checkmark.shield", 100, 2},
    {"access", "Full Disk Access", "Allowed", HealthLevel::good, "lock.open", 100, 1},
    {"junk", "Junk", "Clean", HealthLevel::good, "trash", 100, 2},
};

// The body fills Recommendation by position, so the parameters follow its field order. A lower
// priority comes earlier in the report, and the negative ones come before all others.
Recommendation rec(std::string id, std::string title, std::string detail, std::optional<HealthAction> action,
                   std::optional<std::string> button, int priority) {
    return {std::move(id), std::move(title), std::move(detail), std::move(action), std::move(button), priority};
}

// The fair case, at 50 GB of 500 GB. Below a tenth the same advice has priority 0 instead of 3, so
// the rows for poor disks spell theirs out.
const Recommendation diskFair = rec("disk", "Make room on your Mac",
                                    "Only 10% of the startup disk is free. Macs slow down when it fills up.",
                                    HealthAction::open(Area::storageMap), "See what takes space", 3);
// Shared by warning and critical pressure: the level changes the check's score, not the advice or
// its priority.
const Recommendation memoryRec = rec("memory", "Free up memory",
                                     "Apps are short of memory, so your Mac swaps to disk and slows down.",
                                     HealthAction::open(Area::speed), "Open Speed", 2);
// Expected only with a poor battery check; a fair one, from 0.6 to below 0.8, lowers the score
// without any advice.
const Recommendation batteryRec =
    rec("battery", "Have the battery checked",
        "It holds much less than when it was new. Apple or an authorised service provider can replace it.",
        std::nullopt, std::nullopt, 6);
// Priority -1 puts it before a nearly full disk at 0 and after malware at -2.
const Recommendation driveRec = rec("drive", "Back up now",
                                    "The startup disk reports a problem. Make a Time Machine backup and contact Apple "
                                    "or a service provider.",
                                    std::nullopt, std::nullopt, -1);
// Stands in for the junk check when the last Smart Scan is missing or at least seven days old. Its
// priority 3 equals that of diskFair, which allows a tie between them.
const Recommendation smartScanRec = rec("smartscan", "Run Smart Scan",
                                        "One scan checks junk, apps, files and speed at once.",
                                        HealthAction::open(Area::smartScan), "Open Smart Scan", 3);
const Recommendation accessRec = rec("access", "Allow Full Disk Access",
                                     "Without it, Mail, Safari and other places are left out of every scan.",
                                     HealthAction::fullDiskAccess(), "Open System Settings", 5);
// The text can use the plural throughout, as the advice starts at 7 days.
Recommendation uptimeRec(int d) {
    return rec("uptime", "Restart your Mac",
               "It has been running for " + std::to_string(d) + " days. A restart clears out memory and finishes updates.",
               std::nullopt, std::nullopt, 7);
}
// Takes the size as finished text, so the rows also pin how bytes are worded. Fair and poor junk
// give the same priority 2, equal to memoryRec.
Recommendation junkRec(const char* bytes) {
    return rec("junk", std::string("Clean ") + bytes + " of junk",
               "Caches, logs and other files your Mac makes again by itself.", HealthAction::open(Area::cleanup),
               "Open Cleanup", 2);
}
// The ending carries number, noun and full stop, because one finding reads "1 item." and three
// read "3 items.".
Recommendation threatsRec(const char* ending) {
    return rec("threats", "Remove what was found", std::string("The last malware scan found ") + ending,
               HealthAction::open(Area::protection), "Review", -2);
}

HealthCheck check(const char* id, const char* title, std::string detail, HealthLevel level, const char* symbol,
                  int score, int weight) {
    return {id, title, std::move(detail), level, symbol, score, weight};
}
// The weight stays 3 at every level, and those of battery, uptime and junk below are constant too.
// The startup disk goes from 1 to 4 on failure, updates from 1 to 2 when one waits, and malware
// from 2 to 4 on a finding.
HealthCheck diskCheck(std::string detail, HealthLevel level, int score) {
    return check("disk", "Free space", std::move(detail), level, "internaldrive", score, 3);
}
HealthCheck batteryCheck(std::string detail, HealthLevel level, int score) {
    return check("battery", "Battery", std::move(detail), level, "battery.75", score, 1);
}
HealthCheck uptimeCheck(std::string detail, HealthLevel level, int score) {
    return check("uptime", "Last restart", std::move(detail), level, "restart", score, 1);
}
HealthCheck junkCheck(std::string detail, HealthLevel level, int score) {
    return check("junk", "Junk", std::move(detail), level, "trash", score, 2);
}
const HealthCheck failingDrive = check("drive", "Startup disk", "Its own health check reports a problem",
                                       HealthLevel::poor, "exclamationmark.triangle", 0, 4);
// Still weight 1, so losing the access alone costs 40 of 1400 points: 1360 / 14 is 97.1, reported
// as 97.
const HealthCheck noAccess = check("access", "Full Disk Access", "Not allowed: some places cannot be checked",
                                   HealthLevel::fair, "lock", 60, 1);

// One test case as data: change edits a fresh perfect Mac, and the other fields say how the report
// then differs. Score, grade and recommendations are written out by hand, so the test does not
// repeat the rules it checks.
struct Row {
    const char* name;
    std::function<void(HealthInputs&)> change;
    std::vector<HealthCheck> changed;  // replace the perfect check of the same id
    std::vector<std::string> absent;   // ids of checks left out
    int score;
    HealthGrade grade;
    std::vector<Recommendation> recommendations;
};

// Builds the full report a row describes, so that a check that changes without being named in the
// row is caught too.
HealthReport expected(const Row& row) {
    HealthReport r;
    for (const auto& c : perfectChecks) {
        if (std::find(row.absent.begin(), row.absent.end(), c.id) != row.absent.end()) continue;
        HealthCheck wanted = c;
        // Matching is by id against the perfect checks, so an entry of changed needs one of their
        // nine ids to have an effect.
        for (const auto& x : row.changed)
            if (x.id == c.id) wanted = x;
        r.checks.push_back(wanted);
    }
    r.score = row.score;
    r.grade = row.grade;
    r.recommendations = row.recommendations;
    return r;
}

// Fixes language, time zone and clock so the phrases are the same on every machine. The two times
// have separate uses: now judges the age of the Smart Scan, while the clock is what "3 days ago"
// counts from.
HealthReport reportOf(const HealthInputs& in, Date now = clockNow) {
    auto relative = platform::makeRelativeDateFormatter("en_US", platform::makeTimeZone("UTC"));
    return HealthEngine::report(in, now, *relative, [] { return clockNow; });
}

using L = HealthLevel;
using G = HealthGrade;

TEST(HealthReport, HandMadeInputsToWholeReports) {
    // Scores are the weighted mean with the fraction cut off: free space at 60 gives (3 * 60 + 11
    // * 100) / 14 = 91.4, so 91, and at 15 it gives 81.8, so 81. The share in the disk advice is
    // cut off as well, 19.98% to 19%, while battery health is rounded, 12.5% to 13%. The lowest A
    // in the table is 90, and 89 is a B.
    const Row rows[] = {
        {"perfect", [](HealthInputs&) {}, {}, {}, 100, G::a, {}},
        // Free space at both sides of a fifth and of a tenth.
        {"ratio 0.2", [](HealthInputs& in) { in.disk = VolumeSpace(500 * GB, 100 * GB, 100 * GB); },
         {diskCheck("100 GB of 500 GB free", L::good, 100)}, {}, 100, G::a, {}},
        {"ratio just below 0.2", [](HealthInputs& in) { in.disk = VolumeSpace(500 * GB, 99'900'000'000, 99'900'000'000); },
         {diskCheck("99.9 GB of 500 GB free", L::fair, 60)}, {}, 91, G::a,
         {rec("disk", "Make room on your Mac", "Only 19% of the startup disk is free. Macs slow down when it fills up.",
              HealthAction::open(Area::storageMap), "See what takes space", 3)}},
        {"ratio 0.1", [](HealthInputs& in) { in.disk = VolumeSpace(500 * GB, 10 * GB, 50 * GB); },
         {diskCheck("50 GB of 500 GB free", L::fair, 60)}, {}, 91, G::a, {diskFair}},
        {"ratio 0.0999", [](HealthInputs& in) { in.disk = VolumeSpace(500 * GB, 49'950'000'000, 49'950'000'000); },
         {diskCheck("49.95 GB of 500 GB free", L::poor, 15)}, {}, 81, G::b,
         {rec("disk", "Make room on your Mac", "Only 9% of the startup disk is free. Macs slow down when it fills up.",
              HealthAction::open(Area::storageMap), "See what takes space", 0)}},
        {"disk total 0", [](HealthInputs& in) { in.disk = VolumeSpace(0, 0, 0); }, {}, {"disk"}, 100, G::a, {}},
        {"no disk reading", [](HealthInputs& in) { in.disk.reset(); }, {}, {"disk"}, 100, G::a, {}},
        // Memory pressure.
        {"memory warning", [](HealthInputs& in) { in.memory->pressure = MemoryPressure::warning; },
         {check("memory", "Memory", "Pressure: elevated", L::fair, "memorychip", 60, 2)}, {}, 94, G::a, {memoryRec}},
        {"memory critical", [](HealthInputs& in) { in.memory->pressure = MemoryPressure::critical; },
         {check("memory", "Memory", "Pressure: high", L::poor, "memorychip", 25, 2)}, {}, 89, G::b, {memoryRec}},
        {"no memory reading", [](HealthInputs& in) { in.memory.reset(); }, {}, {"memory"}, 100, G::a, {}},
        // Battery health at both sides of 0.8 and 0.6, and the service condition.
        {"battery 0.8", [](HealthInputs& in) { in.battery->health = 0.8; },
         {batteryCheck("80% of its original capacity, 312 cycles", L::good, 100)}, {}, 100, G::a, {}},
        {"battery 0.79", [](HealthInputs& in) { in.battery->health = 0.79; },
         {batteryCheck("79% of its original capacity, 312 cycles", L::fair, 70)}, {}, 97, G::a, {}},
        {"battery 0.6 without cycles",
         [](HealthInputs& in) {
             // Exactly 0.6 is still fair. Without a cycle count the text ends after the capacity,
             // with no comma left over.
             in.battery->health = 0.6;
             in.battery->cycleCount.reset();
         },
         {batteryCheck("60% of its original capacity", L::fair, 70)}, {}, 97, G::a, {}},
        {"battery 0.59", [](HealthInputs& in) { in.battery->health = 0.59; },
         {batteryCheck("59% of its original capacity, 312 cycles", L::poor, 35)}, {}, 95, G::a, {batteryRec}},
        {"battery 0.125 rounds half away", [](HealthInputs& in) { in.battery->health = 0.125; },
         {batteryCheck("13% of its original capacity, 312 cycles", L::poor, 35)}, {}, 95, G::a, {batteryRec}},
        {"service at full health", [](HealthInputs& in) { in.battery->condition = "SERVICE Recommended"; },
         {batteryCheck("100% of its original capacity, 312 cycles", L::poor, 35)}, {}, 95, G::a, {batteryRec}},
        {"service without health",
         [](HealthInputs& in) {
             // Without a health figure the check is dropped, and the service condition alone then
             // brings neither a check nor advice.
             in.battery->health.reset();
             in.battery->condition = "Service Recommended";
         },
         {}, {"battery"}, 100, G::a, {}},
        {"no battery", [](HealthInputs& in) { in.battery.reset(); }, {}, {"battery"}, 100, G::a, {}},
        // A failing startup disk on a desktop Mac: weights 16, products 1200, score 75, yet D.
        {"failing desktop",
         [](HealthInputs& in) {
             // The battery check is left out rather than scored 0, so its weight leaves the sum
             // too.
             in.battery.reset();
             in.diskHealth = DiskHealth::Status::failing;
         },
         {failingDrive}, {"battery"}, 75, G::d, {driveRec}},
        {"failing disk from C",
         [](HealthInputs& in) {
             // The weights are 14 - 1 + 4 = 17 and the products 12 * 100 + 60 = 1260, so the score
             // is 74.1, cut to 74. The failing disk, not this score, brings the D.
             in.diskHealth = DiskHealth::Status::failing;
             in.hasFullDiskAccess = false;
         },
         {failingDrive, noAccess}, {}, 74, G::d, {driveRec, accessRec}},
        {"unknown disk health", [](HealthInputs& in) { in.diskHealth = DiskHealth::Status::unknown; }, {}, {"drive"},
         100, G::a, {}},
        // Uptime at both sides of 7 and 30 days.
        {"uptime 0", [](HealthInputs& in) { in.uptimeDays = 0; }, {uptimeCheck("Today", L::good, 100)}, {}, 100, G::a, {}},
        {"uptime 6", [](HealthInputs& in) { in.uptimeDays = 6; }, {uptimeCheck("6 days ago", L::good, 100)}, {}, 100,
         G::a, {}},
        {"uptime 7", [](HealthInputs& in) { in.uptimeDays = 7; }, {uptimeCheck("7 days ago", L::fair, 75)}, {}, 98, G::a,
         {uptimeRec(7)}},
        {"uptime 29", [](HealthInputs& in) { in.uptimeDays = 29; }, {uptimeCheck("29 days ago", L::fair, 75)}, {}, 98,
         G::a, {uptimeRec(29)}},
        {"uptime 30", [](HealthInputs& in) { in.uptimeDays = 30; }, {uptimeCheck("30 days ago", L::poor, 50)}, {}, 96,
         G::a, {uptimeRec(30)}},
        // Waiting macOS updates.
        {"one update", [](HealthInputs& in) { in.macUpdates = {{"macOS Sonoma", "14.6"}}; },
         {check("updates", "macOS updates", "macOS Sonoma 14.6", L::fair, "gear.badge", 55, 2)}, {}, 94, G::a,
         {rec("updates", "Install the update", "macOS Sonoma 14.6 is ready. Updates fix security problems.",
              HealthAction::softwareUpdate(), "Open Software Update", 1)}},
        {"two updates", [](HealthInputs& in) { in.macUpdates = {{"macOS Sonoma 14.6", "14.6"}, {"Safari", std::nullopt}}; },
         {check("updates", "macOS updates", "macOS Sonoma 14.6, Safari", L::fair, "gear.badge", 55, 2)}, {}, 94, G::a,
         {rec("updates", "Install 2 updates", "macOS Sonoma 14.6, Safari are ready. Updates fix security problems.",
              HealthAction::softwareUpdate(), "Open Software Update", 1)}},
        // Malware: 0, 1 and 3 findings, and no check at all.
        {"never checked",
         [](HealthInputs& in) {
             // No count is different from a count of 0: the check turns fair instead of good and
             // asks for a scan with priority 4.
             in.threatsFound.reset();
             in.lastThreatScan.reset();
         },
         {check("threats", "Malware", "Not checked yet", L::fair, "shield", 70, 2)}, {}, 95, G::a,
         {rec("threats", "Check for malware", "No malware scan has been run on this Mac yet.",
              HealthAction::open(Area::protection), "Open Protection", 4)}},
        {"nothing found, no date", [](HealthInputs& in) { in.lastThreatScan.reset(); },
         {check("threats", "Malware", "Nothing found", L::good, "checkmark.shield", 100, 2)}, {}, 100, G::a, {}},
        {"nothing found three days ago", [](HealthInputs& in) { in.lastThreatScan = clockNow - Seconds(3 * 86400); },
         {check("threats", "Malware", "Nothing found, checked 3 days ago", L::good, "checkmark.shield", 100, 2)}, {},
         100, G::a, {}},
        {"one finding", [](HealthInputs& in) { in.threatsFound = 1; },
         {check("threats", "Malware", "1 found", L::poor, "xmark.shield", 0, 4)}, {}, 75, G::d, {threatsRec("1 item.")}},
        {"three findings", [](HealthInputs& in) { in.threatsFound = 3; },
         {check("threats", "Malware", "3 found", L::poor, "xmark.shield", 0, 4)}, {}, 75, G::d, {threatsRec("3 items.")}},
        {"no full disk access", [](HealthInputs& in) { in.hasFullDiskAccess = false; }, {noAccess}, {}, 97, G::a,
         {accessRec}},
        // The Smart Scan's age at both sides of seven days, and one dated after now.
        {"smart scan 604800 s ago", [](HealthInputs& in) { in.lastSmartScan = clockNow - Seconds(604800); }, {},
         {"junk"}, 100, G::a, {smartScanRec}},
        {"smart scan 604799 s ago", [](HealthInputs& in) { in.lastSmartScan = clockNow - Seconds(604799); }, {}, {},
         100, G::a, {}},
        {"smart scan in the future", [](HealthInputs& in) { in.lastSmartScan = clockNow + Seconds(86400); }, {}, {},
         100, G::a, {}},
        {"never a smart scan",
         [](HealthInputs& in) {
             // The 9 GB must leave no trace: without a Smart Scan date the junk check is left out,
             // and the advice is to scan, not to clean.
             in.lastSmartScan.reset();
             in.junkBytes = 9 * GB;
         },
         {}, {"junk"}, 100, G::a, {smartScanRec}},
        {"unknown junk", [](HealthInputs& in) { in.junkBytes.reset(); }, {}, {}, 100, G::a, {}},
        // Junk at both sides of 10^9 and 5 x 10^9 bytes.
        {"junk 999999999", [](HealthInputs& in) { in.junkBytes = 999'999'999; },
         {junkCheck("1 GB to clean", L::good, 100)}, {}, 100, G::a, {}},
        {"junk 10^9", [](HealthInputs& in) { in.junkBytes = GB; }, {junkCheck("1 GB to clean", L::fair, 70)}, {}, 95,
         G::a, {junkRec("1 GB")}},
        {"junk just below 5 x 10^9", [](HealthInputs& in) { in.junkBytes = 4'990'000'000; },
         {junkCheck("4.99 GB to clean", L::fair, 70)}, {}, 95, G::a, {junkRec("4.99 GB")}},
        {"junk 5 x 10^9", [](HealthInputs& in) { in.junkBytes = 5 * GB; }, {junkCheck("5 GB to clean", L::poor, 45)},
         {}, 92, G::a, {junkRec("5 GB")}},
        // Ties keep the order of the checks: memory before junk, disk before the Smart Scan.
        {"memory and junk",
         [](HealthInputs& in) {
             // Both recommendations have priority 2, so sorting must not swap equal ones. The
             // score is (1000 + 120 + 140) / 14 = 90, just enough for an A.
             in.junkBytes = 2 * GB;
             in.memory->pressure = MemoryPressure::warning;
         },
         {check("memory", "Memory", "Pressure: elevated", L::fair, "memorychip", 60, 2),
          junkCheck("2 GB to clean", L::fair, 70)},
         {}, 90, G::a, {memoryRec, junkRec("2 GB")}},
        {"disk and smart scan",
         [](HealthInputs& in) {
             // Both have priority 3. Leaving out the junk check brings the weights down to 12, and
             // (180 + 900) / 12 = 90.
             in.disk = VolumeSpace(500 * GB, 50 * GB, 50 * GB);
             in.lastSmartScan.reset();
         },
         {diskCheck("50 GB of 500 GB free", L::fair, 60)}, {"junk"}, 90, G::a, {diskFair, smartScanRec}},
        // Everything wrong: malware keeps the grade at E, and the recommendations run by priority.
        {"everything wrong",
         [](HealthInputs& in) {
             // In check order the products 45 + 50 + 35 + 0 + 50 + 110 + 0 + 60 + 90 make 440 and
             // the weights 3 + 2 + 1 + 4 + 1 + 2 + 4 + 1 + 2 make 20, so the score is 22.
             in.disk = VolumeSpace(500 * GB, 5 * GB, 5 * GB);
             in.memory->pressure = MemoryPressure::critical;
             in.battery->health = 0.5;
             in.diskHealth = DiskHealth::Status::failing;
             in.uptimeDays = 45;
             in.macUpdates = {{"macOS Sonoma", "14.6"}};
             in.threatsFound = 3;
             in.hasFullDiskAccess = false;
             in.junkBytes = 6 * GB;
         },
         {diskCheck("5 GB of 500 GB free", L::poor, 15),
          check("memory", "Memory", "Pressure: high", L::poor, "memorychip", 25, 2),
          batteryCheck("50% of its original capacity, 312 cycles", L::poor, 35), failingDrive,
          uptimeCheck("45 days ago", L::poor, 50),
          check("updates", "macOS updates", "macOS Sonoma 14.6", L::fair, "gear.badge", 55, 2),
          check("threats", "Malware", "3 found", L::poor, "xmark.shield", 0, 4), noAccess,
          junkCheck("6 GB to clean", L::poor, 45)},
         {},
         22,
         G::e,
         {threatsRec("3 items."), driveRec,
          rec("disk", "Make room on your Mac", "Only 1% of the startup disk is free. Macs slow down when it fills up.",
              HealthAction::open(Area::storageMap), "See what takes space", 0),
          rec("updates", "Install the update", "macOS Sonoma 14.6 is ready. Updates fix security problems.",
              HealthAction::softwareUpdate(), "Open Software Update", 1),
          memoryRec, junkRec("6 GB"), accessRec, batteryRec, uptimeRec(45)}},
    };
    for (const auto& row : rows) {
        // A fresh copy for every row, so no change carries over to the next one.
        HealthInputs in = perfectMac();
        row.change(in);
        const HealthReport r = reportOf(in);
        EXPECT_EQ(r, expected(row)) << row.name;
        // The recommendation of the day is the first of the list, and there is none when the list
        // is empty.
        EXPECT_EQ(r.todaysRecommendation(),
                  row.recommendations.empty() ? std::nullopt : std::optional(row.recommendations.front()))
            << row.name;
    }
}

TEST(HealthReport, ThePhraseMeasuresAgainstTheClockInTheGivenLocale) {
    HealthInputs in = perfectMac();
    in.lastThreatScan = clockNow - Seconds(3 * 86400);
    // `now` only judges the Smart Scan: a month later the scan is stale, the phrase unchanged.
    const HealthReport later = reportOf(in, clockNow + Seconds(30 * 86400));
    // Index 6 is the malware check. Its phrase counts from the clock, which still says clockNow,
    // and not from the later time passed as now.
    EXPECT_EQ(later.checks[6].detail, "Nothing found, checked 3 days ago");
    // Eight instead of nine: the Smart Scan is 31 days old by then, so the junk check is gone. It
    // is the last one, which leaves index 6 where it was.
    EXPECT_EQ(later.checks.size(), 8u);

    // Only the relative phrase follows the formatter's language; the words around it stay English.
    auto german = platform::makeRelativeDateFormatter("de_DE", platform::makeTimeZone("UTC"));
    EXPECT_EQ(HealthEngine::report(in, clockNow, *german, [] { return clockNow; }).checks[6].detail,
              "Nothing found, checked vor 3 Tagen");
    // The running system's clock and locale still give a phrase.
    EXPECT_NE(HealthEngine::report(in, clockNow).checks[6].detail.find("Nothing found, checked "), std::string::npos);
}

TEST(HealthReport, RawValuesOfGradesAndLevels) {
    const char* titles[] = {"Excellent", "Good", "Fair", "Poor", "Needs care"};
    const char* letters[] = {"A", "B", "C", "D", "E"};
    // allCases runs from best to worst, so index, letter and title have to line up, and reading a
    // letter back must give the same grade.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(healthgrade::rawValue(healthgrade::allCases[i]), letters[i]);
        EXPECT_EQ(healthgrade::title(healthgrade::allCases[i]), titles[i]);
        EXPECT_EQ(healthgrade::fromRawValue(letters[i]), healthgrade::allCases[i]);
    }
    // Reading is exact: lower case, an unused letter, an empty text and a doubled letter all give
    // no grade.
    for (const char* bad : {"a", "F", "", "AA"}) EXPECT_FALSE(healthgrade::fromRawValue(bad)) << bad;
    // The levels end at 2, so 3 and -1 must give no value rather than an enumerator that does not
    // exist.
    EXPECT_EQ(healthLevelFromRawValue(2), HealthLevel::poor);
    EXPECT_FALSE(healthLevelFromRawValue(3));
    EXPECT_FALSE(healthLevelFromRawValue(-1));
    EXPECT_LT(HealthLevel::good, HealthLevel::poor);
}

}  // namespace
}  // namespace kiv
