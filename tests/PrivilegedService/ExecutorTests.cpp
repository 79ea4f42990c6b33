// The root tool's executor over a fixture system root and home, with a recording command runner.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "PrivilegedService/PrivilegedExecutor.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Op = PrivilegedOperation;
using Vectors = std::vector<std::vector<std::string>>;
// The user and group numbers differ so that a swapped uid and gid would show. The user number also
// appears in the expected launchctl targets as gui/1501.
constexpr std::uint32_t ann = 1501;
constexpr gid_t annsGroup = 1502;
// Starts with a slash because it is appended straight to a home path.
const std::string stagingTail = "/Library/Application Support/Kiv Tidewell/Moving to Trash";

// Answers from its fields and starts no process. Both run and capture add to the same list, so a
// test can compare the exact order of commands across the two.
struct RecordingRunner : CommandRunning {
    Vectors commands;
    // Status by executable and first argument, e.g. "/usr/bin/killall -HUP"; 0 when not listed.
    std::map<std::string, std::int32_t> statuses;
    // The whole answer to any capture call. The statuses map and onRun play no part there.
    CapturedOutput captured{0, ""};
    // Called after the command is recorded and before its status is looked up, which lets a test
    // change the file system while a command is "running".
    std::function<void(const std::vector<std::string>&)> onRun;

    std::int32_t run(const std::vector<std::string>& arguments) override {
        commands.push_back(arguments);
        if (onRun) onRun(arguments);
        // The key is the first one or two arguments: {"/usr/sbin/sysctl", "-q", "-w", ...} is
        // looked up as "/usr/sbin/sysctl -q", and {"/usr/bin/sync"} as "/usr/bin/sync". The list
        // must hold at least one argument.
        auto it = statuses.find(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        return it == statuses.end() ? 0 : it->second;
    }
    CapturedOutput capture(const std::vector<std::string>& arguments) override {
        commands.push_back(arguments);
        return captured;
    }
};

struct stat lstatOf(const std::string& path) {
    struct stat st {};
    // Throws because gtest's fatal assertions work only in functions that return void. lstat is
    // used so that a symbolic link reports its own owner and inode, not its target's.
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat " + path);
    return st;
}

struct Owner {
    std::string path;
    uid_t uid;
    gid_t gid;
};
void expectOwners(const std::vector<Owner>& owners) {
    for (const auto& o : owners) {
        auto st = lstatOf(o.path);
        EXPECT_EQ(st.st_uid, o.uid) << o.path;
        EXPECT_EQ(st.st_gid, o.gid) << o.path;
    }
}

// The label goes into the XML unescaped, so callers pass names without markup characters.
std::string plist(std::string_view label) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key><string>" +
           std::string(label) + "</string></dict></plist>\n";
}

// Gives each test a system root in a temporary folder, with ann's home inside it. A request goes
// through a new executor on each call, so a test may replace the runner, the policy or the set of
// executables between calls. The chown calls to foreign ids need the tests to run as root.
class Executor : public ::testing::Test {
protected:
    void SetUp() override { useHome(root / "Users/ann"); }

    // May be called again to move the home elsewhere while the system root stays, as the test with
    // two drives does. Only the last staging folder is given to ann; the folders made above it
    // keep the owner they were created with.
    void useHome(const std::string& homePath) {
        home = homePath;
        test::makeDirs(home + stagingTail, 0700);
        ASSERT_EQ(chown((home + stagingTail).c_str(), ann, annsGroup), 0);
        // The user lookup returns this home for whatever uid it is asked about. It captures the
        // fixture and not a copy of the path, so home has to be set before the policy is made.
        policy = PrivilegedPolicy::make(
            ann, root.path(), [this](std::uint32_t) { return PrivilegedPolicy::UserRecord{home, annsGroup}; },
            std::make_shared<platform::FakeStaticCode>());
        ASSERT_TRUE(policy);
    }

