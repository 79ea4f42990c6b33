// The onboarding over a fixture home: the settings in its preferences file, the system folder's
// privacy database as the access probe, and the poll on a scheduler moved by hand.
#include "OnboardingFeature/OnboardingModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include "PermissionsKit/Permissions.h"
#include "PlatformKit/UserDefaults.h"
#include "TestSupport/ManualScheduler.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// A temporary home stands in for the user's, with page and completion kept in a real preferences
// file and access shown by whether a probe file exists. Screen puts an OnboardingModel over that
// home with a scheduler that moves only when told. The tests set up the home first, build the
// Screen, act on the model, then read the model or reopen the file to see what was really stored.
// A stored page must be set before the Screen if its first state depends on it.
class OnboardingHome {
public:
    OnboardingHome() { test::makeDirs(locations.home()); }

    // A new store over the preferences file, as a restart reads it.
    std::unique_ptr<SettingsStore> store() const {
        return std::make_unique<SettingsStore>(platform::openUserDefaults(locations, SettingsStore::domain));
    }
    // Reads the raw number past the model, so a stored 5 comes back as 5 although the model shows
    // page 2.
    std::optional<std::int64_t> storedPage() const {
        return platform::openUserDefaults(locations, SettingsStore::domain)->integer("onboardingPage");
    }
    void grant() {
        test::makeDirs(locations.system("Library/Application Support/com.apple.TCC"));
        test::writeFile(probe);
    }
    void revoke() { ::unlink(probe.c_str()); }
    // The path is copied into the closure, while the file is looked up at each call, so a later
    // grant() or revoke() is noticed by a Screen built earlier.
    std::function<bool()> accessTest() const {
        return [p = probe] { return FullDiskAccess::isGranted(p); };
    }

    // Keep this order: locations is built from root, and probe from locations.
    test::TempDir root{"kiv-onboarding"};
    Locations locations{root.path() + "/home", root.path() + "/system", ::getuid()};
    std::string probe = FullDiskAccess::probePath(locations);
};

// The access test captures this to count its calls, so a Screen has to stay where it was built.
struct Screen {
    explicit Screen(OnboardingHome& home)
        : settings(home.store()),
          model(
              *settings, [this, test = home.accessTest()] { return ++checks, test(); }, main, nullptr, 14) {}
    std::unique_ptr<SettingsStore> settings;
    std::shared_ptr<test::ManualScheduler> main = std::make_shared<test::ManualScheduler>();
    int checks = 0;
    // Declared last because its constructor is given the store, the scheduler and a test that
    // raises checks. Members are initialised in declaration order, so moving it up would hand over
    // members that are not yet set.
    OnboardingModel model;
};

TEST(OnboardingModel, EachStoredPageWithAndWithoutAccess) {
    using Action = OnboardingModel::PrimaryAction;
    // Stored pages outside 0 to 2 are shown as the nearest valid page: -1 as 0 and 5 as 2. An
    // empty back means that no Back button is shown. The two titles differ only on the last page,
    // where access turns the button into "Start".
    const struct {
        std::int64_t stored;
        int shown;
        std::optional<int> back;
        const char* title;
        const char* titleWithAccess;
        Action action;
        const char* dots;
    } rows[] = {
        {-1, 0, std::nullopt, "Continue", "Continue", Action::nextPage, "Page 1 of 3"},
        {0, 0, std::nullopt, "Continue", "Continue", Action::nextPage, "Page 1 of 3"},
        {1, 1, 0, "Continue", "Continue", Action::nextPage, "Page 2 of 3"},
        {2, 2, 1, "Continue Without Access", "Start", Action::complete, "Page 3 of 3"},
        {5, 2, 1, "Continue Without Access", "Start", Action::complete, "Page 3 of 3"},
    };
    for (const auto& row : rows)
        for (bool access : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stored " << row.stored << (access ? ", access" : ", no access"));
            OnboardingHome home;
            if (access) home.grant();
            home.store()->onboardingPage.set(row.stored);
            // Polling is not started here, so the access checked below was found while the model
            // was built.
            Screen s(home);
            EXPECT_EQ(s.model.page(), row.shown);
            EXPECT_EQ(s.model.hasAccess(), access) << "known before the first frame";
            EXPECT_EQ(s.model.showsBack(), row.back.has_value());
            if (row.back) {
                EXPECT_EQ(s.model.backTarget(), *row.back);
            }
            EXPECT_EQ(s.model.primaryTitle(), access ? row.titleWithAccess : row.title);
            EXPECT_EQ(s.model.primaryAction(), row.action);
            EXPECT_EQ(s.model.dotsLabel(), row.dots);
            EXPECT_EQ(s.model.content(), OnboardingModel::pageContent(row.shown, access, 14));

            // The primary button's effect, seen by a store opened afresh on the same file.
            s.model.primary();
            if (row.action == Action::nextPage) {
                // Counted from the page shown, not from the one stored: with -1 stored, page 0 is
                // shown and 1 is written.
                EXPECT_EQ(home.storedPage(), row.shown + 1);
                EXPECT_FALSE(home.store()->hasCompletedOnboarding.value());
            } else {
                EXPECT_TRUE(home.store()->hasCompletedOnboarding.value());
                EXPECT_EQ(home.storedPage(), row.stored) << "completing keeps the stored page";
            }
            // And "Back", from the same stored page.
            s.settings->onboardingPage.set(row.stored);
            // primary() may have moved the page or set the completed flag, so both are put back
            // before Back is tried.
            s.settings->hasCompletedOnboarding.set(false);
            s.model.back();
            // With 5 stored, page 2 is shown and Back writes 1. On the first page Back writes
            // nothing, so even a stored -1 stays as it is.
            EXPECT_EQ(home.storedPage(), row.back ? *row.back : row.stored);
        }
}

