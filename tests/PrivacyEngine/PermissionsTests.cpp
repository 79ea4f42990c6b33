// App permissions over fixture privacy databases made with the sqlite3 program, and their reset
// through a recording shell.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "PrivacyEngine/AppPermissions.h"
#include "PrivacyFixture.h"

using namespace kiv;
using namespace kiv::test;

namespace {

// Serves both as the key under which the recording shell looks up its answer and as the program
// expected in the recorded runs.
const std::string tccutil = "/usr/bin/tccutil";
const std::string resetFailed =
    "macOS did not reset this permission. Change it in System Settings \u203a Privacy & Security.";

// Adds the two privacy databases to the common fixture, the user's below the home folder and the
// system's below a root folder inside the temporary one. These members only hold paths; a file
// appears when a test calls database().
struct PermissionsMac : PrivacyMac {
    std::string userDatabase = home + "/Library/Application Support/com.apple.TCC/TCC.db";
    std::string systemDatabase = dir / "root/Library/Application Support/com.apple.TCC/TCC.db";

    // A database with the columns the system keeps, and these rows of
    // (service, client, client_type, auth_value) as SQL values.
    static void database(const std::string& path, const std::vector<std::string>& values) {
        // The sqlite3 program makes the file but not the folders above it.
        makeDirs(path.substr(0, path.rfind('/')));
        // The table is created without IF NOT EXISTS, so a second call for the same path fails
        // unless the old file was removed first.
        std::string sql =
            "CREATE TABLE access (service TEXT, client TEXT, client_type INTEGER, auth_value INTEGER, auth_reason "
            "INTEGER DEFAULT 0, auth_version INTEGER DEFAULT 1, csreq BLOB, last_modified INTEGER DEFAULT 0);";
        // Each row is pasted in as SQL, so text must bring its own quotes, and a bare NULL can be
        // given to test missing values. Columns not named here take their defaults.
        for (const auto& v : values)
            sql += "INSERT INTO access (service, client, client_type, auth_value) VALUES (" + v + ");";
        // A failed ASSERT leaves only this function, not the test that called it; the test is
        // still marked as failed.
        const auto out = shell("sqlite3 " + quote(path) + " " + quote(sql));
        ASSERT_EQ(out.status, 0) << out.out;
    }
};

// The parts of a ScanItem that differ from row to row, so that a whole list can be compared in one
// step, order included.
struct Shown {
    std::string key;
    std::string title;
    std::string subtitle;
    std::int64_t flags;
    std::optional<std::string> iconPath;
    bool operator==(const Shown&) const = default;
};

// Used by GoogleTest to print a mismatch. The flags and the icon path are not printed, so two rows
// that look alike in a failure message differ in one of those.
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << s.key << " / " << s.title << " / " << s.subtitle; }

std::vector<std::pair<std::string, std::string>> groupsOf(const ScanCategory& c) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& g : c.groups) out.emplace_back(g.id, g.title);
    return out;
}

