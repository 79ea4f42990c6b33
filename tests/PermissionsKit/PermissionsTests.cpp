// Permission checks over real files and the platform fakes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "CleanerCore/Log.h"
#include "PermissionsKit/Permissions.h"
#include "PlatformKit/MainBundle.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::LoginItemStatus;
using platform::NotificationAuthorization;

// Runs f in a child that has dropped to the nobody user; returns its answer.
bool asNobody(bool (*f)(const std::string&), const std::string& arg) {
    // The child can hand back only an exit code, so true travels as 1 and false as 0.
    int code = test::asOrdinaryUser([&] { return f(arg) ? 1 : 0; });
    // Any other code means that the child failed before it could answer. It is reported as a
    // failure here, since the return below would otherwise pass it off as a plain false.
    EXPECT_TRUE(code == 0 || code == 1) << code;
    return code == 1;
}

// The answer comes from whether the file can be opened. A missing file counts as not granted, and
// the contents play no part, as the text written below is no database and still gives true.
TEST(FullDiskAccess, ProbeOpensThePrivacyDatabaseWithoutReadingIt) {
    test::TempDir root;
    Locations locations(root / "home", root.path(), 1000);
    std::string probe = FullDiskAccess::probePath(locations);
    // The path is built under the system root given to Locations, not under the home folder, which
    // lets a test put its own file there.
    EXPECT_EQ(probe, root.path() + "/Library/Application Support/com.apple.TCC/TCC.db");
    EXPECT_FALSE(FullDiskAccess::isGranted(probe));

    // Mode 0600 lets only the owner open the file. The root folder is then opened to others, so
    // that for the nobody user the mode of the file itself decides.
    test::writeFile(probe, "not a database", 0600);
    ::chmod(root.path().c_str(), 0755);
    EXPECT_TRUE(FullDiskAccess::isGranted(probe));
    // Only root can switch to another user. Root also passes over file modes, so the refusal can
    // be seen only from the child.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    // The same file answers differently as its mode changes: 0600 refuses the nobody user and 0644
    // lets it in.
    EXPECT_FALSE(asNobody(FullDiskAccess::isGranted, probe));
    ::chmod(probe.c_str(), 0644);
    EXPECT_TRUE(asNobody(FullDiskAccess::isGranted, probe));
}

// Each page has a list of addresses, the preferred one first. Opening stops at the first address
// the opener accepts; if it accepts none, each has been tried once and the call ends without an
// error.
TEST(SystemSettings, PagesAreTriedInOrderUntilOneOpens) {
    const std::string prefix = "x-apple.systempreferences:";
    // This page has no second address to fall back on, so it is kept out of the loop, which needs
    // two.
    EXPECT_EQ(SystemSettings::addresses(SettingsPage::loginItems).size(), 1u);
    for (auto page : {SettingsPage::fullDiskAccess, SettingsPage::notifications, SettingsPage::photos,
                      SettingsPage::accessibility, SettingsPage::softwareUpdate, SettingsPage::extensions}) {
        auto list = SystemSettings::addresses(page);
        // Both elements are used below, so a shorter list has to stop the test here.
        ASSERT_EQ(list.size(), 2u);
        for (auto a : list) EXPECT_TRUE(a.starts_with(prefix) && SystemSettings::isURL(a)) << a;

        platform::FakeURLOpener first;
        // With the first address accepted, the second must not be tried, or two windows could
        // open.
        first.accepted = {std::string(list[0])};
        SystemSettings::open(page, first);
        EXPECT_EQ(first.opened, std::vector<std::string>{std::string(list[0])});

        platform::FakeURLOpener none;
        SystemSettings::open(page, none);
        EXPECT_EQ(none.opened, (std::vector<std::string>{std::string(list[0]), std::string(list[1])}));
    }
    EXPECT_EQ(SystemSettings::addresses(SettingsPage::fullDiskAccess)[0],
              "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles");
    EXPECT_EQ(SystemSettings::addresses(SettingsPage::extensions)[1],
              "x-apple.systempreferences:com.apple.ExtensionsPreferences");
    // Refused are an empty text, a text without a colon, an empty scheme, a scheme that begins
    // with a digit, and a space or line break anywhere in the address.
    for (auto bad : {"", "no scheme", ":x", "1x:y", "x-apple:a b", "x:\n"}) EXPECT_FALSE(SystemSettings::isURL(bad)) << bad;
}

