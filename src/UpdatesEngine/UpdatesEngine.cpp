/*
 * Sorts the installed apps into two groups and asks a different source for each: store apps go in
 * batches to one JSON lookup service, the others through the XML feed named in their own
 * Info.plist. Both paths weigh versions with VersionOrder and produce AppUpdate values, which
 * check() joins and sorts. The store batches are fetched one after another on the calling thread;
 * feeds are handed to BlockingIO, so the injected fetch must bear concurrent calls. The methods
 * change no member of the engine: the workers' one shared state is a locked result queue made anew
 * for each round of feeds.
 */
#include "UpdatesEngine/UpdatesEngine.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "CleanerCore/BlockingIO.h"
#include "CleanerCore/Json.h"
#include "CleanerCore/PercentEncoding.h"
#include "NetworkingKit/Fetch.h"
#include "PlatformKit/Locale.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/XMLParser.h"
#include "PrivilegedProtocol/Base64.h"
#include "UpdatesEngine/AppcastReader.h"
#include "UpdatesEngine/VersionOrder.h"

namespace kiv {

namespace {

constexpr const char* ownIdentifier = "com.kiv.tidewell.mac";

// Query-item encoding: what may stand in a query as it is, less the characters that separate
// items and values.
std::string encodeQueryValue(std::string_view text) { return percentEncoded(text, "-._~!$'()*,;:@/?"); }

// Leaves bytes outside A to Z as they are and ignores the locale, so "US" becomes "us" even where
// a locale has its own case rules.
std::string lowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The callback is an empty std::function by default, and calling one of those throws, hence the
// test.
void report(const ProgressCallback& progress, const char* phase) {
    if (progress) progress(ScanProgress{phase, std::nullopt, std::nullopt, 0, 0});
}

}  // namespace

UpdatesEngine::UpdatesEngine(std::string ownBundleID, std::string region, DataFetch fetch, std::string lookupEndpoint,
                             platform::OperatingSystemVersion system)
    : ownBundleID_(std::move(ownBundleID)),
      region_(std::move(region)),
      fetch_(std::move(fetch)),
      lookupEndpoint_(std::move(lookupEndpoint)),
      system_(system) {}

// The lookup endpoint and the system version come from the constructor's default arguments.
UpdatesEngine UpdatesEngine::standard() {
    return UpdatesEngine(ownIdentifier, platform::currentRegionCode(),
                         [](const std::string& url) { return Fetch::data(url, answerLimit); });
}

std::vector<AppcastItem> UpdatesEngine::parseAppcast(std::string_view data) {
    AppcastReader reader;
    // A feed that breaks off keeps the items that ended before; the error itself is not news.
    try {
        // The reader gathers items while the parser runs, so the parser's own result is not
        // needed: whatever the reader holds afterwards is the answer.
        platform::XMLParser::parse(data, reader);
    } catch (const std::bad_alloc&) {
    }
    return reader.items();
}

std::vector<AppUpdate> UpdatesEngine::check(const std::vector<InstalledApp>& apps, const ProgressCallback& progress) const {
    // Both lists point into `apps`, as do the feed entries made from them later, so the caller's
    // vector must stay unchanged until check() returns.
    std::vector<const InstalledApp*> store;
    std::vector<const InstalledApp*> feeds;
    for (const InstalledApp& app : apps) {
        // Dropping apps without an identifier here is what lets storeUpdates() dereference
        // bundleID without a test of its own.
        if (!app.bundleID || *app.bundleID == ownBundleID_ || app.isApple) continue;
        (app.isAppStore ? store : feeds).push_back(&app);
    }

    report(progress, "Asking the App Store");
    std::vector<AppUpdate> updates = storeUpdates(store);
    report(progress, "Reading the apps' update feeds");
    std::vector<AppUpdate> fromFeeds = feedUpdates(feeds);
    updates.insert(updates.end(), std::make_move_iterator(fromFeeds.begin()), std::make_move_iterator(fromFeeds.end()));

    // The path breaks ties between equal names, so the order never depends on which feed answered first.
    std::sort(updates.begin(), updates.end(), [](const AppUpdate& a, const AppUpdate& b) {
        const auto byName = platform::localizedStandardCompare(a.app.name, b.app.name);
        if (byName != 0) return byName < 0;
        return a.app.path < b.app.path;
    });
    return updates;
}

std::string UpdatesEngine::lookupAddress(const std::vector<std::string>& bundleIDs) const {
    std::string joined;
    for (const std::string& id : bundleIDs) {
        if (!joined.empty()) joined += ',';
        joined += id;
    }
    // The comma is among the characters left as they are, so "com.a.x" and "com.b.y" with region
    // "US" give "?bundleId=com.a.x,com.b.y&entity=macSoftware&country=us".
    return lookupEndpoint_ + "?bundleId=" + encodeQueryValue(joined) + "&entity=macSoftware&country=" +
           encodeQueryValue(lowerASCII(region_));
}

std::vector<AppUpdate> UpdatesEngine::storeUpdates(const std::vector<const InstalledApp*>& apps) const {
    std::vector<AppUpdate> updates;
    std::map<std::string, const InstalledApp*> index;  // code-point order of the identifiers
    // emplace keeps the entry already there, so of two copies with the same identifier the first
    // in the list is the one compared and reported.
    for (const InstalledApp* app : apps) index.emplace(*app->bundleID, app);

    std::vector<std::string> batch;
    // Works on `batch` by reference: the loop below must fill it before the call and clear it
    // after.
    auto ask = [&] {
        std::string answer;
        try {
            answer = fetch_(lookupAddress(batch));
        } catch (...) {
            // A failed download costs this batch alone; updates from earlier batches stay and
            // later ones are still asked for.
            return;
        }
        for (const auto& [id, store] : readLookupAnswer(answer)) {
            // The answer is matched by exact identifier, not by position, so its order is free and
            // results for apps not in the index are passed over. An app without a version has
            // nothing to compare with.
            auto found = index.find(id);
            if (found == index.end() || !found->second->version) continue;
            const InstalledApp& app = *found->second;
            if (!VersionOrder::isNewer(store.version, *app.version)) continue;
            updates.push_back(AppUpdate{app, *app.version, store.version, AppUpdate::AppStore{store.page}});
        }
    };
    for (const auto& [id, app] : index) {
        batch.push_back(id);
        // With 250 identifiers this sends 100 and 100 and leaves 50 for the call after the loop;
        // with 200 nothing is left and no empty request goes out.
        if (batch.size() == lookupBatchSize) {
            ask();
            batch.clear();
        }
    }
    if (!batch.empty()) ask();
    return updates;
}

std::map<std::string, UpdatesEngine::StoreAnswer> UpdatesEngine::readLookupAnswer(std::string_view data) {
    std::map<std::string, StoreAnswer> answers;
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into an empty map.
    const Json document = Json::parse(data.begin(), data.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return answers;
    const auto results = document.find("results");
    if (results == document.end() || !results->is_array()) return answers;
    for (const Json& result : *results) {
        if (!result.is_object()) continue;
        const auto id = result.find("bundleId");
        const auto version = result.find("version");
        const auto page = result.find("trackViewUrl");
        // A result lacking one of the three texts is skipped by itself; the others in the same
        // answer still count.
        if (id == result.end() || version == result.end() || page == result.end() || !id->is_string() ||
            !version->is_string() || !page->is_string())
            continue;
        auto url = platform::URL::fromString(page->get_ref<const std::string&>());
        if (!url) continue;
        answers.insert_or_assign(id->get<std::string>(), StoreAnswer{version->get<std::string>(), std::move(*url)});
    }
    return answers;
}

std::optional<AppcastItem> UpdatesEngine::chooseItem(const std::vector<AppcastItem>& items, const std::string& system) {
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        // An item without a minimum always passes, and so does an equal one: "14.0" on system "14"
        // compares as equal, while "15.0" on "14.5" is skipped.
        if (item.minimumSystemVersion && VersionOrder::compare(*item.minimumSystemVersion, system) > 0) continue;
        // The strict comparison keeps the earlier item on a tie: of 210, 215 and 215 the second
        // one stays.
        if (!best || VersionOrder::isNewer(item.version, best->version)) best = item;
    }
    return best;
}

std::optional<AppUpdate> UpdatesEngine::checkFeed(const FeedEntry& entry, const std::string& system) const {
    std::string data;
    try {
        data = fetch_(entry.feed);
    } catch (...) {
        return std::nullopt;
    }
    const auto item = chooseItem(parseAppcast(data), system);
    // The feed's version is weighed against the app's build, not the version shown to the user;
    // both sides must be machine versions for the comparison to mean anything.
    if (!item || !VersionOrder::isNewer(item->version, entry.build)) return std::nullopt;
    const InstalledApp& app = *entry.app;
    return AppUpdate{app, app.version ? *app.version : entry.build, item->displayVersion(),
                     AppUpdate::Appcast{*item, entry.publicKey}};
}

std::vector<AppUpdate> UpdatesEngine::feedUpdates(const std::vector<const InstalledApp*>& apps) const {
    std::vector<FeedEntry> entries;
    for (const InstalledApp* app : apps) {
        const auto info = platform::readPropertyList(app->path + "/Contents/Info.plist");
        if (!info || !info->dictionary()) continue;
        const std::string* feed = info->text("SUFeedURL");
        const std::string* build = info->text("CFBundleVersion");
        if (!feed || !build || !platform::URL::fromString(*feed) || !Fetch::isSecure(*feed)) continue;
        std::optional<std::string> key;
        // A key that does not decode to 32 bytes, the length of an Ed25519 public key, is left
        // out; the app is still checked, with no key in its update.
        if (const std::string* text = info->text("SUPublicEDKey"))
            if (auto bytes = base64::decode(*text); bytes && bytes->size() == 32) key = *text;
        entries.push_back({app, *feed, *build, key});
    }

    // At most `feedsAtOnce` feeds in flight; results are taken in the order the downloads end.
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        std::deque<std::optional<AppUpdate>> results;
    };
    // Held jointly by the caller and the workers, because a worker may still be releasing the lock
    // when the caller has taken the last result and returned.
    auto shared = std::make_shared<Shared>();
    const std::string system = system_.text();
    auto start = [&](const FeedEntry& entry) {
        // The entry and system text are copied, but `this` and entry.app are plain pointers; they
        // hold because feedUpdates() waits for a result from every task it started.
        auto child = [this, shared, entry, system] {
            std::optional<AppUpdate> result;
            try {
                result = checkFeed(entry, system);
            } catch (...) {
            }
            std::lock_guard<std::mutex> g(shared->lock);
            // Each task pushes exactly one result, empty on failure. Without it `running` would
            // never reach zero and the caller would wait forever.
            shared->results.push_back(std::move(result));
            shared->finished.notify_one();
        };
        try {
            BlockingIO::submit(child);
        } catch (const std::system_error&) {
            child();  // no thread to spare: the feed is read here
        }
    };

    std::vector<AppUpdate> updates;
    size_t next = 0;
    size_t running = 0;
    // With 10 feeds, six start here; each result taken below then starts one more until all 10
    // have begun.
    while (next < entries.size() && running < feedsAtOnce) {
        start(entries[next++]);
        ++running;
    }
    while (running > 0) {
        std::optional<AppUpdate> result;
        {
            // The lock is held in this inner scope alone: start() may run the task on this thread,
            // which locks the same non-recursive mutex.
            std::unique_lock<std::mutex> g(shared->lock);
            shared->finished.wait(g, [&] { return !shared->results.empty(); });
            result = std::move(shared->results.front());
            shared->results.pop_front();
        }
        --running;
        if (result) updates.push_back(std::move(*result));
        if (next < entries.size()) {
            start(entries[next++]);
            ++running;
        }
    }
    return updates;
}

}  // namespace kiv
