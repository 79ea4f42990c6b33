// A home folder and system root shaped like a Mac's, with junk in the places the built-in pack
// looks, fixture drives with Trash folders, and a junk engine over them. Sizes differ by more than
// a block, so "largest first" has one answer.
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>

#include "JunkEngine/JunkEngine.h"
#include "JunkEngine/JunkTestSupport.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/Trash.h"
#include "RulesKit/BundledRulePack.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

// Members build on the ones above them, such as `locations` on `home`, `root` and `uid`, so their
// order matters. The lambdas made in `engine` keep a pointer to the fixture, which must outlive
// any engine it hands out.
struct MacFixture {
    test::TempDir root{"kiv-junk-mac"};
    std::string home = root / "Users/kim";
    std::uint32_t uid = static_cast<std::uint32_t>(::geteuid());
    Locations locations{home, root.path(), uid};
    test::TempDir drives{"kiv-junk-drives"};
    // Counts how often the drives were asked for. It is atomic, so calls from several threads are
    // counted correctly.
    std::atomic<int> volumeCalls{0};
    // Runs inside `volumes`, after the count goes up and before the list is returned, so a test
    // can act in the middle of a scan. Left empty, it is skipped.
    std::function<void()> onVolumes;
    std::shared_ptr<platform::FakeAppLookup> lookup = std::make_shared<platform::FakeAppLookup>();
    JunkServices services{std::make_shared<AppNames>(lookup),
                          platform::makeDateFormatter("en_US", platform::makeTimeZone("UTC"))};
    // Removals through this gate are real but stay in the fixture: the fake Trash is a folder
    // under `root`.
    std::shared_ptr<RemovalGate> gate = std::make_shared<RemovalGate>(
        ProtectedPaths(locations), false, nullptr, std::make_shared<platform::FakeTrash>(root / "FakeTrash"));
    Date fixedNow = dateFromSeconds(1767225600);  // 2026-01-01

    std::string caches = home + "/Library/Caches";
    std::string userTrash = home + "/.Trash";
    // Drives keep a separate Trash folder for each user, named by the user's number, so the path
    // has to use the same `uid` as `locations`.
    std::string usbTrash = drives / ("USB/.Trashes/" + std::to_string(uid));

    MacFixture() {
        test::makeDirs(root / "FakeTrash");
        lookup->setPaths("com.example.notes", {root / "Applications/Notes.app"});
        lookup->setPaths("com.example.pages", {root / "Applications/Pages.app"});
        put(caches + "/com.example.notes/db", 50000);
        put(caches + "/org.tool.big/blob", 120000);
        put(caches + "/small.cache", 9000);
        put(home + "/Library/Containers/com.example.pages/Data/Library/Caches/c", 30000);
        put(home + "/Library/Logs/Tool/run.log", 20000);
        put(root / "Library/Caches/com.vendor.daemon/c", 40000);
        put(root / "Library/Logs/Vendor/v.log", 15000);
        put(home + "/Library/Developer/Xcode/DerivedData/App-abc/b", 70000);
        put(home + "/Library/Developer/CoreSimulator/Caches/dyld/c", 25000);
        const std::string backup = home + "/Library/Application Support/MobileSync/Backup/udid1";
        put(backup + "/Manifest.db", 60000);
        test::writeFile(backup + "/Info.plist",
                        platform::PropertyList(platform::PropertyList::Dictionary{{"Device Name", "Kim's iPhone"}}).toXML());
        put(home + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/X/att.pdf", 11000);
        put(userTrash + "/old.zip", 80000);
        // An entry of 0 bytes beside one of 80,000, so the Trash has something in it that adds
        // nothing to its size.
        put(userTrash + "/empty.txt", 0);
        put(usbTrash + "/movie.mov", 90000);
        // Locked and Startup have the same Trash layout as USB. They differ only in the flags
        // `volumes` gives them, read-only and startup drive, so different treatment of their files
        // must come from those flags.
        put(drives / ("Locked/.Trashes/" + std::to_string(uid) + "/kept.bin"), 5000);
        put(drives / ("Startup/.Trashes/" + std::to_string(uid) + "/kept.bin"), 5000);
    }

    static void put(const std::string& path, size_t bytes) { test::writeFile(path, std::string(bytes, 'j')); }

    std::vector<VolumeInfo> volumes() {
        ++volumeCalls;
        if (onVolumes) onVolumes();
        return {{.path = drives / "Startup", .name = "Macintosh HD", .isRoot = true},
                {.path = drives / "USB", .name = "USB"},
                {.path = drives / "Locked", .name = "Locked", .isReadOnly = true}};
    }

    ScanContext context(bool fullDiskAccess = true) const { return ScanContext{locations, fullDiskAccess, {}, {}, {}}; }

    // The cache path lies in a folder the constructor does not make, so there is no cached pack
    // beside the one passed in.
    std::shared_ptr<RulePackStore> store(RulePack pack = BundledRulePack::pack()) const {
        return std::make_shared<RulePackStore>(std::move(pack), root / "no-cache/rules.signed.json", 100, "");
    }

    // Each call makes a new store and cleaner, but all engines share the fixture's gate, services
    // and drive count. By default there are no extra finders and no privileged runner. The clock
    // always answers `fixedNow`.
    std::unique_ptr<JunkEngine> engine(std::shared_ptr<const JunkExtras> extras = nullptr,
                                       std::shared_ptr<PrivilegedRunning> runner = nullptr,
                                       RulePack pack = BundledRulePack::pack()) {
        auto cleaner = std::make_shared<ItemCleaner>(gate, std::move(runner), uid);
        return std::make_unique<JunkEngine>(
            store(std::move(pack)), cleaner, [this] { return volumes(); }, locations, services, std::move(extras),
            [this] { return fixedNow; });
    }
};

}  // namespace kiv
