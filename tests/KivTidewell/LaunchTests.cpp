// The launch's steps and decisions over a graph of a temporary home with a real usage queue file,
// the feedback mail, and the app removing itself from a fixture home and bundle: links at and
// inside its paths, a read-only mount, the desktop's entry and scheme line, the settings file.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CleanerCore/Log.h"
#include "KivTidewell/AppEnvironment.h"
#include "KivTidewell/AppLaunch.h"
#include "KivTidewell/SelfRemoval.h"
#include "PlatformKit/LoginItems.h"
#include "PlatformKit/PropertyList.h"
#include "PlatformKit/WriteBehind.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// A temporary home and bundle, with fakes for what would reach the desktop. Each make() builds a
// new environment over the same home, so several in one test act as one start after another:
// settings and the usage queue carry over on disk, while the fakes and the manual scheduler are
// shared as objects.
class LaunchTest : public ::testing::Test {
protected:
    LaunchTest() {
        test::makeDirs(home_);
        setVersion("2.1.0");
    }
    // Writes the whole Info.plist anew. No value leaves the version key out, and an empty string
    // writes it empty; the two are separate cases in the What's New test.
    void setVersion(std::optional<std::string> version) {
        test::makeDirs(bundle_ + "/Contents");
        platform::PropertyList::Dictionary info{{"CFBundleIdentifier", "com.kiv.tidewell.mac"},
                                                {"CFBundleName", "Kiv Tidewell"},
                                                {"CFBundleVersion", "210"}};
        if (version) info["CFBundleShortVersionString"] = *version;
        platform::writePropertyListAtomically(bundle_ + "/Contents/Info.plist", info);
    }
    std::shared_ptr<AppEnvironment> make() {
        AppFacilities f;
        // Work posted to this scheduler waits until a test calls runDue(), and the clock is the
        // scheduler's own, so no test depends on real time here.
        f.main = main_;
        f.clock = main_->clock();
        f.locations = Locations(home_, "/", ::getuid());
        f.bundlePath = bundle_;
        f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en"});
        f.urlOpener = opener_;
        f.loginItems = login_;
        f.trash = std::make_shared<platform::UserTrash>(home_, ::getuid());
        // The fixture does not create this file, so nothing is fetched over the network and no
        // rules come from the address.
        f.rulesAddress = "file://" + (dir_ / "no-rules.json");
        f.supportEmail = "help@kiv.example";
        f.activation = activation_;
        f.alerts = alerts_;
        return AppEnvironment::make(std::move(f));
    }
    // A launch's two steps of its own, as the delegate runs them.
    UsageEvent launch(AppEnvironment& e) {
        // Counting comes first because it names the version seen before, which checkWhatsNew()
        // then overwrites. With stored 2.0.0 and running 2.1.0, the event says from 2.0.0 and the
        // setting becomes 2.1.0; the other way round the update would look like the same version.
        e.recordLaunch();
        e.checkWhatsNew();
        // Takes the newest event, so counting must have queued one: back() on an empty queue is
        // undefined.
        return e.usage().queued().back();
    }
    std::string usageFile() const { return home_ + "/Library/Application Support/Kiv Tidewell/usage.json"; }

    ScopedLogCapture log_;
    // Stands before home_ and bundle_, whose initialisers use it; members are initialised in the
    // order they are declared.
    test::TempDir dir_{"kiv-launch"};
    std::string home_ = dir_ / "home";
    std::string bundle_ = dir_ / "Kiv Tidewell.app";
    std::shared_ptr<test::ManualScheduler> main_ = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<platform::FakeURLOpener> opener_ = std::make_shared<platform::FakeURLOpener>();
    std::shared_ptr<platform::FakeLoginItemService> login_ = std::make_shared<platform::FakeLoginItemService>();
    std::shared_ptr<platform::FakeAppActivation> activation_ = std::make_shared<platform::FakeAppActivation>();
    std::shared_ptr<platform::FakeModalAlerts> alerts_ = std::make_shared<platform::FakeModalAlerts>();
};

