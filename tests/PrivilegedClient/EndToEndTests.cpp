// The whole road as root: the app side, running as a throwaway ordinary user, packs a request; the
// runner hands the script to "the password prompt" (here: a return to root through the saved user
// id), the script checks and runs the copied tool, the tool removes and stages real items under the
// system folders, and the app side moves the staged items on into the user's Trash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "CleanerCore/Log.h"
#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Elevator.h"
#include "PrivilegedClient/AdministratorRunner.h"
#include "PrivilegedClient/TrashStaging.h"
#include "PrivilegedProtocol/PrivilegedCodec.h"
#include "PrivilegedProtocol/PrivilegedError.h"
#include "PrivilegedProtocol/PrivilegedIdentity.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using Op = PrivilegedOperation;

std::string uniqueName() {
    std::random_device rd;
    char buf[32];
    std::snprintf(buf, sizeof buf, "kive2e%x%04x", static_cast<unsigned>(getpid()), rd() & 0xffff);
    return buf;
}

std::string toolPath() { return KIV_PRIVILEGED_TOOL; }

// An ordinary account made for one test, with its home in a fixture folder; gone afterwards.
struct ThrowawayUser {
    std::string name;
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;

    explicit ThrowawayUser(const std::string& homePath) : name(uniqueName()), home(homePath) {
        test::makeDirs(home, 0755);
        // Several test programs may edit the user database at once; useradd refuses while it is locked.
        int status = -1;
        for (int attempt = 0; attempt < 20 && status != 0; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            status = test::shell("useradd --no-create-home --home-dir " + test::quote(home) +
                                 " --shell /usr/sbin/nologin --user-group " + name + " 2>&1")
                         .status;
        }
        if (passwd* pw = getpwnam(name.c_str())) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
            ::chown(home.c_str(), uid, gid);
            ::chmod(home.c_str(), 0700);
        }
    }
    ~ThrowawayUser() {
        for (int attempt = 0; attempt < 20 && getpwnam(name.c_str()); ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            test::shell("userdel " + name + " 2>/dev/null");
        }
    }
};

// A unique folder inside a real system folder; the folders it had to make are removed again when empty.
struct SystemFolder {
    std::string path;
    std::vector<std::string> made;

    explicit SystemFolder(const std::string& p) : path(p) {
        for (size_t i = 1; i <= path.size(); ++i)
            if (i == path.size() || path[i] == '/') {
                std::string part = path.substr(0, i);
                if (::mkdir(part.c_str(), 0755) == 0) made.push_back(part);
            }
    }
    ~SystemFolder() {
        test::shell("rm -rf " + test::quote(path));
        for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
    }
};

// The password prompt of this test: the app side runs as the user with root kept as its saved id,
// and returns to root only for the script, as pkexec would run it.
class SavedRootElevator : public platform::Elevator {
public:
    SavedRootElevator(uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {}
    platform::ElevatedRun runAsAdministrator(const std::string& script, const std::string& prompt) override {
        if (setresuid(0, 0, uid_) != 0 || setresgid(0, 0, gid_) != 0) return {};
        auto ran = platform::DirectElevator().runAsAdministrator(script, prompt);
        if (setresgid(gid_, gid_, 0) != 0 || setresuid(uid_, uid_, 0) != 0) _exit(99);
        return ran;
    }

private:
    uid_t uid_;
    gid_t gid_;
};

struct FileOwner {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    bool operator==(const FileOwner&) const = default;
};
FileOwner ownerOf(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {st.st_uid, st.st_gid};
}

Op removal(const std::string& path, RemovalMethod method) {
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return Op::Remove{path, static_cast<std::int64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), method};
}