TEST(OnboardingModel, ThePagesWordsAndTheAccessPagesTwoForms) {
    const auto welcome = OnboardingModel::pageContent(0, false, 14);
    EXPECT_EQ(welcome.title, "Welcome to Kiv Tidewell");
    ASSERT_EQ(welcome.rows.size(), 5u);
    EXPECT_EQ(welcome.rows[3].symbol, "gauge.with.dots.needle.67percent");
    // The last argument picks the symbol: 14 gives the dotted gauge and 13 the plain speedometer.
    EXPECT_EQ(OnboardingModel::pageContent(0, false, 13).rows[3].symbol, "speedometer");
    EXPECT_EQ(OnboardingModel::pageContent(1, false, 14).rows.size(), 6u);

    const auto request = OnboardingModel::pageContent(2, false, 14);
    EXPECT_EQ(request.symbol, "lock.open");
    EXPECT_EQ(request.title, "Allow Full Disk Access");
    ASSERT_EQ(request.steps.size(), 3u);
    EXPECT_EQ(request.steps[1], "In Privacy & Security \u2192 Full Disk Access, turn on Kiv Tidewell.");
    EXPECT_TRUE(request.opensSettings);
    EXPECT_FALSE(request.note.empty());

    const auto granted = OnboardingModel::pageContent(2, true, 14);
    EXPECT_EQ(granted.symbol, "checkmark.shield");
    EXPECT_EQ(granted.title, "Full Disk Access is on");
    // With access there is nothing left to ask for, so the page carries just its symbol and
    // heading.
    EXPECT_TRUE(granted.rows.empty() && granted.steps.empty() && granted.note.empty());
    EXPECT_FALSE(granted.opensSettings);
}

TEST(OnboardingModel, ThePollFollowsAccessEachTickAndStopsWithTheScreen) {
    OnboardingHome home;
    // The last page is used because its title and content depend on access.
    home.store()->onboardingPage.set(2);
    Screen s(home);
    int changes = 0;
    auto sub = s.model.subscribe([&] { ++changes; });
    s.model.startPolling();
    EXPECT_EQ(s.model.primaryTitle(), "Continue Without Access");

    home.grant();
    s.main->advance(OnboardingModel::pollInterval);
    EXPECT_TRUE(s.model.hasAccess());
    EXPECT_EQ(s.model.content().title, "Full Disk Access is on");
    EXPECT_EQ(s.model.primaryTitle(), "Start");
    // One announcement, for the change to granted. Starting the poll found the same state as
    // before and announced nothing.
    EXPECT_EQ(changes, 1);

    home.revoke();
    // Half a second short of the second tick, then the other half lands on it.
    s.main->advance(OnboardingModel::pollInterval - Seconds(0.5));
    EXPECT_TRUE(s.model.hasAccess()) << "not before the next tick";
    s.main->advance(Seconds(0.5));
    EXPECT_FALSE(s.model.hasAccess());
    EXPECT_EQ(s.model.content().title, "Allow Full Disk Access");
    EXPECT_EQ(changes, 2);

    // Once the screen goes nothing is asked again, and a new screen polls once, not twice.
    s.model.stopPolling();
    home.grant();
    s.main->advance(10 * OnboardingModel::pollInterval);
    // The probe file exists again, but the model keeps what it last polled.
    EXPECT_FALSE(s.model.hasAccess());
    EXPECT_FALSE(s.main->nextDue());
    s.model.startPolling();
    EXPECT_TRUE(s.model.hasAccess()) << "the first check is at once";
    s.model.startPolling();
    // Taken after both starts, so their immediate checks are left out. Three intervals must add 3
    // checks; a second timer running beside the first would add 6.
    const int before = s.checks;
    s.main->advance(3 * OnboardingModel::pollInterval);
    EXPECT_EQ(s.checks, before + 3);
}

TEST(OnboardingModel, APageChangeIsAnnouncedOnceTheStoreHoldsIt) {
    OnboardingHome home;
    Screen s(home);
    std::vector<int> seen;
    auto sub = s.model.subscribe([&] { seen.push_back(s.model.page()); });
    s.model.primary();
    // The change is posted to the scheduler and not announced inside primary(), so nothing is seen
    // until runDue().
    EXPECT_TRUE(seen.empty());
    s.main->runDue();
    // The callback reads page() itself, so a 1 here shows that the new value was in place before
    // the announcement.
    EXPECT_EQ(seen, std::vector<int>{1});
}

}  // namespace
}  // namespace kiv