    PrivilegedResponse execute(std::vector<PrivilegedOperation> operations) {
        // Whether a program exists is decided by the set alone, not by the disk, so the results do
        // not depend on what the test machine has installed.
        PrivilegedExecutor executor(*policy, runner, [this](const std::string& p) { return executables.contains(p); });
        return executor.execute(PrivilegedRequest(ann, std::move(operations)));
    }
    // A single operation has index 0, the index that ok() and no() put into their expected
    // results. An unexpected count throws, since a value has to be returned.
    PrivilegedResult one(PrivilegedOperation operation) {
        auto response = execute({std::move(operation)});
        if (response.results.size() != 1) throw std::runtime_error("not one result");
        return response.results[0];
    }
    // Reads the identity that a scan would have noted, so the item must exist at the time of the
    // call. Tests for items that are gone write the Op::Remove by hand.
    Op::Remove removal(const std::string& path, RemovalMethod method) {
        auto st = lstatOf(path);
        return {path, static_cast<std::int64_t>(st.st_dev), st.st_ino, method};
    }
    std::vector<std::string> staged() {
        // ls -A includes names that begin with a dot but leaves out "." and "..". Each name ends
        // in a newline, which the loop below relies on to find the end of the last one.
        test::CommandOutput out = test::shell("ls -A " + test::quote(home + stagingTail));
        std::vector<std::string> names;
        size_t start = 0;
        while (start < out.out.size()) {
            size_t end = out.out.find('\n', start);
            names.push_back(out.out.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }

    test::TempDir root;
    std::string home;
    std::optional<PrivilegedPolicy> policy;
    // Shared with each executor. Tests put a new runner here to begin with an empty record of
    // commands.
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    // Empty at first, so a test of maintenance tasks has to fill it. launchctl runs without being
    // listed, as the launch item test shows.
    std::set<std::string> executables;
};

}  // namespace

// Stands outside the unnamed namespace because gtest finds it by argument-dependent lookup in the
// namespace of PrivilegedResult. Inside the unnamed one it would not be found, and failures would
// print differently.
void PrintTo(const PrivilegedResult& r, std::ostream* os) {
    *os << "{" << r.index << ", " << (r.ok ? "ok" : "not ok") << ", " << r.bytes << ", \"" << r.message << "\""
        << (r.stagedName ? ", " + *r.stagedName : "") << "}";
}

namespace {

// Expected results for a single operation: index 0 and no staged name. Results that carry a staged
// name are therefore checked field by field instead.
PrivilegedResult ok(std::int64_t bytes = 0) { return PrivilegedResult(0, true, bytes, ""); }
PrivilegedResult no(std::string message) { return PrivilegedResult(0, false, 0, std::move(message)); }

TEST_F(Executor, MaintenanceTasks) {
    const std::string daily = root / "etc/cron.daily", monthly = root / "etc/cron.monthly";
    test::makeDirs(daily);
    test::makeDirs(monthly);
    // A weekly "folder" that is a file does not count.
    test::writeFile(root / "etc/cron.weekly", "");
    const std::string sync = "/usr/bin/sync", sysctl = "/usr/sbin/sysctl", runParts = "/usr/bin/run-parts";
    // tmutil is listed on purpose: thinning snapshots still has to answer that the task is gone,
    // so that answer does not come from a missing program.
    const std::set<std::string> all = {sync, sysctl, "/usr/bin/resolvectl", "/usr/sbin/updatedb.plocate", runParts,
                                       "/usr/bin/tmutil"};
    const std::string noTask = "This Mac's macOS no longer has this task.";
    const std::vector<std::string> dropCaches = {sysctl, "-q", "-w", "vm.drop_caches=1"};
    // Steps run in order and the first failure ends the task. With sync returning 2, sysctl is not
    // started; with run-parts failing on the daily folder, the monthly one is not tried. A missing
    // program is noticed when its turn comes, so without sysctl the sync has already run.
    struct Case {
        MaintenanceTask task;
        std::set<std::string> missing;
        std::map<std::string, std::int32_t> statuses;
        // The exact commands in order. An empty list means that nothing may have been started.
        Vectors ran;
        PrivilegedResult result;
    } cases[] = {
        {MaintenanceTask::freeMemory, {}, {}, {{sync}, dropCaches}, ok()},
        {MaintenanceTask::freeMemory, {}, {{sysctl + " -q", 1}}, {{sync}, dropCaches},
         no("macOS stopped the task (code 1).")},
        {MaintenanceTask::freeMemory, {}, {{sync, 2}}, {{sync}}, no("macOS stopped the task (code 2).")},
        {MaintenanceTask::freeMemory, {sysctl}, {}, {{sync}}, no(noTask)},
        {MaintenanceTask::freeMemory, {sync}, {}, {}, no(noTask)},
        {MaintenanceTask::flushDNS, {}, {}, {{"/usr/bin/resolvectl", "flush-caches"}}, ok()},
        {MaintenanceTask::flushDNS, {"/usr/bin/resolvectl"}, {}, {}, no(noTask)},
        {MaintenanceTask::reindexSpotlight, {}, {{"/usr/sbin/updatedb.plocate", -3}}, {{"/usr/sbin/updatedb.plocate"}},
         no("macOS stopped the task (code -3).")},
        // No Time Machine here, whatever lies at tmutil's path.
        {MaintenanceTask::thinSnapshots, {}, {}, {}, no(noTask)},
        {MaintenanceTask::maintenanceScripts, {}, {}, {{runParts, daily}, {runParts, monthly}}, ok()},
        {MaintenanceTask::maintenanceScripts, {}, {{runParts + " " + daily, 1}}, {{runParts, daily}},
         no("macOS stopped the task (code 1).")},
        {MaintenanceTask::maintenanceScripts, {runParts}, {}, {}, no(noTask)},
        {MaintenanceTask::resetHomePermissions, {}, {}, {}, ok()},
    };
    for (const auto& c : cases) {
        // Each case begins with the full set and a new runner, so neither a removed program nor a
        // recorded command carries over to the next.
        executables = all;
        for (const auto& m : c.missing) executables.erase(m);
        runner = std::make_shared<RecordingRunner>();
        runner->statuses = c.statuses;
        EXPECT_EQ(one(Op::RunTask{c.task}), c.result) << rawValue(c.task);
        EXPECT_EQ(runner->commands, c.ran) << rawValue(c.task);
    }

    // Without any cron folder there is nothing to run.
    ASSERT_EQ(rmdir(daily.c_str()), 0);
    ASSERT_EQ(rmdir(monthly.c_str()), 0);
    // The last case removed nothing, so run-parts is still listed. The success therefore comes
    // from having no folders to work on, not from a missing program.
    runner = std::make_shared<RecordingRunner>();
    EXPECT_EQ(one(Op::RunTask{MaintenanceTask::maintenanceScripts}), ok());
    EXPECT_TRUE(runner->commands.empty());
}

// The fixture is made by root, so everything in the home starts as root's, as after a root tool
// that wrote into it.
TEST_F(Executor, ResettingTheHomeGivesRootsEntriesBackAndNothingElse) {
    // Lies beside the home, and is reached from inside it by two symbolic links, a hard link and
    // later a bind mount. Its entries must stay root's whichever way the walk meets them.
    const std::string outside = root / "outside";
    test::writeFile(outside + "/secret", "s");
    test::writeFile(outside + "/hard", "h");
    test::writeFile(home + "/Documents/letter.txt", "dear");
    test::writeFile(home + "/Library/Caches/com.example/deep/blob", "b");
    test::writeFile(home + "/theirs.txt", "t");
    test::chownPath(home + "/theirs.txt", 4242);
    // A folder of another user with root's file inside. The walk has to leave the folder's owner
    // alone and still go into it, so that the file is given back.
    test::makeDirs(home + "/Shared");
    test::chownPath(home + "/Shared", 4242);
    test::writeFile(home + "/Shared/inside", "i");
    ASSERT_EQ(symlink((outside + "/secret").c_str(), (home + "/secret link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (home + "/folder link").c_str()), 0);
    ASSERT_EQ(link((outside + "/hard").c_str(), (home + "/hard link").c_str()), 0);
    // Opening a pipe for reading in the ordinary way waits for a writer, so a walk that did that
    // would hang here.
    ASSERT_EQ(mkfifo((home + "/pipe").c_str(), 0600), 0);
    // Making a device node can be refused even to root, for example in a container. The outcome is
    // kept, and the check at the end is left out when there is no node.
    const bool device = mknod((home + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    test::makeDirs(home + "/bind");
    test::makeDirs(home + "/tmpfs");

    // The body reports by number because fatal assertions cannot be used in a lambda that returns
    // int: 2 is a failed task, 3 a changed owner on a mount, 97 a refused mount.
    int code = test::withMount(home + "/tmpfs", [&] {
        test::writeFile(home + "/tmpfs/volume.db", "v");
        if (::mount(outside.c_str(), (home + "/bind").c_str(), nullptr, MS_BIND, nullptr) != 0) return 97;
        // The task and the owner checks run while the mounts are in place. Afterwards the same
        // paths would name the plain folders underneath.
        if (!one(Op::RunTask{MaintenanceTask::resetHomePermissions}).ok) return 2;
        // Nothing on the other mounts changes owner, not even their top folders.
        for (const std::string& p : {home + "/tmpfs", home + "/tmpfs/volume.db", home + "/bind", home + "/bind/secret"})
            if (lstatOf(p).st_uid != 0) return 3;
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "mounting is not permitted here";
    ASSERT_EQ(code, 0);

    // The home folder itself keeps its owner; the entries below it are what changes. An entry is
    // handed over only if it was root's, which is why the ones owned by 4242 stay as they were.
    const std::vector<Owner> owners = {
        {home, 0, 0},
        {home + "/Documents", ann, annsGroup},
        {home + "/Documents/letter.txt", ann, annsGroup},
        {home + "/Library/Caches/com.example/deep", ann, annsGroup},
        {home + "/Library/Caches/com.example/deep/blob", ann, annsGroup},
        {home + "/theirs.txt", 4242, 4242},
        {home + "/Shared", 4242, 4242},
        {home + "/Shared/inside", ann, annsGroup},
        // The links themselves change hands; what they point to does not.
        {home + "/secret link", ann, annsGroup},
        {home + "/folder link", ann, annsGroup},
        {outside + "/secret", 0, 0},
        {outside, 0, 0},
        // A second name of a root file elsewhere would hand that file over.
        {home + "/hard link", 0, 0},
        {home + "/pipe", ann, annsGroup},
        // The folders under the mounts were out of reach while mounted.
        {home + "/tmpfs", 0, 0},
        {home + "/bind", 0, 0},
    };
    expectOwners(owners);
    if (device) {
        EXPECT_EQ(lstatOf(home + "/null").st_uid, 0u) << "a device node stays root's";
    }
}

TEST_F(Executor, LaunchItems) {
    // Both property lists carry the same label, so the folder has to decide the domain:
    // LaunchDaemons leads to "system", LaunchAgents to "gui/1501".
    const std::string daemon = root / "Library/LaunchDaemons/com.example.agent.plist";
    const std::string agent = root / "Library/LaunchAgents/com.example.agent.plist";
    test::writeFile(daemon, plist("com.example.agent"));
    test::writeFile(agent, plist("com.example.agent"));
    const std::string launchctl = "/bin/launchctl";
    // The first command decides the result, and the second runs either way. A bootout that returns
    // 3 still gives success, while a disable that returns 113 is reported although bootout follows
    // it. bootout takes the domain and label as one argument; bootstrap takes the domain and the
    // file's path separately.
    struct Case {
        std::string plistPath;
        LaunchItemAction action;
        std::map<std::string, std::int32_t> statuses;
        Vectors ran;
        PrivilegedResult result;
    } cases[] = {
        {agent, LaunchItemAction::disable, {},
         {{launchctl, "disable", "gui/1501/com.example.agent"}, {launchctl, "bootout", "gui/1501/com.example.agent"}}, ok()},
        {daemon, LaunchItemAction::disable, {{"/bin/launchctl bootout", 3}},
         {{launchctl, "disable", "system/com.example.agent"}, {launchctl, "bootout", "system/com.example.agent"}}, ok()},
        {daemon, LaunchItemAction::disable, {{"/bin/launchctl disable", 113}},
         {{launchctl, "disable", "system/com.example.agent"}, {launchctl, "bootout", "system/com.example.agent"}},
         no("launchd refused (code 113).")},
        {daemon, LaunchItemAction::enable, {{"/bin/launchctl bootstrap", 5}},
         {{launchctl, "enable", "system/com.example.agent"}, {launchctl, "bootstrap", "system", daemon}}, ok()},
        {agent, LaunchItemAction::enable, {{"/bin/launchctl enable", 1}},
         {{launchctl, "enable", "gui/1501/com.example.agent"}, {launchctl, "bootstrap", "gui/1501", agent}},
         no("launchd refused (code 1).")},
    };
    for (const auto& c : cases) {
        runner = std::make_shared<RecordingRunner>();
        runner->statuses = c.statuses;
        EXPECT_EQ(one(Op::LaunchItem{"com.example.agent", c.plistPath, c.action}), c.result) << c.plistPath;
        EXPECT_EQ(runner->commands, c.ran);
    }

    // A refused item runs nothing.
    runner = std::make_shared<RecordingRunner>();
    // The property list at this path is one the cases above accept, so the refusal follows from
    // the label given in the request.
    EXPECT_EQ(one(Op::LaunchItem{"com.apple.Finder", daemon, LaunchItemAction::disable}), no("This belongs to macOS."));
    EXPECT_TRUE(runner->commands.empty());

    // Removal stages the property list even when bootout fails.
    runner = std::make_shared<RecordingRunner>();
    runner->statuses["/bin/launchctl bootout"] = 9;
    auto removed = one(Op::LaunchItem{"com.example.agent", daemon, LaunchItemAction::remove});
    EXPECT_TRUE(removed.ok) << removed.message;
    // Removal gives the name below the staging folder. It begins with a generated folder name, so
    // only the ending can be compared here, and the contents prove that it is the same file.
    ASSERT_TRUE(removed.stagedName);
    EXPECT_TRUE(removed.stagedName->ends_with("/com.example.agent.plist"));
    EXPECT_EQ(test::readFile(home + stagingTail + "/" + *removed.stagedName), plist("com.example.agent"));
    EXPECT_FALSE(test::exists(daemon));
    // Removal calls bootout alone, without a disable before it.
    EXPECT_EQ(runner->commands, (Vectors{{launchctl, "bootout", "system/com.example.agent"}}));

    // A property list that vanishes during bootout is already gone.
    runner = std::make_shared<RecordingRunner>();
    // The file disappears inside the bootout call: after the item was accepted, and before it is
    // moved. The later step has to cope with the missing file.
    runner->onRun = [&](const std::vector<std::string>&) { unlink(agent.c_str()); };
    EXPECT_EQ(one(Op::LaunchItem{"com.example.agent", agent, LaunchItemAction::remove}), no("It is already gone."));
}

TEST_F(Executor, StagedTreesAreHandedToTheUserWithFilesKeepingTheirOwner) {
    const std::string item = home + "/Library/Application Support/Foo";
    test::writeFile(item + "/a.txt", std::string(10000, 'a'));
    test::writeFile(item + "/sub/b.txt", std::string(20000, 'b'));
    test::makeDirs(item + "/sub/deeper/deepest");
    ASSERT_EQ(symlink("/etc", (item + "/sub/link").c_str()), 0);
    // A file of another user in a tree that is otherwise root's. Both its owner and its group have
    // to survive the move.
    ASSERT_EQ(chown((item + "/a.txt").c_str(), 4242, 4243), 0);
    // Another user's folder moved into the tree stays theirs; root's folder inside it is handed over.
    ASSERT_EQ(chown((item + "/sub/deeper").c_str(), 4242, 4243), 0);
    // The expected size is the space on disk, counted in units of 512 bytes, and not the length.
    // With 4096-byte blocks, a file of 10000 bytes takes three blocks, so 24 units or 12288 bytes.
    // The link counts with its own blocks, and folders add nothing. It is read before the move,
    // while the paths still exist.
    std::int64_t fileBytes = (lstatOf(item + "/a.txt").st_blocks + lstatOf(item + "/sub/b.txt").st_blocks +
                              lstatOf(item + "/sub/link").st_blocks) * 512;

    auto result = one(removal(item, RemovalMethod::trash));
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.bytes, fileBytes);
    ASSERT_TRUE(result.stagedName);
    // The staged name has the form "holding/Foo". The holding folder is named by a random UUID: 36
    // characters, with the version digit 4 after "xxxxxxxx-xxxx-", which is offset 14.
    auto slash = result.stagedName->find('/');
    std::string holding = result.stagedName->substr(0, slash);
    EXPECT_EQ(result.stagedName->substr(slash), "/Foo");
    EXPECT_EQ(holding.size(), 36u);
    EXPECT_EQ(holding[14], '4');
    // Exactly one entry, so the move made one holding folder and left nothing else beside it.
    EXPECT_EQ(staged(), std::vector<std::string>{holding});
    EXPECT_FALSE(test::exists(item));

    const std::string moved = home + stagingTail + "/" + holding;
    // Root's folders go to ann so that she can move or empty the tree; files and links keep their
    // owners. "deeper" stays with 4242, yet "deepest" inside it changes hands, so the walk goes
    // through a foreign folder.
    const std::vector<Owner> owners = {
        {moved, ann, annsGroup},
        {moved + "/Foo", ann, annsGroup},
        {moved + "/Foo/sub", ann, annsGroup},
        {moved + "/Foo/sub/deeper", 4242, 4243},
        {moved + "/Foo/sub/deeper/deepest", ann, annsGroup},
        {moved + "/Foo/a.txt", 4242, 4243},
        {moved + "/Foo/sub/b.txt", 0, 0},
        {moved + "/Foo/sub/link", 0, 0},
    };
    expectOwners(owners);
    // The mask drops the file type bits and keeps the permissions. The holding folder is closed to
    // everyone but its owner.
    EXPECT_EQ(lstatOf(moved).st_mode & 07777, 0700u);
    // The tree holds a link to /etc. A change of owner that followed links would have reached the
    // real folder.
    EXPECT_EQ(lstatOf("/etc").st_uid, 0u);

    // A single file is staged as it is, owner included.
    const std::string file = root / "Library/Preferences/com.example.plist";
    test::writeFile(file, "x");
    auto filed = one(removal(file, RemovalMethod::trash));
    ASSERT_TRUE(filed.ok) << filed.message;
    EXPECT_EQ(lstatOf(home + stagingTail + "/" + *filed.stagedName).st_uid, 0u);
}

TEST_F(Executor, StagingRefusalsLeaveTheItemWhereItWas) {
    const std::string item = home + "/Library/Containers/com.example.app";
    test::writeFile(item + "/x", "x");
    // Taken once and reused, so the identity in it stays right. The later refusals therefore come
    // from the staging folder and not from a changed item.
    auto request = removal(item, RemovalMethod::trash);
    const std::string missing = "Kiv Tidewell's folder for items on their way to the Trash is missing or not yours.";

    Op::Remove changed = request;
    // The device and the inode are each made wrong in turn: one mismatch is enough to refuse, even
    // though the other still fits.
    changed.inode += 1;
    EXPECT_EQ(one(changed), no("It changed since the scan."));
    changed = request;
    changed.device += 1;
    EXPECT_EQ(one(changed), no("It changed since the scan."));

    // Three states of the staging folder give the same message: owned by someone else, absent, and
    // replaced by a link. The link is refused although it leads to an existing folder.
    ASSERT_EQ(chown((home + stagingTail).c_str(), ann + 1, annsGroup), 0);
    EXPECT_EQ(one(request), no(missing));
    // rmdir succeeds only on an empty folder, so this also shows that the refused requests left
    // nothing behind in it.
    ASSERT_EQ(rmdir((home + stagingTail).c_str()), 0);
    EXPECT_EQ(one(request), no(missing));
    ASSERT_EQ(symlink(root.path().c_str(), (home + stagingTail).c_str()), 0);
    EXPECT_EQ(one(request), no(missing));
    EXPECT_EQ(test::readFile(item + "/x"), "x");

    const std::string link = home + "/Library/Containers/com.example.link";
    ASSERT_EQ(symlink(item.c_str(), link.c_str()), 0);
    // The identity is the link's own and matches, so what stops the request is the kind of item.
    // The staging folder is still a link at this point, yet the answer speaks of the item: the
    // item is examined first.
    EXPECT_EQ(one(removal(link, RemovalMethod::trash)), no("It is a link to somewhere else."));
    // The device and inode are made up, since there is nothing to read them from. The missing item
    // has to be noticed before they are compared.
    EXPECT_EQ(one(Op::Remove{home + "/Library/Containers/com.example.gone", 1, 2, RemovalMethod::trash}),
              no("It is already gone."));
    // A link on the way to the item.
    ASSERT_EQ(symlink((home + "/Library/Containers").c_str(), (home + "/Library/Cookies").c_str()), 0);
    // Through the link this path reaches the real item, with the right device and inode. Comparing
    // the identity would not catch it; the folders on the way have to be checked for links as
    // well.
    EXPECT_EQ(one(Op::Remove{home + "/Library/Cookies/com.example.app", request.device, request.inode, RemovalMethod::trash}),
              no("A folder on its path changed into a link since the scan."));
    EXPECT_EQ(test::readFile(item + "/x"), "x");
}

// Makes `levels` nested folders "d" below the folder; returns the deepest one's path.
std::string nest(const std::string& folder, int levels) {
    // Goes down by folder descriptor and not by path, because a full path at great depth can
    // become longer than a system call accepts. One descriptor is open between steps, whatever the
    // depth.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < levels && fd >= 0; ++level) {
        if (mkdirat(fd, "d", 0755) != 0) throw std::runtime_error("mkdirat");
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    // A failed open leaves a negative descriptor, which ends the loop and is reported here.
    if (fd < 0) throw std::runtime_error("nest");
    close(fd);
    std::string deepest = folder;
    // Only text is built here. A caller can hand it to the system only if the whole path stays
    // within the length limit.
    for (int level = 0; level < levels; ++level) deepest += "/d";
    return deepest;
}

TEST_F(Executor, ATreeTooDeepToHandOverStaysWhereItWas) {
    const std::string deep = home + "/Library/Application Support/Deep";
    test::makeDirs(deep);
    // Clearly beyond the limit, so the refusal does not hinge on whether the top folder is counted
    // as a level.
    nest(deep, PrivilegedExecutor::maxHandOverDepth + 100);
    EXPECT_EQ(one(removal(deep, RemovalMethod::trash)), no("It holds folders nested too deeply to be moved safely."));
    EXPECT_TRUE(test::exists(deep + "/d/d/d"));
    // The refusal leaves no holding folder in the staging area either.
    EXPECT_TRUE(staged().empty());

    // Right at the limit the whole tree is handed over.
    const std::string limit = home + "/Library/Application Support/AtTheLimit";
    test::makeDirs(limit);
    // Cutting off the old top folder leaves "/d/d/...", which is appended to the staged path below
    // to find the same folder after the move.
    std::string deepest = nest(limit, PrivilegedExecutor::maxHandOverDepth).substr(limit.size());
    auto result = one(removal(limit, RemovalMethod::trash));
    ASSERT_TRUE(result.ok) << result.message;
    // Looking at the deepest folder shows that the hand-over reached the bottom and did not stop
    // early. A larger limit must still keep this path short enough for lstat.
    EXPECT_EQ(lstatOf(home + stagingTail + "/" + *result.stagedName + deepest).st_uid, ann);
}

TEST_F(Executor, AnItemOnAnotherDriveThanTheHomeStaysPut) {
    // An array and not a pointer to a literal, because mkdtemp writes the generated name over the
    // X's.
    char shm[] = "/dev/shm/kiv-executor.XXXXXX";
    if (!test::exists("/dev/shm") || !mkdtemp(shm)) GTEST_SKIP() << "no second file system";
    // Removes the second home on any way out of the test, including the skip below and a failed
    // assertion.
    struct Cleanup {
        std::string path;
        ~Cleanup() { test::shell("rm -rf " + test::quote(path)); }
    } cleanup{shm};
    if (lstatOf(shm).st_dev == lstatOf(root.path()).st_dev) GTEST_SKIP() << "same file system";
    // From here the home, and with it the staging folder, is on the other file system while the
    // system root stays. A rename cannot cross that border, so the item below cannot simply be
    // moved.
    useHome(std::string(shm) + "/Users/ann");

    const std::string item = root / "Library/Application Support/Foo";
    test::writeFile(item + "/x", "x");
    EXPECT_EQ(one(removal(item, RemovalMethod::trash)), no("It is on another drive."));
    EXPECT_TRUE(staged().empty());
    EXPECT_EQ(test::readFile(item + "/x"), "x");
}

TEST_F(Executor, RemovalsThroughTheGateAndTheirOrder) {
    const std::string cache = home + "/Library/Caches/com.example.app";
    test::writeFile(cache + "/blob", std::string(50000, 'c'));
    std::int64_t blobBytes = lstatOf(cache + "/blob").st_blocks * 512;
    const std::string logs = root / "Library/Logs/Foo";
    test::writeFile(logs + "/a.log", "a");
    test::writeFile(logs + "/b.log", "b");
    const std::string document = home + "/Documents/letter.txt";
    test::writeFile(document, "dear");
    executables = {"/usr/bin/sync", "/usr/sbin/sysctl"};

    auto changed = removal(logs, RemovalMethod::deleteContents);
    // Flipping the lowest bit gives an inode that is certain to differ, whether the real one is
    // odd or even.
    changed.inode ^= 1;
    // Refused and accepted operations are mixed to show that a failure does not stop the ones
    // after it. Operations 3 and 4 name the same folder: the refused one must leave it untouched
    // for the next to succeed. The last path is refused for its "..", so its made-up identity does
    // not matter.
    auto response = execute({removal(document, RemovalMethod::delete_), removal(cache, RemovalMethod::delete_),
                             Op::RunTask{MaintenanceTask::freeMemory}, changed,
                             removal(logs, RemovalMethod::deleteContents), Op::Remove{cache + "/../x", 1, 2, RemovalMethod::delete_}});
    // Fatal, because the table below reads results[4].
    ASSERT_EQ(response.results.size(), 6u);
    // The index is the operation's place in the request. Row 4 copies its byte count from the
    // response, so the size of the emptied folder is not compared here; row 1 covers the count.
    std::vector<PrivilegedResult> expected = {
        {0, false, 0, "The administrator tool does not remove anything here."},
        {1, true, blobBytes, ""},
        {2, true, 0, ""},
        {3, false, 0, "It changed since the scan."},
        {4, true, response.results[4].bytes, ""},
        {5, false, 0, "The path is not valid."},
    };
    EXPECT_EQ(response.results, expected);
    EXPECT_EQ(test::readFile(document), "dear");
    // "delete" takes the folder itself away, while "deleteContents" empties the logs folder and
    // keeps it.
    EXPECT_FALSE(test::exists(cache));
    EXPECT_TRUE(test::exists(logs));
    EXPECT_FALSE(test::exists(logs + "/a.log"));
    EXPECT_TRUE(execute({}).results.empty());
}

TEST_F(Executor, DeletesLeaveNoHoldingFolderAndPutBackWhatCouldNotGo) {
    const std::string caches = home + "/Library/Caches";
    const std::string file = test::writeFile(caches + "/com.example.a/file.cache", std::string(9000, 'f'));
    const std::string folder = caches + "/com.example.b";
    test::writeFile(folder + "/x/y", "y");
    auto response = execute({removal(file, RemovalMethod::delete_), removal(folder, RemovalMethod::delete_)});
    ASSERT_EQ(response.results.size(), 2u);
    EXPECT_TRUE(response.results[0].ok && response.results[1].ok) << response.results[0].message << response.results[1].message;
    EXPECT_FALSE(test::exists(file));
    EXPECT_FALSE(test::exists(folder));
    // The deleted file's parent folder stays, now empty. Comparing whole lists means that anything
    // left beside the removed items counts as a failure too.
    EXPECT_EQ(test::entries(caches), std::vector<std::string>{"com.example.a"});
    EXPECT_TRUE(test::entries(caches + "/com.example.a").empty());

    // What cannot be removed stays under its own name, not in a hidden folder of root's.
    const std::string stuck = caches + "/com.example.c";
    test::writeFile(stuck + "/keep", "k");
    test::writeFile(stuck + "/gone", "g");
    // The immutable flag stops even root from removing a file. Not all file systems support it,
    // and setting it needs a special capability, hence the skip.
    if (test::shell("chattr +i " + test::quote(stuck + "/keep") + " 2>/dev/null").status != 0)
        GTEST_SKIP() << "chattr +i is not possible on this file system";
    auto partly = one(removal(stuck, RemovalMethod::delete_));
    // Cleared before the checks, so that the temporary folder can be deleted whatever they find.
    test::shell("chattr -i " + test::quote(stuck + "/keep"));
    // A deletion that removed part of the folder still counts as done: "gone" is deleted, "keep"
    // remains, and the folder is back under its own name.
    EXPECT_TRUE(partly.ok) << partly.message;
    EXPECT_EQ(test::entries(stuck), std::vector<std::string>{"keep"});
    auto left = test::entries(caches);
    // Folder listings come in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"com.example.a", "com.example.c"}));
}

// In a private mount namespace: a tmpfs in the caches and a bind mount of a folder outside every
// allowed root (standing in for one of /etc) below the caches and below Applications.
TEST_F(Executor, MountsBelowTheAllowedRootAreNeverCrossedOrHandedOver) {
    const std::string caches = home + "/Library/Caches";
    const std::string etc = root / "etc";
    test::writeFile(etc + "/passwd", "root");
    test::writeFile(etc + "/sub/shadow", "secret");
    // Mount points have to exist before anything is mounted on them, so these folders are made
    // outside the body.
    test::makeDirs(caches + "/bind");
    test::makeDirs(caches + "/mnt");
    test::makeDirs(root / "Applications/bind");
    const std::string item = home + "/Library/Application Support/Foo";
    test::writeFile(item + "/own/file", "f");
    test::makeDirs(item + "/mnt");
    // Return codes name the failed check: 10 plus the position for an operation with the wrong
    // answer, 2 and 3 for something missing on a mount, 4 to 6 for the staged item. 97 is a
    // refused mount.
    int code = test::withMount(item + "/mnt", [&] {
        // A bind mount shows the same device number as the file system it comes from. Comparing
        // devices along the path would not notice this border, while the tmpfs below has a device
        // number of its own.
        for (const std::string& at : {caches + "/bind", root / "Applications/bind"})
            if (::mount(etc.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return 97;
        if (::mount("tmpfs", (caches + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) return 97;
        // Written after mounting, so the file lies on the tmpfs and not in the folder it covers.
        // The same holds for "inner" in the item.
        test::writeFile(caches + "/mnt/volume.db", "v");
        test::makeDirs(item + "/mnt/inner");
        test::makeDirs(etc + "/Evil.app");
        const PrivilegedResult inUse(0, false, 0, "It is in use.");
        // The identities are read with the mounts in place, so they match what the executor finds.
        // The refusals then come from the mounts and not from a changed item. The list covers
        // entries inside a mount, a folder below one, and a mount point itself.
        std::vector<Op> operations = {removal(caches + "/bind/passwd", RemovalMethod::delete_),
                                      removal(caches + "/bind/sub", RemovalMethod::deleteContents),
                                      removal(caches + "/bind/sub", RemovalMethod::delete_),
                                      removal(caches + "/mnt/volume.db", RemovalMethod::delete_),
                                      removal(caches + "/mnt", RemovalMethod::deleteContents),
                                      removal(caches + "/mnt", RemovalMethod::delete_),
                                      removal(root / "Applications/bind/Evil.app", RemovalMethod::trash)};
        auto response = execute(operations);
        for (size_t i = 0; i < operations.size(); ++i) {
            PrivilegedResult expected = inUse;
            // The results are alike except for their index. A code of 14, for example, points to
            // operation 4, emptying the tmpfs.
            expected.index = static_cast<std::int64_t>(i);
            if (response.results[i] != expected) return 10 + static_cast<int>(i);
        }
        // The answers alone do not prove that nothing happened, so the files behind the mounts are
        // looked up as well.
        if (!test::exists(etc + "/passwd") || !test::exists(etc + "/sub/shadow") || !test::exists(etc + "/Evil.app"))
            return 2;
        if (!test::exists(caches + "/mnt/volume.db")) return 3;

        // The staged item's own folders go to the user; a mount inside it is not walked.
        auto staged = one(removal(item, RemovalMethod::trash));
        if (!staged.ok || !staged.stagedName) return 4;
        // A mount moves along with the folder that holds it when that folder is renamed, so it is
        // checked, and later undone, at its new path.
        const std::string moved = home + stagingTail + "/" + *staged.stagedName;
        if (lstatOf(moved + "/own").st_uid != ann) return 5;
        if (lstatOf(moved + "/mnt/inner").st_uid != 0) return 6;
        ::umount2((moved + "/mnt").c_str(), MNT_DETACH);
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "mounting is not permitted here";
    EXPECT_EQ(code, 0);
}

TEST_F(Executor, WiFiNetworksAndSnapshots) {
    // The wired port comes first and has its own device. Taking the first "Device:" line would
    // give en1, so the expected en0 shows that the device is read from the Wi-Fi section.
    const std::string ports =
        "\nHardware Port: Ethernet\nDevice: en1\n\nHardware Port: Wi-Fi\nDevice: en0\nEthernet Address: 00:00\n";
    const std::string networksetup = "/usr/sbin/networksetup", nmcli = "/usr/bin/nmcli", tmutil = "/usr/bin/tmutil";
    const std::string noTask = "This Mac's macOS no longer has this task.";
    // A listing that fails counts as no Wi-Fi even if its text is good, as the case with status 1
    // shows. A name with quotes and é reaches the command as one plain argument, without escaping.
    struct Case {
        PrivilegedOperation operation;
        std::set<std::string> executables;
        CapturedOutput listing;
        std::map<std::string, std::int32_t> statuses;
        // Empty for names and dates that are refused: they are checked before any command, even
        // the listing. A network name holds at most 32 bytes, so 33 letters are one too many, and
        // a trailing newline is enough to refuse either kind of text.
        Vectors ran;
        PrivilegedResult result;
    } cases[] = {
        {Op::ForgetWiFiNetwork{"Café \"Home\""}, {nmcli}, {0, ports}, {},
         {{networksetup, "-listallhardwareports"}, {networksetup, "-removepreferredwirelessnetwork", "en0", "Café \"Home\""}},
         ok()},
        {Op::ForgetWiFiNetwork{"Home"}, {nmcli}, {0, ports}, {{networksetup + " -removepreferredwirelessnetwork", 13}},
         {{networksetup, "-listallhardwareports"}, {networksetup, "-removepreferredwirelessnetwork", "en0", "Home"}},
         no("macOS did not forget the network (code 13).")},
        {Op::ForgetWiFiNetwork{"Home\n"}, {nmcli}, {0, ports}, {}, {}, no("The network name is not valid.")},
        {Op::ForgetWiFiNetwork{std::string(33, 'a')}, {nmcli}, {0, ports}, {}, {}, no("The network name is not valid.")},
        {Op::ForgetWiFiNetwork{"Home"}, {}, {0, ports}, {}, {}, no(noTask)},
        // networksetup is answered by nmcli here: without nmcli the task is missing.
        {Op::ForgetWiFiNetwork{"Home"}, {networksetup}, {0, ports}, {}, {}, no(noTask)},
        {Op::ForgetWiFiNetwork{"Home"}, {nmcli}, {1, ports}, {}, {{networksetup, "-listallhardwareports"}},
         no("This Mac has no Wi-Fi.")},
        {Op::ForgetWiFiNetwork{"Home"}, {nmcli}, {0, "Hardware Port: Ethernet\nDevice: en1\n"}, {},
         {{networksetup, "-listallhardwareports"}}, no("This Mac has no Wi-Fi.")},
        {Op::DeleteLocalSnapshot{"2024-01-02-030405"}, {tmutil}, {}, {}, {{tmutil, "deletelocalsnapshots", "2024-01-02-030405"}},
         ok()},
        {Op::DeleteLocalSnapshot{"2024-01-02-030405"}, {tmutil}, {}, {{tmutil + " deletelocalsnapshots", 70}},
         {{tmutil, "deletelocalsnapshots", "2024-01-02-030405"}}, no("macOS did not delete the snapshot (code 70).")},
        {Op::DeleteLocalSnapshot{"2024-1-2"}, {tmutil}, {}, {}, {}, no("The snapshot date is not valid.")},
        {Op::DeleteLocalSnapshot{"2024-01-02-030405\n"}, {tmutil}, {}, {}, {}, no("The snapshot date is not valid.")},
        {Op::DeleteLocalSnapshot{"2024-01-02-030405"}, {}, {}, {}, {}, no(noTask)},
    };
    for (const auto& c : cases) {
        // The case gives the complete set this time, not the programs to take away. Listing nmcli
        // or tmutil alone shows which one each operation depends on.
        executables = c.executables;
        runner = std::make_shared<RecordingRunner>();
        runner->captured = c.listing;
        runner->statuses = c.statuses;
        EXPECT_EQ(one(c.operation), c.result) << c.operation.caseName();
        EXPECT_EQ(runner->commands, c.ran);
    }
}

}  // namespace
}  // namespace kiv
