// The Linux forms of the login item, the program's bundle and the URL opener.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformKit/LoginItems.h"
#include "PlatformKit/MainBundle.h"
#include "PlatformKit/URLOpener.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// The status follows the entry file: absent, written, removed. Unregistering a second time finds
// no file and must still succeed.
TEST(AutostartLoginItem, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    test::TempDir home;
    const std::string folder = home / ".config/autostart";
    // Space, double quote, dollar and backslash are in the path because each needs quoting or
    // escaping in an Exec line.
    const std::string program = home / "Kiv Tidewell.app/Contents/MacOS/Kiv \"Tide\" $well\\";
    auto item = platform::makeAutostartLoginItem(folder, "com.kiv.tidewell.mac.desktop", program);
    EXPECT_EQ(item->status(), platform::LoginItemStatus::notRegistered);
    item->registerService();
    EXPECT_EQ(item->status(), platform::LoginItemStatus::enabled);
    std::string text = test::readFile(folder + "/com.kiv.tidewell.mac.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Two layers of escaping add up here. Quoting the argument puts a backslash before each quote,
    // dollar and backslash, then the string rules of desktop files double every backslash. A quote
    // thus ends as two backslashes and a quote, and the single backslash at the end of the path as
    // four.
    EXPECT_NE(text.find("\nExec=\"" + home.path() + "/Kiv Tidewell.app/Contents/MacOS/Kiv \\\\\"Tide\\\\\" \\\\$well\\\\\\\\\"\n"),
              std::string::npos)
        << text;
    // No half-finished entry may stay beside the real one under the .new name.
    EXPECT_FALSE(test::exists(folder + "/com.kiv.tidewell.mac.desktop.new"));
    item->unregisterService();
    EXPECT_EQ(item->status(), platform::LoginItemStatus::notRegistered);
    EXPECT_NO_THROW(item->unregisterService());

    // A regular file in the place of the parent makes it impossible to create the folder, whatever
    // rights the test runs with.
    test::writeFile(home / "blocked", "a file where a folder should be");
    auto blocked = platform::makeAutostartLoginItem(home / "blocked/autostart", "x.desktop", program);
    EXPECT_THROW(blocked->registerService(), std::runtime_error);
    // A percent sign begins a field code in an Exec line, so a literal one is doubled.
    EXPECT_EQ(platform::desktopExecValue("/a/100%"), "\"/a/100%%\"");
}

TEST(MainBundle, BundleOfAProgramAndPathExtensions) {
    // Only a program in Contents/MacOS belongs to the enclosing .app. For one in Helpers, or
    // outside a bundle, the answer is its own folder, which for "/prog" is the root and not an
    // empty text.
    const std::pair<const char*, const char*> bundles[] = {
        {"/b/Kiv Tidewell.app/Contents/MacOS/Kiv Tidewell", "/b/Kiv Tidewell.app"},
        {"/b/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-mcp", "/b/Kiv Tidewell.app/Contents/Helpers"},
        {"/usr/bin/kiv-cleaner-mcp", "/usr/bin"},
        {"/prog", "/"},
    };
    for (auto [program, bundle] : bundles) EXPECT_EQ(platform::bundlePath(program), bundle);
    // One trailing slash does not hide the extension. A dot that begins or ends the last component
    // gives none, and neither does a dot in a folder above it.
    const std::pair<const char*, const char*> extensions[] = {
        {"/b/Kiv Tidewell.app", "app"}, {"/b/Kiv Tidewell.app/", "app"}, {"/b/app", ""}, {"/b/.app", ""},
        {"/b/x.tar.gz", "gz"},          {"/b.d/x", ""},                  {"/b/x.", ""}};
    for (auto [path, ext] : extensions) EXPECT_EQ(platform::pathExtension(path), ext) << path;
    EXPECT_FALSE(platform::mainBundlePath().empty());
}

TEST(DesktopURLOpener, AnExitDecidesAndAProgramStillRunningCountsAsOpened) {
    test::TempDir dir;
    // Patience far beyond any start-up, so only the exit can decide these.
    constexpr std::chrono::minutes ample{5};
    // A program that cannot be started counts as not opened, like one that exits with 1.
    const std::pair<std::string, bool> exits[] = {
        {test::writeFile(dir / "ok", "#!/bin/sh\nexit 0\n", 0755), true},
        {test::writeFile(dir / "fails", "#!/bin/sh\nexit 1\n", 0755), false},
        {dir / "missing", false},
    };
    for (const auto& [program, opened] : exits)
        EXPECT_EQ(platform::makeDesktopURLOpener(program, ample)->open("x-apple.systempreferences:a"), opened) << program;

    // A fallback browser that never returns: held on a pipe that this test lets go afterwards.
    const std::string fifo = dir / "hold";
    // A shell that opens this pipe for reading blocks until a writer appears, so the script hangs
    // without a sleep of guessed length.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string browser = test::writeFile(dir / "browser", "#!/bin/sh\nread line < " + test::quote(fifo) + "\n", 0755);
    EXPECT_TRUE(platform::makeDesktopURLOpener(browser, std::chrono::milliseconds(20))->open("https://example.com/"));
    // Opening for writing waits for the reader in turn. Closing then gives the script end of file,
    // so its read returns and no process is left hanging.
    int release = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(release, 0);
    ::close(release);
}

}  // namespace
}  // namespace kiv