// Wanting it on registers unless the item is already enabled; an item awaiting approval is
// registered again. Wanting it off unregisters an enabled item and also one awaiting approval,
// since that one is already registered.
TEST(OpenAtLogin, ChangesOnlyWhatNeedsChanging) {
    struct Case {
        LoginItemStatus status;
        bool want;
        int registers, unregisters;
    };
    const Case cases[] = {
        {LoginItemStatus::enabled, true, 0, 0},          {LoginItemStatus::notRegistered, true, 1, 0},
        {LoginItemStatus::requiresApproval, true, 1, 0}, {LoginItemStatus::notFound, true, 1, 0},
        {LoginItemStatus::enabled, false, 0, 1},         {LoginItemStatus::requiresApproval, false, 0, 1},
        {LoginItemStatus::notRegistered, false, 0, 0},   {LoginItemStatus::notFound, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The counts belong to the fake, so each case needs its own.
        auto fake = std::make_shared<platform::FakeLoginItemService>();
        fake->current = c.status;
        OpenAtLogin login(fake);
        EXPECT_EQ(login.isEnabled(), c.status == LoginItemStatus::enabled);
        EXPECT_EQ(login.needsApproval(), c.status == LoginItemStatus::requiresApproval);
        login.set(c.want);
        EXPECT_EQ(fake->registers, c.registers) << static_cast<int>(c.status) << c.want;
        EXPECT_EQ(fake->unregisters, c.unregisters) << static_cast<int>(c.status) << c.want;
    }
    ScopedLogCapture capture;
    auto failing = std::make_shared<platform::FakeLoginItemService>();
    failing->failChanges = true;
    // A refused change is logged and goes no further: nothing is thrown, so a caller who needs the
    // outcome must read the status again.
    OpenAtLogin(failing).set(true);
    EXPECT_EQ(capture.sink().lines(),
              std::vector<std::string>{"[app] Open at login could not be changed: The operation couldn't be completed."});
}

TEST(Notifications, OnlyAnAppBundleAsksAndOnlyAuthorisedOrProvisionalCounts) {
    auto center = std::make_shared<platform::FakeNotificationCenter>();
    // The centre would say yes, so each refusal in the loop below comes from the bundle path
    // alone.
    center->status = NotificationAuthorization::authorized;
    // The MCP server lies in the app's Contents/Helpers and is never in the app bundle.
    const std::string server = platform::bundlePath("/x/Kiv Tidewell.app/Contents/Helpers/kiv-cleaner-mcp");
    // The path itself has to end in .app: a folder inside the bundle, a name without the dot and
    // an empty path all fail.
    for (auto bundle : {"/usr/local/bin", "/x/Kiv Tidewell.app/Contents", "/x/app", "", server.c_str()}) {
        Notifications outside(center, bundle);
        EXPECT_FALSE(outside.requestPermission());
        EXPECT_FALSE(outside.isAllowed());
    }
    // Outside an app bundle the centre must not even be asked for its status; both kinds of call
    // are counted together.
    EXPECT_EQ(center->requests + center->statusReads, 0);

    Notifications inside(center, "/Applications/Kiv Tidewell.app");
    const std::pair<NotificationAuthorization, bool> statuses[] = {
        {NotificationAuthorization::authorized, true},     {NotificationAuthorization::provisional, true},
        {NotificationAuthorization::ephemeral, false},     {NotificationAuthorization::denied, false},
        {NotificationAuthorization::notDetermined, false}};
    // The status is read afresh on each call, so a change the user makes in the settings shows
    // without a new object.
    for (auto [status, allowed] : statuses) {
        center->status = status;
        EXPECT_EQ(inside.isAllowed(), allowed) << static_cast<int>(status);
    }
    // The reply to the request decides here, not the status, which the loop left at notDetermined.
    EXPECT_TRUE(inside.requestPermission());
    EXPECT_EQ(center->lastOptions, 6);
    center->grant = false;
    EXPECT_FALSE(inside.requestPermission());
    // A request that fails gives false just like a refusal, so the caller has no exception to
    // handle.
    center->fail = true;
    EXPECT_FALSE(inside.requestPermission());
}

// Checking must stay silent while asking may show the prompt: after one call of each, the count is
// one.
TEST(AccessibilityAccess, AsksTheTrustFacility) {
    auto trust = std::make_shared<platform::FixedAccessibilityTrust>(false);
    AccessibilityAccess access(trust);
    EXPECT_FALSE(access.isGranted());
    EXPECT_FALSE(access.ask());
    EXPECT_EQ(trust->prompts, 1);
    // The Linux facility reports access as granted, so features that depend on it are not held
    // back there.
    EXPECT_TRUE(AccessibilityAccess(platform::makeLinuxAccessibilityTrust()).isGranted());
}

}  // namespace
}  // namespace kiv
