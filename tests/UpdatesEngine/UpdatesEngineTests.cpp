// The update finder against a real HTTPS server on loopback: the store lookup's batches and
// answers, the feeds named by real Info.plist files, the choice of release and the final order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "NetworkingKit/Fetch.h"
#include "PlatformKit/PropertyList.h"
#include "PrivilegedProtocol/Base64.h"
#include "TestSupport/HttpsTestServer.h"
#include "UpdatesEngine/UpdatesEngine.h"

namespace kiv {
namespace {

using platform::PropertyList;

// Each test gets its own server, temporary folder, session and engine, so no request log or file
// carries over between tests. Apps come from storeApp or feedApp, releases from writeFeed or a
// lookup file, and the checks read both the engine's result and the server's request log.
class UpdatesEngineTest : public ::testing::Test {
protected:
    // The initialisers run in member order: session_ needs the certificate file of a live server_,
    // and engine_ needs the server's address. The engine's fetch function captures this and uses
    // session_ on each call, so the session must outlive the engine.
    UpdatesEngineTest()
        : session_([this] {
              HttpSettings settings = Fetch::sessionSettings();
              // Trusting the test server's own certificate file is what lets real HTTPS
              // verification succeed on loopback.
              settings.trustedCertificates = server_.caFile();
              return settings;
          }()),
          engine_("com.kiv.tidewell.mac", "DE",
                  [this](const std::string& url) { return Fetch::data(session_, url, UpdatesEngine::answerLimit); },
                  server_.url("/lookup"), platform::OperatingSystemVersion{14, 0, 0}) {}

    // Path, name and bundle ID all come from one string, so expected names in the store tests are
    // bundle IDs. Nothing is written to disk.
    static InstalledApp storeApp(const std::string& id, std::optional<std::string> version = "1.0") {
        InstalledApp app;
        app.path = "/Applications/" + id + ".app";
        app.name = id;
        app.bundleID = id;
        app.version = std::move(version);
        app.isAppStore = true;
        return app;
    }

    // A bundle whose Info.plist names a feed; `feed` is a path on the server or a whole address.
    InstalledApp feedApp(const std::string& name, const std::string& feed, const std::string& build,
                         std::optional<std::string> shortVersion = std::nullopt,
                         std::optional<std::string> key = std::nullopt) {
        InstalledApp app;
        app.path = home_ / ("Applications/" + name + ".app");
        app.name = name;
        // The counter keeps bundle IDs distinct within a test, even for apps given the same name.
        app.bundleID = "com.example." + std::to_string(++counter_);
        // The short version lives only in the InstalledApp and the build only in Info.plist, so a
        // test can set the two apart, such as build 5210 with version 5.2.
        app.version = shortVersion;
        PropertyList::Dictionary info{{"CFBundleIdentifier", *app.bundleID},
                                      {"CFBundleVersion", build},
                                      {"SUFeedURL", feed.starts_with("/") ? server_.url(feed) : feed}};
        if (key) info["SUPublicEDKey"] = *key;
        test::writeFile(app.path + "/Contents/Info.plist", PropertyList(info).toXML());
        return app;
    }

    // Fields run from the one always needed to the least used, so {"300", "3.0", "15.0"} sets
    // build, short version and minimum system and leaves the title at its default.
    struct Release {
        std::string version;
        std::optional<std::string> shortVersion;
        std::optional<std::string> minimumSystem;
        std::string title = "Release";
    };
    // Values go into the XML unescaped, so names, versions and titles must hold no markup
    // characters. Items keep the order of the list, which matters when two releases carry the same
    // build.
    void writeFeed(const std::string& name, const std::vector<Release>& releases) {
        std::string xml =
            "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
            "sparkle\"><channel><title>Feed</title>\n";
        for (const Release& r : releases) {
            xml += "<item><title>" + r.title + "</title>";
            if (r.minimumSystem) xml += "<sparkle:minimumSystemVersion>" + *r.minimumSystem + "</sparkle:minimumSystemVersion>";
            xml += "<enclosure url=\"https://downloads.example.com/" + name + "-" + r.version + ".zip\" sparkle:version=\"" +
                   r.version + "\"";
            if (r.shortVersion) xml += " sparkle:shortVersionString=\"" + *r.shortVersion + "\"";
            xml += " sparkle:edSignature=\"c2lnbmF0dXJl\" length=\"10\" type=\"application/octet-stream\"/></item>\n";
        }
        xml += "</channel></rss>\n";
        test::writeFile(server_.filesFolder() + "/" + name, xml);
    }