// Writes down the order of the calls and does nothing else. The one step with an answer gives back
// what the test put in cloud.
class RecordingSteps final : public LaunchSteps {
public:
    std::vector<std::string> calls;
    bool cloud = true;
    // The comma operator notes the call first and then returns cloud.
    bool preventCloudDownloads() override { return calls.push_back("cloud"), cloud; }
    void applyActivationPolicy(bool reactivate) override { calls.push_back(reactivate ? "policy(true)" : "policy(false)"); }
    void watchActivationSettings() override { calls.push_back("watch"); }
    void installNotificationDelegate() override { calls.push_back("notifications"); }
    void recordLaunch() override { calls.push_back("count"); }
    void checkWhatsNew() override { calls.push_back("whatsNew"); }
    void startAlertMonitor() override { calls.push_back("monitor"); }
};

TEST(Launch, RunsItsStepsInOrderAndGoesOnWhenCloudDownloadsCannotBeStopped) {
    ScopedLogCapture log;
    RecordingSteps steps;
    steps.cloud = false;
    runLaunch(steps);
    // The count stands before What's New, as the stored version has to be read before it is
    // replaced.
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"cloud", "policy(false)", "watch", "notifications", "count",
                                                     "whatsNew", "monitor"}));
    // Comparing the whole list also shows that the other steps logged nothing.
    EXPECT_EQ(log.sink().lines(), (std::vector<std::string>{"[app] Could not stop cloud downloads for this process"}));
}

// Four starts over one home. Each environment ends with its block, so the next one learns of the
// earlier start from the files alone.
TEST_F(LaunchTest, CountsEachStartByItsQueueFileOnboardingAndVersion) {
    {  // A first start before onboarding: no sheet, and the version is stored.
        auto e = make();
        ASSERT_TRUE(e->usage().isNewFile());
        const auto opened = launch(*e);
        EXPECT_EQ(opened.name, UsageEvent::Name::appOpened);
        EXPECT_EQ(opened.source, "new");
        EXPECT_EQ(opened.first, true);
        EXPECT_EQ(opened.from, std::nullopt);
        EXPECT_FALSE(e->showWhatsNew());
        EXPECT_EQ(e->settings().lastSeenVersion(), "2.1.0");
        // Sets the stage for the next block: onboarding is done and 2.0.0 was seen last, while the
        // bundle still says 2.1.0.
        e->settings().hasCompletedOnboarding.set(true);
        e->settings().setLastSeenVersion("2.0.0");
    }
    {  // An update after onboarding.
        auto e = make();
        ASSERT_FALSE(e->usage().isNewFile());
        const auto opened = launch(*e);
        EXPECT_EQ(opened.source, "update");
        EXPECT_EQ(opened.from, "2.0.0");
        // After the first start the field is absent, not false.
        EXPECT_EQ(opened.first, std::nullopt);
        EXPECT_TRUE(e->showWhatsNew());
    }
    {  // The same version again.
        auto e = make();
        const auto opened = launch(*e);
        // The block before stored 2.1.0 in checkWhatsNew(), so the stored and the running version
        // are now equal and there is no source to give.
        EXPECT_EQ(opened.source, std::nullopt);
        EXPECT_EQ(opened.from, std::nullopt);
        EXPECT_FALSE(e->showWhatsNew());
    }
    {  // A new queue file with no earlier version to name.
        // The queue file goes but the settings stay. A new file alone would read as a new install;
        // with onboarding already done it counts as an update, and since 2.1.0 is both stored and
        // running there is no from.
        std::filesystem::remove(usageFile());
        auto e = make();
        ASSERT_TRUE(e->usage().isNewFile());
        const auto opened = launch(*e);
        EXPECT_EQ(opened.source, "update");
        EXPECT_EQ(opened.from, std::nullopt);
        EXPECT_EQ(opened.first, std::nullopt);
    }
}

