// Finding newer versions of the other installed applications: App Store apps through the store's
// lookup service, in batches, and every other app through the appcast feed its Info.plist names.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "AppCatalogKit/InstalledApp.h"
#include "CleanerCore/CleanReport.h"
#include "PlatformKit/SystemVersion.h"
#include "PlatformKit/URL.h"
#include "UpdatesEngine/AppUpdate.h"
#include "UpdatesEngine/AppcastItem.h"
#include "kiv/BuildSettings.h"

namespace kiv {

class UpdatesEngine {
public:
    // Downloads one address into memory; throws on any failure. Called from several threads.
    using DataFetch = std::function<std::string(const std::string& url)>;

    struct StoreAnswer {
        std::string version;
        platform::URL page;
        bool operator==(const StoreAnswer&) const = default;
    };

    static constexpr size_t lookupBatchSize = 100;
    static constexpr size_t feedsAtOnce = 6;
    static constexpr std::int64_t answerLimit = 8'000'000;

    // `lookupEndpoint` is the store's https lookup address (its path "/lookup"); `system` the
    // running macOS, against which releases' minimum systems are weighed.
    UpdatesEngine(std::string ownBundleID, std::string region, DataFetch fetch,
                  std::string lookupEndpoint = BuildSettings::appStoreLookup,
                  platform::OperatingSystemVersion system = platform::runningSystemVersion());

    // The engine the app keeps: its own identifier, the locale's region and the https-only
    // download limited to `answerLimit` bytes per answer.
    static UpdatesEngine standard();

    // The updates found, sorted by app name in the Finder's order (then by path). Blocks; never
    // throws: a failure only drops the batch or the app it concerns. `progress` hears "Asking the
    // App Store" and then "Reading the apps' update feeds".
    std::vector<AppUpdate> check(const std::vector<InstalledApp>& apps, const ProgressCallback& progress = {}) const;

    // The releases of an appcast feed, in document order: one for each entry that names no channel
    // and has a usable download address and a machine version. Never fails: a feed that is not
    // XML, or breaks off, gives the items whose entries ended before.
    static std::vector<AppcastItem> parseAppcast(std::string_view data);

    // A lookup answer's "results": bundle identifier to store version and page; a later result for
    // the same identifier wins. Anything unreadable gives an empty map.
    static std::map<std::string, StoreAnswer> readLookupAnswer(std::string_view data);

    // The release to offer for a running system: the newest by machine version among those whose
    // minimum system is not above it; of equal versions the first.
    static std::optional<AppcastItem> chooseItem(const std::vector<AppcastItem>& items, const std::string& system);

    // The lookup address for one batch of identifiers.
    std::string lookupAddress(const std::vector<std::string>& bundleIDs) const;

private:
    struct FeedEntry {
        const InstalledApp* app;
        std::string feed;
        std::string build;
        std::optional<std::string> publicKey;
    };

    std::vector<AppUpdate> storeUpdates(const std::vector<const InstalledApp*>& apps) const;
    std::vector<AppUpdate> feedUpdates(const std::vector<const InstalledApp*>& apps) const;
    std::optional<AppUpdate> checkFeed(const FeedEntry& entry, const std::string& system) const;

    std::string ownBundleID_;
    std::string region_;
    DataFetch fetch_;
    std::string lookupEndpoint_;
    platform::OperatingSystemVersion system_;
};

}  // namespace kiv
