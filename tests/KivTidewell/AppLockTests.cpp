// The app lock between real processes: a child holds it while a second taker is refused, and it
// goes with the holder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KivTidewell/AppLock.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// Two pipes set the order of events: the child reports over ready once it has tried to take the
// lock, then blocks on release until the parent lets it go.
TEST(AppLock, OneHolderPerFolderUntilItsProcessEnds) {
    test::TempDir dir("kiv-app-lock");
    const std::string folder = dir / "home/Library/Application Support/Kiv Tidewell";
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    // Forked after both pipes exist, so that the two processes share them.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto held = AppLock::take(folder);
        const char answer = held && held->holds() ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_TRUE(test::exists(folder + "/app.lock"));  // the folder was made for it
    // The child is still blocked in its read and so still holds the lock.
    EXPECT_FALSE(AppLock::take(folder));

    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child left through _exit, which runs no destructors, so the lock went with the process.
    // Waiting for its end first keeps this from racing.
    auto mine = AppLock::take(folder);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->holds());
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST(AppLock, AFolderThatCannotBeMadeStartsWithoutALock) {
    test::TempDir dir("kiv-app-lock");
    test::writeFile(dir / "home", "a file where the folder would go");
    std::string error;
    auto lock = AppLock::take(dir / "home/Kiv Tidewell", &error);
    // No lock object means another holder; here there is one that holds nothing, with the reason
    // in error.
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->holds());
    EXPECT_NE(error.find("app.lock"), std::string::npos) << error;
}

}  // namespace
}  // namespace kiv
