#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "CleanerCore/OwnTrashMoves.h"
#include "PlatformKit/Descriptors.h"
#include "PlatformKit/Trash.h"
#include "TestSupport/TestSupport.h"

namespace kiv::platform {
namespace {

using test::exists;
using test::makeDirs;
using test::writeFile;

using test::modeOf;

// 12:34:56 local time today, whatever the zone.
Date noonish() {
    std::time_t t = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&t, &local);
    local.tm_hour = 12;
    local.tm_min = 34;
    local.tm_sec = 56;
    return dateFromSeconds(static_cast<double>(std::mktime(&local)));
}

TEST(Trash, FreeNamesKeepTheExtensionAndAreRecognisedAsOwnMoves) {
    Date at = noonish();
    struct Case {
        std::string name;
        int attempt;
        std::string expected;
    } cases[] = {
        {"Foo.app", 1, "Foo 12.34.56.app"},
        {"Foo.app", 2, "Foo 12.34.56 2.app"},
        {"a.tar.gz", 1, "a.tar 12.34.56.gz"},
        // Without an extension the dots of a time would read as one: a plain number instead.
        {"Notes", 1, "Notes 2"},
        {"Notes", 2, "Notes 3"},
        {".cache", 1, ".cache 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string free = UserTrash::freeName(c.name, at, c.attempt);
        EXPECT_EQ(free, c.expected);
        OwnTrashMoves moves;
        moves.note("/Users/ann/Downloads/" + c.name, at);
        EXPECT_TRUE(moves.contains(free, at));
    }
}

TEST(Trash, MakesThePrivateTrashAndPicksAFreeName) {
    test::TempDir t;
    std::string home = t / "home";
    makeDirs(home);
    Date at = noonish();
    UserTrash trash(home, ::getuid(), [at] { return at; });
    mode_t old = ::umask(0);
    writeFile(t / "home/Downloads/Foo.app/x", "1");
    auto first = trash.movePath(t / "home/Downloads/Foo.app");
    ::umask(old);
    ASSERT_TRUE(first.ok()) << first.error;
    EXPECT_EQ(first.trashedTo, home + "/.Trash/Foo.app");
    EXPECT_EQ(modeOf(home + "/.Trash"), 0700u);

    writeFile(t / "home/Downloads/Foo.app/x", "2");
    auto second = trash.movePath(t / "home/Downloads/Foo.app");
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.trashedTo, home + "/.Trash/Foo 12.34.56.app");
    writeFile(t / "home/Downloads/Foo.app/x", "3");
    auto third = trash.movePath(t / "home/Downloads/Foo.app");
    EXPECT_EQ(third.trashedTo, home + "/.Trash/Foo 12.34.56 2.app");
    EXPECT_EQ(test::readFile(home + "/.Trash/Foo.app/x"), "1");
    EXPECT_EQ(test::readFile(home + "/.Trash/Foo 12.34.56.app/x"), "2");
    EXPECT_EQ(test::readFile(home + "/.Trash/Foo 12.34.56 2.app/x"), "3");
}

TEST(Trash, TheEntryMoveNeverGoesBackByPath) {
    test::TempDir t;
    std::string home = t / "home";
    makeDirs(home);
    writeFile(t / "home/Downloads/item", "real");
    writeFile(t / "decoy/item", "decoy");
    UserTrash trash(home, ::getuid());
    UniqueFD parent(openFolderWithoutLinks(t / "home/Downloads"));
    ASSERT_TRUE(parent.valid());
    // The parent is swapped for a link after it was opened.
    ASSERT_EQ(::rename((t / "home/Downloads").c_str(), (t / "home/Moved").c_str()), 0);
    ASSERT_EQ(::symlink((t / "decoy").c_str(), (t / "home/Downloads").c_str()), 0);
    auto move = trash.moveEntry(parent.get(), "item");
    ASSERT_TRUE(move.ok());
    EXPECT_EQ(test::readFile(home + "/.Trash/item"), "real");
    EXPECT_EQ(test::readFile(t / "decoy/item"), "decoy");

    // By path, a link on the way is refused and nothing moves.
    auto byPath = trash.movePath(t / "home/Downloads/item");
    EXPECT_TRUE(byPath.error == ELOOP || byPath.error == ENOTDIR) << byPath.error;
    EXPECT_EQ(test::readFile(t / "decoy/item"), "decoy");
    EXPECT_EQ(trash.movePath("relative/item").error, EINVAL);
    EXPECT_EQ(trash.movePath(t / "home/Moved/..").error, EINVAL);
    EXPECT_EQ(trash.moveEntry(parent.get(), "..").error, EINVAL);
}

TEST(Trash, ATrashFolderOfSomeoneElseIsRefused) {
    test::TempDir t;
    std::string home = t / "home";
    makeDirs(home + "/.Trash");
    ASSERT_EQ(::chown((home + "/.Trash").c_str(), 65534, 65534), 0);
    writeFile(home + "/item", "x");
    UserTrash trash(home, ::getuid());
    EXPECT_EQ(trash.movePath(home + "/item").error, EACCES);
    EXPECT_TRUE(exists(home + "/item"));
    // Nor is a Trash that is a link.
    ::rmdir((home + "/.Trash").c_str());
    makeDirs(t / "elsewhere");
    ASSERT_EQ(::symlink((t / "elsewhere").c_str(), (home + "/.Trash").c_str()), 0);
    EXPECT_NE(trash.movePath(home + "/item").error, 0);
    EXPECT_TRUE(exists(home + "/item"));
}

// In a mount namespace of its own, a tmpfs volume: its items go to its own Trash.
TEST(Trash, AnotherFileSystemHasATrashAtItsRoot) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no mount namespace here";
    test::TempDir t;
    std::string home = t / "home";
    makeDirs(home);
    makeDirs(t / "vol");
    int code = test::withMount(t / "vol", [&] {
        ::umask(022);
        writeFile(t / "vol/Stuff/big.iso", "iso");
        UserTrash trash(home, ::getuid());
        std::string mine = t / ("vol/.Trashes/" + std::to_string(::getuid()));
        auto move = trash.movePath(t / "vol/Stuff/big.iso");
        if (!move.ok()) return 100 + move.error;
        if (move.trashedTo != mine + "/big.iso") return 2;
        if (test::readFile(mine + "/big.iso") != "iso") return 3;
        if (modeOf(mine) != 0700 || modeOf(t / "vol/.Trashes") != 01733) return 4;
        if (exists(home + "/.Trash")) return 5;
        return 0;
    });
    if (code == 97) GTEST_SKIP() << "could not mount a tmpfs";
    EXPECT_EQ(code, 0);
}

TEST(Trash, TheFakeRecordsAndFailsOnRequest) {
    test::TempDir t;
    makeDirs(t / "trash");
    writeFile(t / "a", "a");
    FakeTrash fake(t / "trash");
    EXPECT_EQ(fake.movePath(t / "a"), (TrashMove{0, t / "trash/a"}));
    fake.setFailure(EPERM);
    writeFile(t / "b", "b");
    EXPECT_EQ(fake.movePath(t / "b").error, EPERM);
    EXPECT_TRUE(exists(t / "b"));
    EXPECT_EQ(fake.moved(), (std::vector<std::string>{t / "a", t / "b"}));
}

}  // namespace
}  // namespace kiv::platform