    // Matches keep the order of the server's log, so callers can compare them by index. The log
    // includes query strings, which lets tests tell apart requests for the same file.
    std::vector<std::string> requestsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& r : server_.requests())
            if (r.starts_with(prefix)) found.push_back(r);
        return found;
    }

    // The order and any repeats are kept, so comparing against a list checks membership, order and
    // duplicates together.
    static std::vector<std::string> names(const std::vector<AppUpdate>& updates) {
        std::vector<std::string> out;
        for (const AppUpdate& u : updates) out.push_back(u.app.name);
        return out;
    }

    // Must stay declared before session_ and engine_, whose initialisers read from it.
    test::HttpsTestServer server_;
    test::TempDir home_{"kiv-updates"};
    HttpSession session_;
    UpdatesEngine engine_;
    int counter_ = 0;
};

TEST_F(UpdatesEngineTest, StoreAppsAreAskedInBatchesOfAHundredInCodePointOrder) {
    std::vector<InstalledApp> apps;
    std::vector<std::string> ids;
    // Since 7 and 250 share no factor, i * 7 % 250 takes each value from 0 to 249 once, so all 250
    // IDs are distinct. Even i gives com.store. with an even number, odd i com.Store. with an odd
    // one: 0 gives com.store.1000, 1 gives com.Store.1007.
    for (int i = 0; i < 250; ++i) {
        // Upper and lower case apart, so code-point order differs from any case-blind order.
        const std::string id = std::string(i % 2 ? "com.Store." : "com.store.") + std::to_string(1000 + i * 7 % 250);
        ids.push_back(id);
        apps.push_back(storeApp(id));
    }
    // The fixed seed keeps the scrambled order repeatable while making sure the engine has to sort
    // for itself.
    std::shuffle(apps.begin(), apps.end(), std::mt19937(7));
    // These three must be dropped before batching: the engine's own ID, an Apple app and an app
    // without a bundle ID. One that slipped through would shift the batch contents compared below.
    InstalledApp own = storeApp("com.kiv.tidewell.mac");
    InstalledApp apple = storeApp("com.apple.Pages");
    apple.isApple = true;
    InstalledApp unnamed = storeApp("unnamed");
    unnamed.bundleID.reset();
    apps.insert(apps.begin() + 3, {own, apple, unnamed});

    std::vector<std::string> phases;
    const auto updates = engine_.check(apps, [&](const ScanProgress& p) {
        // The expected value borrows the phase from p itself, so this checks only the remaining
        // fields; the phases are compared as a list afterwards.
        EXPECT_EQ(p, (ScanProgress{p.phase, std::nullopt, std::nullopt, 0, 0}));
        phases.push_back(p.phase);
    });
    EXPECT_EQ(phases, (std::vector<std::string>{"Asking the App Store", "Reading the apps' update feeds"}));
    EXPECT_TRUE(updates.empty());

    // Capital S sorts before small s, so the first batch is com.Store.1001 to com.Store.1199, the
    // second mixes the last 25 capitals with 75 small ones, and the third holds the remaining 50.
    std::sort(ids.begin(), ids.end());
    const auto lookups = requestsStartingWith("/lookup");
    // 250 IDs make batches of 100, 100 and 50. This has to be an assertion that stops the test,
    // because the loop indexes lookups directly.
    ASSERT_EQ(lookups.size(), 3u);
    for (size_t batch = 0; batch < 3; ++batch) {
        std::string joined;
        for (size_t i = batch * 100; i < std::min<size_t>(250, batch * 100 + 100); ++i)
            joined += (joined.empty() ? "" : ",") + ids[i];
        // The country was given to the engine as DE but is sent in lower case. Comparing by index
        // also requires the batches to arrive in order.
        EXPECT_EQ(lookups[batch], "/lookup?bundleId=" + joined + "&entity=macSoftware&country=de");
    }
}

