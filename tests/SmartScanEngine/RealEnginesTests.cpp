// The Smart Scan over the real junk, apps and files engines and a fixture home: what both the junk
// and the leftovers scans find is offered once, and the clean removes the choice as each item's
// method says, into the fixture home's own Trash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "PlatformKit/AppLookup.h"
#include "PlatformKit/DateFormatter.h"
#include "PlatformKit/Trash.h"
#include "RulesKit/BundledRulePack.h"
#include "SafetyKit/ProtectedPaths.h"
#include "SafetyKit/RemovalGate.h"
#include "SmartScanEngine/SmartScanEngine.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Runs a whole Smart Scan and clean on real files under a temporary home. engine() wires the real
// junk, apps and files engines to one shared cleaner and gate, so their removals use the same
// checks and the same Trash. The test writes the cache and support folders of an absent app and a
// loose cache file, scans, compares the results with the joined removable list, then cleans three
// items and looks at the disk. The order of the members matters: home is built from root, and
// locations from home, root and uid.
struct Home {
    test::TempDir root{"kiv-smartscan"};
    std::string home = root / "Users/kim";
    std::uint32_t uid = static_cast<std::uint32_t>(::geteuid());
    Locations locations{home, root.path(), uid};
    std::shared_ptr<platform::FakeAppLookup> lookup = std::make_shared<platform::FakeAppLookup>();

    std::string lib(const std::string& relative) const { return home + "/Library/" + relative; }

    // Null until engine() runs. After that it is the same apps engine the Smart Scan uses, so the
    // test can ask it for leftovers directly.
    std::shared_ptr<const AppsEngine> apps;

