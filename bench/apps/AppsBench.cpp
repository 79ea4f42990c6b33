// Times the apps engine on a fixture home: `plan` builds the removal plan of one app whose record
// already carries its size; `leftovers` runs the leftovers scan. Prints the number of items and
// their bytes, and with --list the paths found, one per line, for the peer's du.
//
//   kiv-bench-apps <fixture root> plan|leftovers [--list|--no-lookup]
//
// --no-lookup answers every application lookup with "none" at once, to show what the Linux
// stand-in of the system's application lookup adds.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AppCatalogKit/AppCatalog.h"
#include "AppsEngine/AppsEngine.h"
#include "PlatformKit/AppLookup.h"
#include "PlatformKit/Trash.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <fixture root> plan|leftovers [--list]\n", argv[0]);
        return 2;
    }
    using namespace kiv;
    const std::string root = argv[1], what = argv[2];
    const bool list = argc > 3 && std::strcmp(argv[3], "--list") == 0;
    const bool noLookup = argc > 3 && std::strcmp(argv[3], "--no-lookup") == 0;
    const Locations locations(root + "/home", root, static_cast<std::uint32_t>(::getuid()));
    auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), true, nullptr,
                                              std::make_shared<platform::FakeTrash>());
    auto cleaner = std::make_shared<ItemCleaner>(gate, nullptr, locations.userID());
    AppsEngine engine(cleaner, "com.kiv.tidewell.mac",
                      {std::make_shared<AppNames>(noLookup ? std::make_shared<platform::FakeAppLookup>()
                                                           : makeAppLookup(locations)),
                       nullptr, nullptr});
    const ScanContext context{locations, true, {}, {}, {}};

    ScanResult result;
    if (what == "plan") {
        InstalledApp app;
        app.path = root + "/Applications/Editor.app";
        app.name = "Editor";
        app.bundleID = "org.acme.Editor";
        app.executableName = "Editor";
        app.bytes = 1;  // loaded with sizes: the plan does not measure the bundle again
        const auto items = engine.launchItems(context, {app});
        result = engine.plan(app, UninstallMode::remove, {}, items, context);
    } else if (what == "leftovers") {
        result = engine.leftovers(context, AppCatalog(locations).installedApps(false, false));
    } else {
        std::fprintf(stderr, "unknown run: %s\n", what.c_str());
        return 2;
    }
    std::size_t count = 0;
    for (const auto& category : result.categories)
        for (const auto& group : category.groups)
            for (const auto& item : group.items) {
                ++count;
                if (list && item.path != root + "/Applications/Editor.app") std::printf("%s\n", item.path.c_str());
            }
    if (!list) std::printf("%s\t%zu items\t%lld bytes\n", what.c_str(), count, static_cast<long long>(result.bytes()));
    return 0;
}
