// The facilities the update finder and installer stand on: the Finder's order of names, the
// locale's region, the running system's version, the running applications and the tool runner
// that answers for the platform's ditto, hdiutil and spctl.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <unicode/uloc.h>

#include "PlatformKit/Locale.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/RunningApplications.h"
#include "PlatformKit/SystemVersion.h"
#include "PlatformKit/ToolRunner.h"
#include "TestSupport/TestSupport.h"
#include "kiv/BuildSettings.h"

extern char** environ;

namespace kiv::platform {
namespace {

TEST(LocalizedStandardCompare, SortsAsTheFinderDoes) {
    std::vector<std::string> names{"App 10", "app 2", "Zeta", "App 2", "éclair", "App 1", "Eclair", "apple", "App 9"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedStandardCompare(a, b) < 0;
    });
    // Digits as numbers, accents and case after the letters, case last of all.
    EXPECT_EQ(names, (std::vector<std::string>{"App 1", "app 2", "App 2", "App 9", "App 10", "apple", "Eclair", "éclair",
                                               "Zeta"}));
    EXPECT_EQ(localizedStandardCompare("Same", "Same"), std::weak_ordering::equivalent);
}

TEST(CurrentRegionCode, IsTheLocalesCountryOrUS) {
    const std::string before = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [locale, region] : std::vector<std::pair<const char*, const char*>>{
             {"de_DE", "DE"}, {"pt_BR", "BR"}, {"en", "US"}, {"fr", "US"}, {"zh_Hant_TW", "TW"}}) {
        uloc_setDefault(locale, &status);
        EXPECT_EQ(currentRegionCode(), region) << locale;
    }
    uloc_setDefault(before.c_str(), &status);
}

TEST(SystemVersion, TextAlwaysHoldsThePatchNumber) {
    EXPECT_EQ(parseOperatingSystemVersion("14.6").text(), "14.6.0");
    EXPECT_EQ(parseOperatingSystemVersion("15").text(), "15.0.0");
    EXPECT_EQ(parseOperatingSystemVersion("13.5.2").text(), "13.5.2");
    EXPECT_EQ(parseOperatingSystemVersion("").text(), "0.0.0");
    EXPECT_EQ(runningSystemVersion(), parseOperatingSystemVersion(BuildSettings::macOSVersion));
}

TEST(RunningApplications, FindsTheBundleOfARunningProgram) {
    test::TempDir dir("kiv-running");
    const std::string bundle = dir / "Waiter.app";
    PropertyList::Dictionary info{{"CFBundleIdentifier", "com.example.waiter"}};
    test::writeFile(bundle + "/Contents/Info.plist", PropertyList(info).toXML());
    test::makeDirs(bundle + "/Contents/MacOS");
    std::filesystem::copy_file("/bin/cat", bundle + "/Contents/MacOS/Waiter");
    ProcessRunningApplications running;
    EXPECT_FALSE(running.isRunning("com.example.waiter"));

    // The program waits on its input until the pipe closes.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    const std::string program = bundle + "/Contents/MacOS/Waiter";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // posix_spawn returns once the program is running, so its /proc entry already names it.
    EXPECT_TRUE(running.isRunning("com.example.waiter"));
    close(input[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(running.isRunning("com.example.waiter"));
}

TEST(ToolRunner, AnswersThePlatformsToolsAndPassesTheRestOn) {
    std::vector<std::pair<std::string, std::vector<std::string>>> passed;
    const auto runner = makeToolRunner([&](const std::string& tool, const std::vector<std::string>& arguments) {
        passed.emplace_back(tool, arguments);
        return Shell::Output(7, "");
    });
    using Args = std::vector<std::string>;
    struct Case {
        std::string tool;
        Args arguments;
        int status;
        std::string ranTool;  // empty: nothing passed on
        Args ran;
    };
    const std::vector<Case> cases{
        {"/usr/bin/ditto", {"-x", "-k", "/w/a.zip", "/w/x"}, 7, "/usr/bin/bsdtar", {"-x", "-f", "/w/a.zip", "-C", "/w/x"}},
        {"/usr/bin/ditto", {"/m/A.app", "/w/A.app"}, 7, "/bin/cp", {"-a", "-T", "--", "/m/A.app", "/w/A.app"}},
        {"/usr/bin/ditto", {"-V", "/m/A.app", "/w/A.app"}, 1, "", {}},
        {"/usr/bin/hdiutil",
         {"attach", "-readonly", "-nobrowse", "-noautoopen", "-noverify", "-mountpoint", "/w/m", "/w/d.dmg"},
         7,
         "/usr/bin/7zz",
         {"x", "-y", "-bd", "-o/w/m", "--", "/w/d.dmg"}},
        {"/usr/bin/hdiutil", {"attach", "/w/d.dmg"}, 1, "", {}},
        {"/usr/bin/hdiutil", {"detach", "-force", "/w/m"}, 7, "/bin/rm", {"-r", "-f", "--one-file-system", "--", "/w/m"}},
        {"/usr/sbin/spctl", {"--assess", "--type", "execute", "/w/A.app"}, 0, "", {}},
        {"/usr/bin/tar", {"-xf", "/w/a.tgz", "-C", "/w/x"}, 7, "/usr/bin/tar", {"-xf", "/w/a.tgz", "-C", "/w/x"}},
    };
    for (const Case& c : cases) {
        passed.clear();
        EXPECT_EQ(runner(c.tool, c.arguments).status, c.status) << c.tool;
        if (c.ranTool.empty()) {
            EXPECT_TRUE(passed.empty()) << c.tool;
        } else {
            ASSERT_EQ(passed.size(), 1u) << c.tool;
            EXPECT_EQ(passed[0].first, c.ranTool);
            EXPECT_EQ(passed[0].second, c.ran);
        }
    }
}

TEST(ToolRunner, DetachingRemovesTheUnpackedImageButNoLinkedFolder) {
    test::TempDir dir("kiv-detach");
    test::writeFile(dir / "outside/keep", "kept");
    test::writeFile(dir / "mount/App.app/file", "x");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "mount/link");
    EXPECT_EQ(makeToolRunner()("/usr/bin/hdiutil", {"detach", "-force", dir / "mount"}).status, 0);
    EXPECT_FALSE(test::exists(dir / "mount"));
    EXPECT_EQ(test::readFile(dir / "outside/keep"), "kept");
}

}  // namespace
}  // namespace kiv::platform
