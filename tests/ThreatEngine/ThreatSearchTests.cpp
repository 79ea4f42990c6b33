// Where the malware scan looks: the place table, what a walk enters and passes over, the start-up
// programs, the progress it sends and where a stop takes effect.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "CleanerCore/Cancelled.h"
#include "EngineTestSupport.h"

namespace kiv {
namespace {

using test::ThreatFixture;
using test::writeFile;
using Place = ThreatSearch::Place;

// The order of a walk depends on the file system, so matches are compared as a set. Duplicates
// vanish in it, which the start-up test uses to detect them.
std::set<std::string> pathsOf(const std::vector<ThreatMatch>& matches) {
    std::set<std::string> out;
    for (const auto& m : matches) out.insert(m.path);
    return out;
}

// The places are compared as ordered lists, since the walks and their progress follow this order.
// Each depth starts with the places of the shallower one and adds its own at the end.
TEST(ThreatSearch, PlacesByDepthAndSwitches) {
    ThreatFixture f;
    const std::string h = f.home, r = f.root;
    const std::vector<Place> quick{{h + "/Downloads", 4, true},
                                   {h + "/Desktop", 3, true},
                                   {r + "/Users/Shared", 3, true},
                                   {r + "/private/tmp", 2, true},
                                   {r + "/private/var/tmp", 2, true}};
    std::vector<Place> balanced = quick;
    balanced.insert(balanced.end(), {{h + "/Documents", 4, true},
                                     {h + "/Library/Application Support", 4, false},
                                     {r + "/Library/Application Support", 3, false}});
    std::vector<Place> deep = balanced;
    // The whole home folder comes last and with a far larger bound, after the folders inside it
    // that have their own entries.
    deep.push_back({h, 64, false});
    const Place mail{h + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads", 4, true};

    // One volume for each way the choice can go: the root, an internal one that is removable, an
    // external removable one, an external ejectable one, and an external one that is neither. Only
    // the third and fourth are places to search.
    std::vector<VolumeInfo> volumes(5);
    volumes[0] = {.path = "/", .isInternal = true, .isRoot = true};
    volumes[1] = {.path = "/mnt/inside", .isInternal = true, .isRemovable = true};
    volumes[2] = {.path = "/media/stick", .isRemovable = true};
    volumes[3] = {.path = "/media/disc", .isEjectable = true};
    volumes[4] = {.path = "/media/fixed"};
    volumes[4].isInternal = false;
    const std::vector<Place> external{{"/media/stick", 4, true}, {"/media/disc", 4, true}};

    struct Case {
        ThreatDepth depth;
        bool mail, fullDiskAccess, removable;
        std::vector<Place> expected;
    };
    // The first list is taken by value, so adding to it leaves the shared quick and deep lists
    // unchanged for the other cases.
    auto with = [](std::vector<Place> a, const std::vector<Place>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Where both apply, the mail folder comes before the external volumes. A switch adds its
    // places at any depth; it is not tied to the deep scan.
    const std::vector<Case> cases{
        {ThreatDepth::quick, false, false, false, quick},
        {ThreatDepth::balanced, false, false, false, balanced},
        {ThreatDepth::deep, false, false, false, deep},
        {ThreatDepth::quick, true, false, false, quick},  // Mail's folder needs full disk access
        {ThreatDepth::quick, false, true, false, quick},
        {ThreatDepth::quick, true, true, false, with(quick, {mail})},
        {ThreatDepth::deep, true, true, true, with(with(deep, {mail}), external)},
        {ThreatDepth::quick, false, false, true, with(quick, external)},
    };
    for (const Case& c : cases) {
        ScanContext context = f.context();
        context.hasFullDiskAccess = c.fullDiskAccess;
        CancellationFlag cancel;
        ThreatSearch search(f.checker(), context, {c.depth, false, false, c.mail, c.removable}, nullptr, cancel);
        EXPECT_EQ(search.places(c.removable ? volumes : std::vector<VolumeInfo>{}), c.expected)
            << threatDepth::rawValue(c.depth) << " mail " << c.mail << " access " << c.fullDiskAccess;
    }
}

// Depth bounds, the never-walked names in exact case, bundles checked only above the bound, and
// links (to folders and to files, and a place that is itself a link) passed over.
TEST(ThreatSearch, AWalkGoesWhereTheTableSaysAndNoFurther) {
    ThreatFixture f;
    const std::string dl = f.home + "/Downloads";
    // Desktop/a/X.app is checked; Desktop/a/b/X.app lies three components deep and is not.
    const std::set<std::string> expected{
        f.bad(dl + "/top", "A", 1),
        f.bad(dl + "/a/b/c/deepest", "A", 2),
        f.bad(dl + "/caches/found", "A", 3),
        f.bad(dl + "/x.PHOTOSLIBRARY/found", "A", 4),
        f.bad(dl + "/Containers.old/found", "A", 5),
        f.app(f.home + "/Desktop/a/X.app", "Bundle"),
    };
    f.app(f.home + "/Desktop/a/b/X.app", "Bundle");
    // The first path has five components, one more than the bound allows. All the others lie well
    // within it, so only the name of their folder keeps them out.
    for (const char* rel : {"/a/b/c/d/too-deep", "/Caches/inside", "/node_modules/inside", "/.git/inside", "/Developer/inside",
                            "/Mobile Documents/inside", "/CloudStorage/inside", "/.Trash/inside", "/Containers/inside",
                            "/Group Containers/inside", "/Pics.photoslibrary/inside", "/Songs.musiclibrary/inside"})
        f.bad(dl + rel, "Hidden", 20 + static_cast<std::uint32_t>(std::string(rel).size()));
    // Links are never followed: not to a folder, not to a file, not as the place itself.
    const std::string outside = f.bad(f.dir / "outside/bad", "Outside", 40);
    std::filesystem::create_directory_symlink(f.dir / "outside", dl + "/folder-link");
    std::filesystem::create_symlink(outside, dl + "/file-link");
    // Inside the fixture's root but in no place of the table; only the link at Users/Shared leads
    // here.
    f.bad(f.root + "/elsewhere/bad", "Linked place", 41);
    test::makeDirs(f.root + "/Users");
    std::filesystem::create_directory_symlink(f.root + "/elsewhere", f.root + "/Users/Shared");
    // A place that is a file is passed over too.
    writeFile(f.root + "/private/tmp", "not a folder");

    CancellationFlag cancel;
    ThreatSearch search(f.checker(), f.context(), {}, nullptr, cancel);
    // The sets must be equal, so a missed file fails the test just as much as one found where the
    // walk should not go.
    EXPECT_EQ(pathsOf(search.run({})), expected);
}

// Root may list everything, so an ordinary user meets the folder it may not read.
TEST(ThreatSearch, AnUnlistableFolderIsPassedOver) {
    ThreatFixture f;
    // The ordinary user has to pass through the fixture's top folder; otherwise nothing could be
    // reached and the sealed folder would prove nothing.
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0755), 0);
    const std::string dl = f.home + "/Downloads";
    const std::string reachable = f.bad(dl + "/open/bad", "A", 1);
    f.bad(dl + "/sealed/bad", "A", 2);
    // Mode 0700 lets in only the owner, which is the user the test began as and not the one that
    // will search.
    ASSERT_EQ(::chmod((dl + "/sealed").c_str(), 0700), 0);
    // Built before the change of user, so making it does not depend on what the ordinary user may
    // read.
    const ThreatChecker checker = f.checker();
    // The sets are compared inside the function, because asOrdinaryUser hands back a status and
    // not the matches: 0 when only the readable file was found, 1 otherwise.
    const int status = test::asOrdinaryUser([&] {
        CancellationFlag cancel;
        ThreatSearch search(checker, f.context(test::nobody), {}, nullptr, cancel);
        return pathsOf(search.run({})) == std::set<std::string>{reachable} ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(ThreatSearch, UnusualPlacesForStartUpPrograms) {
    struct Case {
        std::string path, root;
        bool unusual;
    };
    // A hidden folder on the way makes the place unusual, but a hidden program name does not:
    // .hidden/run counts and bin/.run does not. Names are compared as whole components, so
    // /tmpfile and /Users/SharedStuff are ordinary.
    const std::vector<Case> cases{
        {"/Users/Shared/x/run", "/", true},     {"/tmp/run", "/", true},
        {"/private/tmp/a/run", "/", true},      {"/private/var/tmp/run", "/", true},
        {"/var/tmp/run", "/", true},            {"/Users/u/.hidden/run", "/", true},
        {"/Users/u/Library/.x/y/run", "/", true}, {"/Users/u/bin/.run", "/", false},
        {"/Applications/Tool.app/run", "/", false}, {"/tmpfile/run", "/", false},
        {"/Users/SharedStuff/run", "/", false}, {"/Users/u/Library/LaunchAgents/run", "/", false},
        {"/fixture/root/Users/Shared/run", "/fixture/root", true}, {"/Users/Shared/run", "/fixture/root", false},
        {"/fixture/root/private/tmp/run", "/fixture/root", true},
    };
    // The fixed folders are taken relative to the root: with /fixture/root as root, the real
    // /Users/Shared no longer counts.
    for (const Case& c : cases) EXPECT_EQ(ThreatSearch::isUnusualPlace(c.path, c.root), c.unusual) << c.path;
}

TEST(ThreatSearch, StartUpPrograms) {
    ThreatFixture f;
    // Two of the folders that hold start-up items: the user's own and the one for all users.
    const std::string agents = f.home + "/Library/LaunchAgents", allUsers = f.root + "/Library/LaunchAgents";
    // The program inside a bundle: the bundle is checked, in the case its path spells.
    const std::string evilApp = f.app(f.home + "/Applications/Evil.app", "Evil.Bundle");
    const std::string a1 = f.launchItem(agents + "/a1.plist", "org.evil.one", evilApp + "/Contents/MacOS/main");
    // The ending is in capitals, and the bundle must still be recognised and reported exactly as
    // written.
    const std::string otherApp = f.app(f.root + "/opt/Other.APP", "Other.Bundle");
    const std::string a2 = f.launchItem(agents + "/a2.plist", "org.evil.two", otherApp + "/Contents/MacOS/main");
    // A plain program, for all users.
    const std::string tool = f.bad(f.root + "/opt/tool", "Evil.Tool", 3);
    const std::string b1 = f.launchItem(allUsers + "/b1.plist", "org.evil.tool", tool);
    // Not checked: the system's jobs, Apple's labels, missing programs.
    f.launchItem(f.root + "/Library/LaunchDaemons/c1.plist", "org.evil.daemon", f.bad(f.root + "/opt/daemon", "D", 4));
    // The program itself is a listed threat, so it is the label alone that keeps this item from
    // being checked.
    f.launchItem(agents + "/a3.plist", "com.apple.fake", f.bad(f.root + "/opt/apple", "D", 5));
    f.launchItem(agents + "/a4.plist", "org.gone", f.root + "/opt/gone");
    // Unlisted programs: suspicious only in an unusual place and only without a team.
    const std::string shared = writeFile(f.root + "/Users/Shared/x/run", "#!/bin/sh\n", 0755);
    const std::string a5 = f.launchItem(agents + "/a5.plist", "org.odd.shared", shared);
    const std::string teamed = writeFile(f.root + "/Users/Shared/y/run", "#!/bin/sh\n", 0755);
    f.launchItem(agents + "/a6.plist", "org.odd.teamed", teamed);
    // Same kind of place and same content as the previous program; the team identifier is the only
    // difference, and it is enough to clear the suspicion.
    platform::SigningInformation signedInfo;
    signedInfo.identifier = platform::PropertyList("org.odd.teamed");
    signedInfo.teamIdentifier = platform::PropertyList("ABCDE12345");
    f.signing->set(teamed, signedInfo);
    // Lies in the home folder, which is ordinary in itself; the hidden folder .cache makes the
    // place unusual.
    const std::string hidden = writeFile(f.home + "/.cache/run", "#!/bin/sh\n", 0755);
    const std::string a7 = f.launchItem(agents + "/a7.plist", "org.odd.hidden", hidden);
    // Unlisted and without a team, but in an ordinary place, so it is not reported.
    f.launchItem(agents + "/a8.plist", "org.fine", writeFile(f.root + "/Applications/Tool/run", "#!/bin/sh\n", 0755));

    CancellationFlag cancel;
    ThreatSearch search(f.checker(), f.context(), {}, nullptr, cancel);
    // Runs this step alone, so no walk or application list can add matches to the result.
    search.checkStartupPrograms();
    const std::string kiv = ThreatChecker::kivSource, odd = ThreatSearch::suspiciousSource;
    // Each program is followed by the start-up item that launches it, so both can be removed
    // together. The user's items come first in order of file name, then those for all users.
    // Suspicious entries carry a source of their own and a name made from the program's file name.
    const std::vector<ThreatMatch> expected{
        {evilApp, "Evil.Bundle", kiv, true, std::nullopt},
        {a1, "Evil.Bundle", kiv, true, std::nullopt},
        {otherApp, "Other.Bundle", kiv, true, std::nullopt},
        {a2, "Other.Bundle", kiv, true, std::nullopt},
        {shared, "Suspicious start-up program: run", odd, false, std::nullopt},
        {a5, "Suspicious start-up program: run", odd, false, std::nullopt},
        {hidden, "Suspicious start-up program: run", odd, false, std::nullopt},
        {a7, "Suspicious start-up program: run", odd, false, std::nullopt},
        {tool, "Evil.Tool", kiv, true, std::nullopt},
        {b1, "Evil.Tool", kiv, true, std::nullopt},
    };
    EXPECT_EQ(search.found(), expected);

    // The same bundle met again in the application list is not reported twice.
    ThreatSearch whole(f.checker(), f.context(), {}, nullptr, cancel);
    const std::vector<ThreatMatch> all = whole.run({});
    // The bundle lies in the user's Applications folder, so a full run meets it by two ways.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [&](const ThreatMatch& m) { return m.path == evilApp; }), 1);
    // Equal sizes mean that no path was reported twice, whichever step found it.
    EXPECT_EQ(pathsOf(all).size(), all.size());
}

// The lock allows for reports sent from more than one thread. The list is returned only after scan
// has finished, so it needs no lock by then.
std::vector<ScanProgress> scanned(ThreatFixture& f, const CancellationFlag& cancel = CancellationFlag()) {
    std::vector<ScanProgress> sent;
    std::mutex lock;
    f.engine().scan(f.context(), {}, [&](const ScanProgress& p) {
        std::lock_guard<std::mutex> g(lock);
        sent.push_back(p);
    }, cancel);
    return sent;
}

TEST(ThreatSearch, ProgressAsSent) {
    ThreatFixture f;
    // 999 plain files and the bad one make 1,000, which gives two reports by file name.
    for (int k = 0; k < 999; ++k) writeFile(f.home + "/Downloads/f" + std::to_string(k), "plain text file");
    const std::string found = f.bad(f.home + "/Downloads/zz-bad");
    const std::vector<ScanProgress> sent = scanned(f);
    // Four reports up to the first place, two for files, four for the remaining places and the
    // final one make 11.
    ASSERT_EQ(sent.size(), 11u);
    // Until the end a report has no fraction and no size, so both are required to be empty here.
    auto is = [](const ScanProgress& p, const std::string& phase, std::optional<std::string> detail, std::int64_t items) {
        return p.phase == phase && p.detail == detail && !p.fraction && p.itemsFound == items && p.bytesFound == 0;
    };
    EXPECT_TRUE(is(sent[0], "Reading the threat lists", std::nullopt, 0));
    EXPECT_TRUE(is(sent[1], "Checking start-up programs", std::nullopt, 0));
    EXPECT_TRUE(is(sent[2], "Checking apps", std::nullopt, 0));
    EXPECT_TRUE(is(sent[3], "Checking files", "~/Downloads", 0));
    // Files 500 and 1,000 of the walk, by name.
    for (int k : {4, 5}) {
        // The folder may be listed in any order, so either kind of name can come up. The number of
        // items is left unchecked, because the bad file may lie before or after the 500th.
        EXPECT_EQ(sent[k].phase, "Checking files");
        ASSERT_TRUE(sent[k].detail);
        EXPECT_TRUE(sent[k].detail->starts_with("f") || *sent[k].detail == "zz-bad") << *sent[k].detail;
    }
    // Downloads has been walked completely by now, so its one threat is counted. Places in the
    // home folder are shortened with "~" and the others are shown in full.
    EXPECT_TRUE(is(sent[6], "Checking files", "~/Desktop", 1));
    EXPECT_TRUE(is(sent[7], "Checking files", f.root + "/Users/Shared", 1));
    EXPECT_TRUE(is(sent[8], "Checking files", f.root + "/private/tmp", 1));
    EXPECT_TRUE(is(sent[9], "Checking files", f.root + "/private/var/tmp", 1));
    EXPECT_EQ(sent[10].phase, "Done");
    EXPECT_EQ(sent[10].fraction, 1.0);
    EXPECT_EQ(sent[10].itemsFound, 1);
    // The size is first given in the last report; the earlier ones carried zero.
    EXPECT_GT(sent[10].bytesFound, 0);

    // Every 500th file of all the walks, wherever it lies.
    for (const auto& [files, reports] : std::vector<std::pair<int, int>>{{499, 0}, {500, 1}, {1499, 2}}) {
        // Odd numbers go to Downloads and even ones to Desktop. With 500 files each folder holds
        // only 250, so a report appears only if the count carries on from one place to the next.
        // 1,499 files contain two full steps of 500.
        ThreatFixture many;
        for (int k = 0; k < files; ++k)
            writeFile(many.home + (k % 2 ? "/Downloads/f" : "/Desktop/f") + std::to_string(k), "plain text file");
        int sentForFiles = 0;
        CancellationFlag cancel;
        ThreatSearch search(many.checker(), many.context(), {}, nullptr, cancel, [&](const ScanProgress& p) {
            // Reports for places share this phase but give a path beginning with "/" or "~". A
            // report for a file gives the bare name, which tells them apart.
            sentForFiles += p.phase == "Checking files" && p.detail && !p.detail->starts_with("/") &&
                            !p.detail->starts_with("~");
        });
        search.run({});
        EXPECT_EQ(search.looked(), files);
        EXPECT_EQ(sentForFiles, reports) << files << " files";
    }

    ThreatFixture empty;
    const std::vector<ScanProgress> nothing = scanned(empty);
    // An empty scan still finishes properly, with a full fraction and nothing found.
    EXPECT_EQ(nothing.back(), (ScanProgress{"Done", std::nullopt, 1.0, 0, 0}));
    // Without a progress function the scan must work as well, and no threat means no category, not
    // an empty one.
    EXPECT_TRUE(empty.engine().scan(empty.context(), {}, nullptr, CancellationFlag()).categories.empty());
}

// Stop is seen before an app, before a place and before an entry: the scan throws, sends no
// "Done", and opens nothing after the stop.
TEST(ThreatSearch, AStopEndsTheScanWhereItIsSeen) {
    struct Case {
        std::string what;
        // With an app present the next check for a stop comes before that app; without one it
        // comes before the first place. This lets one and the same report lead to two different
        // stopping points.
        bool withApp;
        std::string stopAt;  // the phase (and detail) whose report raises the flag
        std::string lastPhase;
    };
    // In the first two cases the flag goes up at "Checking apps", so no place is announced any
    // more. In the third the report for Downloads has already gone out, and the stop is seen
    // before its first entry is opened.
    const std::vector<Case> cases{
        {"before an app", true, "Checking apps", "Checking apps"},
        {"before a place", false, "Checking apps", "Checking apps"},
        {"before an entry", false, "Checking files ~/Downloads", "Checking files"},
    };
    for (const Case& c : cases) {
        ThreatFixture f;
        const std::string file = f.bad(f.home + "/Downloads/bad");
        // Without an app both watches look at the planted file; with one, the first watches the
        // bundle's Info.plist.
        const std::string info = c.withApp ? f.app(f.root + "/Applications/A.app", "Bundle") + "/Contents/Info.plist" : file;
        // Started after the files have been written, so that the fixture's own opening of them
        // does not count.
        test::OpenWatch watch(info);
        test::OpenWatch fileWatch(file);
        CancellationFlag cancel;
        std::vector<ScanProgress> sent;
        auto progress = [&](const ScanProgress& p) {
            sent.push_back(p);
            // Phase and detail are joined by a space, so the third case matches the report for
            // Downloads alone and not those for other places.
            if (p.phase + (p.detail ? " " + *p.detail : "") == c.stopAt) cancel.cancel();
        };
        // A stop comes out as an exception, so the caller does not receive a partial result that
        // looks complete.
        EXPECT_THROW(f.engine().scan(f.context(), {}, progress, cancel), Cancelled) << c.what;
        ASSERT_FALSE(sent.empty());
        // The last report is the very one that raised the flag: nothing was sent after it.
        EXPECT_EQ(sent.back().phase, c.lastPhase) << c.what;
        EXPECT_FALSE(watch.opened()) << c.what;
        EXPECT_FALSE(fileWatch.opened()) << c.what;
    }
}

}  // namespace
}  // namespace kiv