    SmartScanEngine engine() {
        // The Trash is built on the fixture's home, so trashed items land in its .Trash and not in
        // that of the user running the test.
        auto gate = std::make_shared<RemovalGate>(ProtectedPaths(locations), false, nullptr,
                                                  std::make_shared<platform::UserTrash>(home, uid));
        auto cleaner = std::make_shared<ItemCleaner>(gate, nullptr, uid);
        auto rules = std::make_shared<RulePackStore>(BundledRulePack::pack(), root / "no-cache/rules.signed.json", 100, "");
        JunkServices services{std::make_shared<AppNames>(lookup),
                              platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"))};
        auto junk = std::make_shared<JunkEngine>(rules, cleaner, [] { return std::vector<VolumeInfo>{}; }, locations,
                                                 services);
        apps = std::make_shared<AppsEngine>(cleaner, "com.kiv.tidewell.mac",
                                                 AppsEngine::Platform{std::make_shared<AppNames>(lookup), {}, {}});
        auto clutter = std::make_shared<ClutterEngine>(cleaner, nullptr);
        // The two null engines are the ones for threats and updates, which is why a scan of all
        // parts leaves both of those results empty below.
        return SmartScanEngine(junk, apps, clutter, nullptr, nullptr);
    }
};

std::map<std::string, RemovalMethod> methodsByPath(const std::optional<ScanResult>& r) {
    std::map<std::string, RemovalMethod> out;
    // An absent result gives an empty map, so count() works either way. For a path listed twice,
    // emplace keeps the method seen first.
    if (r)
        for (const ScanItem& item : r->items()) out.emplace(item.path, item.method);
    return out;
}

TEST(SmartScanRealEngines, OffersAGoneAppsCacheOnceAndCleansAsEachMethodSays) {
    Home h;
    const std::string goneCache = h.lib("Caches/com.gone.app");
    const std::string goneSupport = h.lib("Application Support/com.gone.app");
    const std::string looseCache = h.lib("Caches/loose.cache");
    test::writeFile(goneCache + "/db", std::string(50000, 'c'));
    test::writeFile(goneSupport + "/state", std::string(30000, 's'));
    test::writeFile(looseCache, std::string(20000, 'l'));
    test::makeDirs(h.home + "/Documents");

    // Has to come before the first use of h.apps, which this call fills.
    const SmartScanEngine engine = h.engine();
    // The fixture holds the overlap: on its own, the leftovers scan lists the cache folder too.
    ASSERT_EQ(methodsByPath(h.apps->leftovers(ScanContext{h.locations, true, {}, {}, {}}, {})).count(goneCache), 1u);
    EXPECT_FALSE(engine.hasThreats());
    EXPECT_FALSE(engine.hasUpdates());
    CancellationFlag cancel;
    std::vector<ScanProgress> reports;
    // Guards reports, so the progress callback may be called from several threads at once.
    std::mutex lock;
    const SmartScanResult r =
        engine.scan(ScanContext{h.locations, true, {}, {}, {}}, SmartScanParts{SmartScanParts::all}, {},
                    [&](const ScanProgress& p) {
                        std::lock_guard g(lock);
                        reports.push_back(p);
                    },
                    cancel);

    const auto junk = methodsByPath(r.junk);
    const auto leftovers = methodsByPath(r.leftovers);
    EXPECT_EQ(junk.count(goneCache), 1u);
    EXPECT_EQ(junk.count(looseCache), 1u);
    EXPECT_EQ(leftovers.count(goneCache), 0u) << "listed under junk only";
    ASSERT_EQ(leftovers.count(goneSupport), 1u);
    EXPECT_TRUE(r.files);
    EXPECT_TRUE(r.speedTasks);
    EXPECT_FALSE(r.threats);
    EXPECT_FALSE(r.updates);

    const ScanResult removable = r.removable();
    ASSERT_EQ(removable.categories.size(), r.junk->categories.size() + r.leftovers->categories.size());
    // Junk categories come first, then leftovers, both unchanged. With two junk categories, index
    // 2 is leftovers category 0. The size check above keeps the second index within range.
    for (size_t i = 0; i < removable.categories.size(); ++i) {
        const bool fromJunk = i < r.junk->categories.size();
        const ScanCategory& from = fromJunk ? r.junk->categories[i] : r.leftovers->categories[i - r.junk->categories.size()];
        EXPECT_EQ(removable.categories[i], from) << i;
    }
    ASSERT_FALSE(reports.empty());
    // The last report must carry the totals after the overlap is removed; counting the cache
    // folder under both junk and leftovers would make the items and bytes too high.
    EXPECT_EQ(reports.back(), (ScanProgress{"Done", std::nullopt, 1.0,
                                            static_cast<std::int64_t>(removable.items().size()), removable.bytes()}));

    std::vector<ScanItem> chosen;
    for (const ScanItem& item : removable.items())
        if (item.path == goneCache || item.path == looseCache || item.path == goneSupport) chosen.push_back(item);
    // Three also proves that each path is offered once: a cache folder listed under both junk and
    // leftovers would make four.
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(junk.at(goneCache), RemovalMethod::deleteContents);
    EXPECT_EQ(junk.at(looseCache), RemovalMethod::delete_);
    EXPECT_EQ(leftovers.at(goneSupport), RemovalMethod::trash);

    const CleanReport report = engine.clean(chosen, nullptr, cancel);
    ASSERT_EQ(report.results.size(), 3u);
    for (const ItemResult& result : report.results)
        EXPECT_TRUE(result.outcome.isRemoved()) << result.item.path << ": " << result.outcome.text();
    EXPECT_TRUE(test::exists(goneCache)) << "its contents went, the folder stays";
    EXPECT_TRUE(test::entries(goneCache).empty());
    EXPECT_FALSE(test::exists(looseCache));
    EXPECT_FALSE(test::exists(goneSupport));
    // Only the support folder has the method trash, so it moves whole, its file intact. The loose
    // cache file and the contents of the cache folder are deleted outright, which leaves a single
    // entry in the Trash.
    EXPECT_EQ(test::readFile(h.home + "/.Trash/com.gone.app/state"), std::string(30000, 's'));
    EXPECT_EQ(test::entries(h.home + "/.Trash"), std::vector<std::string>{"com.gone.app"}) << "deleted, not trashed";
}

}  // namespace
}  // namespace kiv
