// The ten abilities over a fixture home: stand-in scans, a real database file, fixture trees for
// the machine's facts, and sizes checked against an independent count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <thread>

#include "AssistantFixture.h"
#include "AssistantKit/FolderExplainer.h"
#include "AssistantKit/MacAbilities.h"
#include "CleanerCore/Bytes.h"
#include "CleanerCore/Cancelled.h"
#include "Storage/CleanerDatabase.h"
#include "TestSupport/TestSupport.h"

namespace kiv {

// Lets googletest print both parts of an answer when a comparison fails. It finds PrintTo through
// the namespace of the argument, so this must stay outside the unnamed namespace below, where that
// lookup would miss it.
void PrintTo(const AbilityAnswer& a, std::ostream* os) {
    *os << "\n" << a.text << "\n";
    if (a.action) *os << "action: " << area::rawValue(a.action->area) << " | " << a.action->title << " | " << a.action->detail;
}

namespace {

using test::TempDir;
using test::writeFile;

using test::category;
using test::FixtureHome;
using test::GB;
using test::item;
using test::MB;
using test::resultOf;

// Covers both directions: from what a person or the model typed to an absolute path, and from a
// path to the text shown in answers.
TEST(MacAbilities, ResolvingAndShowingPaths) {
    FixtureHome f;
    const MacAbilities a = f.abilities();
    const std::string& h = f.home;
    test::makeDirs(h + "/Music");
    test::makeDirs(f.root / "outside");
    // Links from inside the home to a folder outside it, the case that separates resolving a path
    // from just joining text.
    ASSERT_EQ(::symlink((f.root / "outside").c_str(), (h + "/out").c_str()), 0);
    // Blank input gives no path. Otherwise surrounding white space is trimmed, "~" alone or before
    // a slash means the home, and other relative names are taken from the home, so "~x" is a plain
    // name in it. Dots and trailing slashes are folded, and a path need not exist: neither
    // Documents nor "a" does here.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> resolved;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \n\t", std::nullopt},
        {"~", h},
        {" ~ ", h},
        {"~/x", h + "/x"},
        {"~/Music/", h + "/Music"},
        {" ~/Music \n", h + "/Music"},
        {"~/a/../Music", h + "/Music"},
        {"Documents", h + "/Documents"},
        {"~x", h + "/~x"},
        {"/etc", "/etc"},
        {"/etc/../etc/./", "/etc"},
        {"~/out", f.root / "outside"},  // a link out of the home resolves to where it leads
    };
    for (const auto& c : cases) EXPECT_EQ(a.resolvePath(c.text), c.resolved) << c.text.value_or("(none)");