// Covers the whole way from rows to items. Values 2 and 3 count as allowed; 0, 1 and 4 do not.
// Clients whose id starts with com.apple. are left out, and so are rows with a NULL service or
// client.
TEST(AppPermissions, ListsWhatAppsOtherThanApplesWereAllowed) {
    PermissionsMac mac;
    // Gives the app lookup a path for an id. The title is then the bundle's name without .app; an
    // id without a path, such as com.example.nameless, is shown as it is.
    mac.lookup->setPaths("com.example.zoom", {"/Applications/Zoom.app"});
    mac.lookup->setPaths("com.example.eclair", {"/Applications/E\u0301clair.app"});  // decomposed
    mac.lookup->setPaths("com.example.fig", {"/Applications/Fig.app"});
    PermissionsMac::database(mac.userDatabase,
                             {"'kTCCServiceCamera', 'com.example.zoom', 0, 2",
                              "'kTCCServiceCamera', 'com.apple.FaceTime', 0, 2",
                              "'kTCCServiceCamera', 'com.example.fig', 0, 3",
                              "'kTCCServiceCamera', 'com.example.eclair', 0, 2",
                              "'kTCCServiceCamera', 'com.example.denied', 0, 0",
                              "'kTCCServiceCamera', 'com.example.unknown', 0, 1",
                              "'kTCCServiceCamera', 'com.example.limited', 0, 4",
                              "'kTCCServiceCamera', 'com.example.nameless', 0, 2",
                              "'kTCCServiceMicrophone', 'com.example.zoom', 0, 0",
                              "'kTCCServiceSystemPolicyAllFiles', 'com.kiv.tidewell.mac', 0, 2",
                              "'kTCCServiceAccessibility', '/usr/local/bin/helper', 1, 2",
                              "'kTCCServiceFooBar', 'com.example.b', 0, 2",
                              "NULL, 'com.example.nothing', 0, 2",
                              "'kTCCServicePhotos', NULL, 0, 2"});
    // Rows of both databases are merged by service and client. Zoom's camera appears once though
    // both allow it, and its microphone appears because the system's row allows it, even though
    // the user's row says 0.
    PermissionsMac::database(mac.systemDatabase,
                             {"'kTCCServiceCamera', 'com.example.zoom', 0, 2",  // the user's row already shows it
                              "'kTCCServiceMicrophone', 'com.example.zoom', 0, 2",  // the user's row did not
                              "'kTCCServiceScreenCapture', 'com.apple.screensharing', 0, 2",
                              "'kTCCServiceScreenCapture', 'com.example.rec', 0, 2"});

    const auto result = mac.engine().scan(mac.context(), nullptr);
    ASSERT_EQ(result.categories.size(), 1u);
    const ScanCategory& permissions = result.categories[0];
    EXPECT_EQ(permissions.id, "permissions");
    EXPECT_EQ(permissions.title, "App permissions");
    EXPECT_EQ(permissions.symbol, "hand.raised");
    EXPECT_EQ(permissions.explanation,
              "Apps you allowed to use the camera, the microphone, your files and more. Resetting a permission makes "
              "the app ask again next time. Nothing is ticked.");
    EXPECT_FALSE(permissions.lock);
    // Groups are ordered by title and not by service id, so "Full Disk Access" stands before
    // "Microphone" although its id, kTCCServiceSystemPolicyAllFiles, sorts after. A service
    // without a known title shows its id without the kTCCService prefix. Photos has no group,
    // since its only row had no client.
    EXPECT_EQ(groupsOf(permissions), (std::vector<std::pair<std::string, std::string>>{
                                         {"kTCCServiceAccessibility", "Accessibility"},
                                         {"kTCCServiceCamera", "Camera"},
                                         {"kTCCServiceFooBar", "FooBar"},
                                         {"kTCCServiceSystemPolicyAllFiles", "Full Disk Access"},
                                         {"kTCCServiceMicrophone", "Microphone"},
                                         {"kTCCServiceScreenCapture", "Screen recording"},
                                     }));
    std::vector<Shown> shown;
    for (const auto& item : permissions.items()) {
        // The "-" stands for a missing subtitle, so that it cannot be mistaken for an empty one.
        shown.push_back({item.path, item.title, item.subtitle.value_or("-"), item.flags.rawValue, item.iconPath});
        EXPECT_EQ(item.anchor, item.path);
        EXPECT_EQ(item.bytes, 0);
        EXPECT_EQ(item.ruleID, "privacy.permissions");
        EXPECT_EQ(item.privilege, Privilege::user);
        EXPECT_FALSE(item.isSelectedByDefault());
    }
    const std::int64_t locked = ItemFlags::locked;
    // Two rows are locked: the helper, whose client is a path (client_type 1), and the engine's
    // own app. Both say why after a middle dot in the subtitle. The accented title shows that
    // sorting uses the composed form: É is code point 201 and comes after the 'c' (99) of
    // com.example.nameless, while the decomposed form starts with 'E' (69) and would come before
    // "Fig". The title itself keeps its decomposed spelling.
    EXPECT_EQ(shown, (std::vector<Shown>{
                         {"tcc:kTCCServiceAccessibility|/usr/local/bin/helper", "helper",
                          "Accessibility \u00b7 change it in System Settings", locked, "/usr/local/bin/helper"},
                         // Code points of the canonical forms: "Fig" and "Zoom" before "com..." and "É...".
                         {"tcc:kTCCServiceCamera|com.example.fig", "Fig", "Camera", 0, "/Applications/Fig.app"},
                         {"tcc:kTCCServiceCamera|com.example.zoom", "Zoom", "Camera", 0, "/Applications/Zoom.app"},
                         {"tcc:kTCCServiceCamera|com.example.nameless", "com.example.nameless", "Camera", 0, std::nullopt},
                         {"tcc:kTCCServiceCamera|com.example.eclair", "E\u0301clair", "Camera", 0,
                          "/Applications/E\u0301clair.app"},
                         {"tcc:kTCCServiceFooBar|com.example.b", "com.example.b", "FooBar", 0, std::nullopt},
                         {"tcc:kTCCServiceSystemPolicyAllFiles|com.kiv.tidewell.mac", "com.kiv.tidewell.mac",
                          "Full Disk Access \u00b7 Kiv Tidewell needs this", locked, std::nullopt},
                         {"tcc:kTCCServiceMicrophone|com.example.zoom", "Zoom", "Microphone", 0, "/Applications/Zoom.app"},
                         {"tcc:kTCCServiceScreenCapture|com.example.rec", "com.example.rec", "Screen recording", 0,
                          std::nullopt},
                     }));
    EXPECT_EQ(itemWithPath(result, "tcc:kTCCServiceMicrophone|com.example.zoom").reason,
              "Zoom may use: Microphone. After a reset, the app asks you again.");
}

