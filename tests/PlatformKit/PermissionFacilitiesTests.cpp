// The Linux forms of the login item and the program's bundle.
#include <gtest/gtest.h>

#include "PlatformKit/LoginItems.h"
#include "PlatformKit/MainBundle.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

TEST(AutostartLoginItem, RegisteringWritesTheEntryAndUnregisteringRemovesIt) {
    test::TempDir home;
    const std::string folder = home / ".config/autostart";
    const std::string program = home / "Kiv Tidewell.app/Contents/MacOS/Kiv \"Tide\" $well\\";
    auto item = platform::makeAutostartLoginItem(folder, "com.kiv.tidewell.mac.desktop", program);
    EXPECT_EQ(item->status(), platform::LoginItemStatus::notRegistered);
    item->registerService();
    EXPECT_EQ(item->status(), platform::LoginItemStatus::enabled);
    std::string text = test::readFile(folder + "/com.kiv.tidewell.mac.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=\"" + home.path() + "/Kiv Tidewell.app/Contents/MacOS/Kiv \\\\\"Tide\\\\\" \\\\$well\\\\\\\\\"\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(test::exists(folder + "/com.kiv.tidewell.mac.desktop.new"));
    item->unregisterService();
    EXPECT_EQ(item->status(), platform::LoginItemStatus::notRegistered);
    EXPECT_NO_THROW(item->unregisterService());

    test::writeFile(home / "blocked", "a file where a folder should be");
    auto blocked = platform::makeAutostartLoginItem(home / "blocked/autostart", "x.desktop", program);
    EXPECT_THROW(blocked->registerService(), std::runtime_error);
    EXPECT_EQ(platform::desktopExecValue("/a/100%"), "\"/a/100%%\"");
}

TEST(MainBundle, BundleOfAProgramAndPathExtensions) {
    const std::pair<const char*, const char*> bundles[] = {
        {"/b/Kiv Tidewell.app/Contents/MacOS/Kiv Tidewell", "/b/Kiv Tidewell.app"},
        {"/b/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-mcp", "/b/Kiv Tidewell.app"},
        {"/usr/bin/kiv-cleaner-mcp", "/usr/bin"},
        {"/prog", "/"},
    };
    for (auto [program, bundle] : bundles) EXPECT_EQ(platform::bundlePath(program), bundle);
    const std::pair<const char*, const char*> extensions[] = {
        {"/b/Kiv Tidewell.app", "app"}, {"/b/Kiv Tidewell.app/", "app"}, {"/b/app", ""}, {"/b/.app", ""},
        {"/b/x.tar.gz", "gz"},          {"/b.d/x", ""},                  {"/b/x.", ""}};
    for (auto [path, ext] : extensions) EXPECT_EQ(platform::pathExtension(path), ext) << path;
    EXPECT_FALSE(platform::mainBundlePath().empty());
}

}  // namespace
}  // namespace kiv
