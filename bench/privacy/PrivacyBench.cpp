// Runs the privacy engine over a home folder as the Protection area does and prints what it found
// or did, tab-separated.
//
//   kiv-bench-privacy scan <home> [--access] [--running <bundle id>]...
//     "category", id, title, the lock's raw text or "-"; then per item of it:
//     "item", group id, bytes, flags (the raw number), rule id, path
//   kiv-bench-privacy clean <home> [--access] [--dry-run]
//     cleans every unlocked item the scan finds (running apps as this machine has them) and
//     prints per result: outcome (removed, skipped or failed), bytes, message, path
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "CleanerCore/Paths.h"
#include "PlatformKit/RunningApplications.h"
#include "PrivacyEngine/PrivacyEngine.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kiv-bench-privacy scan <home> [--access] [--running <bundle id>]...\n"
                 "       kiv-bench-privacy clean <home> [--access] [--dry-run]\n");
    return 2;
}

const char* outcomeName(const kiv::ItemOutcome& o) {
    if (o.isRemoved()) return "removed";
    if (o.isSkipped()) return "skipped";
    return "failed";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    if (mode != "scan" && mode != "clean") return usage();
    bool access = false, dryRun = false;
    std::set<std::string> running;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--access") {
            access = true;
        } else if (a == "--dry-run" && mode == "clean") {
            dryRun = true;
        } else if (a == "--running" && mode == "scan" && i + 1 < argc) {
            running.insert(argv[++i]);
        } else {
            return usage();
        }
    }

    const kiv::Locations locations(kiv::Paths::canonical(argv[2]), "/", static_cast<std::uint32_t>(::getuid()));
    const auto apps = kiv::platform::makeRunningApplications();
    kiv::PrivacyEngine engine(locations, {locations.ownSupportFolder()}, nullptr,
                              [apps](const std::string& id) { return apps->isRunning(id); }, kiv::Shell::system,
                              "com.kiv.tidewell.mac", dryRun);
    if (mode == "clean") running = apps->bundleIdentifiers();
    const kiv::ScanContext context{locations, access, running, {}, {}};
    const auto result = engine.scan(context, nullptr);

    if (mode == "scan") {
        for (const auto& category : result.categories) {
            std::printf("category\t%s\t%s\t%s\n", category.id.c_str(), category.title.c_str(),
                        category.lock ? std::string(kiv::rawValue(*category.lock)).c_str() : "-");
            for (const auto& group : category.groups)
                for (const auto& item : group.items)
                    std::printf("item\t%s\t%lld\t%lld\t%s\t%s\n", group.id.c_str(), static_cast<long long>(item.bytes),
                                static_cast<long long>(item.flags.rawValue), item.ruleID.c_str(), item.path.c_str());
        }
        return 0;
    }

    std::vector<kiv::ScanItem> unlocked;
    for (const auto& item : result.items())
        if (!item.isLocked()) unlocked.push_back(item);
    kiv::CancellationFlag cancel;
    const auto report = engine.clean(unlocked, nullptr, cancel);
    for (const auto& r : report.results)
        std::printf("%s\t%lld\t%s\t%s\n", outcomeName(r.outcome), static_cast<long long>(r.outcome.freedBytes()),
                    r.outcome.reason().c_str(), r.item.path.c_str());
    return 0;
}
