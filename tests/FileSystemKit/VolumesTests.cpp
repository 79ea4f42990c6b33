/*
 * Checks how a mount table turns into the volumes shown to a user, mostly with a fake source that
 * hands out mount lines, block device facts and capacities. A sample desktop table, loaded by one
 * helper, serves both the listing test and the startup disk name test; a container's table and an
 * empty source cover the fallbacks. Used and purgeable space are checked as plain arithmetic. The
 * last test reads the machine's own mounts, so it checks conditions that hold on an ordinary
 * system instead of an exact list.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "FileSystemKit/Volumes.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::BlockDeviceFacts;
using platform::FakeVolumeSource;
using platform::FileSystemStats;

// A desktop's mount table, as /proc/self/mountinfo writes it.
const char* const desktopTable =
    "22 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "23 28 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "24 28 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8000000k\n"
    "26 24 0:24 / /dev/shm rw,nosuid,nodev shared:9 - tmpfs tmpfs rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "32 23 0:29 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw\n"
    "40 28 8:1 / /boot/efi rw,relatime shared:30 - vfat /dev/sda1 rw,fmask=0077\n"
    "41 28 8:3 / /home rw,relatime shared:31 - ext4 /dev/sda3 rw\n"
    "42 28 0:40 / /tmp rw,nosuid,nodev shared:32 - tmpfs tmpfs rw\n"
    "43 28 0:41 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1600000k\n"
    "50 43 8:17 / /run/media/me/My\\040Stick rw,nosuid,nodev,relatime shared:40 - vfat /dev/sdb1 rw\n"
    "51 28 7:3 / /snap/core22/1033 ro,nodev,relatime shared:41 - squashfs /dev/loop3 ro\n"
    "52 28 8:3 /srv/data /mnt/view rw,relatime shared:31 - ext4 /dev/sda3 rw\n"
    "53 28 0:45 /@archive /data/archive rw,relatime shared:42 - btrfs /dev/nvme0n1p1 rw,subvol=/@archive\n"
    "54 28 0:46 / /mnt/share rw,relatime shared:43 - nfs4 nas:/export rw,vers=4.2\n"
    "55 28 11:0 / /media/cdrom ro,nosuid,nodev,relatime shared:44 - iso9660 /dev/sr0 ro\n"
    "56 28 8:33 / /mnt/old rw,relatime shared:45 - ext4 /dev/sdc1 rw\n"
    "57 28 8:49 / /mnt/old rw,relatime shared:46 - xfs /dev/sdd1 rw\n"
    "58 28 8:65 / /mnt/frozen rw,relatime shared:47 - ext4 /dev/sde1 ro\n"
    "garbage line without fields\n";

// Facts are keyed by the major and minor numbers in the third field of a mount line, so 8, 2
// describes "/". Some devices, such as 8:65, and most mount points get no facts here, to show that
// a volume is listed without them.
void fillDesktop(FakeVolumeSource& s) {
    s.setMountTable(desktopTable);
    s.setBlockDevice(8, 2, {.label = "Kiv Disk"});
    s.setBlockDevice(8, 3, {});
    s.setBlockDevice(8, 17, {.removable = true, .onExternalBus = true, .label = "My Stick"});
    // An empty label counts as none, so the name comes from the last part of the path, "cdrom".
    s.setBlockDevice(11, 0, {.removable = true, .label = ""});
    // On an external bus but not removable: /mnt/old must come out as ejectable and not internal,
    // while isRemovable stays false.
    s.setBlockDevice(8, 49, {.onExternalBus = true});
    s.setStats("/", {4096, 1000, 300, 250, false});
    s.setStats("/run/media/me/My Stick", {512, 100, 100, 100, false});
}

TEST(Volumes, ListsWhatAUserCanSee) {
    FakeVolumeSource source;
    fillDesktop(source);
    std::vector<VolumeInfo> volumes = Volumes::mounted(source);
    // Rows are in table order and compared by position. Kernel file systems, tmpfs, /boot/efi, the
    // snap image and /mnt/view, a second view of the /home device, are left out, while the btrfs
    // subvolume stays. The \040 in the stick's path is read as a space, and /mnt/frozen is
    // read-only through its last field although its mount options say rw.
    struct Expected {
        std::string path, name;
        bool internal, removable, ejectable, readOnly;
    } expected[] = {
        {"/", "Kiv Disk", true, false, false, false},
        {"/home", "home", true, false, false, false},
        {"/run/media/me/My Stick", "My Stick", false, true, true, false},
        {"/data/archive", "archive", true, false, false, false},
        {"/mnt/share", "share", false, false, false, false},
        {"/media/cdrom", "cdrom", false, true, true, true},
        {"/mnt/old", "old", false, false, true, false},  // the later mount on the same point
        {"/mnt/frozen", "frozen", true, false, false, true},
    };
    // Stops on a different count, since the loop indexes both lists.
    ASSERT_EQ(volumes.size(), std::size(expected));
    for (size_t i = 0; i < volumes.size(); ++i) {
        const auto& v = volumes[i];
        const auto& e = expected[i];
        EXPECT_EQ(v.path, e.path);
        EXPECT_EQ(v.name, e.name) << e.path;
        EXPECT_EQ(v.isInternal, e.internal) << e.path;
        EXPECT_EQ(v.isRemovable, e.removable) << e.path;
        EXPECT_EQ(v.isEjectable, e.ejectable) << e.path;
        EXPECT_EQ(v.isReadOnly, e.readOnly) << e.path;
        EXPECT_EQ(v.isRoot, e.path == "/") << e.path;
    }
    // 1000 blocks of 4096 bytes make 4096000, and the 250 available blocks make 1024000; the 300
    // free blocks do not show up in either figure.
    EXPECT_EQ(volumes[0].space, VolumeSpace(4096000, 1024000, 1024000));
    EXPECT_EQ(volumes[2].space, VolumeSpace(51200, 51200, 51200));
    EXPECT_FALSE(volumes[1].space);  // capacities unreadable: still listed
}

TEST(Volumes, ContainerRootAndMissingTable) {
    FakeVolumeSource container;
    // The overlay root has no block device facts but is still listed, and the single file mounted
    // on /etc/hosts is not a volume.
    container.setMountTable(
        "600 550 0:52 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/A:/var/lib/docker/overlay2/l/B\n"
        "601 600 0:55 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
        "602 600 254:0 /var/lib/docker/containers/abc/hosts /etc/hosts rw,relatime - ext4 /dev/vda rw\n");
    auto volumes = Volumes::mounted(container);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].path, "/");
    // A root without a label takes this fixed name instead of one made from its path, as "/" has
    // no last part to use.
    EXPECT_EQ(volumes[0].name, "Macintosh HD");
    EXPECT_TRUE(volumes[0].isRoot);
    EXPECT_TRUE(volumes[0].isInternal);

    FakeVolumeSource none;
    EXPECT_TRUE(Volumes::mounted(none).empty());
    // The startup name does not depend on a readable mount table.
    EXPECT_EQ(Volumes::startupDiskName(none), "Macintosh HD");
    EXPECT_EQ(Volumes::startupDiskName(container), "Macintosh HD");
    FakeVolumeSource labelled;
    fillDesktop(labelled);
    EXPECT_EQ(Volumes::startupDiskName(labelled), "Kiv Disk");
}

TEST(Volumes, SpaceArithmetic) {
    // Purgeable is the third figure less the second, and used is the total less the third, neither
    // below zero: {1000, 400, 500} gives 100 and 500. The fraction is used over total, and 0 for a
    // capacity of 0, where dividing would fail.
    struct Case {
        VolumeSpace space;
        std::int64_t purgeable, used;
        double fraction;
    } cases[] = {
        {{1000, 400, 400}, 0, 600, 0.6},
        {{1000, 400, 300}, 0, 700, 0.7},  // less for important use than free: nothing purgeable
        {{1000, 400, 500}, 100, 500, 0.5},
        {{0, 0, 0}, 0, 0, 0},
        {{1000, 1200, 1200}, 0, 0, 0},  // more available than the capacity
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.space.purgeable(), c.purgeable);
        EXPECT_EQ(c.space.used(), c.used);
        EXPECT_DOUBLE_EQ(c.space.usedFraction(), c.fraction);
    }
    FakeVolumeSource source;
    EXPECT_FALSE(Volumes::space("/nowhere", source));
}

TEST(Volumes, TheRunningSystem) {
    auto volumes = Volumes::mounted();
    int roots = 0;
    for (const auto& v : volumes) {
        roots += v.isRoot;
        // rfind from position 0 can match only at the start, so a result of 0 means that the path
        // begins with this text.
        EXPECT_NE(v.path.rfind("/proc", 0), 0u) << v.path;
        EXPECT_NE(v.path.rfind("/sys", 0), 0u) << v.path;
    }
    EXPECT_EQ(roots, 1);
    test::TempDir dir;
    struct statvfs sv;
    ASSERT_EQ(::statvfs(dir.path().c_str(), &sv), 0);
    auto space = Volumes::space(dir.path());
    ASSERT_TRUE(space);
    // f_blocks counts units of f_frsize, which can differ from the preferred transfer size in
    // f_bsize.
    EXPECT_EQ(space->total, static_cast<std::int64_t>(sv.f_blocks * sv.f_frsize));
    EXPECT_EQ(space->available, space->free);  // nothing purgeable here
    EXPECT_FALSE(Volumes::startupDiskName().empty());
}

}  // namespace
}  // namespace kiv