TEST(AdministratorEndToEnd, ItemsAreRemovedAndTrashedAsRootAndEndInTheUsersTrash) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_TRUE(test::exists(toolPath())) << toolPath();
    ASSERT_FALSE(AdministratorRunner::builtToolSHA256().empty());

    test::TempDir dir("kiv-e2e");
    ::chmod(dir.path().c_str(), 0755);
    ThrowawayUser user(dir / "home");
    ASSERT_GE(user.uid, 1000u) << "useradd failed";

    const std::string unique = user.name;
    SystemFolder logs("/Library/Logs/" + unique);
    SystemFolder support("/Library/Application Support/" + unique);
    SystemFolder preferences("/Library/Preferences");
    const std::string oldLog = test::writeFile(logs.path + "/old.log", "log");
    const std::string contents = logs.path + "/reports";
    test::writeFile(contents + "/a.crash", "a");
    test::writeFile(contents + "/deep/b.crash", "b");
    const std::string tree = support.path;
    test::writeFile(tree + "/sub/data.bin", std::string(10000, 'x'));
    const std::string plist = test::writeFile("/Library/Preferences/" + unique + ".plist", "<plist/>");
    struct RemovePlist {
        std::string p;
        ~RemovePlist() { ::unlink(p.c_str()); }
    } removePlist{plist};

    PrivilegedRequest request(user.uid, {removal(oldLog, RemovalMethod::delete_), removal(contents, RemovalMethod::deleteContents),
                                         removal(tree, RemovalMethod::trash), removal(plist, RemovalMethod::trash),
                                         Op::Remove{"/etc/hostname", 1, 2, RemovalMethod::delete_}});

    // The app side, as the user, in a child; it reports the answer (or the error) through a pipe.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, 0) != 0 || setresuid(user.uid, user.uid, 0) != 0)
            _exit(98);
        Log::setSink(makeSilentLogSink());
        std::string report;
        try {
            auto moves = std::make_shared<OwnTrashMoves>();
            AdministratorRunner runner(toolPath(), PrivilegedIdentity::developmentRequirement(),
                                       std::string(AdministratorRunner::builtToolSHA256()), user.home, moves,
                                       std::make_shared<SavedRootElevator>(user.uid, user.gid),
                                       std::make_shared<platform::UserTrash>(user.home, user.uid));
            report = PrivilegedCodec::encode(runner.run(request, "Kiv Tidewell wants to clean up."));
            if (!moves->contains(unique, now())) report = "the move was not noted";
        } catch (const std::exception& e) {
            report = std::string("error: ") + e.what();
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    PrivilegedResponse response;
    ASSERT_NO_THROW(response = PrivilegedCodec::decodeResponse(report)) << report;
    ASSERT_EQ(response.results.size(), 5u) << report;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(response.results[i].ok) << i << ": " << response.results[i].message;
    EXPECT_FALSE(response.results[4].ok);
    EXPECT_TRUE(response.results[2].stagedName.has_value());
    EXPECT_GE(response.results[2].bytes, 10000);

    EXPECT_FALSE(test::exists(oldLog));
    EXPECT_TRUE(test::exists(contents));
    EXPECT_TRUE(test::shell("ls -A " + test::quote(contents)).out.empty());
    EXPECT_FALSE(test::exists(tree));
    EXPECT_FALSE(test::exists(plist));
    EXPECT_TRUE(test::exists("/etc/hostname"));

    // In the user's Trash: folders handed to the user, files keeping their owner.
    const std::string trash = user.home + "/.Trash";
    const FileOwner userOwner{user.uid, user.gid}, rootOwner{0, 0};
    EXPECT_EQ(ownerOf(trash + "/" + unique), userOwner);
    EXPECT_EQ(ownerOf(trash + "/" + unique + "/sub"), userOwner);
    EXPECT_EQ(ownerOf(trash + "/" + unique + "/sub/data.bin"), rootOwner);
    EXPECT_EQ(ownerOf(trash + "/" + unique + ".plist"), rootOwner);
    EXPECT_TRUE(test::shell("ls -A " + test::quote(TrashStaging::folder(user.home))).out.empty());
    EXPECT_EQ(ownerOf(TrashStaging::folder(user.home)), userOwner);
}