TEST_F(UpdatesEngineTest, StoreAnswersFollowTheirRules) {
    // Entry order matters for com.twice: the later 3.0 must replace the earlier 9.0, so the last
    // answer wins and not the highest version.
    test::writeFile(server_.filesFolder() + "/lookup.json", R"([
        {"bundleId": "com.newer", "version": "2.0", "trackViewUrl": "https://apps.apple.com/app/id1"},
        {"bundleId": "com.twice", "version": "9.0", "trackViewUrl": "https://apps.apple.com/app/early"},
        {"bundleId": "com.twice", "version": "3.0", "trackViewUrl": "https://apps.apple.com/app/late"},
        {"bundleId": "com.equal", "version": "1.0", "trackViewUrl": "https://apps.apple.com/app/id3"},
        {"bundleId": "com.unversioned", "version": "5.0", "trackViewUrl": "https://apps.apple.com/app/id4"},
        {"bundleId": "com.nopage", "version": "5.0"},
        {"bundleId": "com.badpage", "version": "5.0", "trackViewUrl": "https://apps.apple.com/app with space"},
        {"bundleId": "com.duplicate", "version": "4.0", "trackViewUrl": "https://apps.apple.com/app/id5"},
        {"bundleId": "com.kiv.tidewell.mac", "version": "99", "trackViewUrl": "https://apps.apple.com/app/own"}
    ])");
    // Two copies share a bundle ID and a name and differ only in path; just the first yields an
    // update.
    InstalledApp first = storeApp("com.duplicate");
    first.path = "/Applications/First.app";
    InstalledApp second = storeApp("com.duplicate");
    second.path = "/Applications/Second.app";
    const auto updates = engine_.check({storeApp("com.newer"), storeApp("com.twice"), storeApp("com.equal"),
                                        storeApp("com.unversioned", std::nullopt), storeApp("com.nopage"),
                                        storeApp("com.badpage"), first, second, storeApp("com.kiv.tidewell.mac")});
    // Three remain: equal version, no installed version, missing page, unusable page address and
    // the engine's own ID each rule an app out, even with version 99 on offer.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].app.path, "/Applications/First.app");
    EXPECT_EQ(updates[0].newVersion, "4.0");
    EXPECT_EQ(updates[1].app.name, "com.newer");
    EXPECT_EQ(updates[1].currentVersion, "1.0");
    EXPECT_EQ(updates[1].newVersion, "2.0");
    EXPECT_EQ(std::get<AppUpdate::AppStore>(updates[1].source).page.absoluteString(), "https://apps.apple.com/app/id1");
    // A store update only leads to its page, so it is never installable from here.
    EXPECT_FALSE(updates[1].canInstallHere());
    EXPECT_EQ(updates[2].app.name, "com.twice");
    EXPECT_EQ(updates[2].newVersion, "3.0");
    EXPECT_EQ(std::get<AppUpdate::AppStore>(updates[2].source).page.absoluteString(), "https://apps.apple.com/app/late");
    EXPECT_EQ(requestsStartingWith("/lookup").size(), 1u);
}