    EXPECT_EQ(a.displayPath(h), "your home folder");
    EXPECT_EQ(a.displayPath(h + "/Music"), "~/Music");
    // Invalid bytes become the replacement character for display only. The result may no longer
    // name the file, so it must not be used as a path again.
    EXPECT_EQ(a.displayPath(h + "/n\xFF"), "~/n\uFFFD");
    // The home must match as a whole component: a sibling whose name merely begins with "home" is
    // shown in full.
    EXPECT_EQ(a.displayPath(h + "Old/x"), h + "Old/x");
    EXPECT_EQ(a.displayPath("/etc"), "/etc");
}

TEST(MacAbilities, Explain) {
    FixtureHome f;
    writeFile(f.home + "/Documents/letter.txt", std::string(3000, 'l'));
    const MacAbilities a = f.abilities();
    // The expected text is built from the same two steps, reading the facts and explaining them,
    // so the size sentence fits whatever the file system allocated.
    const auto facts = FolderExplainer::Facts::read(f.home + "/Documents");
    const std::string documents = FolderExplainer::explain(facts, f.home, a.services());
    // Guards the expectation itself: if the explainer did not know the folder, both sides would
    // agree on the fallback and the cases below would prove little.
    EXPECT_TRUE(documents.starts_with("Your documents. Only you know what to keep;")) << documents;

    // The message for a missing path repeats the argument as given, spaces included and only
    // invalid bytes replaced. Three spaces thus give "at", one space, the three and a full stop.
    const struct {
        std::string argument;
        AbilityAnswer answer;
    } cases[] = {
        {"Documents", {documents, std::nullopt}},
        {"~/Documents", {documents, std::nullopt}},
        {"   ", {"There is nothing at    .", std::nullopt}},
        {"", {"There is nothing at .", std::nullopt}},
        {"~/missing", {"There is nothing at ~/missing.", std::nullopt}},
        {" ~/gone\xFF ", {"There is nothing at  ~/gone\uFFFD .", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(a.explain(c.argument), c.answer) << c.argument;
    // "~" explains the home folder itself, a place the table does not know.
    EXPECT_TRUE(a.explain("~").text.starts_with("“home” is not a place this app knows. It takes ")) << a.explain("~").text;
}

// A history that can be opened but not read, to show that the exception does not leave
// recentChanges.
class FailingHistory final : public HistoryStoring {
public:
    void append(const HistoryRecord&) override {}
    std::vector<HistoryRecord> records(std::optional<Area>, std::int64_t) override {
        throw std::runtime_error("database is locked");
    }
    void clear() override {}
};

TEST(MacAbilities, RecentChangesFromARealDatabase) {
    FixtureHome f;
    // No history was handed over, which gets its own sentence. That differs from a history that is
    // there but empty or failing.
    EXPECT_EQ(f.abilities().recentChanges(10), (AbilityAnswer{"History is not available.", std::nullopt}));
    const AbilityAnswer none{"Nothing has been cleaned with Kiv Tidewell yet.", std::nullopt};
    // A failed read gives the same answer as an empty history, and the error's text is not shown.
    EXPECT_EQ(f.abilities(std::make_shared<FailingHistory>()).recentChanges(10), none);

    auto database = std::make_shared<CleanerDatabase>(f.root / "cleaner.sqlite");
    const MacAbilities a = f.abilities(database);
    EXPECT_EQ(a.recentChanges(10), none);

    // Fills only the fields that the answer prints; the others keep their defaults.
    auto record = [](double seconds, Area area, std::string title, std::int64_t items, std::int64_t bytes) {
        HistoryRecord r;
        r.date = dateFromSeconds(seconds);
        r.area = area;
        r.title = std::move(title);
        r.itemCount = items;
        r.bytes = bytes;
        return r;
    };
    // The three records go in out of order, Mar 3, Mar 5 and then Mar 4. The answer lists the
    // newest first, so the order must come from the dates and not from the order of insertion.
    database->append(record(1741003200, Area::cleanup, "Cleanup", 5, 2'400'000'000));  // Mar 3, 12:00
    database->append(record(1741215600, Area::files, "Large files", 1, 700'000'000));   // Mar 5, 23:00
    database->append(record(1741100000, Area::smartScan, "Smart Scan", 0, 0));
    // U+202F, the narrow no-break space, stands between the time and PM, as United States English
    // formatting has it. An ordinary space here would not match.
    EXPECT_EQ(a.recentChanges(10).text,
              "Mar 5, 2025, 11:00\u202fPM — Large files: 1 item, 700 MB\n"
              "Mar 4, 2025, 2:53\u202fPM — Smart Scan: 0 items, 0 KB\n"
              "Mar 3, 2025, 12:00\u202fPM — Cleanup: 5 items, 2.4 GB");
    EXPECT_FALSE(a.recentChanges(10).action);

    // With the three above this makes 58 records, more than the most that one answer may list.
    for (int i = 0; i < 55; ++i) database->append(record(1700000000 + i, Area::cleanup, "Old", 2, 1000));
    // The last line has no line break after it, so the number of lines is one more than the number
    // of breaks.
    auto lines = [&](std::int64_t limit) {
        const std::string text = a.recentChanges(limit).text;
        return std::count(text.begin(), text.end(), '\n') + 1;
    };
    // The limit is held between 1 and 50: 0 and -3 give one line, and 51 or the largest integer
    // gives fifty.
    EXPECT_EQ(lines(0), 1);
    EXPECT_EQ(lines(-3), 1);
    EXPECT_EQ(lines(2), 2);
    EXPECT_EQ(lines(50), 50);
    EXPECT_EQ(lines(51), 50);
    EXPECT_EQ(lines(std::numeric_limits<std::int64_t>::max()), 50);
}

TEST(MacAbilities, JunkTotalsWhatIsTickedByDefault) {
    FixtureHome f;
    // Ticked by default means safe and not locked. That leaves 2 GB of the caches, without the 500
    // MB to review and the 300 MB locked, and 150 MB of logs, 2.15 GB together. Developer and
    // Empty add nothing and get no line.
    f.junk.result = resultOf({
        category("User caches", {item("/c/a", 2 * GB), item("/c/b", 500 * MB, SafetyLevel::review),
                                 item("/c/c", 300 * MB, SafetyLevel::safe, true)}),
        category("Developer", {item("/d/a", 9 * GB, SafetyLevel::review)}),
        category("Logs", {item("/l/a", 100 * MB), item("/l/b", 50 * MB)}),
        category("Empty", {}),
    });
    // abilities() copies the scan scripts when it is called. Every change to f.junk therefore
    // needs a new call, and an object made earlier would go on giving the old result.
    EXPECT_EQ(f.abilities().junk(),
              (AbilityAnswer{"2.15 GB can be cleaned safely:\nUser caches: 2 GB\nLogs: 150 MB",
                             SuggestedAction{"Review 2.15 GB in Cleanup", "Nothing is removed until you press Clean.",
                                             Area::cleanup}}));

    // Bytes found, but nothing ticked by default.
    f.junk.result = resultOf({category("Developer", {item("/d/a", 9 * GB, SafetyLevel::review),
                                                     item("/d/b", GB, SafetyLevel::safe, true)})});
    EXPECT_EQ(f.abilities().junk(), (AbilityAnswer{"No junk to clean right now.", std::nullopt}));
    f.junk.result = {};
    EXPECT_EQ(f.abilities().junk(), (AbilityAnswer{"No junk to clean right now.", std::nullopt}));

    f.junk.fail = [] { throw Cancelled(); };
    EXPECT_EQ(f.abilities().junk(), (AbilityAnswer{"The junk scan stopped: The scan was stopped.", std::nullopt}));
    f.junk.fail = [] { throw std::runtime_error("The rule pack could not be read."); };
    EXPECT_EQ(f.abilities().junk().text, "The junk scan stopped: The rule pack could not be read.");
}

TEST(MacAbilities, LargeFilesAndDownloads) {
    FixtureHome f;
    const std::string& h = f.home;
    // Chosen around the limits: two files of equal size, one of them outside the home, one file of
    // exactly 1 MB and one a single byte smaller.
    f.large.result = resultOf({category("Large", {item(h + "/Movies/a.mov", 3 * GB), item(h + "/b.iso", 500 * MB),
                                                  item("/Volumes/X/c.bin", 3 * GB), item(h + "/d.zip", 999'999),
                                                  item(h + "/e.dmg", MB)})});
    const SuggestedAction review{"Review large files", "Files lists them; nothing is ticked.", Area::files};
    const MacAbilities a = f.abilities();
    // A minimum of 0 is raised to 1 MB, so e.dmg with 1,000,000 bytes is listed and d.zip with
    // 999,999 is not. The two files of 3 GB keep the order of the scan, and the path outside the
    // home is shown whole.
    EXPECT_EQ(a.largeFiles(0, 10), (AbilityAnswer{"Largest files:\n3 GB  ~/Movies/a.mov\n3 GB  /Volumes/X/c.bin\n"
                                                  "500 MB  ~/b.iso\n1 MB  ~/e.dmg",
                                                  review}));
    EXPECT_EQ(a.largeFiles(600, 10), (AbilityAnswer{"Largest files:\n3 GB  ~/Movies/a.mov\n3 GB  /Volumes/X/c.bin", review}));
    // A count of 0 or below is raised to 1, so the answer has at least one line when something
    // matches.
    EXPECT_EQ(a.largeFiles(100, 0), (AbilityAnswer{"Largest files:\n3 GB  ~/Movies/a.mov", review}));
    EXPECT_EQ(a.largeFiles(100, -3), (AbilityAnswer{"Largest files:\n3 GB  ~/Movies/a.mov", review}));
    // The sentence repeats the number that was asked for, and no action is offered as there is
    // nothing to show.
    EXPECT_EQ(a.largeFiles(5000, 10), (AbilityAnswer{"No files of 5000 MB or more in your home folder.", std::nullopt}));
    // The largest integer times 1,000,000 does not fit in 64 bits. The limit must not wrap round
    // to a small or negative one, which would let every file through.
    EXPECT_EQ(a.largeFiles(std::numeric_limits<std::int64_t>::max(), 10).text,
              "No files of 9223372036854775807 MB or more in your home folder.");
    EXPECT_EQ(a.largeFiles(-7, 1).text, "Largest files:\n3 GB  ~/Movies/a.mov");  // at least a megabyte

    std::vector<ScanItem> many;
    for (int i = 0; i < 60; ++i) many.push_back(item(h + "/f" + std::to_string(i), 2 * MB));
    f.large.result = resultOf({category("Large", many)});
    const std::string fiftyOne = f.abilities().largeFiles(1, 51).text;
    // The heading and 50 files make 51 lines with 50 breaks between them, so the request for 51
    // files was cut to 50.
    EXPECT_EQ(std::count(fiftyOne.begin(), fiftyOne.end(), '\n'), 50);
    EXPECT_TRUE(fiftyOne.ends_with("\n2 MB  ~/f49"));  // equal sizes keep the scan's order
    f.large.result = {};
    // The raising to 1 MB applies to the comparison alone; the text still says 0 MB.
    EXPECT_EQ(f.abilities().largeFiles(0, 10).text, "No files of 0 MB or more in your home folder.");
    f.large.fail = [] { throw Cancelled(); };
    EXPECT_EQ(f.abilities().largeFiles(0, 10), (AbilityAnswer{"The search stopped: The scan was stopped.", std::nullopt}));

    // Downloads are named by title, not by path. Locked items and items to review count too,
    // unlike in the junk total: 200 + 300 + 300 MB make the 800 MB in the heading.
    f.downloads.result =
        resultOf({category("Installers", {item(h + "/Downloads/i.dmg", 200 * MB, SafetyLevel::safe, false, "installer.dmg")}),
                  category("Old", {item(h + "/Downloads/o.zip", 300 * MB, SafetyLevel::review, false, "old.zip"),
                                   item(h + "/Downloads/p.jpg", 300 * MB, SafetyLevel::safe, true, "photo\xFF.jpg")})});
    const SuggestedAction downloads{"Review downloads", "Files › Downloads", Area::files};
    // Largest first, and the two of 300 MB stay in the order of the scan. The invalid byte in the
    // photo's title is replaced for display.
    EXPECT_EQ(f.abilities().downloads(10),
              (AbilityAnswer{"Downloads to look at (800 MB):\n300 MB  old.zip\n300 MB  photo\uFFFD.jpg\n200 MB  installer.dmg",
                             downloads}));
    // One line shown; the total counts everything found.
    EXPECT_EQ(f.abilities().downloads(1), (AbilityAnswer{"Downloads to look at (800 MB):\n300 MB  old.zip", downloads}));
    // A negative count is raised to 1 here as well.
    EXPECT_EQ(f.abilities().downloads(-3), f.abilities().downloads(1));
    f.downloads.result = {};
    EXPECT_EQ(f.abilities().downloads(10), (AbilityAnswer{"Nothing old or large in Downloads.", std::nullopt}));
    f.downloads.fail = [] { throw std::runtime_error("Downloads is gone."); };
    EXPECT_EQ(f.abilities().downloads(10), (AbilityAnswer{"The search stopped: Downloads is gone.", std::nullopt}));
}

// A baseline that scores 100 of 100 and leaves no step to suggest. The cases below spoil one or
// two facts each, so what changes in the answer can be traced to them.
HealthInputs healthyDesktop() {
    HealthInputs in;
    in.disk = VolumeSpace(500 * GB, 200 * GB, 200 * GB);
    // Must be set, not left empty: the first case below writes the pressure through it.
    in.memory = MemorySnapshot{};
    in.uptimeDays = 2;
    in.threatsFound = 0;
    // One day before the fixed clock, which the answer words as "checked yesterday". The dates
    // here are tied to that clock and not to the real time.
    in.lastThreatScan = test::fixedNow - Seconds(86400);
    in.hasFullDiskAccess = true;
    in.lastSmartScan = test::fixedNow - Seconds(3600);
    return in;
}

TEST(MacAbilities, HealthGradeChecksAndTheMostUsefulStep) {
    FixtureHome f;
    // The checks are printed in this order whatever their state. The two spoiled facts show up as
    // elevated pressure and as the missing Full Disk Access.
    const std::string checks =
        "Free space: 200 GB of 500 GB free\nMemory: Pressure: elevated\nLast restart: 2 days ago\n"
        "macOS updates: None waiting\nMalware: Nothing found, checked yesterday\n"
        "Full Disk Access: Not allowed: some places cannot be checked\nJunk: Clean";
    f.health = [] {
        HealthInputs in = healthyDesktop();
        in.memory->pressure = MemoryPressure::warning;
        in.hasFullDiskAccess = false;
        return in;
    };
    // Two things are wrong, but only one step is named: memory comes before Full Disk Access. The
    // step's reason appears in the text and again as the action's detail.
    EXPECT_EQ(f.abilities().health(),
              (AbilityAnswer{"Mac Health: A, excellent (90 of 100).\n" + checks +
                                 "\nMost useful now: Free up memory. Apps are short of memory, so your Mac swaps to "
                                 "disk and slows down.",
                             SuggestedAction{"Open Speed",
                                             "Apps are short of memory, so your Mac swaps to disk and slows down.",
                                             Area::speed}}));

    // A first step that opens no area still gets its line, but no action.
    f.health = [] {
        HealthInputs in = healthyDesktop();
        in.hasFullDiskAccess = false;
        return in;
    };
    const AbilityAnswer access = f.abilities().health();
    EXPECT_TRUE(access.text.ends_with("\nMost useful now: Allow Full Disk Access. Without it, Mail, Safari and other "
                                      "places are left out of every scan."))
        << access.text;
    // The advice has no area of the app to open, so the text carries it alone. Callers must not
    // take a missing action to mean that nothing is wrong.
    EXPECT_FALSE(access.action);
    f.health = [] {
        HealthInputs in = healthyDesktop();
        in.diskHealth = DiskHealth::Status::failing;
        return in;
    };
    const AbilityAnswer failing = f.abilities().health();
    // The failing disk alone takes 25 points off the baseline and brings the grade to D. It too
    // has no area to open.
    EXPECT_TRUE(failing.text.starts_with("Mac Health: D, poor (75 of 100).\n")) << failing.text;
    EXPECT_FALSE(failing.action);

    f.health = [] { return healthyDesktop(); };
    const AbilityAnswer healthy = f.abilities().health();
    EXPECT_TRUE(healthy.text.starts_with("Mac Health: A, excellent (100 of 100).\n"));
    // With nothing to suggest the whole line is left out, not printed empty.
    EXPECT_EQ(healthy.text.find("Most useful now"), std::string::npos);
    EXPECT_FALSE(healthy.action);

    // A stale Smart Scan: the health answer is measured at the services' clock.
    f.health = [] {
        HealthInputs in = healthyDesktop();
        // 604800 seconds are seven days, so a scan exactly that old already counts as stale. With
        // the real time in place of the fixed clock this edge could not be hit exactly.
        in.lastSmartScan = test::fixedNow - Seconds(604800);
        return in;
    };
    EXPECT_EQ(f.abilities().health().action,
              (SuggestedAction{"Open Smart Scan", "One scan checks junk, apps, files and speed at once.", Area::smartScan}));
}

// Writes lines in the shape of /proc/meminfo. A key that is not passed is absent from the file, so
// callers can also show what happens with fields missing.
std::string meminfo(std::initializer_list<std::pair<const char*, std::int64_t>> kb) {
    std::string out;
    for (auto& [k, v] : kb) out += std::string(k) + ":    " + std::to_string(v) + " kB\n";
    return out;
}

// Makes the two entries that stand for a process: the status file with its memory figures and the
// exe link with its program. Returns void for the sake of ASSERT_EQ.
void addProcess(const TempDir& root, int pid, std::int64_t kb, const std::string& exe) {
    const std::string folder = root / ("proc/" + std::to_string(pid));
    writeFile(folder + "/status", "Name:\tx\nRssAnon:\t" + std::to_string(kb) + " kB\nVmSwap:\t0 kB\n");
    // The link's target does not exist and need not: the program's name is taken from the text of
    // the link.
    ASSERT_EQ(::symlink(exe.c_str(), (folder + "/exe").c_str()), 0);
}

TEST(MacAbilities, MemoryUsePressureSwapAndTheBiggestApps) {
    FixtureHome f;
    // Used memory is the sum of AnonPages, SUnreclaim, KernelStack and PageTables: 6000000 +
    // 200000 + 20000 + 80000 = 6300000 kB. Swap in use is the total less the free part, 500000 kB.
    writeFile(f.root / "proc/meminfo",
              meminfo({{"MemTotal", 16000000}, {"AnonPages", 6000000}, {"SUnreclaim", 200000}, {"KernelStack", 20000},
                       {"PageTables", 80000}, {"SwapTotal", 2000000}, {"SwapFree", 1500000}}));
    // The 12.00 is the ten-second average in the "some" line, which is enough for elevated
    // pressure while the "full" line stays at 0.
    writeFile(f.root / "proc/pressure/memory", "some avg10=12.00 avg60=0 avg300=0 total=1\nfull avg10=0 avg60=0\n");
    addProcess(f.root, 100, 3000000, "/Applications/Big.app/Contents/MacOS/Big");
    // This helper is an app inside Big.app. It counts towards the outer app, so Big shows 3000000
    // + 1000000 = 4000000 kB and no Helper is listed.
    addProcess(f.root, 101, 1000000, "/Applications/Big.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper");
    // A program outside an app bundle goes by the name of its executable.
    addProcess(f.root, 102, 2000000, "/usr/bin/python3");
    const char* others[] = {"/usr/bin/a", "/usr/bin/b", "/usr/bin/c", "/usr/bin/d"};
    // The four get 400000, 300000, 200000 and 100000 kB. Only five names are listed, and Big and
    // python3 take two of the places, so "d" falls off the end.
    for (int i = 0; i < 4; ++i) addProcess(f.root, 200 + i, 100000 * (4 - i), others[i]);
    // The fixture's figures are in units of 1024 bytes, as in /proc, hence the factor before
    // formatting.
    const auto mem = [](std::int64_t kb) { return Bytes::memory(kb * 1024); };
    EXPECT_EQ(f.abilities().memory(),
              (AbilityAnswer{"Memory: " + mem(6300000) + " used of " + mem(16000000) + ", pressure elevated.\n" +
                                 "Swap in use: " + mem(500000) + ".\n" + "Using the most: Big (" + mem(4000000) +
                                 "), python3 (" + mem(2000000) + "), a (" + mem(400000) + "), b (" + mem(300000) +
                                 "), c (" + mem(200000) + ")",
                             SuggestedAction{"Free up memory", "Speed › Memory", Area::speed}}));

    // Normal pressure, no swap in use and no processes: one line, no action.
    TempDir quiet;
    writeFile(quiet / "proc/meminfo", meminfo({{"MemTotal", 8000000}, {"AnonPages", 1000000}, {"SwapTotal", 1000},
                                               {"SwapFree", 1000}}));
    writeFile(quiet / "proc/pressure/memory", "some avg10=0.00 avg60=0 avg300=0 total=1\nfull avg10=0 avg60=0\n");
    // The scans, the health facts and the history are null because memory() does not use them.
    // Calling an ability that needs one on this object would be a mistake.
    const MacAbilities calm("/h", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, f.fakes.services(quiet.path()));
    EXPECT_EQ(calm.memory(),
              (AbilityAnswer{"Memory: " + mem(1000000) + " used of " + mem(8000000) + ", pressure normal.", std::nullopt}));
    // The same object answers again after the file has changed, so the pressure is read on each
    // call and not kept. A "full" average of 9.00 means high even with the "some" line at 0.
    writeFile(quiet / "proc/pressure/memory", "some avg10=0.00 avg60=0 avg300=0 total=1\nfull avg10=9.00 avg60=0\n");
    EXPECT_EQ(calm.memory().text, "Memory: " + mem(1000000) + " used of " + mem(8000000) + ", pressure high.");
}

// Allocated bytes of the non-folders below `path`, each inode once, counted by find.
std::int64_t independentBytes(const std::string& path) {
    // Leaving folders out means that an empty folder measures 0, as the order in the storage test
    // expects. The result is in allocated blocks, so it fits any block size of the file system
    // under the test.
    auto out = test::shell("find " + test::quote(path) +
                           " ! -type d -printf '%i %b\\n' | sort -u -k1,1 | awk '{s += $2 * 512} END {printf \"%d\", s}'");
    return std::stoll(out.out.empty() ? "0" : out.out);
}

TEST(MacAbilities, StorageOfFoldersInTheHome) {
    FixtureHome f;
    const std::string& h = f.home;
    // The contents are given sizes far enough apart that Big, Docs and small.txt keep their order
    // on common block sizes.
    writeFile(h + "/Big/one.bin", std::string(100000, 'b'));
    writeFile(h + "/Big/two.bin", std::string(50000, 'b'));
    writeFile(h + "/Big/sub/three.bin", std::string(20000, 'b'));
    writeFile(h + "/Docs/note.txt", std::string(10000, 'd'));
    // The children are measured one by one, so a file linked into two of them adds its size to
    // each. The listed sizes can therefore add up to more than the home really takes.
    ASSERT_EQ(::link((h + "/Big/one.bin").c_str(), (h + "/Docs/one-again.bin").c_str()), 0);  // counted in both
    writeFile(h + "/small.txt", std::string(5000, 's'));
    // Larger than everything else on purpose: if hidden entries were listed, this one would come
    // first.
    writeFile(h + "/.hidden/huge.bin", std::string(500000, 'h'));
    test::makeDirs(h + "/Zero");
    writeFile(h + "/empty.txt");
    const SuggestedAction map{"Open the Storage Map", "See every folder by size.", Area::storageMap};
    const MacAbilities a = f.abilities();

    const auto sizes = MacAbilities::childSizes(h);
    // Sorted by size, largest first, then by the bytes of the name. That puts "Zero" before
    // "empty.txt", since capitals come before small letters.
    const std::vector<std::string> order{"Big", "Docs", "small.txt", "Zero", "empty.txt"};
    // Stops the test on a wrong count, as the loop below would read past the end of a shorter
    // list.
    ASSERT_EQ(sizes.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(sizes[i].first, order[i]);
        EXPECT_EQ(sizes[i].second, independentBytes(h + "/" + order[i])) << order[i];
    }
    // Entries of size 0 get no line of their own and are gathered by name after "Empty:". The
    // sizes come from childSizes, which the loop above has just compared with the count by find.
    const std::string home = "In your home folder:\n" + Bytes::string(sizes[0].second) + "  Big\n" +
                             Bytes::string(sizes[1].second) + "  Docs\n" + Bytes::string(sizes[2].second) +
                             "  small.txt\nEmpty: Zero, empty.txt";
    // A blank argument means the home here, while explain answers the same input with "There is
    // nothing at".
    for (const char* argument : {"", "   ", "~", "~/"}) EXPECT_EQ(a.storage(argument), (AbilityAnswer{home, map})) << argument;
    EXPECT_EQ(a.storage(), (AbilityAnswer{home, map}));

    // From here on the home gets more entries, so the answer for the home itself has to be checked
    // before this point.
    writeFile(h + "/Only hidden/.a", "x");
    writeFile(h + "/Documents/letter.txt", std::string(3000, 'l'));
    // Nothing in this folder takes space. Its entries are then listed as 0 KB lines, not gathered
    // after "Empty:", so the answer is not just a heading.
    writeFile(h + "/Zeros/z1");
    writeFile(h + "/Zeros/z3");
    test::makeDirs(h + "/Zeros/z2");
    test::makeDirs(f.root / "outside/inner");
    ASSERT_EQ(::symlink((f.root / "outside").c_str(), (h + "/out").c_str()), 0);
    const AbilityAnswer refused{"Only folders in your home folder can be measured here.", std::nullopt};
    // Whether a folder is in the home is decided on the resolved path. That is why "~/out", a link
    // leading outside, and "~/.." are refused although their text begins in the home. A file, a
    // missing folder and one with only hidden entries share a single sentence.
    const struct {
        std::string argument;
        AbilityAnswer answer;
    } cases[] = {
        {"~/Only hidden", {"~/Only hidden is empty or cannot be read.", std::nullopt}},
        {"~/small.txt", {"~/small.txt is empty or cannot be read.", std::nullopt}},
        {"~/missing", {"~/missing is empty or cannot be read.", std::nullopt}},
        {"Zeros", {"In ~/Zeros:\n0 KB  z1\n0 KB  z2\n0 KB  z3", map}},
        {"Documents", {"In ~/Documents:\n" + Bytes::string(independentBytes(h + "/Documents/letter.txt")) + "  letter.txt", map}},
        {"/etc", refused},
        {"/Applications", refused},
        {"~/out", refused},
        {"~/..", refused},
        {f.root / "home/../outside", refused},
    };
    for (const auto& c : cases) EXPECT_EQ(a.storage(c.argument), c.answer) << c.argument;

    // At most fifteen sized lines, the empty ones named on one more line; equal sizes by name.
    for (int i = 0; i < 20; ++i) writeFile(h + "/Many/f" + std::string(1, static_cast<char>('a' + i)), std::string(4096 * (i / 2 + 1), 'm'));
    // The largest entry, at 30 times 4096 bytes, has an invalid byte in its name: it must sort by
    // size and be printed with the replacement character.
    writeFile(h + "/Many/n\xFF", std::string(4096 * 30, 'm'));
    writeFile(h + "/Many/e1");
    writeFile(h + "/Many/e2");
    const std::string many = a.storage("~/Many").text;
    const std::string start = "In ~/Many:\n" + Bytes::string(independentBytes(h + "/Many/n\xFF")) + "  n\uFFFD\n" +
                              Bytes::string(independentBytes(h + "/Many/fs")) + "  fs\n" +
                              Bytes::string(independentBytes(h + "/Many/ft")) + "  ft\n";
    EXPECT_TRUE(many.starts_with(start)) << many;
    // The files fa to ft grow in pairs, so fs and ft are the largest after the first line. Fifteen
    // lines hold that one entry and seven pairs, from fs and ft down to fg and fh, which makes fh
    // the last.
    EXPECT_TRUE(many.ends_with("  fh\nEmpty: e1, e2")) << many;
    // The heading, fifteen sizes and the line of empty names make 17 lines with 16 breaks.
    EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 16);
}

TEST(MacAbilities, DiskSpaceOfEachVolume) {
    // A volume without a reading is told apart from one whose reading has a total of 0; the cases
    // below use both.
    auto volume = [](const char* name, bool root, std::optional<VolumeSpace> space) {
        VolumeInfo v;
        v.path = root ? "/" : std::string("/media/") + name;
        v.name = name;
        v.isRoot = root;
        v.space = space;
        return v;
    };
    const SuggestedAction map{"See what takes space", "The Storage Map shows the biggest folders.", Area::storageMap};
    // The Storage Map is offered when the startup disk has less than 15 % free: 75 of 500 GB is
    // exactly 15 % and gets none, 74.5 GB is 14.9 % and does. A nearly full external disk does not
    // trigger it. Volumes with no reading or a total of 0 are skipped, and if none is left a
    // sentence says so.
    const struct {
        const char* what;
        std::vector<VolumeInfo> volumes;
        AbilityAnswer answer;
    } cases[] = {
        {"space macOS can free, and a full external disk",
         {volume("Macintosh HD", true, VolumeSpace(500 * GB, 60 * GB, 80 * GB)),
          volume("Backup", false, VolumeSpace(2000 * GB, GB, GB))},
         {"Macintosh HD: 80 GB free of 500 GB (20 GB of it is space macOS can free by itself), the startup disk\n"
          "Backup: 1 GB free of 2 TB",
          std::nullopt}},
        {"exactly 15 %", {volume("Macintosh HD", true, VolumeSpace(500 * GB, 75 * GB, 75 * GB))},
         {"Macintosh HD: 75 GB free of 500 GB, the startup disk", std::nullopt}},
        {"14.9 %", {volume("Macintosh HD", true, VolumeSpace(500 * GB, 74'500'000'000, 74'500'000'000))},
         {"Macintosh HD: 74.5 GB free of 500 GB, the startup disk", map}},
        {"no reading, a total of 0, no root",
         {volume("Stick", false, std::nullopt), volume("Card", false, VolumeSpace(0, 0, 0)),
          volume("Data", false, VolumeSpace(100 * GB, GB, GB))},
         {"Data: 1 GB free of 100 GB", std::nullopt}},
        {"nothing readable", {volume("Macintosh HD", true, VolumeSpace(0, 0, 0)), volume("Stick", false, std::nullopt)},
         {"The disks' free space could not be read.", std::nullopt}},
        {"nothing", {}, {"The disks' free space could not be read.", std::nullopt}},
    };
    // diskSpaceAnswer is static and takes the volumes as an argument, so these cases need no
    // fixture home.
    for (const auto& c : cases) EXPECT_EQ(MacAbilities::diskSpaceAnswer(c.volumes), c.answer) << c.what;

    // Through the volume source: the mount table's order, the root's label.
    FixtureHome f;
    // Lines in the format of /proc/self/mountinfo. The third field, 8:2 or 8:17, is the device
    // number that ties a line to the block device set below.
    f.fakes.volumes->setMountTable("28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
                                   "50 28 8:17 / /run/media/me/Stick rw,relatime shared:40 - vfat /dev/sdb1 rw\n");
    f.fakes.volumes->setBlockDevice(8, 2, {.label = "Kiv Disk"});
    f.fakes.volumes->setBlockDevice(8, 17, {.removable = true, .onExternalBus = true, .label = "Stick"});
    // A block size, then counts of blocks: 4096 × 1000000 is 4.1 GB after rounding, and 4096 ×
    // 100000 is 409.6 MB free. That is 10 %, so the answer carries the map action.
    f.fakes.volumes->setStats("/", {4096, 1000000, 100000, 100000, false});
    f.fakes.volumes->setStats("/run/media/me/Stick", {512, 1000000, 900000, 900000, false});
    EXPECT_EQ(f.abilities().diskSpace(),
              (AbilityAnswer{"Kiv Disk: 409.6 MB free of 4.1 GB, the startup disk\nStick: 460.8 MB free of 512 MB", map}));
}

TEST(MacAbilities, MacProfile) {
    FixtureHome f;
    // Memory is taken from the running machine and not from the fixture, so the expected line is
    // worked out at run time from the page count and the page size.
    const std::string memory = "Memory: " + Bytes::memory(static_cast<std::int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE));
    // Nothing readable: the stand-in names, the build's macOS version, no disk or battery line.
    EXPECT_EQ(f.abilities().macProfile(),
              (AbilityAnswer{"Model: Mac\nChip: unknown chip\n" + memory + "\nmacOS: 14.0.0\nRunning for: 0 days",
                             std::nullopt}));

    // The facts are added only after the first answer. Each abilities() call below builds a new
    // object, so nothing from the empty machine is carried over.
    writeFile(f.root / "sys/class/dmi/id/product_name", "MacBookPro18,3\n");
    writeFile(f.root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Apple M1 Pro\n");
    writeFile(f.root / "os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // The start is 36 hours before the fixed clock. The answer counts whole days, so it says 1.
    writeFile(f.root / "proc/stat", "btime " + std::to_string(1741215600 - 86400 - 43200) + "\n");
    f.fakes.volumes->setMountTable("28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n");
    f.fakes.volumes->setBlockDevice(8, 2, {.label = "Kiv Disk"});
    f.fakes.volumes->setStats("/", {4096, 1000000, 100000, 100000, false});
    // Charge is 28800000 of 45000000, or 64%. Capacity is what a full charge holds now against the
    // design, 45000000 of 50000000, or 90%.
    for (auto [file, value] : {std::pair{"type", "Battery"}, {"energy_now", "28800000"}, {"energy_full", "45000000"},
                               {"energy_full_design", "50000000"}, {"cycle_count", "88"}})
        writeFile(f.root / ("sys/class/power_supply/BAT0/" + std::string(file)), std::string(value) + "\n");
    const std::string facts = "Model: MacBookPro18,3\nChip: Apple M1 Pro\n" + memory +
                              "\nmacOS: Debian GNU/Linux 12 (bookworm)\nRunning for: 1 days\n"
                              "Startup disk: Kiv Disk, 4.1 GB, 409.6 MB free";
    EXPECT_EQ(f.abilities().macProfile(),
              (AbilityAnswer{facts + "\nBattery: 64%, 90% of its original capacity, 88 cycles", std::nullopt}));

    // A battery that knows neither its health nor its cycles.
    ::unlink((f.root / "sys/class/power_supply/BAT0/energy_full_design").c_str());
    ::unlink((f.root / "sys/class/power_supply/BAT0/cycle_count").c_str());
    // Without the design capacity and the cycle count those parts are dropped from the line, while
    // the charge stays. No zero stands in for a missing value.
    EXPECT_EQ(f.abilities().macProfile().text, facts + "\nBattery: 64%");
}

// Compares answers given in parallel with the same answers given one at a time, to catch state
// that the abilities might share. It relies on every ability giving the same text twice over an
// unchanged home.
TEST(MacAbilities, ManyAtOnceEachAnswersAsAlone) {
    FixtureHome f;
    const std::string& h = f.home;
    writeFile(h + "/Big/one.bin", std::string(100000, 'b'));
    writeFile(h + "/Library/Caches/c.db", std::string(20000, 'c'));
    writeFile(f.root / "proc/meminfo", meminfo({{"MemTotal", 16000000}, {"AnonPages", 6000000}}));
    writeFile(f.root / "proc/cpuinfo", "model name\t: Apple M1 Pro\n");
    f.fakes.volumes->setMountTable("28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n");
    f.fakes.volumes->setStats("/", {4096, 1000000, 100000, 100000, false});
    // The scripts and the health facts have to be set before `a` is made below, because
    // abilities() copies them.
    f.junk.result = resultOf({category("Caches", {item(h + "/Library/Caches/c.db", 20000)})});
    f.large.result = resultOf({category("Large", {item(h + "/Big/one.bin", 2 * MB)})});
    f.downloads.result = resultOf({category("Old", {item(h + "/Downloads/x", MB, SafetyLevel::safe, false, "x")})});
    f.health = [] { return healthyDesktop(); };
    auto database = std::make_shared<CleanerDatabase>(f.root / "cleaner.sqlite");
    HistoryRecord r;
    r.date = test::fixedNow;
    r.title = "Cleanup";
    r.itemCount = 2;
    r.bytes = 4096;
    database->append(r);
    // One object serves all the threads, so its const methods run at the same time on the same
    // members, history database and volume source.
    const MacAbilities a = f.abilities(database);

    // One entry for each of the ten abilities. They capture by reference, so `a` has to outlive
    // the threads.
    const std::vector<std::function<AbilityAnswer()>> calls = {
        [&] { return a.explain("~/Library/Caches"); }, [&] { return a.recentChanges(10); },
        [&] { return a.junk(); },                      [&] { return a.largeFiles(1, 10); },
        [&] { return a.downloads(10); },               [&] { return a.health(); },
        [&] { return a.memory(); },                    [&] { return a.storage(std::nullopt); },
        [&] { return a.diskSpace(); },                 [&] { return a.macProfile(); },
    };
    // Taken before the first thread starts. The fixture must not change between here and the
    // joins, or the two sets of answers would differ for that reason alone.
    std::vector<AbilityAnswer> alone;
    for (const auto& c : calls) alone.push_back(c());
    constexpr int rounds = 4;
    // Sized in full before the threads start: each one writes its own element, and the vector
    // never has to grow and move under them. Ten calls and four rounds make 40 threads.
    std::vector<AbilityAnswer> together(calls.size() * rounds);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < together.size(); ++i)
        threads.emplace_back([&, i] { together[i] = calls[i % calls.size()](); });
    // All threads must have finished before the answers are read. Destroying a std::thread that is
    // still joinable would also end the program.
    for (auto& t : threads) t.join();
    // Slot i holds the answer of call i % 10, so slots 3, 13, 23 and 33 are all compared with the
    // fourth answer given alone.
    for (std::size_t i = 0; i < together.size(); ++i) EXPECT_EQ(together[i], alone[i % calls.size()]) << i;
}

}  // namespace
}  // namespace kiv