// With no rows to show, the scan returns no category at all instead of an empty one, and a file
// that is no database counts as having no rows. Without access there is still a category, so that
// the user can be told what is needed.
TEST(AppPermissions, WhenThereIsNothingToShowOrNoAccess) {
    PermissionsMac mac;
    // Nothing but Apple's own apps, and a database that is no database.
    PermissionsMac::database(mac.userDatabase, {"'kTCCServiceCamera', 'com.apple.FaceTime', 0, 2"});
    writeFile(mac.systemDatabase, "not a database");
    EXPECT_TRUE(mac.engine().scan(mac.context(), nullptr).categories.empty());

    // Without full disk access the section is locked, whatever the databases hold, and neither
    // file is opened: the kernel queues an open event for a watched file before open returns.
    ASSERT_EQ(::unlink(mac.userDatabase.c_str()), 0);
    PermissionsMac::database(mac.userDatabase, {"'kTCCServiceCamera', 'com.example.zoom', 0, 2"});
    // Non-blocking, so that reading an empty queue returns at once; otherwise opened() would wait
    // for ever when nothing was opened.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watches are set after the databases were written, so the opens made by the sqlite3
    // program are not counted. A watch follows the file and not its name, so the files must not be
    // replaced from here on.
    for (const auto& file : {mac.userDatabase, mac.systemDatabase})
        ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);
    // Reads the queue until it is empty, so each call tells only of opens since the call before.
    // The buffer is aligned for inotify_event because the kernel fills it with those structures.
    auto opened = [watch] {
        alignas(inotify_event) char events[4096];
        bool any = false;
        while (::read(watch, events, sizeof events) > 0) any = true;
        return any;
    };
    const auto locked = mac.engine().scan(mac.context(false), nullptr);
    EXPECT_FALSE(opened());
    ASSERT_EQ(locked.categories.size(), 1u);
    EXPECT_EQ(locked.categories[0].id, "permissions");
    // The lock names the missing access, and the empty groups show that no row was carried into
    // the locked category.
    EXPECT_EQ(locked.categories[0].lock, Requirement::fullDiskAccess);
    EXPECT_TRUE(locked.categories[0].groups.empty());
    // The watch does see the scan that may read them.
    EXPECT_EQ(mac.engine().scan(mac.context(true), nullptr).categories.size(), 1u);
    // Without this check, a watch that never reports would let the earlier EXPECT_FALSE pass for
    // the wrong reason.
    EXPECT_TRUE(opened());
    ::close(watch);
}

// rows() does less filtering than the scan: it keeps the order of insertion and also returns the
// row that is not allowed, marked false. The merging of the two databases needs such rows to come
// through as not allowed. Only the row with a NULL service is dropped here.
TEST(AppPermissions, RowsOfOneDatabase) {
    PermissionsMac mac;
    PermissionsMac::database(mac.userDatabase, {"'kTCCServiceCamera', 'com.example.b', 0, 2",
                                                "NULL, 'com.example.c', 0, 2",
                                                "'kTCCServicePhotos', '/opt/x', 1, 3",
                                                "'kTCCServiceCamera', 'com.example.a', 0, 0"});
    using Row = AppPermissions::Row;
    // The last field is the allowed flag made from auth_value: 2 and 3 become true, 0 becomes
    // false.
    EXPECT_EQ(AppPermissions::rows(mac.userDatabase),
              (std::vector<Row>{{"kTCCServiceCamera", "com.example.b", 0, true},
                                {"kTCCServicePhotos", "/opt/x", 1, true},
                                {"kTCCServiceCamera", "com.example.a", 0, false}}));
    EXPECT_TRUE(AppPermissions::rows(mac.dir / "missing.db").empty());
    // A read-only open never makes the file.
    EXPECT_FALSE(exists(mac.dir / "missing.db"));
    // A sound database without an access table is read as having no rows, just like a missing
    // file.
    const std::string other = mac.dir / "other.db";
    ASSERT_EQ(shell("sqlite3 " + quote(other) + " 'CREATE TABLE t (x);'").status, 0);
    EXPECT_TRUE(AppPermissions::rows(other).empty());
}

