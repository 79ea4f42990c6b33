// Ejecting a drive, with a tmpfs as the drive. The program runs in a mount namespace of its own,
// entered before any thread starts, so its mounts are seen by nobody else and vanish with it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "OutsideFixture.h"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// The spaces on both sides make the whole mount point match, so a path ending in Stick is not
// found in one ending in Stick2. The table writes a space in a path as \040, so the path given
// here must have none.
bool isMounted(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line))
        if (line.find(" " + path + " ") != std::string::npos) return true;
    return false;
}

// Puts a real tmpfs under the environment's own eject call, with the real unmounting ejector, so a
// test sees the result in the mount table, the history and the log.
class EjectTest : public test::OutsideTest {
protected:
    EjectTest() {
        test::makeDirs(drive_);
        // Throwing makes the test fail before its body runs, so nothing is written to a plain
        // folder taken for a drive.
        if (::mount("kivdrive", drive_.c_str(), "tmpfs", 0, "size=4m") != 0) throw std::runtime_error("no tmpfs");
    }
    ~EjectTest() override {
        // A lazy detach works even while a file on the drive is open. It runs before the base
        // class's members, dir_ among them, are destroyed.
        if (isMounted(drive_)) ::umount2(drive_.c_str(), MNT_DETACH);
    }
    AppFacilities facilities() override {
        auto f = OutsideTest::facilities();
        f.ejector = std::make_shared<platform::UnmountEjector>();
        return f;
    }
    // The landed volume list leaves memory file systems out, so the test describes the drive.
    VolumeInfo volume() const { return VolumeInfo{drive_, "Stick", false, true, true}; }
    std::optional<std::string> eject() {
        return await<std::optional<std::string>>([&](auto done) { env()->eject(volume(), done); });
    }
    std::string userTrash() const { return drive_ + "/.Trashes/" + std::to_string(::getuid()); }
    std::vector<HistoryRecord> history() { return env()->database()->records(std::nullopt, 100); }

    std::string drive_ = dir_ / "Volumes/Stick";
};

TEST_F(EjectTest, TheDrivesTrashIsEmptiedFirstWhenAskedAndTheDriveUnmounted) {
    test::writeFile(userTrash() + "/old photo.jpg", std::string(20000, 'p'));
    test::writeFile(userTrash() + "/folder/inner", "i");
    env()->settings().cleanOnEject.set(true);
    // The unmount takes the tmpfs and its files with it, so the history row is what shows that the
    // Trash was emptied first.
    EXPECT_EQ(eject(), std::nullopt);
    EXPECT_FALSE(isMounted(drive_));
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Emptied the Trash on Stick");
    EXPECT_EQ(rows[0].area, Area::cleanup);
    EXPECT_EQ(rows[0].itemCount, 2);
    EXPECT_EQ(rows[0].failedCount, 0);
}

TEST_F(EjectTest, WithoutTheSettingOrWithAnEmptyTrashNothingIsWrittenAndTheDriveGoes) {
    test::writeFile(userTrash() + "/kept", "k");
    EXPECT_EQ(eject(), std::nullopt);
    EXPECT_FALSE(isMounted(drive_));
    EXPECT_TRUE(history().empty());

    // The first eject unmounted the drive and its kept file is gone, so the second half needs a
    // new tmpfs with an empty Trash folder.
    ASSERT_EQ(::mount("kivdrive", drive_.c_str(), "tmpfs", 0, "size=4m"), 0);
    test::makeDirs(userTrash());
    env()->settings().cleanOnEject.set(true);
    EXPECT_EQ(eject(), std::nullopt);
    EXPECT_TRUE(history().empty());
}

TEST_F(EjectTest, ABusyDriveStaysWithTheTextNamingIt) {
    const std::string file = test::writeFile(drive_ + "/open.txt", "in use");
    // The open descriptor makes the file system busy. It must stay open until the mount has been
    // checked.
    const int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(eject(), "Stick could not be ejected. An app may still be using it: quit it and try again.");
    EXPECT_TRUE(isMounted(drive_));
    ::close(fd);
    bool logged = false;
    for (const auto& line : log_.sink().lines()) logged |= line.find("Eject failed: ") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(EjectTest, ADriveTrashThatLeadsElsewhereOrBelongsToSomeoneElseIsLeftAlone) {
    const std::string precious = test::writeFile(home_ + "/Documents/taxes.pdf", "keep");
    env()->settings().cleanOnEject.set(true);
    struct Row {
        std::string what;
        std::function<void()> make;
    };
    // The steps run later, in the loop, because what they put on the drive needs that row's own
    // mount.
    const std::vector<Row> rows = {
        {"the user's folder a link", [&] {
             test::makeDirs(drive_ + "/.Trashes");
             // Emptying through this link would delete taxes.pdf.
             fs::create_directory_symlink(home_ + "/Documents", userTrash());
         }},
        {".Trashes a link", [&] {
             // Here the link is one level higher: the last folder is a real one of the user's own,
             // reached through the link, so looking at that folder alone would not be enough.
             fs::create_directory_symlink(home_, drive_ + "/.Trashes");
             test::makeDirs(home_ + "/" + std::to_string(::getuid()));
             test::writeFile(home_ + "/" + std::to_string(::getuid()) + "/mine", "m");
         }},
        {"another user's folder", [&] {
             test::writeFile(userTrash() + "/theirs", "t");
             test::chownPath(userTrash(), ::getuid() + 1000);
         }},
    };
    for (const auto& row : rows) {
        // The constructor mounted the drive for the first row; each good eject unmounts it for the
        // next.
        if (!isMounted(drive_)) {
            ASSERT_EQ(::mount("kivdrive", drive_.c_str(), "tmpfs", 0, "size=4m"), 0);
        }
        row.make();
        EXPECT_EQ(eject(), std::nullopt) << row.what;
        EXPECT_TRUE(history().empty()) << row.what;
    }
    EXPECT_TRUE(test::exists(precious));
    EXPECT_TRUE(test::exists(home_ + "/" + std::to_string(::getuid()) + "/mine"));
}

}  // namespace
}  // namespace kiv

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without a namespace of its own the program stops here, before a test can mount anything
    // where others would see it.
    if (!kiv::test::enterOwnMountNamespace()) return 1;
    return RUN_ALL_TESTS();
}
