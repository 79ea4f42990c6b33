// The menu-bar panel's eight actions as the app fills them, over a graph of a temporary home: each
// waits for the main scheduler before it reaches the graph and hands back what the graph gave.
#include "KivTidewell/MenuBarContent.h"
#include "OutsideFixture.h"

namespace kiv {
namespace {

// Drives the menu-bar panel's actions against a graph in a temporary home and compares their
// answers with the graph's own. The helper builds the actions with two callbacks, one noting which
// window was asked for and whether activation came before it, one counting quits. The fixture's
// fake activation, ejector and scheduler then show what reached the outside. Actions are taken
// while the graph exists, and the activation baseline has to be set just before an action whose
// opener text is checked.
class MenuBarContentTest : public test::OutsideTest {
protected:
    MenuActions actions() {
        return MenuBarContent::actions(env(), [this](const std::string& id) {
            // The order of the two effects is kept in the text. With a baseline of 2, an
            // activation raises the count to 3 before the opener runs and gives "main after
            // activation"; an opener called first would give plain "main".
            opened.push_back(id + (activation_->activations > activationsAtOpen ? " after activation" : ""));
        }, [this] { ++quits; });
    }
    std::string trash() const { return home_ + "/.Trash"; }

    std::vector<std::string> opened;
    int activationsAtOpen = 0;
    int quits = 0;
};

TEST_F(MenuBarContentTest, OpenAppStoresItsOpenerAndSelectsOnlyARealArea) {
    env()->setSelectedArea(Area::cloud);
    std::vector<std::string> earlier;
    // This opener is handed over before the panel's, so its list staying empty shows that openApp
    // replaced it.
    env()->setOpenWindowAction([&](const std::string& id) { earlier.push_back(id); });
    const MenuActions a = actions();
    struct Row {
        std::optional<Area> area;
        bool windowOpen;
        Area selected;
    };
    // The selection carries over from row to row, so the order matters: cloud is set above and
    // survives the first three rows, including the one asking for menuBar, then cleanup and files
    // replace it.
    const std::vector<Row> rows = {
        {std::nullopt, true, Area::cloud},
        {Area::menuBar, true, Area::cloud},
        {std::nullopt, false, Area::cloud},
        {Area::cleanup, false, Area::cleanup},
        {Area::files, true, Area::files},
    };
    for (const auto& row : rows) {
        activation_->windowOpen = row.windowOpen;
        activation_->raised.clear();
        opened.clear();
        const int before = activation_->activations;
        // The baseline is taken anew per row because the activation count keeps growing over the
        // loop.
        activationsAtOpen = before;
        a.openApp(row.area);
        EXPECT_EQ(env()->selectedArea(), row.selected);
        EXPECT_EQ(activation_->activations, before + 1);
        // An open window is raised; a closed one is opened again through the panel's own opener.
        EXPECT_EQ(activation_->raised, row.windowOpen ? std::vector<std::string>{"main"} : std::vector<std::string>{});
        EXPECT_EQ(opened, row.windowOpen ? std::vector<std::string>{} : std::vector<std::string>{"main after activation"});
    }
    EXPECT_TRUE(earlier.empty());
    // The stored opener is the panel's, also for code without a view.
    opened.clear();
    activation_->windowOpen = false;
    env()->open(std::nullopt);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(MenuBarContentTest, OpenSettingsActivatesTheAppFirstAndQuitAsksOnce) {
    const MenuActions a = actions();
    activationsAtOpen = activation_->activations;
    a.openSettings();
    EXPECT_EQ(opened, std::vector<std::string>{"settings after activation"});
    a.quit();
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuBarContentTest, TheWaitingActionsReachTheGraphOnTheMainSchedulerAndHandBackItsAnswers) {
    test::writeFile(trash() + "/old.txt", std::string(3000, 'o'));
    test::writeFile(trash() + "/A folder/inner", "i");
    const MenuActions a = actions();

    // Nothing is read before the main scheduler runs.
    std::optional<std::vector<ScanItem>> listed;
    // This request stays queued for now and may be answered during a later await, so the variable
    // it captures by reference has to live until the test ends.
    a.trashContents([&](std::vector<ScanItem> items) { listed = std::move(items); });
    EXPECT_FALSE(listed);
    EXPECT_TRUE(main_->nextDue());
    const auto items = await<std::vector<ScanItem>>([&](auto done) { a.trashContents(done); });
    const auto direct = await<std::vector<ScanItem>>([&](auto done) { env()->trashContents(done); });
    EXPECT_EQ(items, direct);
    // Two entries for three paths: the folder counts as one item and the file inside it is not
    // listed separately.
    ASSERT_EQ(items.size(), 2u);

    const std::string text = await<std::string>([&](auto done) { a.emptyTrash(items, done); });
    // A find from the end limited to position 0 is a prefix test, so the rest of the sentence
    // stays free to vary and is printed on failure.
    EXPECT_EQ(text.rfind("The Trash is empty. ", 0), 0u) << text;
    EXPECT_FALSE(test::exists(trash() + "/old.txt"));
    EXPECT_FALSE(test::exists(trash() + "/A folder"));
    EXPECT_EQ(await<std::string>([&](auto done) { a.emptyTrash({}, done); }), "The Trash is already empty.");

    env()->settings().setThreatsFound(4);
    const MenuStatus status = await<MenuStatus>([&](auto done) { a.status(done); });
    // Both sides are asked separately and compared whole; the 4 stored above then shows that the
    // threat count comes from the settings.
    EXPECT_EQ(status, await<MenuStatus>([&](auto done) { env()->menuStatus(done); }));
    EXPECT_EQ(status.threatsFound, 4);

    const VolumeInfo stick{dir_ / "Volumes/Stick", "Stick", false, true, true};
    test::makeDirs(stick.path);
    // No text means the eject worked; a failure hands back a message instead.
    EXPECT_EQ(await<std::optional<std::string>>([&](auto done) { a.eject(stick, done); }), std::nullopt);
    EXPECT_EQ(ejector_->ejected, std::vector<std::string>{stick.path});
    // The flag stays set for both calls below, so the panel's message and the graph's come from
    // the same failure.
    ejector_->fail = true;
    const auto failed = await<std::optional<std::string>>([&](auto done) { a.eject(stick, done); });
    EXPECT_EQ(failed, await<std::optional<std::string>>([&](auto done) { env()->eject(stick, done); }));
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("Stick"), std::string::npos);

    const std::string memory = await<std::string>([&](auto done) { a.freeUpMemory(done); });
    EXPECT_FALSE(memory.empty());
}

TEST_F(MenuBarContentTest, AfterTheGraphWentTheActionsDoNothing) {
    const MenuActions a = actions();
    // The actions were taken beforehand and must cope with the graph being gone. Calling env()
    // again from here on would build a new graph and defeat the test.
    env().reset();
    bool answered = false;
    a.openApp(Area::cleanup);
    a.openSettings();
    a.status([&](MenuStatus) { answered = true; });
    // Runs whatever the status request might have queued, so that a late answer would be noticed.
    main_->runDue();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace kiv
