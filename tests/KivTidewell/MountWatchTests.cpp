// The mount watch over the kernel's mount table, with drives mounted in a mount namespace of the
// program's own (entered in main, before any thread starts), so nobody else sees them.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileSystemKit/Volumes.h"
#include "KivTidewell/EventWatches.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

TEST(MountWatch, ADriveMountedIsToldOnceWithItsPathAndAMemoryFileSystemNever) {
    test::TempDir dir;
    const std::string image = dir / "drive.img";
    const std::string stick = dir / "Volumes/Stick";
    const std::string memory = dir / "Volumes/Memory";
    test::makeDirs(stick);
    test::makeDirs(memory);
    ASSERT_EQ(std::system(("truncate -s 8M '" + image + "' && mkfs.ext4 -q -F '" + image + "'").c_str()), 0);

    auto main = std::make_shared<test::ManualScheduler>();
    std::atomic<int> reads = 0;
    std::atomic<bool> stickListed = false;
    std::vector<std::string> told;
    auto watch = MountWatch::open(
        "/proc/self/mountinfo",
        [&] {
            std::vector<std::string> points;
            for (const auto& v : Volumes::mounted()) points.push_back(v.path);
            stickListed = std::find(points.begin(), points.end(), stick) != points.end();
            ++reads;
            return points;
        },
        main, [&](std::string path) { told.push_back(std::move(path)); });
    ASSERT_TRUE(watch);
    // The table as it was before either mount is what counts as seen.
    for (int i = 0; i < 20000 && reads == 0; ++i) ::usleep(1000);
    ASSERT_GT(reads.load(), 0);

    ASSERT_EQ(::mount("kivmemory", memory.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    ASSERT_EQ(std::system(("mount -o loop '" + image + "' '" + stick + "'").c_str()), 0);
    ASSERT_TRUE(main->awaitPost());
    EXPECT_EQ(told, std::vector<std::string>{stick});

    // Taking the tmpfs away changes nothing; the drive put back in is new again.
    ASSERT_EQ(::umount2(memory.c_str(), 0), 0);
    ASSERT_EQ(std::system(("umount '" + stick + "'").c_str()), 0);
    for (int i = 0; i < 20000 && stickListed; ++i) ::usleep(1000);
    ASSERT_FALSE(stickListed.load());
    ASSERT_EQ(std::system(("mount -o loop '" + image + "' '" + stick + "'").c_str()), 0);
    ASSERT_TRUE(main->awaitPost());
    main->runDue();
    EXPECT_EQ(told, (std::vector<std::string>{stick, stick}));
    watch.reset();
    ::umount2(stick.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!kiv::test::enterOwnMountNamespace()) return 1;
    return RUN_ALL_TESTS();
}
