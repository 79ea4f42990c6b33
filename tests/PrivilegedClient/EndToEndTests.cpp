// The whole road as root: the app side, running as a throwaway ordinary user, packs a request; the
// runner hands the script to "the password prompt" (here: a return to root through the saved user
// id), the script checks and runs the copied tool, the tool removes and stages real items under the
// system folders, and the app side moves the staged items on into the user's Trash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

}  // namespace
}  // namespace kiv
