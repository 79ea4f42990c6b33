// One Smart Scan of a home, with the engines the command-line server builds: the bundled rule pack,
// no database, no administrator runner, a gate that only checks, and no updates engine.
//
//   kiv-bench-smartscan <home> [--parts <list>] [--last-run <kind>=<seconds>,...] [--apple <folder>]
//
// --parts names the parts joined by "," (junk, apps, speed, files, threats, updates; empty for
// none; all by default). --last-run gives maintenance tasks' last runs in seconds since 1970.
// --apple is the XProtect bundle's Contents folder the threat engine reads.
//
// Prints, tab-separated: one line per part (junk, leftovers, files, threats, speed, updates) with
// its item count, the threat count or the due task kinds joined by ",", or "-" when it did not
// run; then "removable" with its item count and bytes; then "item", junk or leftovers, bytes and
// path for every removable item.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "CleanerCore/Paths.h"
#include "FileSystemKit/Volumes.h"
#include "PlatformKit/DateFormatter.h"
#include "RulesKit/BundledRulePack.h"
#include "SafetyKit/ProtectedPaths.h"
#include "SafetyKit/RemovalGate.h"
#include "SmartScanEngine/SmartScanEngine.h"

namespace {

int usage() {
    std::cerr << "usage: kiv-bench-smartscan <home> [--parts <list>] [--last-run <kind>=<seconds>,...] "
                 "[--apple <folder>]\n";
    return 2;
}

std::optional<kiv::SmartScanEngine::LastRun> parseLastRun(std::string_view list) {
    kiv::SmartScanEngine::LastRun out;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const auto kind = kiv::speedTaskKindFromRawValue(entry.substr(0, equals));
        const std::string seconds(entry.substr(equals + 1));
        char* end = nullptr;
        const double value = std::strtod(seconds.c_str(), &end);
        if (!kind || seconds.empty() || *end != '\0') return std::nullopt;
        out[*kind] = kiv::dateFromSeconds(value);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

std::string countOf(const std::optional<kiv::ScanResult>& r) {
    return r ? std::to_string(r->items().size()) : "-";
}

void printItems(const char* side, const std::optional<kiv::ScanResult>& r) {
    if (!r) return;
    for (const kiv::ScanItem& item : r->items())
        std::printf("item\t%s\t%lld\t%s\n", side, static_cast<long long>(item.bytes), item.path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]).starts_with("--")) return usage();
    kiv::SmartScanParts parts{kiv::SmartScanParts::all};
    kiv::SmartScanEngine::LastRun lastRun;
    std::string apple = kiv::ThreatLists::appleFolder;
    for (int k = 2; k < argc; ++k) {
        const std::string_view a = argv[k];
        if (k + 1 >= argc) return usage();
        if (a == "--parts") {
            auto parsed = kiv::SmartScanParts::parse(argv[++k]);
            if (!parsed) return usage();
            parts = *parsed;
        } else if (a == "--last-run") {
            auto parsed = parseLastRun(argv[++k]);
            if (!parsed) return usage();
            lastRun = *parsed;
        } else if (a == "--apple") {
            apple = argv[++k];
        } else {
            return usage();
        }
    }

    const kiv::Locations locations(kiv::Paths::canonical(argv[1]), "/", static_cast<std::uint32_t>(::geteuid()));
    auto gate = std::make_shared<kiv::RemovalGate>(kiv::ProtectedPaths(locations), true, nullptr);
    auto cleaner = std::make_shared<kiv::ItemCleaner>(gate, nullptr, locations.userID());
    auto rules = std::make_shared<kiv::RulePackStore>(kiv::BundledRulePack::pack(),
                                                      locations.ownSupportFolder() + "/rules.signed.json", 100, "");
    auto names = std::make_shared<kiv::AppNames>(kiv::makeAppLookup(locations));
    kiv::JunkServices services{names, kiv::platform::makeCurrentDateFormatter()};
    auto junk = std::make_shared<kiv::JunkEngine>(rules, cleaner, [] { return kiv::Volumes::mounted(); }, locations,
                                                  services);
    auto clutter = std::make_shared<kiv::ClutterEngine>(cleaner, nullptr);
    auto apps = std::make_shared<kiv::AppsEngine>(cleaner, "com.kiv.tidewell.mac",
                                                  kiv::AppsEngine::Platform{names, {}, {}});
    auto threats = std::make_shared<kiv::ThreatEngine>(
        locations, std::vector<std::string>{}, nullptr,
        [rules] {
            const kiv::RulePack pack = rules->current();
            return kiv::ThreatEngine::Indicators{pack.threats.value_or(std::vector<kiv::ThreatIndicator>{}), pack.version};
        },
        apple, [] { return kiv::Volumes::mounted(); }, kiv::ThreatEngine::standardShell(), true);
    const kiv::SmartScanEngine engine(junk, apps, clutter, threats, nullptr);

    kiv::CancellationFlag cancel;
    kiv::SmartScanResult r;
    try {
        r = engine.scan(kiv::ScanContext{locations, true, {}, {}, {}}, parts, lastRun, nullptr, cancel);
    } catch (const std::exception& e) {
        std::cerr << "kiv-bench-smartscan: " << e.what() << "\n";
        return 1;
    }

    std::string due = "-";
    if (r.speedTasks) {
        due.clear();
        for (const kiv::SpeedTask& task : *r.speedTasks) due += (due.empty() ? "" : ",") + std::string(task.id());
    }
    std::printf("junk\t%s\nleftovers\t%s\nfiles\t%s\n", countOf(r.junk).c_str(), countOf(r.leftovers).c_str(),
                countOf(r.files).c_str());
    std::printf("threats\t%s\n", r.threats ? std::to_string(r.threatCount()).c_str() : "-");
    std::printf("speed\t%s\nupdates\t%s\n", due.c_str(), r.updates ? std::to_string(r.updates->size()).c_str() : "-");
    const kiv::ScanResult removable = r.removable();
    std::printf("removable\t%zu\t%lld\n", removable.items().size(), static_cast<long long>(removable.bytes()));
    printItems("junk", r.junk);
    printItems("leftovers", r.leftovers);
    return 0;
}