// A service outside the table loses a leading kTCCService: "kTCCServiceFooBar" gives "FooBar", and
// the bare prefix gives an empty title. Text without that prefix at its start comes back
// unchanged, even when it ends in "Service".
TEST(AppPermissions, ServiceTitles) {
    // Fixes the size of the table, so adding or dropping a service means changing this number too.
    EXPECT_EQ(AppPermissions::serviceTitles().size(), 22u);
    const std::pair<std::string, std::string> cases[] = {
        {"kTCCServiceCamera", "Camera"},
        {"kTCCServicePostEvent", "Control of keyboard and mouse"},
        {"kTCCServiceSystemPolicyAppBundles", "App management"},
        {"kTCCServiceFooBar", "FooBar"},
        {"kTCCService", ""},
        {"Camera", "Camera"},
        {"com.example.Service", "com.example.Service"},
    };
    for (const auto& [service, title] : cases) EXPECT_EQ(AppPermissions::title(service), title) << service;
}

// The accepted cases use ASCII letters, digits, dots, underscores and hyphens. Empty text, spaces,
// slashes, shell characters, control characters and non-ASCII letters are refused.
TEST(AppPermissions, SafeArguments) {
    // The case with a NUL gives its length, 3, because a string made from the bare literal would
    // end at the NUL and be just "a", which is accepted.
    const std::pair<std::string, bool> cases[] = {
        {"com.example.zoom", true}, {"Camera", true},  {"a_b-c.9", true},    {"", false},
        {"/usr/bin/x", false},      {"a b", false},    {"a;b", false},       {"a|b", false},
        {"$(x)", false},            {"a\nb", false},   {"ex\xC3\xA4mple", false}, {std::string("a\0b", 3), false},
        {"a:b", false},             {"a*", false},
    };
    for (const auto& [text, safe] : cases) EXPECT_EQ(AppPermissions::isSafeArgument(text), safe) << text;
}

// A key reads tcc:SERVICE|CLIENT, and the tool gets the service without its prefix:
// kTCCServiceCamera becomes "Camera". Where the key is refused, the expected runs are empty, so
// the tool must not have been started at all.
TEST(AppPermissions, ResettingHandsServiceAndClientToTheTool) {
    struct Case {
        std::string key;
        int status;
        ItemOutcome outcome;
        std::vector<ToolRun> runs;
    };
    const ItemOutcome cannot = ItemOutcome::skipped("This permission cannot be reset here.");
    // An unknown service such as FooBar is still reset, as having a title is no condition. Refused
    // are a client that is a path, a missing or empty half, a service without the prefix or with
    // nothing after it, a second bar, and a space or a non-ASCII letter in either half.
    const Case cases[] = {
        {"tcc:kTCCServiceCamera|com.example.zoom", 0, ItemOutcome::removed(0),
         {{tccutil, {"reset", "Camera", "com.example.zoom"}}}},
        {"tcc:kTCCServiceCamera|com.example.zoom", 1, ItemOutcome::failed(resetFailed),
         {{tccutil, {"reset", "Camera", "com.example.zoom"}}}},
        {"tcc:kTCCServiceFooBar|com.example.b", 0, ItemOutcome::removed(0), {{tccutil, {"reset", "FooBar", "com.example.b"}}}},
        {"tcc:kTCCServiceAccessibility|/usr/local/bin/helper", 0, cannot, {}},
        {"tcc:Camera|com.example.zoom", 0, cannot, {}},
        {"tcc:kTCCServiceCamera", 0, cannot, {}},
        {"tcc:kTCCServiceCamera|", 0, cannot, {}},
        {"tcc:|com.example.zoom", 0, cannot, {}},
        {"tcc:kTCCService|com.example.zoom", 0, cannot, {}},
        {"tcc:kTCCServiceCamera|com.example|zoom", 0, cannot, {}},
        {"tcc:kTCCServiceCam era|com.example.zoom", 0, cannot, {}},
        {"tcc:kTCCServiceCamera|com.ex\xC3\xA4mple", 0, cannot, {}},
        {"", 0, cannot, {}},
    };
    // Each case gets its own fixture, so the recorded runs belong to that case alone.
    for (const auto& c : cases) {
        PrivacyMac mac;
        // The output speaks of success even in the case with status 1, which must fail: the exit
        // status decides and not the text.
        mac.tools->answers[tccutil] = {c.status, "tccutil: Successfully reset\n"};
        const auto report = mac.engine().clean({keyItem(c.key, "privacy.permissions")}, nullptr, CancellationFlag());
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].outcome, c.outcome) << c.key;
        EXPECT_EQ(mac.tools->runs(), c.runs) << c.key;
    }
}

}  // namespace