TEST_F(LaunchTest, CountsOnboardingOnlyWhenItCompletesAndDropsTheQueueWhenSharingStops) {
    auto e = make();
    e->recordLaunch();
    auto named = [&](UsageEvent::Name name) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& event : e->usage().queued()) n += event.name == name;
        return n;
    };
    EXPECT_EQ(named(UsageEvent::Name::onboardingCompleted), 0);
    e->settings().hasCompletedOnboarding.set(false);
    e->settings().hasCompletedOnboarding.set(true);
    e->settings().hasCompletedOnboarding.set(true);
    // Of the three calls one counts: going to false is no completion, false to true is, and true
    // to true is no change.
    EXPECT_EQ(named(UsageEvent::Name::onboardingCompleted), 1);

    e->settings().shareUsage.set(false);
    // Turning sharing off also discards what was waiting, the launch event included.
    EXPECT_TRUE(e->usage().queued().empty());
    e->settings().hasCompletedOnboarding.set(false);
    e->settings().hasCompletedOnboarding.set(true);
    // The same change from false to true that counted above now adds nothing.
    EXPECT_TRUE(e->usage().queued().empty());
}

TEST_F(LaunchTest, WhatsNewShowsOnlyForAChangedVersionWithNotes) {
    struct Case {
        const char* name;
        std::optional<std::string> version;
        std::optional<std::string> previous;
        bool onboarded;
        bool shows;
        std::optional<std::string> stored;
    };
    // A missing or empty version shows nothing and leaves the stored one alone. Otherwise the
    // running version is stored even when no sheet shows, as for 2.1.1, which has no notes.
    // Onboarding matters just where no earlier version is stored: with 2.0.0 stored the sheet
    // shows either way.
    const std::vector<Case> cases = {
        {"missing version", std::nullopt, "2.0.0", true, false, "2.0.0"},
        {"empty version", "", "2.0.0", true, false, "2.0.0"},
        {"first run before onboarding", "2.1.0", std::nullopt, false, false, "2.1.0"},
        {"first run after onboarding", "2.1.0", std::nullopt, true, true, "2.1.0"},
        {"update with notes", "2.1.0", "2.0.0", true, true, "2.1.0"},
        {"update before onboarding", "2.1.0", "2.0.0", false, true, "2.1.0"},
        {"same version", "2.1.0", "2.1.0", true, false, "2.1.0"},
        {"a version without notes", "2.1.1", "2.1.0", true, false, "2.1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A clean home for each row, or the version and onboarding stored by the row before would
        // decide this one.
        std::filesystem::remove_all(home_);
        test::makeDirs(home_);
        setVersion(c.version);
        auto e = make();
        // Both settings go in before the check, which reads them and then replaces the stored
        // version.
        e->settings().setLastSeenVersion(c.previous);
        e->settings().hasCompletedOnboarding.set(c.onboarded);
        e->checkWhatsNew();
        EXPECT_EQ(e->showWhatsNew(), c.shows);
        EXPECT_EQ(e->settings().lastSeenVersion(), c.stored);
        // Stored, so a later start of that version never shows it.
        e->setShowWhatsNew(false);
        e->checkWhatsNew();
        EXPECT_FALSE(e->showWhatsNew());
    }
}

// Stands in for the desktop's view of the app. It keeps the policy it was given, so a second
// request for the same policy can be told from a change.
class FakePresence final : public ApplicationPresence {
public:
    ActivationPolicy policy = ActivationPolicy::regular;
    std::vector<Window> list;
    std::vector<std::string> calls;
    ActivationPolicy activationPolicy() const override { return policy; }
    void setActivationPolicy(ActivationPolicy p) override {
        policy = p;
        calls.push_back(p == ActivationPolicy::regular ? "regular" : "accessory");
    }
    std::vector<Window> windows() const override { return list; }
    void bringForward(std::uintptr_t id) override { calls.push_back("forward " + std::to_string(id)); }
};

TEST(ActivationPolicy, FollowsTheTwoSwitches) {
    EXPECT_EQ(wantedActivationPolicy(true, true), ActivationPolicy::regular);
    EXPECT_EQ(wantedActivationPolicy(true, false), ActivationPolicy::regular);
    EXPECT_EQ(wantedActivationPolicy(false, true), ActivationPolicy::accessory);
    // With both switches off the policy falls back to regular; accessory needs the first off and
    // the second on.
    EXPECT_EQ(wantedActivationPolicy(false, false), ActivationPolicy::regular);
    EXPECT_TRUE(quitsAfterLastWindowClosed(false));
    EXPECT_FALSE(quitsAfterLastWindowClosed(true));
}

TEST(ActivationPolicy, BringsTheWindowThatWasInFrontBackOnTheNextTurnAfterHidingFromTheTaskBar) {
    using W = ApplicationPresence::Window;
    // The first flag beats the order of the list: window 2 has it and wins over window 1, which
    // stands before it.
    EXPECT_EQ(windowToBringBack({{1, false, true, true}, {2, true, true, true}}), 2u);
    // With no window holding the first flag, the first one with both others set is taken: window 1
    // lacks the second, window 2 the third, so window 3 it is.
    EXPECT_EQ(windowToBringBack({{1, false, false, true}, {2, false, true, false}, {3, false, true, true}}), 3u);
    EXPECT_EQ(windowToBringBack({W{1, false, false, true}}), std::nullopt);

    test::ManualScheduler main;
    FakePresence presence;
    presence.list = {{7, true, true, true}};
    applyActivationPolicy(presence, ActivationPolicy::accessory, true, main);
    // The policy changes at once, but the window waits for the scheduler's next turn.
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"accessory"}));
    main.runDue();
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"accessory", "forward 7"}));

    presence.calls.clear();
    applyActivationPolicy(presence, ActivationPolicy::accessory, true, main);  // already so
    // A change to regular brings no window forward, even with the reactivate argument true.
    applyActivationPolicy(presence, ActivationPolicy::regular, true, main);
    applyActivationPolicy(presence, ActivationPolicy::accessory, false, main);  // the launch's own call
    main.runDue();
    // Two calls for three requests: the repeated one did nothing, and no forward was left over for
    // runDue() to carry out.
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"regular", "accessory"}));

    // Back to regular, so that the next request is a real change; with no windows listed it then
    // has nothing to bring forward.
    presence.policy = ActivationPolicy::regular;
    presence.list.clear();
    presence.calls.clear();
    applyActivationPolicy(presence, ActivationPolicy::accessory, true, main);
    main.runDue();
    EXPECT_EQ(presence.calls, (std::vector<std::string>{"accessory"}));
}