TEST_F(UpdatesEngineTest, UnreadableLookupAnswersGiveNothing) {
    // The cases go from text that is no JSON, through a missing or wrongly typed results value, to
    // entries that are not objects or have one field of the wrong type. None may throw.
    for (const char* answer : {"", "not json", "[]", "{\"results\": {}}", "{\"results\": \"x\"}", "{}",
                               "{\"results\": [1, [], {\"bundleId\": 1, \"version\": \"1\", \"trackViewUrl\": \"https://a\"},"
                               " {\"bundleId\": \"a\", \"version\": 2, \"trackViewUrl\": \"https://a\"},"
                               " {\"bundleId\": \"a\", \"version\": \"2\", \"trackViewUrl\": null}]}"})
        EXPECT_TRUE(UpdatesEngine::readLookupAnswer(answer).empty()) << answer;
    // One good result among bad ones still counts.
    const auto one = UpdatesEngine::readLookupAnswer(
        R"({"results": [7, {"bundleId": "a", "version": "2", "trackViewUrl": "https://x/a", "extra": 1}]})");
    // Stops the test before at("a"), which would throw if the good entry had been lost. The
    // unknown field extra must not disqualify it.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at("a").version, "2");
}

TEST_F(UpdatesEngineTest, AFailedBatchDropsOnlyItself) {
    // The lookup endpoint answers 404 for the first engine; a second engine's feeds still count.
    UpdatesEngine broken("own", "US",
                         [this](const std::string& url) { return Fetch::data(session_, url, UpdatesEngine::answerLimit); },
                         server_.url("/status/404"), platform::OperatingSystemVersion{14, 0, 0});
    writeFeed("good.xml", {{"200", "2.0"}});
    // Good has build 100 against 200 in its feed. Missing names a feed that was never written, so
    // one failed feed must not take the other down either.
    const auto updates = broken.check({storeApp("com.store"), feedApp("Good", "/files/good.xml", "100", "1.0"),
                                       feedApp("Missing", "/files/missing.xml", "100", "1.0")});
    EXPECT_EQ(names(updates), (std::vector<std::string>{"Good"}));
    // A single request shows that the failed lookup is not repeated.
    EXPECT_EQ(requestsStartingWith("/status/404").size(), 1u);
}

TEST_F(UpdatesEngineTest, FeedsAreReadOnlyFromHttpsAddressesAndKeysOfExactlyThirtyTwoBytes) {
    // One feed serves all these apps; the differing query strings identify who asked.
    writeFeed("feed.xml", {{"200", "2.0"}});
    // 31, 32 and 33 bytes all encode to 44 Base64 characters, so only the decoded length can tell
    // a valid key from its neighbours.
    const std::string key32 = base64::encode(std::string(32, 'k'));
    std::vector<InstalledApp> apps{
        feedApp("Plain", "http://127.0.0.1:" + std::to_string(server_.port()) + "/files/feed.xml?plain", "100"),
        feedApp("Capitals", "HTTPS://127.0.0.1:" + std::to_string(server_.port()) + "/files/feed.xml?caps", "100"),
        feedApp("Key32", "/files/feed.xml?32", "100", "1.0", key32),
        feedApp("Key31", "/files/feed.xml?31", "100", "1.0", base64::encode(std::string(31, 'k'))),
        feedApp("Key33", "/files/feed.xml?33", "100", "1.0", base64::encode(std::string(33, 'k'))),
        feedApp("NotBase64", "/files/feed.xml?nb", "100", "1.0", "not base64!"),
        feedApp("BadAddress", "https://127.0.0.1/files/feed xml", "100"),
    };
    // No build, no Info.plist: skipped without a request.
    InstalledApp noBuild = feedApp("NoBuild", "/files/feed.xml?nobuild", "100");
    // Overwrites the Info.plist that feedApp wrote, this time without CFBundleVersion. With no
    // build there is nothing to compare a release against.
    PropertyList::Dictionary info{{"CFBundleIdentifier", "x"}, {"SUFeedURL", server_.url("/files/feed.xml?nobuild")}};
    test::writeFile(noBuild.path + "/Contents/Info.plist", PropertyList(info).toXML());
    InstalledApp noPlist = storeApp("com.noplist");
    // Clearing the store flag keeps this app out of the store lookup and leaves it to the feed
    // step.
    noPlist.isAppStore = false;
    apps.push_back(noBuild);
    apps.push_back(noPlist);

    const auto updates = engine_.check(apps);
    EXPECT_EQ(names(updates), (std::vector<std::string>{"Capitals", "Key31", "Key32", "Key33", "NotBase64"}));
    for (const AppUpdate& u : updates) {
        const auto& feed = std::get<AppUpdate::Appcast>(u.source);
        // A key of the wrong length or encoding does not cost the app its update; the key is left
        // out and with it the ability to install here.
        EXPECT_EQ(feed.publicKey.has_value(), u.app.name == "Key32") << u.app.name;
        EXPECT_EQ(u.canInstallHere(), u.app.name == "Key32") << u.app.name;
    }
    // Names are sorted, so index 2 is Key32. The key is kept in its Base64 form, not as decoded
    // bytes.
    EXPECT_EQ(std::get<AppUpdate::Appcast>(updates[2].source).publicKey, key32);
    const auto feeds = requestsStartingWith("/files/feed.xml");
    // Five requests match the five updates: Capitals, the three key lengths and NotBase64. The
    // scheme is matched without regard to case, while plain HTTP is refused before any request.
    EXPECT_EQ(feeds.size(), 5u);
    for (const std::string& r : feeds) {
        EXPECT_NE(r, "/files/feed.xml?plain");
        EXPECT_NE(r, "/files/feed.xml?nobuild");
    }
}

TEST_F(UpdatesEngineTest, TheReleaseIsTheNewestTheRunningSystemCanUse) {
    // The engine was told it runs on 14.0.0, so a feed whose sole release needs 15.0 offers
    // nothing.
    writeFeed("tooNew.xml", {{"300", "3.0", "15.0"}});
    // A minimum equal to the running system is accepted, but 14.0.1 is not, so build 300 wins over
    // the newer 400.
    writeFeed("sameSystem.xml", {{"300", "3.0", "14.0.0"}, {"400", "4.0", "14.0.1"}});
    // Both leading items have build 200; the one listed first is kept, although the second has the
    // higher short version.
    writeFeed("equalVersions.xml", {{"200", "2.0", std::nullopt, "first"}, {"200", "2.1", std::nullopt, "second"},
                                    {"150", "1.5"}});
    // Builds decide, not short versions: 5210 against an installed 5210 is no update, even though
    // 5.3 is above 5.2.
    writeFeed("sameBuild.xml", {{"5210", "5.3"}});
    writeFeed("builds.xml", {{"5300", "5.3"}});
    // Without a short version in the feed, the new version shown falls back to the build, 101.
    writeFeed("noShort.xml", {{"101"}});
    writeFeed("empty.xml", {});
    const auto updates = engine_.check({
        feedApp("Too New", "/files/tooNew.xml", "100"),
        feedApp("Same System", "/files/sameSystem.xml", "100"),
        feedApp("Equal Versions", "/files/equalVersions.xml", "100"),
        feedApp("Same Build", "/files/sameBuild.xml", "5210", "5.2"),
        feedApp("Builds", "/files/builds.xml", "5210", "5.2"),
        feedApp("No Short", "/files/noShort.xml", "100"),
        feedApp("Empty", "/files/empty.xml", "100"),
    });
    ASSERT_EQ(names(updates), (std::vector<std::string>{"Builds", "Equal Versions", "No Short", "Same System"}));
    EXPECT_EQ(updates[0].currentVersion, "5.2");
    EXPECT_EQ(updates[0].newVersion, "5.3");
    EXPECT_EQ(std::get<AppUpdate::Appcast>(updates[1].source).item.title, "first");
    EXPECT_EQ(updates[1].newVersion, "2.0");
    EXPECT_EQ(updates[2].currentVersion, "100");  // no short version installed: the build stands in
    EXPECT_EQ(updates[2].newVersion, "101");
    EXPECT_EQ(updates[3].newVersion, "3.0");
}

TEST_F(UpdatesEngineTest, AtMostSixFeedsAreInFlightAndTheOrderIsTheFindersWhateverFinishesFirst) {
    std::vector<InstalledApp> apps;
    // Thirteen feeds exceed the limit of six, and going past 9 shows that numbers in names sort by
    // value, with App 2 ahead of App 10.
    for (int i = 1; i <= 13; ++i) {
        const std::string feed = "feed" + std::to_string(i) + ".xml";
        writeFeed(feed, {{"200"}});
        apps.push_back(feedApp("App " + std::to_string(i), "/slow/" + feed, "100"));
    }
    // Two copies named alike: the path decides between them.
    apps.push_back(feedApp("App 2 copy", "/slow/feed2.xml", "100"));
    // Renamed only after feedApp has built the path, so the name is shared while the bundle folder
    // stays App 2 copy.app. A space sorts before a dot, so the copy comes ahead of App 2.app.
    apps.back().name = "App 2";
    std::reverse(apps.begin(), apps.end());
    const auto updates = engine_.check(apps);

    std::vector<std::string> expected{"App 1", "App 2", "App 2", "App 3", "App 4", "App 5", "App 6",
                                      "App 7", "App 8", "App 9", "App 10", "App 11", "App 12", "App 13"};
    EXPECT_EQ(names(updates), expected);
    EXPECT_LT(updates[1].app.path, updates[2].app.path);
    // The server reports the highest number of requests it had open at once. It is read before the
    // second check, so it covers the first run.
    const int most = std::stoi(Fetch::data(session_, server_.url("/inflight"), 100));
    EXPECT_LE(most, 6);
    // The lower bound proves that feeds overlap at all; fetching one after another would pass the
    // upper bound alone.
    EXPECT_GE(most, 2);

    // The same apps in the opposite order must give the same list, so the result cannot depend on
    // input order.
    std::reverse(apps.begin(), apps.end());
    EXPECT_EQ(names(engine_.check(apps)), expected);
}

TEST_F(UpdatesEngineTest, NothingToAskStillReportsBothPhases) {
    int reports = 0;
    EXPECT_TRUE(engine_.check({}, [&](const ScanProgress&) { ++reports; }).empty());
    // Each phase is reported once even for an empty list, so a progress display can count on both.
    EXPECT_EQ(reports, 2);
    // With no IDs to ask about, no lookup with an empty bundleId list may be sent.
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace kiv
