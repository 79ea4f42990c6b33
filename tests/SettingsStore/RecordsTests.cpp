// The records beside the settings, the scan preferences made from them, the clean-up command run
// after the app has quit, and domains shared with python's plistlib.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "PlatformKit/WriteBehind.h"
#include "SettingsStore/SettingsStore.h"
#include "TestSupport/TestSupport.h"

extern char** environ;

namespace kiv {
namespace {

using platform::PropertyList;
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Members are initialised in the order declared: the defaults, the store over them, the counter,
// and last the subscription that counts. They are destroyed in reverse, so the subscription goes
// before the store. Its callback holds this, so a Fixture must stay where it was made.
struct Fixture {
    std::shared_ptr<platform::InMemoryUserDefaults> defaults;
    std::unique_ptr<SettingsStore> store;
    int notified = 0;
    Subscription subscription;

    // The stored values are in the defaults before the store is built, as if an earlier launch had
    // left them.
    explicit Fixture(PropertyList::Dictionary stored = {}, std::vector<std::string> languages = {})
        : defaults(std::make_shared<platform::InMemoryUserDefaults>(std::move(stored))),
          store(std::make_unique<SettingsStore>(defaults,
                                                std::make_shared<platform::FakePreferredLanguages>(std::move(languages)))),
          subscription(store->subscribe([this] { ++notified; })) {}
};

TEST(SettingsRecords, AssignAndReadEachRecordAndOnlySomeNotify) {
    Fixture f;
    const Date when = dateFromSeconds(1700000000.5);
    struct Row {
        const char* key;
        std::function<void()> assign, clear;
        // Whether writing the record tells subscribers. Clearing it must behave the same way.
        bool notifies;
    };
    const Row rows[] = {
        {"lastRuleCheck", [&] { f.store->setLastRuleCheck(when); }, [&] { f.store->setLastRuleCheck(std::nullopt); }, false},
        {"lastSmartScan", [&] { f.store->setLastSmartScan(when); }, [&] { f.store->setLastSmartScan(std::nullopt); }, true},
        {"lastSmartScanJunk", [&] { f.store->setLastSmartScanJunk(500); }, [&] { f.store->setLastSmartScanJunk(std::nullopt); }, false},
        {"lastThreatScan", [&] { f.store->setLastThreatScan(when); }, [&] { f.store->setLastThreatScan(std::nullopt); }, true},
        {"threatsFound", [&] { f.store->setThreatsFound(2); }, [&] { f.store->setThreatsFound(std::nullopt); }, true},
        {"lastSeenVersion", [&] { f.store->setLastSeenVersion("1.2"); }, [&] { f.store->setLastSeenVersion(std::nullopt); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // The fixture is shared by all the rows, so notifications are counted from here and not
        // from zero.
        int before = f.notified;
        // A notification comes after the write, so a subscriber reads the new record.
        bool sawStored = false;
        // Looks in the defaults from inside the callback, which shows that the value was already
        // stored when the notification came.
        auto check = f.store->subscribe([&] { sawStored = f.defaults->object(row.key).has_value(); });
        row.assign();
        EXPECT_TRUE(f.defaults->object(row.key));
        EXPECT_EQ(f.notified - before, row.notifies ? 1 : 0);
        // For a silent record the callback does not run, so the flag stays false.
        EXPECT_EQ(sawStored, row.notifies);
        check.cancel();
        row.clear();
        EXPECT_FALSE(f.defaults->object(row.key));
        // One notification for the assignment and one for the clearing.
        EXPECT_EQ(f.notified - before, row.notifies ? 2 : 0);
    }
    f.store->setLastSmartScan(when);
    // Zero threats is a result of its own and must read back as 0, not as "no record".
    f.store->setThreatsFound(0);
    f.store->setLastSeenVersion("2.0");
    EXPECT_EQ(f.store->lastSmartScan(), when);
    EXPECT_EQ(f.store->threatsFound(), 0);
    EXPECT_EQ(f.store->lastSeenVersion(), "2.0");
}

TEST(SettingsRecords, MistypedRecordsReadAsNone) {
    // Each value is a near miss: a number, a text or a boolean where a date belongs, a real where
    // a count belongs, a number where a version text belongs. They read as none and are not
    // converted.
    Fixture f(PropertyList::Dictionary{
        {"lastRuleCheck", 1700000000}, {"lastSmartScan", "yesterday"}, {"threatsFound", 2.0},
        {"lastSeenVersion", 3},        {"lastThreatScan", true},
    });
    EXPECT_FALSE(f.store->lastRuleCheck());
    EXPECT_FALSE(f.store->lastSmartScan());
    EXPECT_FALSE(f.store->threatsFound());
    EXPECT_FALSE(f.store->lastSeenVersion());
    EXPECT_FALSE(f.store->lastThreatScan());
}

TEST(SettingsRecords, JunkReadsAnyNumberSaturatingAndCleaningNeverOverflows) {
    // Fractions are cut towards zero, so 1500.9 gives 1500 and -3.5 gives -3. Numbers beyond the
    // range stop at its ends. Text, booleans and NaN are not numbers here and read as none.
    const std::pair<PropertyList, std::optional<std::int64_t>> reads[] = {
        {12, 12},          {1500.9, 1500},   {-3.5, -3},       {1e30, int64Max},
        {-1e30, std::numeric_limits<std::int64_t>::min()},      {PropertyList::Unsigned{UINT64_MAX}, int64Max},
        {"500", std::nullopt}, {true, std::nullopt}, {std::nan(""), std::nullopt},
    };
    for (const auto& [stored, expected] : reads) {
        Fixture f(PropertyList::Dictionary{{"lastSmartScanJunk", stored}});
        EXPECT_EQ(f.store->lastSmartScanJunk(), expected);
    }

    // Stored value, bytes cleaned, value afterwards. Zero or negative bytes change nothing,
    // cleaning more than is stored stops at 0, and a missing record stays missing. 1e30 is first
    // read as the largest integer, so taking 1 away leaves one less. In the last row a plain
    // subtraction would overflow, and the result is 0.
    const std::tuple<std::optional<PropertyList>, std::int64_t, std::optional<PropertyList>> cleans[] = {
        {500, 0, 500},
        {500, -10, 500},
        {500, 700, 0},
        {500, 200, 300},
        {500, 499, 1},
        {std::nullopt, 100, std::nullopt},
        {1e30, 1, int64Max - 1},
        {std::numeric_limits<std::int64_t>::min(), int64Max, 0},
    };
    for (const auto& [stored, bytes, after] : cleans) {
        PropertyList::Dictionary d;
        // Without a value the key is left out altogether, which is not the same as storing zero.
        if (stored) d.emplace("lastSmartScanJunk", *stored);
        Fixture f(d);
        f.store->junkCleaned(bytes);
        EXPECT_EQ(f.defaults->object("lastSmartScanJunk"), after) << bytes;
        // The junk record is silent, through this path as well as through its setter.
        EXPECT_EQ(f.notified, 0);
    }
}

TEST(SettingsRecords, TaskRunsAreKeptAsSecondsAndADamagedDictionaryIsReplaced) {
    Fixture f;
    EXPECT_FALSE(f.store->lastRun("flushDNS"));
    const Date when = dateFromSeconds(1700000000.123456789);
    bool sawEntry = false;
    // Reads through the store inside the callback, so the run must be recorded before subscribers
    // are told.
    auto check = f.store->subscribe([&] { sawEntry = f.store->lastRun("flushDNS").has_value(); });
    f.store->recordRun("flushDNS", when);
    EXPECT_TRUE(sawEntry);
    EXPECT_EQ(f.notified, 1);
    EXPECT_EQ(f.store->lastRun("flushDNS"), when);
    f.store->recordRun("freeMemory", dateFromSeconds(5));
    // The second run is added beside the first, and both are stored as real numbers of seconds,
    // even the whole number 5.
    EXPECT_EQ(*f.defaults->object("taskLastRun"),
              PropertyList(PropertyList::Dictionary{{"flushDNS", 1700000000.123456789}, {"freeMemory", 5.0}}));

    Fixture damaged(PropertyList::Dictionary{
        {"taskLastRun", PropertyList::Dictionary{{"freeMemory", 1700000000}, {"flushDNS", "never"}}}});
    // One entry that is not a number spoils the whole dictionary, so the sound freeMemory entry
    // reads as none too. The next recorded run then replaces the dictionary instead of adding to
    // it.
    EXPECT_FALSE(damaged.store->lastRun("freeMemory"));
    EXPECT_FALSE(damaged.store->lastRun("flushDNS"));
    damaged.store->recordRun("thinSnapshots", dateFromSeconds(10));
    EXPECT_EQ(*damaged.defaults->object("taskLastRun"),
              PropertyList(PropertyList::Dictionary{{"thinSnapshots", 10.0}}));

    Fixture whole(PropertyList::Dictionary{{"taskLastRun", "not a dictionary"}});
    whole.store->recordRun("flushDNS", dateFromSeconds(1));
    EXPECT_EQ(whole.store->lastRun("flushDNS"), dateFromSeconds(1));
    // Whole numbers alone are accepted as seconds, so the damage above came from the text entry
    // and not from the integer beside it.
    Fixture integers(PropertyList::Dictionary{{"taskLastRun", PropertyList::Dictionary{{"flushDNS", 1700000000}}}});
    EXPECT_EQ(integers.store->lastRun("flushDNS"), dateFromSeconds(1700000000));
}

TEST(SettingsRecords, PreferencesFollowTheSettingsWithTheirLimits) {
    struct Row {
        PropertyList::Dictionary stored;
        std::int64_t largeFileMinBytes, oldFileAgeDays, duplicateMinBytes;
    };
    // A megabyte is 1,000,000 bytes. Large files have a floor of 1 MB, age a floor of one day,
    // duplicates a floor of 0. 9223372036854 megabytes still fit in 64 bits, while 9223372036855
    // would overflow and stop at the largest integer. A setting left out of a row takes its
    // default.
    const Row rows[] = {
        {{}, 50000000, 365, 1000000},
        {{{"largeFileMegabytes", 0}, {"oldFileDays", 0}, {"duplicateMegabytes", -5}}, 1000000, 1, 0},
        {{{"largeFileMegabytes", -7}, {"oldFileDays", -1}, {"duplicateMegabytes", 0}}, 1000000, 1, 0},
        {{{"largeFileMegabytes", 9223372036854}, {"duplicateMegabytes", 9223372036855}}, 9223372036854000000, 365, int64Max},
        {{{"largeFileMegabytes", int64Max}, {"oldFileDays", int64Max}}, int64Max, int64Max, 1000000},
    };
    for (const auto& row : rows) {
        Fixture f(row.stored, {"de-DE", "en"});
        ScanPreferences p = f.store->preferences();
        EXPECT_EQ(p.largeFileMinBytes, row.largeFileMinBytes);
        EXPECT_EQ(p.oldFileAgeDays, row.oldFileAgeDays);
        EXPECT_EQ(p.duplicateMinBytes, row.duplicateMinBytes);
        // English is added after the preferred languages even when it is already among them, hence
        // "en" twice.
        EXPECT_EQ(p.keptLanguages, (std::vector<std::string>{"de-DE", "en", "en"}));
    }
    Fixture f({}, {});
    ScanPreferences defaults;
    defaults.keptLanguages = {"en"};
    // Compares whole objects, so the store's defaults and those of ScanPreferences must agree.
    // With no preferred language, "en" alone is kept.
    EXPECT_EQ(f.store->preferences(), defaults);
    f.store->skipCloudFolders.set(false);
    f.store->showHiddenInMap.set(false);
    f.store->includeLanguageFiles.set(true);
    f.store->disabledJunkCategories.set({"userLogs"});
    ScanPreferences p = f.store->preferences();
    EXPECT_FALSE(p.skipCloudFolders);
    EXPECT_FALSE(p.showHiddenInStorageMap);
    EXPECT_TRUE(p.includeLanguageFiles);
    EXPECT_EQ(p.disabledJunkCategories, (std::set<std::string>{"userLogs"}));
}

// Started in `folder`, where a name taken apart by the shell would leave its traces.
pid_t spawn(const SettingsStore::Command& command, const std::string& folder) {
    // By convention the first argument is the program itself. The pointers are borrowed from the
    // command, which must outlive the call, and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(command.executable.c_str())};
    for (const auto& a : command.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The child gets this one variable instead of the test's environment. The script calls sleep
    // without a path and needs it.
    char path[] = "PATH=/usr/bin:/bin";
    char* env[] = {path, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the folder in the child alone, so the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    EXPECT_EQ(posix_spawn(&pid, command.executable.c_str(), &actions, nullptr, argv.data(), env), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Retries when a signal interrupts the wait. It also reaps the child, which frees its process id.
// The raw status is returned, so callers take the exit code out with WEXITSTATUS.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// True once the script sleeps in its waiting loop ("sleep 0.2", not the final "sleep 2"), so its
// probe found the watched process alive.
bool waitForLoopOf(pid_t pid) {
    // Linux lists a thread's children here, and the main thread has the same id as its process.
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < deadline;) {
        // Opened anew on each pass, since the list changes as the script starts one sleep after
        // another.
        std::ifstream in(children);
        for (std::string child; in >> child;) {
            std::ifstream cmdline("/proc/" + child + "/cmdline");
            std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
            // The kernel ends each argument with a NUL, so the length is given: 6 bytes for
            // "sleep" and 4 for "0.2", 10 in all. The literal is split because "\0" followed
            // directly by "0" would be read as one octal escape.
            if (command == std::string("sleep\0" "0.2\0", 10)) return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST(RemovalAfterQuit, TheCommandIsTheScriptWithItsArgumentsApart) {
    // After "sh -c script", the further arguments become $0, $1 and $2: the domain, the file and
    // the process id. They stay outside the script text, so the shell does not parse them as code.
    // The loop probes at most 300 times, 0.2 seconds apart, about a minute, and goes on even if
    // the process is still there.
    auto c = SettingsStore::removalAfterQuit("com.kiv.tidewell.mac", "/tmp/x.plist", 4242);
    EXPECT_EQ(c.executable, "/bin/sh");
    ASSERT_EQ(c.arguments.size(), 5u);
    EXPECT_EQ(c.arguments[0], "-c");
    EXPECT_EQ(c.arguments[1],
              "n=0; while kill -0 \"$2\" 2>/dev/null && [ $n -lt 300 ]; do sleep 0.2; n=$((n+1)); done; sleep 2; "
              "/usr/bin/defaults delete \"$0\" >/dev/null 2>&1; /bin/rm -f \"$1\"");
    EXPECT_EQ(c.arguments[1].size(), 158u);
    EXPECT_EQ(std::vector<std::string>(c.arguments.begin() + 2, c.arguments.end()),
              (std::vector<std::string>{"com.kiv.tidewell.mac", "/tmp/x.plist", "4242"}));
}

TEST(RemovalAfterQuit, RunUnderTheShellItWaitsForTheProcessThenRemovesTheFile) {
    test::TempDir dir;
    // A file name that would split or run something if the script took it apart.
    const std::string live = dir / "a b \"c\" $(touch pwned) 'd'.plist";
    const std::string gone = dir / "gone.plist";
    test::writeFile(live, "x");
    test::writeFile(gone, "x");
    test::writeFile(dir / "a", "kept");
    test::writeFile(dir / "b", "kept");

    pid_t ended = fork();
    // _exit leaves without running the exit handlers that the child inherited from the test
    // program.
    if (ended == 0) _exit(0);
    // Reaping it removes the process id, so the script's first probe fails and it skips its loop.
    waitFor(ended);
    pid_t alive = fork();
    if (alive == 0) {
        // Sleeps until the signal sent further down, so the second script has a living process to
        // wait for.
        pause();
        _exit(0);
    }

    pid_t quick = spawn(SettingsStore::removalAfterQuit("com.example.gone", gone, ended), dir.path());
    pid_t waiting = spawn(SettingsStore::removalAfterQuit("com.example.live", live, alive), dir.path());
    // Without this wait the file could still exist merely because the script had not started yet.
    ASSERT_TRUE(waitForLoopOf(waiting));
    EXPECT_TRUE(test::exists(live));
    // Its parent must reap it too: a zombie still answers the probe.
    kill(alive, SIGKILL);
    waitFor(alive);

    // The exit code is that of the script's last command, rm. A failing defaults command before it
    // does not count, since the commands are joined by semicolons.
    EXPECT_EQ(WEXITSTATUS(waitFor(quick)), 0);
    EXPECT_EQ(WEXITSTATUS(waitFor(waiting)), 0);
    auto left = test::entries(dir.path());
    std::sort(left.begin(), left.end());
    // Both property lists are gone and nothing else changed. A name split at its spaces would have
    // removed "a" or "b", and a name run as code would have left a file called "pwned".
    EXPECT_EQ(left, (std::vector<std::string>{"a", "b"}));
}

// The path reaches the script as sys.argv[1]. Error output is merged into the result, so a Python
// traceback shows in the test's failure message.
std::string python(const std::string& script, const std::string& path) {
    auto out = test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(path) + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    return out.out;
}

TEST(SettingsDomainFile, WhatTheStoreWritesReadsInPlistlibWithTheSameTypes) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    {
        // The inner block ends the store's life before Python opens the file.
        SettingsStore store(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
        store.playSounds.set(false);
        store.onboardingPage.set(2);
        // Given in one order and expected sorted in the file, because this setting is a set. The
        // favourite tools below are a list and keep their order.
        store.disabledJunkCategories.set({"userLogs", "aiModels"});
        store.threatDepth.set(ThreatScanDepth::deep);
        store.favouriteTools.set({"memory", "cleanup"});
        store.setLastSmartScan(dateFromSeconds(1714979289));
        store.setThreatsFound(3);
        store.recordRun("flushDNS", dateFromSeconds(1700000000.5));
    }
    const std::string file = home / "Library/Preferences/com.kiv.tidewell.mac.plist";
    // Checks the signature of a binary property list first, then goes back to the start for
    // plistlib. Printing type names tells a boolean from an integer and a real from a whole
    // number, which values alone would not.
    EXPECT_EQ(python(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    assert f.read(8) == b"bplist00"
    f.seek(0)
    value = plistlib.load(f)
for key in sorted(value):
    print(key, type(value[key]).__name__, repr(value[key]))
)", file),
              "disabledJunkCategories list ['aiModels', 'userLogs']\n"
              "favouriteTools list ['memory', 'cleanup']\n"
              "lastSmartScan datetime datetime.datetime(2024, 5, 6, 7, 8, 9)\n"
              "onboardingPage int 2\n"
              "playSounds bool False\n"
              "taskLastRun dict {'flushDNS': 1700000000.5}\n"
              "threatDepth str 'deep'\n"
              "threatsFound int 3\n");

    // The next launch, or the MCP server, starts from the stored values.
    SettingsStore next(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
    EXPECT_FALSE(next.playSounds.value());
    EXPECT_EQ(next.threatDepth.value(), ThreatScanDepth::deep);
    EXPECT_EQ(next.threatsFound(), 3);
    EXPECT_EQ(next.lastRun("flushDNS"), dateFromSeconds(1700000000.5));
}

TEST(SettingsDomainFile, AnotherProgramsFarFutureDateSurvivesEveryChangeAndEraseAll) {
    test::TempDir home;
    Locations locations(home.path(), "/", 501);
    const std::string file = home / "Library/Preferences/com.kiv.tidewell.mac.plist";
    test::makeDirs(home / "Library/Preferences");
    python(R"(
import datetime, plistlib, sys
value = {"otherProgram.expires": datetime.datetime(2200, 1, 1), "playSounds": True}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.FMT_BINARY)
)", file);
    // 2200-01-01 00:00:00 UTC in seconds since 1970, the same moment the Python script stores.
    const Date expires = dateFromSeconds(7258118400);
    {
        SettingsStore store(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
        store.playSounds.set(false);
        store.onboardingPage.set(1);
    }
    SettingsStore next(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
    EXPECT_FALSE(next.playSounds.value());
    EXPECT_EQ(next.onboardingPage.value(), 1);
    // Opened afresh, so the date is read back after the store has rewritten the file around it.
    EXPECT_EQ(platform::openUserDefaults(locations, SettingsStore::domain)->date("otherProgram.expires"), expires);

    EXPECT_NO_THROW(next.eraseAll());
    // The check below reads the file itself and not the store, so pending writes must reach the
    // disk first.
    platform::WriteBehind::flushAll();
    // Erasing takes out the store's own keys and leaves the other program's entry with its value
    // and type.
    EXPECT_EQ(platform::PropertyList::fromFile(file),
              PropertyList(PropertyList::Dictionary{{"otherProgram.expires", expires}}));
}

TEST(SettingsDomainFile, AFileWithANulInAKeyOrValueReadsAsDefaults) {
    for (const auto& [what, bytes] : test::propertyListsWithNulTexts()) {
        SCOPED_TRACE(what);
        test::TempDir home;
        Locations locations(home.path(), "/", 501);
        test::writeFile(home / "Library/Preferences/com.kiv.tidewell.mac.plist", bytes);
        SettingsStore store(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
        // The default is true, so the damaged file neither throws nor turns the setting off.
        EXPECT_TRUE(store.playSounds.value());
        store.playSounds.set(false);
        // A write after the failed read takes effect: a second store over the same file sees the
        // new value.
        EXPECT_FALSE(SettingsStore(platform::openUserDefaults(locations, SettingsStore::domain), nullptr).playSounds.value());
    }
}

TEST(SettingsDomainFile, WhatPlistlibWritesReadsWithTheRightTypes) {
    // The same expectations hold for both formats, so the reader has to recognise the format from
    // the file.
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        SCOPED_TRACE(format);
        test::TempDir home;
        Locations locations(home.path(), "/", 501);
        test::makeDirs(home / "Library/Preferences");
        // The Python text stops after "plistlib." so that the format name and the closing bracket
        // can be joined on.
        python(std::string(R"(
import datetime, plistlib, sys
value = {
    "playSounds": False, "scanDiskImages": 1, "onboardingPage": 2, "threatDepth": "quick",
    "dismissedAnnouncements": ["x", "y"], "lastThreatScan": datetime.datetime(2024, 5, 6, 7, 8, 9),
    "lastSmartScanJunk": 1500.0, "threatsFound": 4, "taskLastRun": {"freeMemory": 1700000000.5},
    "lowDiskGigabytes": 2**64 - 1,
}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(value, f, fmt=plistlib.)") + format + ")\n",
               home / "Library/Preferences/com.kiv.tidewell.mac.plist");
        SettingsStore store(platform::openUserDefaults(locations, SettingsStore::domain), nullptr);
        EXPECT_FALSE(store.playSounds.value());
        // The file holds the integer 1, which is not taken for true.
        EXPECT_FALSE(store.scanDiskImages.value());
        EXPECT_EQ(store.onboardingPage.value(), 2);
        EXPECT_EQ(store.threatDepth.value(), ThreatScanDepth::quick);
        EXPECT_EQ(store.dismissedAnnouncements.value(), (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(store.lastThreatScan(), dateFromSeconds(1714979289));
        // Stored as the real 1500.0: the junk record accepts any number, unlike the threat count,
        // which must be a whole one.
        EXPECT_EQ(store.lastSmartScanJunk(), 1500);
        EXPECT_EQ(store.threatsFound(), 4);
        EXPECT_EQ(store.lastRun("freeMemory"), dateFromSeconds(1700000000.5));
        // 2^64 - 1 does not fit a signed 64-bit integer, so the setting reads as 10 instead of a
        // wrapped or cut value.
        EXPECT_EQ(store.lowDiskGigabytes.value(), 10);
    }
}

}  // namespace
}  // namespace kiv