TEST(GoMenu, ListsTheTenAreasWithDigitShortcutsEndingWithZero) {
    // Joining the titles and digits checks order, wording and number in one comparison each. The
    // tenth area gets 0, as the digits 1 to 9 are used up.
    std::string titles, digits;
    for (const auto& item : goMenuItems()) {
        titles += std::string(item.title) + "|";
        digits += item.digit;
    }
    EXPECT_EQ(titles, "Smart Scan|Cleanup|Protection|Speed|Apps|Files|Storage Map|Cloud|Assistant|Tools|");
    EXPECT_EQ(digits, "1234567890");
}

TEST_F(LaunchTest, TheFeedbackMailNamesTheVersionAndTheSystem) {
    // Spaces become %20, line breaks %0A, and the dash is three escaped UTF-8 bytes. The body
    // opens with two line breaks, which leaves room to write above the version line.
    EXPECT_EQ(feedbackURL("help@kiv.example", "2.3", "Version 14.5 (Build 23F79)"),
              "mailto:help@kiv.example?subject=Kiv%20Tidewell%202.3%20feedback"
              "&body=%0A%0A%E2%80%94%0AKiv%20Tidewell%202.3,%20macOS%20Version%2014.5%20(Build%2023F79)");
    // A missing version is written as a question mark, in the subject and in the body.
    EXPECT_EQ(feedbackURL("help@kiv.example", std::nullopt, "Version 14.0.0"),
              "mailto:help@kiv.example?subject=Kiv%20Tidewell%20?%20feedback"
              "&body=%0A%0A%E2%80%94%0AKiv%20Tidewell%20?,%20macOS%20Version%2014.0.0");
    // A query value's own separators are escaped; "?" and "/" may stand in a query as they are.
    EXPECT_EQ(feedbackURL("a@b.example", "1&2=3+4#", "x"),
              "mailto:a@b.example?subject=Kiv%20Tidewell%201%262%3D3%2B4%23%20feedback"
              "&body=%0A%0A%E2%80%94%0AKiv%20Tidewell%201%262%3D3%2B4%23,%20macOS%20x");

    const std::string release = test::writeFile(dir_ / "os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    // The text comes from PRETTY_NAME, not from NAME, and loses its quotes.
    EXPECT_EQ(systemVersionText("14.0.0", release), "Version 14.0.0 (Debian GNU/Linux 12 (bookworm))");
    // Without a release file the brackets go too, instead of standing empty.
    EXPECT_EQ(systemVersionText("14.0.0", dir_ / "missing"), "Version 14.0.0");

    auto e = make();
    e->sendFeedback();
    ASSERT_EQ(opener_->opened.size(), 1u);
    // The version comes from the bundle's Info.plist, written by the fixture. Just the start is
    // compared, since the rest of the body names the system the test runs on.
    EXPECT_TRUE(opener_->opened[0].starts_with("mailto:help@kiv.example?subject=Kiv%20Tidewell%202.1.0%20feedback&body="))
        << opener_->opened[0];
}

// Fills the temporary home with what the app owns, and beside it things it does not: another
// desktop entry, another line in the associations file and a document. The XDG variables point
// into that home, so the removal works on these entries and not on those of the user running the
// tests.
class SelfRemovalTest : public LaunchTest {
protected:
    SelfRemovalTest() {
        for (auto relative : SelfRemoval::ownPaths) {
            // The cookies path is a plain file. The others become folders with something nested
            // inside, so removing them has to go down the tree.
            if (std::string_view(relative).ends_with("binarycookies")) {
                test::makeDirs(std::filesystem::path(home(relative)).parent_path());
                test::writeFile(home(relative), "cookies");
            } else {
                test::writeFile(home(relative) + "/inside/file", "x");
            }
        }
        test::writeFile(home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop", "[Desktop Entry]\n");
        test::writeFile(home_ + "/.local/share/applications/other.desktop", "[Desktop Entry]\n");
        test::writeFile(mimeapps(), "[Default Applications]\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop\n"
                                    "text/plain=other.desktop\n");
        test::writeFile(home_ + "/Documents/keep.txt", "mine");
        ::setenv("XDG_DATA_HOME", (home_ + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    }
    // Environment variables outlive the fixture; left set, they would point later tests in this
    // process at this home.
    ~SelfRemovalTest() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string home(std::string_view relative) const { return home_ + "/" + std::string(relative); }
    std::string mimeapps() const { return home_ + "/.config/mimeapps.list"; }
    // The preferences file once the writes handed over so far have ended.
    std::string prefs() const {
        platform::WriteBehind::flushAll();
        return home(SelfRemoval::preferencesFile);
    }
    // Answers the question with its first button (yes) or its second.
    void uninstall(AppEnvironment& e, bool answer) {
        // The answer must be waiting before uninstallSelf() asks. The value is a button's index: 0
        // is Uninstall, 1 is Cancel.
        alerts_->answers.push_back(answer ? 0 : 1);
        e.uninstallSelf([this] { ++quits; });
        // Runs whatever the uninstall left on the main scheduler, so the checks after this call
        // see its outcome.
        main_->runDue();
    }
    int quits = 0;
};

TEST_F(SelfRemovalTest, CancelChangesNothing) {
    auto e = make();
    // Changing a setting makes the app write its preferences file, which the check further down
    // needs to find.
    e->settings().playSounds.set(false);
    // An enabled login item gives the uninstall something to unregister, so the zero below means
    // that it did not try.
    login_->current = platform::LoginItemStatus::enabled;
    uninstall(*e, false);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].message, "Uninstall Kiv Tidewell?");
    EXPECT_EQ(alerts_->shown[0].buttons, (std::vector<std::string>{"Uninstall", "Cancel"}));
    // The index of the button marked destructive, here Uninstall.
    EXPECT_EQ(alerts_->shown[0].destructive, 0);
    EXPECT_EQ(activation_->activations, 1);  // in front before it asks
    for (auto relative : SelfRemoval::ownPaths) EXPECT_TRUE(test::exists(home(relative))) << relative;
    EXPECT_TRUE(test::exists(prefs()));
    EXPECT_TRUE(test::exists(bundle_));
    EXPECT_EQ(login_->unregisters, 0);
    EXPECT_EQ(quits, 0);
}

TEST_F(SelfRemovalTest, RemovesTheAppsOwnFilesAndBundleAndNothingALinkPointsAt) {
    // A link at one path, and a link inside the support folder, both to the user's documents.
    std::filesystem::remove_all(home(SelfRemoval::ownPaths[1]));
    // The fixture made a real folder here, so that one had to go before the link could take its
    // place.
    std::filesystem::create_directory_symlink(home_ + "/Documents", home(SelfRemoval::ownPaths[1]));
    std::filesystem::create_directory_symlink(home_ + "/Documents", home(SelfRemoval::ownPaths[0]) + "/inside/docs");
    auto e = make();
    e->settings().playSounds.set(false);
    login_->current = platform::LoginItemStatus::enabled;
    uninstall(*e, true);

    for (auto relative : SelfRemoval::ownPaths) EXPECT_FALSE(test::exists(home(relative))) << relative;
    // Both links led to this folder. They had to be removed as links, for following either one
    // would have taken this file.
    EXPECT_EQ(test::readFile(home_ + "/Documents/keep.txt"), "mine");
    EXPECT_FALSE(test::exists(home_ + "/.local/share/applications/com.kiv.tidewell.mac.desktop"));
    EXPECT_TRUE(test::exists(home_ + "/.local/share/applications/other.desktop"));
    // The scheme line is cut out; the heading and the other app's line stay as they were.
    EXPECT_EQ(test::readFile(mimeapps()), "[Default Applications]\ntext/plain=other.desktop\n");
    // prefs() first waits for pending writes, so a late one that put the file back would be
    // noticed here.
    EXPECT_FALSE(test::exists(prefs()));
    EXPECT_EQ(login_->unregisters, 1);
    EXPECT_FALSE(test::exists(bundle_));
    // The bundle is moved, not deleted. As the single entry it also shows that the app's own
    // folders were removed outright and not put in the Trash.
    EXPECT_EQ(test::entries(home_ + "/.Trash"), (std::vector<std::string>{"Kiv Tidewell.app"}));
    EXPECT_EQ(quits, 1);
    for (const auto& line : log_.sink().lines()) EXPECT_EQ(line.find("Could not"), std::string::npos) << line;
}

TEST_F(SelfRemovalTest, APathThatCannotGoIsLoggedOnceAndTheRestStillGo) {
    if (!test::canUnshareMounts()) GTEST_SKIP() << "no private mount namespace here";
    // Has to be one of the paths the fixture makes as a folder, since something is mounted over
    // it.
    const std::string stuck = home(SelfRemoval::ownPaths[4]);
    const int status = test::withMount(stuck, [&] {
        test::writeFile(stuck + "/kept", "x");
        // The bind flag limits read-only to this one mount. The file has to be written before
        // this, as afterwards nothing can be created or deleted there.
        if (::mount(nullptr, stuck.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) return 3;
        // A capture opened inside the mount's callback counts just the lines of this uninstall.
        ScopedLogCapture log;
        auto e = make();
        uninstall(*e, true);
        int lines = 0;
        for (const auto& line : log.sink().lines()) lines += line.starts_with("[app] Could not remove ");
        // One line for the whole path, and the file proves that the path really could not be
        // removed. Each failed check returns its own number from 3 to 6, so the status tells which
        // one it was.
        if (lines != 1 || !test::exists(stuck + "/kept")) return 4;
        // Index 4 is the stuck path itself; those after it matter most, as they show that the loop
        // went on.
        for (std::size_t i = 0; i < SelfRemoval::ownPaths.size(); ++i)
            if (i != 4 && test::exists(home(SelfRemoval::ownPaths[i]))) return 5;
        // The condition takes in both parts before the question mark: 6 if the bundle is still
        // there or quit was not called exactly once, else 0.
        return test::exists(bundle_) || quits != 1 ? 6 : 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SelfRemovalTest, AProgramOutsideItsBundleMovesNothingAndStillQuits) {
    const std::string plain = dir_ / "bin";
    // The same Info.plist as the bundle's, so the two differ in the folder's name and not in what
    // they say about themselves.
    test::writeFile(plain + "/Contents/Info.plist", test::readFile(bundle_ + "/Contents/Info.plist"));
    std::filesystem::remove_all(bundle_);
    // Set before make(), which copies the path into the environment.
    bundle_ = plain;
    auto e = make();
    uninstall(*e, true);
    EXPECT_TRUE(test::exists(plain));
    // Not even the Trash folder is made when there is no bundle to move.
    EXPECT_FALSE(test::exists(home_ + "/.Trash"));
    EXPECT_EQ(quits, 1);
    int lines = 0;
    for (const auto& line : log_.sink().lines()) lines += line.starts_with("[app] Could not move the app to the Trash: ");
    EXPECT_EQ(lines, 1);
    // A program in a system folder is no bundle of its own either, so a build run from there is
    // not moved.
    EXPECT_FALSE(SelfRemoval::isOwnBundle("/usr/bin"));
}

TEST(SelfRemovalText, TheSchemeLineGoesOnlyWhenItNamesTheAppsEntry) {
    // From a list just the app's own entry goes, and the line goes with it when nothing is left.
    // Another app's entry stays, and so does a key that merely begins alike, such as kivcleanerx.
    // A last line without a line break does not gain one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[Default Applications]\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop\n", "[Default Applications]\n"},
        {"[Added Associations]\nx-scheme-handler/kivcleaner=other.desktop;com.kiv.tidewell.mac.desktop;\n",
         "[Added Associations]\nx-scheme-handler/kivcleaner=other.desktop;\n"},
        {"[Default Applications]\nx-scheme-handler/kivcleaner=other.desktop\n",
         "[Default Applications]\nx-scheme-handler/kivcleaner=other.desktop\n"},
        {"x-scheme-handler/kivcleanerx=com.kiv.tidewell.mac.desktop", "x-scheme-handler/kivcleanerx=com.kiv.tidewell.mac.desktop"},
        {"a=b\nx-scheme-handler/kivcleaner=com.kiv.tidewell.mac.desktop\nc=d", "a=b\nc=d"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SelfRemoval::withoutSchemeHandler(text), expected) << text;
}

TEST(SelfRemovalCleanUp, TheDetachedCommandRunsInASessionOfItsOwn) {
    test::TempDir dir("kiv-detached");
    const std::string out = dir / "sid";
    // The argument after the script becomes $0, the output path. Field 6 of the stat line is the
    // session id. It is written to a second file and then renamed, so the loop below cannot find
    // the output half written.
    ASSERT_EQ(startDetachedProcess({"/bin/sh", {"-c", "cut -d\" \" -f6 /proc/$$/stat > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out}}), std::nullopt);
    // The test cannot wait for a detached process to end, so it looks every 50 ms, at most 600
    // times, about 30 seconds.
    for (int i = 0; i < 600 && !test::exists(out); ++i) ::usleep(50'000);
    ASSERT_TRUE(test::exists(out));
    // A process started the ordinary way inherits its parent's session, and the two numbers would
    // be equal.
    EXPECT_NE(std::stol(test::readFile(out)), static_cast<long>(::getsid(0)));
    // A program that does not exist is reported to the caller as an error, though the process is
    // detached.
    EXPECT_NE(startDetachedProcess({dir / "missing", {}}), std::nullopt);
}

}  // namespace
}  // namespace kiv