TEST(AdministratorEndToEnd, TheToolsOwnRefusalsAndAForeignCopyComeBackAsErrors) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_TRUE(test::exists(toolPath())) << toolPath();
    test::TempDir dir;
    ScopedLogCapture quiet;
    auto elevator = std::make_shared<platform::DirectElevator>();
    auto runner = [&](std::string digest) {
        return AdministratorRunner(toolPath(), PrivilegedIdentity::developmentRequirement(), std::move(digest),
                                   dir / "home", nullptr, elevator, std::make_shared<platform::FakeTrash>());
    };
    const std::pair<std::string, PrivilegedError> cases[] = {
        {std::string(AdministratorRunner::builtToolSHA256()), PrivilegedError::failed(65, "")},  // uid 0
        {std::string(64, '0'), PrivilegedError::rejected("")},
    };
    for (const auto& [digest, expected] : cases) {
        try {
            runner(digest).run(PrivilegedRequest(0, {}), "p");
            ADD_FAILURE() << expected.errorDescription();
        } catch (const PrivilegedError& e) {
            EXPECT_EQ(e.kind(), expected.kind()) << e.errorDescription();
            EXPECT_EQ(e.code(), expected.code());
        }
    }
}

// Runs the built tool as root on one request, as the script would, and decodes its answer.
PrivilegedResponse runTool(const PrivilegedRequest& request) {
    auto out = test::shell(test::quote(toolPath()) + " " + test::quote(PrivilegedCodec::encode(request)));
    if (out.status != 0) throw std::runtime_error("the tool ended with " + std::to_string(out.status));
    return PrivilegedCodec::decodeResponse(out.out);
}

// A process of the user that exchanges two entries of one folder for as long as it lives.
struct Exchanger {
    pid_t pid = -1;
    Exchanger(const ThrowawayUser& user, const std::string& folder, const std::string& a, const std::string& b) {
        pid = fork();
        if (pid != 0) return;
        if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0)
            _exit(98);
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (;;) ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE);
    }
    // Holds the exchange still while the test looks, so it sees each entry under one name.
    void pause() const {
        ::kill(pid, SIGSTOP);
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
    }
    void resume() const { ::kill(pid, SIGCONT); }
    ~Exchanger() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// The entry of a folder with this inode, and its owner; nothing when no name has it.
std::optional<std::pair<std::string, uid_t>> findInode(int folder, ino_t inode) {
    for (const auto& name : test::entries("/proc/self/fd/" + std::to_string(folder))) {
        struct stat st{};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == inode)
            return std::make_pair(name, st.st_uid);
    }
    return std::nullopt;
}

// The user's home with the staging folder made, as the app makes it.
void prepareStaging(const ThrowawayUser& user) {
    const std::string staging = TrashStaging::folder(user.home);
    test::makeDirs(staging, 0700);
    for (std::string p = staging; p.size() > user.home.size(); p = p.substr(0, p.rfind('/'))) test::chownPath(p, user.uid);
}

constexpr auto raceTime = std::chrono::seconds(3);

// The user owns the parent folder and exchanges their own item, just checked, with root's
// com.apple item beside it; root's item must never be staged, handed over or deleted.
TEST(RootToolRaces, AnEntryExchangedAfterTheCheckIsNeverRemovedOrStaged) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_TRUE(test::exists(toolPath())) << toolPath();
    struct Race {
        const char* what;
        const char* parent;
        RemovalMethod method;
        bool folders;
    };
    const Race races[] = {
        {"trash a folder", "Library/Application Support", RemovalMethod::trash, true},
        {"delete a file", "Library/Caches", RemovalMethod::delete_, false},
    };
    for (const auto& race : races) {
        test::TempDir dir("kiv-race");
        ::chmod(dir.path().c_str(), 0755);
        ThrowawayUser user(dir / "home");
        ASSERT_GE(user.uid, 1000u) << "useradd failed";
        prepareStaging(user);
        const std::string parent = user.home + "/" + race.parent;
        test::makeDirs(parent);
        for (std::string p = parent; p.size() > user.home.size(); p = p.substr(0, p.rfind('/'))) test::chownPath(p, user.uid);
        int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        // Made under a name the exchange does not touch, then renamed into place, so the test never
        // takes root's item for the user's.
        auto make = [&](const std::string& name, uid_t owner) -> ino_t {
            const std::string fresh = parent + "/fresh";
            if (race.folders) test::writeFile(fresh + "/inside", "i");
            else test::writeFile(fresh, "f");
            test::shell("chown -R " + std::to_string(owner) + ":" + std::to_string(owner) + " " + test::quote(fresh));
            struct stat st{};
            ::fstatat(folder, "fresh", &st, AT_SYMLINK_NOFOLLOW);
            if (::renameat2(folder, "fresh", folder, name.c_str(), RENAME_NOREPLACE) != 0) return 0;
            return st.st_ino;
        };
        const ino_t roots = make("com.apple.keep", 0);
        ino_t mine = make("mine", user.uid);
        struct stat parentStat{};
        ::fstat(folder, &parentStat);

        int runs = 0, changed = 0;
        std::string fault;
        {
            Exchanger exchanger(user, parent, "mine", "com.apple.keep");
            for (auto end = std::chrono::steady_clock::now() + raceTime; fault.empty() && std::chrono::steady_clock::now() < end;) {
                PrivilegedRequest request(user.uid, {Op::Remove{parent + "/mine", static_cast<std::int64_t>(parentStat.st_dev),
                                                                static_cast<std::uint64_t>(mine), race.method}});
                PrivilegedResult result = runTool(request).results.at(0);
                ++runs;
                if (result.message.starts_with("It changed since the scan.")) ++changed;
                exchanger.pause();
                auto found = findInode(folder, roots);
                if (!found) fault = "root's item went (" + result.message + ")";
                else if (found->second != 0) fault = "root's item was handed over";
                // Staged or deleted: the user makes a new item of theirs.
                if (result.ok && !findInode(folder, mine)) {
                    std::string name = found && found->first == "mine" ? "com.apple.keep" : "mine";
                    mine = make(name, user.uid);
                }
                exchanger.resume();
            }
        }
        ::close(folder);
        EXPECT_EQ(fault, "") << race.what << " after " << runs << " runs";
        EXPECT_GT(runs, 0) << race.what;
        RecordProperty(std::string(race.what) + " runs refused as changed", changed);
    }
}

