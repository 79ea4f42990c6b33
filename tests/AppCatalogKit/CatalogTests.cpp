/*
 * Checks which bundles AppCatalog lists, in what order, and how it reads them with several readers
 * at once. The listing cases build a home and a system root in a temporary folder and compare
 * whole path lists. The reading cases swap in a reader function of their own and hold it at a
 * Gate, so the number of reads in flight, their finishing order and the moment of cancelling are
 * set by conditions and not by sleeping. What the readers share is changed under the Gate's lock.
 * The last case runs the test program again as another user, to see what happens when threads
 * cannot be started.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "AppCatalogKit/AppCatalog.h"
#include "FileSystemKit/DirectorySizer.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Paths = std::vector<std::string>;

// A fixture home and system root side by side.
struct Roots {
    // The members are set up in this order, and each of the later ones is built from `dir`, so it
    // has to stay first.
    test::TempDir dir{"kiv-catalog"};
    std::string home = dir / "home";
    std::string root = dir / "root";
    Locations locations{home, root, 501};
    Roots() {
        test::makeDirs(home);
        test::makeDirs(root);
    }
    // Makes a bundle without an Info.plist. That is enough to be listed, which goes by the name
    // alone, but the real reader gives nothing for it.
    std::string bundle(const std::string& path) const {
        test::makeDirs(path + "/Contents/MacOS");
        return path;
    }
    // The target comes first and the place of the link second, as with symlink itself. It returns
    // nothing because ASSERT_EQ can only be used in a function without a result.
    void link(const std::string& target, const std::string& at) const {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
    }
};

TEST(AppCatalog, ListsBundlesInTheirFoldersOrder) {
    Roots r;
    const std::string sysApps = r.root + "/Applications", homeApps = r.home + "/Applications";
    r.bundle(sysApps + "/Alpha.app");
    r.bundle(sysApps + "/Utilities/Console.app");
    r.bundle(sysApps + "/Utilities/Deeper/TwoDown.app");   // two levels down: never looked at
    r.bundle(sysApps + "/.Hidden/Secret.app");             // a dot folder is not entered
    r.bundle(sysApps + "/.Dot.app");                       // but a dot bundle is taken
    r.bundle(sysApps + "/Shout.APP");                      // the suffix test is case-sensitive
    r.bundle(sysApps + "/Beta.app");
    // Clock.app is in neither expected list, whether under its own path or through the link from
    // the Applications folder.
    r.bundle(r.root + "/System/Applications/Clock.app");
    r.link(r.root + "/System/Applications/Clock.app", sysApps + "/Clock.app");  // left out
    r.bundle(r.root + "/Elsewhere/Real.app");
    r.link(r.root + "/Elsewhere/Real.app", sysApps + "/Linked.app");  // listed where it resolves
    r.bundle(r.root + "/Elsewhere/Folder/Inner.app");
    r.link(r.root + "/Elsewhere/Folder", sysApps + "/FolderLink");   // a link to a folder: not entered
    r.bundle(homeApps + "/Mine.app");
    r.link(homeApps + "/Mine.app", sysApps + "/Zed.app");  // met here first, so listed here once
    r.bundle(homeApps + "/Games/Chess.app");
    test::writeFile(homeApps + "/notes.txt", "not a bundle");

    const std::string plugIns = "/Library/Audio/Plug-Ins/";
    r.bundle(r.root + plugIns + "Components/Synth.component");
    r.bundle(r.home + plugIns + "Components/Bass.component");
    r.bundle(r.root + plugIns + "VST/Old.vst");
    r.bundle(r.root + plugIns + "VST3/.hidden.vst3");
    r.bundle(r.home + plugIns + "VST3/Loud.VST3");
    r.bundle(r.home + plugIns + "VST3/Pro.aaxplugin");
    r.bundle(r.home + plugIns + "VST3/Readme.app");
    r.bundle(r.root + plugIns + "Components/Beep.component");

    // Entries are sorted, and a subfolder's bundles take the subfolder's place: Linked.app, then
    // Utilities with Console.app, then Zed.app, which resolves to the home's Mine.app. That is why
    // Mine.app stands before Chess.app here although Games sorts before Mine.
    const Paths apps = {
        sysApps + "/.Dot.app",
        sysApps + "/Alpha.app",
        sysApps + "/Beta.app",
        r.root + "/Elsewhere/Real.app",
        sysApps + "/Utilities/Console.app",
        homeApps + "/Mine.app",
        homeApps + "/Games/Chess.app",
    };
    AppCatalog catalog(r.locations);
    EXPECT_EQ(catalog.appPaths(false), apps);

    // Plug-ins go by kind of folder, the root's before the home's, and sorted within each. Unlike
    // ".app", their endings match in any case, as Loud.VST3 shows, and an ending of another
    // plug-in kind is accepted, but Readme.app is not.
    Paths withPlugIns = {
        r.root + plugIns + "Components/Beep.component",
        r.root + plugIns + "Components/Synth.component",
        r.home + plugIns + "Components/Bass.component",
        r.root + plugIns + "VST/Old.vst",
        r.root + plugIns + "VST3/.hidden.vst3",
        r.home + plugIns + "VST3/Loud.VST3",
        r.home + plugIns + "VST3/Pro.aaxplugin",
    };
    // With plug-ins asked for, they come first and the app list follows unchanged.
    withPlugIns.insert(withPlugIns.end(), apps.begin(), apps.end());
    EXPECT_EQ(catalog.appPaths(true), withPlugIns);

    // Shout.APP is no bundle to the catalogue, so it is searched as a folder.
    EXPECT_EQ(catalog.searchedFolders(),
              (Paths{sysApps, homeApps, sysApps + "/Shout.APP", sysApps + "/Utilities", homeApps + "/Games"}));
}

TEST(AppCatalog, SortsByCodePointsWithBothSpellingsOfAnAccentAlike) {
    Roots r;
    const std::string apps = r.home + "/Applications";
    // The last two letters of the alphabet test spell their accents differently, yet compare alike
    // up to the fourth character, where "." (0x2E) comes before "2" (0x32). The paths that come
    // back keep the spelling found on disk.
    for (const char* name : {"b.app", "B.app", "\xC3\xA9t\xC3\xA9.app", "e\xCC\x81t\xC3\xA9" "2.app", "f.app", "Z.app"})
        r.bundle(apps + "/" + name);
    // NFC first letters: "B" 0x42, "Z" 0x5A, "b" 0x62, "f" 0x66, then both "é" 0xE9 spellings.
    EXPECT_EQ(AppCatalog(r.locations).appPaths(false),
              (Paths{apps + "/B.app", apps + "/Z.app", apps + "/b.app", apps + "/f.app",
                     apps + "/\xC3\xA9t\xC3\xA9.app", apps + "/e\xCC\x81t\xC3\xA9" "2.app"}));
}

TEST(AppCatalog, WithoutApplicationFoldersListsAndReadsNothing) {
    Roots r;
    // This reader only fails the test when called. The home and root exist but hold no
    // Applications folder, so there must be neither a read nor a report.
    AppCatalog catalog(r.locations, [](const std::string&, bool) -> std::optional<InstalledApp> {
        ADD_FAILURE() << "nothing to read";
        return std::nullopt;
    });
    EXPECT_TRUE(catalog.appPaths(true).empty());
    int reports = 0;
    EXPECT_TRUE(catalog.installedApps(false, true, [&](const ScanProgress&) { ++reports; }).empty());
    EXPECT_EQ(reports, 0);
}

TEST(AppCatalog, ReadsRealBundlesWithTheirSizes) {
    Roots r;
    const std::string apps = r.root + "/Applications";
    test::writeFile(apps + "/Editor.app/Contents/Info.plist",
                    platform::PropertyList(platform::PropertyList::Dictionary{{"CFBundleIdentifier", "com.example.editor"}}).toBinary());
    test::writeFile(apps + "/Editor.app/Contents/Resources/data", std::string(50000, 'd'));
    // It is listed like the others but cannot be read, so two apps come back while three reports
    // are made.
    r.bundle(apps + "/NoInfo.app");
    test::writeFile(r.home + "/Applications/Utilities/Viewer.app/Contents/Info.plist",
                    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                    "<string>com.example.viewer</string></dict></plist>");

    std::vector<ScanProgress> reports;
    auto read = AppCatalog(r.locations).installedApps(true, false, [&](const ScanProgress& p) { reports.push_back(p); });
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].path, apps + "/Editor.app");
    EXPECT_EQ(read[0].bundleID, "com.example.editor");
    EXPECT_EQ(read[0].bytes, DirectorySizer::measure(apps + "/Editor.app", true).bytes);
    EXPECT_EQ(read[1].name, "Viewer");
    EXPECT_EQ(read[1].bundleID, "com.example.viewer");
    ASSERT_EQ(reports.size(), 3u) << "the bundle without an Info.plist still counts";
    EXPECT_DOUBLE_EQ(*reports.back().fraction, 1.0);
}

// Ten bundles A.app to J.app in the home's Applications folder.
Paths tenBundles(const Roots& r) {
    Paths paths;
    // The single letters sort in the order they are created, so paths[0] is A.app and paths[9] is
    // J.app, as the cases below rely on.
    for (char c = 'A'; c <= 'J'; ++c) paths.push_back(r.bundle(r.home + "/Applications/" + std::string(1, c) + ".app"));
    return paths;
}

InstalledApp appAt(const std::string& path) {
    InstalledApp app;
    app.path = path;
    // Takes just the first letter of the file name, which is the whole name for the bundles of
    // tenBundles.
    app.name = path.substr(path.rfind('/') + 1, 1);
    return app;
}

Paths pathsOf(const std::vector<InstalledApp>& apps) {
    Paths out;
    for (const auto& a : apps) out.push_back(a.path);
    return out;
}

// Lets readers wait, without sleeping, for a condition another thread brings about.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // The condition is checked with the lock held, so it may read what `update` changes but must
    // not call `update` itself, which would lock the same mutex again. After 60 seconds it gives
    // up and returns false, so a broken catalogue fails the test and does not hang it.
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(60), pred);
    }
    template <typename F>
    void update(F f) {
        {
            // The lock ends with this block, before the waiting threads are woken, so they do not
            // run straight into a mutex that is still held.
            std::lock_guard<std::mutex> g(lock);
            f();
        }
        changed.notify_all();
    }
};

TEST(AppCatalog, AnInfoPlistWithANulInAKeyOrValueMakesTheBundleUnreadable) {
    Roots r;
    const std::string apps = r.root + "/Applications";
    // A good bundle next to the bad one: each round must still return it, so one unreadable
    // Info.plist does not spoil the rest of the list.
    test::writeFile(apps + "/Editor.app/Contents/Info.plist",
                    platform::PropertyList(platform::PropertyList::Dictionary{{"CFBundleIdentifier", "com.example.editor"}}).toBinary());
    for (const auto& [what, bytes] : test::propertyListsWithNulTexts()) {
        SCOPED_TRACE(what);
        test::writeFile(apps + "/Hostile.app/Contents/Info.plist", bytes);
        const auto read = AppCatalog(r.locations).installedApps(false, false);
        EXPECT_EQ(pathsOf(read), Paths{apps + "/Editor.app"});
    }
}

TEST(AppCatalog, ReadsSixAtATimeAndReportsEachRead) {
    Roots r;
    const Paths paths = tenBundles(r);
    Gate gate;
    int inFlight = 0, most = 0;
    // Atomic because the readers write it outside the gate, unlike the two counters above.
    std::atomic<bool> sawMeasure{true};
    AppCatalog catalog(r.locations, [&](const std::string& path, bool measureSize) -> std::optional<InstalledApp> {
        if (!measureSize) sawMeasure = false;
        // `most` never falls, so once six reads have overlapped, the remaining four pass the wait
        // below even though fewer than six are then left.
        gate.update([&] { most = std::max(most, ++inFlight); });
        // The first reads hold on until six are in flight, so a catalogue that reads fewer at once
        // shows here, and one that starts more shows in `most`.
        EXPECT_TRUE(gate.waitFor([&] { return most >= 6; }));
        gate.update([&] { --inFlight; });
        return appAt(path);
    });

    std::vector<ScanProgress> reports;
    auto apps = catalog.installedApps(true, false, [&](const ScanProgress& p) { reports.push_back(p); });
    EXPECT_EQ(pathsOf(apps), paths);
    EXPECT_EQ(most, 6);
    EXPECT_TRUE(sawMeasure);
    ASSERT_EQ(reports.size(), 10u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].phase, "Reading apps");
        ASSERT_TRUE(reports[i].fraction);
        // With ten bundles the fractions run 0.1, 0.2 and so on to 1.0, in the order of the
        // reports and whichever bundle each one is about.
        EXPECT_DOUBLE_EQ(*reports[i].fraction, static_cast<double>(i + 1) / 10);
        EXPECT_EQ(reports[i].itemsFound, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(reports[i].bytesFound, 0);
        EXPECT_TRUE(reports[i].detail);
    }
}

TEST(AppCatalog, KeepsPathOrderWhateverOrderReadsFinishIn) {
    Roots r;
    const Paths paths = tenBundles(r);
    Gate gate;
    int reported = 0;
    AppCatalog catalog(r.locations, [&](const std::string& path, bool) -> std::optional<InstalledApp> {
        // A.app finishes last of the first six; C.app has no readable Info.plist.
        if (path == paths[0]) {
            // This also demands that a finished read is reported at once. If reports waited for
            // the path order, none could come before A.app's and the wait would run out.
            EXPECT_TRUE(gate.waitFor([&] { return reported >= 5; }));
        }
        if (path == paths[2]) return std::nullopt;
        return appAt(path);
    });
    std::vector<ScanProgress> reports;
    auto apps = catalog.installedApps(false, false, [&](const ScanProgress& p) {
        reports.push_back(p);
        gate.update([&] { ++reported; });
    });

    Paths expected = paths;
    // Index 2 is C.app, whose read gave nothing. It leaves no gap in the result but still has its
    // report among the ten.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(pathsOf(apps), expected);
    ASSERT_EQ(reports.size(), 10u);
    EXPECT_DOUBLE_EQ(*reports.back().fraction, 1.0);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const ScanProgress& p) { return !p.detail; }), 1)
        << "the unreadable bundle is counted without a name";
}

TEST(AppCatalog, CancellingStartsNoNewReadAndReturnsWhatWasRead) {
    Roots r;
    const Paths paths = tenBundles(r);
    CancellationFlag cancel;
    Gate gate;
    int inFlight = 0;
    std::set<std::string> started;
    AppCatalog catalog(r.locations, [&](const std::string& path, bool) -> std::optional<InstalledApp> {
        gate.update([&] {
            ++inFlight;
            started.insert(path);
        });
        // With six reads in flight the first raises the flag; the others finish after it.
        if (path == paths[0]) {
            // The count only goes up in this case, so it stands for the reads started so far.
            EXPECT_TRUE(gate.waitFor([&] { return inFlight == 6; }));
            // The flag is raised through the gate because raising it alone would not wake the five
            // readers waiting for it.
            gate.update([&] { cancel.cancel(); });
        } else {
            EXPECT_TRUE(gate.waitFor([&] { return cancel.isCancelled(); }));
        }
        // D.app is among the six reads but gives nothing, hence six reports and five apps.
        if (path == paths[3]) return std::nullopt;
        return appAt(path);
    });
    int reports = 0;
    auto apps = catalog.installedApps(false, false, [&](const ScanProgress&) { ++reports; }, &cancel);

    const Paths firstSix(paths.begin(), paths.begin() + 6);
    EXPECT_EQ(started, std::set<std::string>(firstSix.begin(), firstSix.end()));
    EXPECT_EQ(pathsOf(apps), (Paths{paths[0], paths[1], paths[2], paths[4], paths[5]}));
    EXPECT_EQ(reports, 6) << "reads in flight are awaited and reported";

    // A flag raised before the call reads nothing.
    reports = 0;
    // The flag is still raised from the first call, and the same catalogue now starts no read and
    // makes no report.
    EXPECT_TRUE(catalog.installedApps(false, false, [&](const ScanProgress&) { ++reports; }, &cancel).empty());
    EXPECT_EQ(reports, 0);
}

// The threads of this process, as the kernel counts them.
int threadCount() {
    std::ifstream status("/proc/self/status");
    // "Threads:" is eight characters long, so the number is read from position 8, and atoi skips
    // the blanks before it. Without such a line the result is -1, which the caller checks for.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
    return -1;
}

// The pool's failure is forced by the limit on a user's processes, which root is not held to: the
// child runs this test again in a fresh process (a forked one lacks the pool's threads) under a
// user id no other process has, so it alone counts towards the limit.
TEST(AppCatalog, APoolThatCannotStartEveryReaderFailsOnlyOnceTheStartedOnesAreDone) {
    // The variable marks the child process and names the parent's fixture folder. Without it the
    // test takes the parent's part at the end.
    if (const char* fixture = std::getenv("KIV_CATALOG_POOL_FIXTURE")) {
        const std::string root = fixture;
        const Locations locations(root + "/home", root + "/root", 501);
        // Only the list is wanted here, which needs no reader. It is checked before the limit is
        // lowered, so a fixture this user cannot read shows up as such.
        const Paths paths = AppCatalog(locations, nullptr).appPaths(false);
        ASSERT_EQ(paths.size(), 10u);
        Gate gate;
        bool caught = false;
        int inFlight = 0, finished = 0;
        AppCatalog catalog(locations, [&](const std::string& path, bool) -> std::optional<InstalledApp> {
            gate.update([&] { ++inFlight; });
            // The first read lasts until the caller has the failure, or, when the catalogue
            // rightly waits for this reader, a little while.
            if (path == paths[0]) {
                std::unique_lock<std::mutex> g(gate.lock);
                // A timeout is the expected outcome and therefore no failure: while the catalogue
                // waits for this reader, `caught` cannot become true, and the read ends after two
                // seconds.
                gate.changed.wait_for(g, std::chrono::seconds(2), [&] { return caught; });
            }
            gate.update([&] {
                --inFlight;
                ++finished;
            });
            return appAt(path);
        });
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &limit), 0);
        const int threads = threadCount();
        ASSERT_GT(threads, 0);
        rlimit tight = limit;
        // The limit counts threads, so those already running must be included. Only the soft limit
        // is lowered, which lets this ordinary user raise it again afterwards.
        tight.rlim_cur = static_cast<rlim_t>(threads + 1);  // room for one reader, not two
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &tight), 0);

        bool threw = false;
        try {
            catalog.installedApps(false, false);
        } catch (const std::system_error&) {
            threw = true;
        }
        // The leak checker at exit needs a thread of its own.
        ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limit), 0);
        int inFlightAtFailure = 0, finishedAtFailure = 0;
        // The counts are taken in the same locked step that sets `caught`, so a reader still
        // running at that moment cannot finish first and hide itself.
        gate.update([&] {
            caught = true;
            inFlightAtFailure = inFlight;
            finishedAtFailure = finished;
        });
        EXPECT_TRUE(threw);
        EXPECT_EQ(inFlightAtFailure, 0) << "a reader still ran when the failure was reported";
        EXPECT_EQ(finishedAtFailure, 10) << "the one reader that started reads every bundle";
        // The child must stop here, or it would go on to start a child of its own.
        return;
    }
    Roots r;
    tenBundles(r);
    // The child runs as a user who does not own the fixture. The capital X opens folders for
    // searching without making plain files executable.
    ASSERT_EQ(test::shell("chmod -R a+rX " + test::quote(r.dir.path())).status, 0);
    // The parent's own number is used because "self" would mean whichever program in the shell
    // command looks it up. The parent waits for the command, so the entry stays valid.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    // Adding the process number keeps test programs running side by side from sharing a user and
    // its limit. The sum stays below the 32-bit maximum of 4294967295.
    const std::string user = std::to_string(3'000'000'000u + static_cast<unsigned>(::getpid()));
    auto out = test::shell("KIV_CATALOG_POOL_FIXTURE=" + test::quote(r.dir.path()) + " setpriv --reuid=" + user +
                           " --regid=" + user + " --clear-groups " + self +
                           " --gtest_filter=AppCatalog.APoolThatCannotStartEveryReaderFailsOnlyOnceTheStartedOnesAreDone 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    // The exit status alone is not enough: a filter that matches no test also ends with 0, for
    // instance after this test is renamed but the filter above is not.
    EXPECT_NE(out.out.find("[  PASSED  ] 1 test."), std::string::npos) << out.out;
}

}  // namespace
}  // namespace kiv