// The user swaps the folder holding the item for a link to a root-only tree while the tool works:
// the size in the answer must be that of the staged item, never of the other tree.
TEST(RootToolRaces, AParentSwappedForALinkNeverGetsAnotherTreeMeasured) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ASSERT_TRUE(test::exists(toolPath())) << toolPath();
    test::TempDir dir("kiv-race");
    ::chmod(dir.path().c_str(), 0755);
    ThrowawayUser user(dir / "home");
    ASSERT_GE(user.uid, 1000u) << "useradd failed";
    prepareStaging(user);
    const std::string library = user.home + "/Library";
    const std::string parent = library + "/Application Support";
    test::chownPath(library, user.uid);
    test::chownPath(parent, user.uid);
    const std::string secret = dir / "root-only";
    test::writeFile(secret + "/mine/big", std::string(2 << 20, 's'));
    ::chmod(secret.c_str(), 0700);
    ASSERT_EQ(::symlink(secret.c_str(), (library + "/decoy").c_str()), 0);
    ::lchown((library + "/decoy").c_str(), user.uid, user.gid);

    int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct stat parentStat{};
    ::fstat(folder, &parentStat);
    auto make = [&]() -> ino_t {
        ::mkdirat(folder, "mine", 0755);
        int fd = ::openat(folder, "mine", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(::openat(fd, "small", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        ::fchownat(folder, "mine", user.uid, user.gid, AT_SYMLINK_NOFOLLOW);
        struct stat st{};
        ::fstat(fd, &st);
        ::close(fd);
        return st.st_ino;
    };
    ino_t mine = make();
    int runs = 0;
    std::int64_t largest = 0;
    {
        Exchanger exchanger(user, library, "Application Support", "decoy");
        for (auto end = std::chrono::steady_clock::now() + raceTime; std::chrono::steady_clock::now() < end;) {
            // The path as the app saw it: whatever the name points to now, the real folder is asked for.
            PrivilegedRequest request(user.uid, {Op::Remove{parent + "/mine", static_cast<std::int64_t>(parentStat.st_dev),
                                                            static_cast<std::uint64_t>(mine), RemovalMethod::trash}});
            PrivilegedResult result = runTool(request).results.at(0);
            ++runs;
            largest = std::max(largest, result.bytes);
            if (result.ok) mine = make();
            if (largest >= (2 << 20)) break;
        }
    }
    ::close(folder);
    EXPECT_LT(largest, 2 << 20) << "a root-only tree was measured, after " << runs << " runs";
    EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace kiv
