/*
 * Checks how an app-removal engine turns an installed app's record and the files around it into a
 * plan, and what becomes of that plan afterwards. The tests write small files under the fixture's
 * root, build an InstalledApp by hand, ask the engine for a ScanResult, then compare its
 * categories, item flags, reasons and default selection. One test passes planned items on to
 * clean() and reads the outcome from the fixture's trash and runner. The last tests cover the
 * steps around planning: listing apps, loading launch items and the text form of the uninstall
 * mode. Files and fixture settings must be in place before the engine call that reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <map>

#include "AppCatalogKit/AppReader.h"
#include "AppsEngine/EngineFixture.h"
#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "PlatformKit/PropertyList.h"

namespace kiv {
namespace {

using test::sized;

// Holds one app record that tests may edit before planning. The constructor writes nothing but
// empty folders for the bundle, so its size and dates come from the record unless a test clears
// them.
struct PlanFixture : test::EngineFixture {
    InstalledApp app;
    PlanFixture() {
        app.path = root + "/Applications/Editor.app";
        app.name = "Editor";
        // The capital E matters: the tests below create files named org.acme.editor in lower case
        // and still expect them in the plan, so matching has to ignore case.
        app.bundleID = "org.acme.Editor";
        app.version = "2.1";
        app.executableName = "Editor";
        app.bytes = 123456;
        // Fixed dates differ from those of files the tests have just written, which lets a test
        // tell the record's dates from a file's own.
        app.modified = dateFromSeconds(1700000000);
        app.lastOpened = dateFromSeconds(1800000000);
        test::makeDirs(app.path + "/Contents/MacOS");
    }
    // Passes an empty list of other apps, so nothing competes for a file here. A test about files
    // shared between similar identifiers has to call the engine itself. The record is read at each
    // call, so edits to app show up in the next plan.
    ScanResult plan(UninstallMode mode, const ScanContext& c, const std::vector<LaunchItem>& items = {}) const {
        return engine().plan(app, mode, {}, items, c);
    }
};

// The pointer leads into r, so r must be a named result that outlives it. An id without a category
// gives nullptr, and most callers dereference at once because they have just created a file of
// that kind.
const ScanCategory* category(const ScanResult& r, const std::string& id) {
    for (const auto& c : r.categories)
        if (c.id == id) return &c;
    return nullptr;
}
std::vector<std::string> categoryIDs(const ScanResult& r) {
    std::vector<std::string> out;
    for (const auto& c : r.categories) out.push_back(c.id);
    return out;
}
// Searches by exact path across all categories, so a test need not know which one took the file.
// As with category(), the pointer is valid only while r lives, and nullptr means the path is not
// planned.
const ScanItem* itemAt(const ScanResult& r, const std::string& path) {
    for (const auto& c : r.categories)
        for (const auto& g : c.groups)
            for (const auto& i : g.items)
                if (i.path == path) return &i;
    return nullptr;
}

TEST(AppsEnginePlan, RemovesTheBundleAndEveryRelatedFileByKind) {
    PlanFixture f;
    // The file lies one level below the folder that the plan lists. Its 40000 bytes make that
    // folder the largest support item, which is why support[0] can be checked by position later.
    const std::string big = sized(f.h("Application Support/org.acme.editor/db"), 40000);
    const std::string byName = sized(f.h("Application Support/editor"), 10);
    const std::string helperSupport = sized(f.h("Application Support/org.acme.editor.helper"), 10);
    sized(f.h("Caches/org.acme.editor/c"), 9000);
    sized(f.h("Logs/Editor/log"), 10);
    sized(f.h("Logs/DiagnosticReports/Editor-1.ips"), 10);
    const std::string prefs = sized(f.h("Preferences/org.acme.editor.plist"), 10);
    const std::string agent = sized(f.h("LaunchAgents/org.acme.editor.agent.plist"), 10);
    const std::string allUsers = sized(f.r("Application Support/org.acme.editor"), 10);
    // With its owner changed, this item is expected to need admin rights, while the user's
    // preferences file created above stays at user level.
    test::chownPath(allUsers, test::nobody);
    LaunchItem item;
    item.label = "org.acme.editor.agent";
    item.plistPath = agent;

    const ScanResult plan = f.plan(UninstallMode::remove, f.context(), {item});
    // The vector comparison fixes the order of the categories as well as their presence, so adding
    // or moving a kind in the engine breaks this line.
    EXPECT_EQ(categoryIDs(plan), (std::vector<std::string>{"application", "supportFiles", "caches", "preferences",
                                                           "logs", "crashReports", "launchItems"}));
    EXPECT_EQ(plan.finishedAt, f.clockNow);
    for (const auto& c : plan.categories) {
        // A fatal assertion, because the lines below index groups[0] and must not run on an empty
        // list.
        ASSERT_EQ(c.groups.size(), 1u);
        EXPECT_EQ(c.groups[0].id, c.id);
        EXPECT_EQ(c.groups[0].title, "");
        EXPECT_EQ(c.explanation, "");
        EXPECT_FALSE(c.lock);
        for (const auto& i : c.groups[0].items) {
            EXPECT_EQ(i.ruleID, "apps.remove");
            // Identity is read again from disk here, so the files must still exist and be
            // unchanged since the plan was made.
            EXPECT_EQ(i.identity, FileFacts::identity(i.path)) << i.path;
            // Related files carry the app's dates rather than their own, as both values come from
            // the record set in the fixture.
            EXPECT_EQ(i.modified, f.app.modified);
            EXPECT_EQ(i.lastOpened, f.app.lastOpened);
        }
    }
    EXPECT_EQ(category(plan, "logs")->title, "Logs");
    EXPECT_EQ(category(plan, "launchItems")->symbol, "power");

    const ScanItem& bundle = category(plan, "application")->groups[0].items.at(0);
    EXPECT_EQ(bundle.title, "Editor");
    EXPECT_EQ(bundle.subtitle, "Version 2.1");
    EXPECT_EQ(bundle.bytes, 123456) << "the record's size, not a new measurement";
    EXPECT_EQ(bundle.method, RemovalMethod::trash);
    EXPECT_EQ(bundle.flags, ItemFlags{ItemFlags::package});
    EXPECT_EQ(bundle.iconPath, f.app.path);
    EXPECT_EQ(bundle.anchor, f.root + "/Applications");
    EXPECT_EQ(bundle.reason, "The app itself. It goes to the Trash.");

    const auto& support = category(plan, "supportFiles")->groups[0].items;
    ASSERT_EQ(support.size(), 4u);
    EXPECT_EQ(support[0].path, f.h("Application Support/org.acme.editor"));
    EXPECT_EQ(support[0].bytes, DirectorySizer::measure(support[0].path, true).bytes);
    EXPECT_EQ(support[0].reason, "Belongs to Editor.");
    // A bare name match is weaker evidence than an identifier match: "editor" is left for review,
    // while "org.acme.editor.helper", which extends the identifier, counts as safe.
    EXPECT_EQ(itemAt(plan, byName)->safety, SafetyLevel::review);
    EXPECT_EQ(itemAt(plan, byName)->reason, "Has the same name as Editor. Check that it is the app's.");
    EXPECT_EQ(itemAt(plan, helperSupport)->safety, SafetyLevel::safe);
    EXPECT_EQ(itemAt(plan, allUsers)->privilege, Privilege::admin);
    EXPECT_EQ(itemAt(plan, prefs)->privilege, Privilege::user);
    EXPECT_FALSE(itemAt(plan, prefs)->subtitle);
    EXPECT_EQ(itemAt(plan, prefs)->title, "org.acme.editor.plist");
    EXPECT_EQ(itemAt(plan, agent)->reason, "Starts a part of Editor at login or in the background.");
    EXPECT_EQ(itemAt(plan, f.h("Logs/Editor"))->safety, SafetyLevel::review) << "found by name only";

    // The method depends on the category: caches, logs and crash reports are deleted outright,
    // while preferences, support files and launch items go to the trash like the bundle.
    for (const auto& [id, method] : std::vector<std::pair<std::string, RemovalMethod>>{
             {"caches", RemovalMethod::delete_}, {"logs", RemovalMethod::delete_},
             {"crashReports", RemovalMethod::delete_}, {"preferences", RemovalMethod::trash},
             {"supportFiles", RemovalMethod::trash}, {"launchItems", RemovalMethod::trash}})
        for (const auto& i : category(plan, id)->groups[0].items) EXPECT_EQ(i.method, method) << i.path;

    const auto selection = plan.defaultSelection();
    EXPECT_FALSE(selection.contains(itemAt(plan, byName)->id));
    EXPECT_FALSE(selection.contains(itemAt(plan, f.h("Logs/Editor"))->id));
    EXPECT_TRUE(selection.contains(bundle.id));
    // The two missing items are the name-only matches checked above. Everything else is ticked,
    // including the crash report, although its file name holds the app's name and not its
    // identifier.
    EXPECT_EQ(selection.size(), plan.items().size() - 2);
}

TEST(AppsEnginePlan, SortsEachKindLargestFirstAndKeepsTheFindersOrderForEqualSizes) {
    PlanFixture f;
    for (const char* n : {"org.acme.editor.a", "org.acme.editor.b", "org.acme.editor.c", "org.acme.editor.d"})
        sized(f.h("Caches/") + n, 10);
    sized(f.h("Caches/org.acme.editor.big"), 50000);
    // The finder's own order serves as the reference, since the order in which a folder lists its
    // entries is not fixed. The 50000-byte file goes first, then the four 10-byte files exactly as
    // found, so the engine's sort has to be stable.
    const auto found = RelatedFilesFinder(f.locations).related(f.app, {}, {});
    std::vector<std::string> expected = {f.h("Caches/org.acme.editor.big")};
    // The ".big" file is skipped because it already heads the expected list.
    for (const auto& file : found)
        if (file.group == RelatedGroup::caches && !file.path.ends_with(".big")) expected.push_back(file.path);

    const ScanResult plan = f.plan(UninstallMode::remove, f.context());
    std::vector<std::string> paths;
    for (const auto& i : category(plan, "caches")->groups[0].items) paths.push_back(i.path);
    EXPECT_EQ(paths, expected);
}

TEST(AppsEnginePlan, AResetKeepsTheBundleAndMeasuresWhatTheRecordLacks) {
    PlanFixture f;
    sized(f.h("Preferences/org.acme.editor.plist"), 10);
    const ScanResult reset = f.plan(UninstallMode::reset, f.context());
    // The bundle exists on disk, yet a reset has no "application" category.
    EXPECT_EQ(categoryIDs(reset), std::vector<std::string>{"preferences"});
    EXPECT_EQ(reset.items().at(0).ruleID, "apps.reset");

    // Without a recorded size the engine has to measure the bundle. The 30000-byte file gives it
    // something to count, as the fixture made only empty folders.
    f.app.bytes.reset();
    sized(f.app.path + "/Contents/MacOS/Editor", 30000);
    const ScanResult remove = f.plan(UninstallMode::remove, f.context());
    EXPECT_EQ(itemAt(remove, f.app.path)->bytes, DirectorySizer::measure(f.app.path, true).bytes);

    // With the last related file gone, a reset has nothing to offer, and the result holds no
    // categories at all rather than empty ones.
    std::filesystem::remove_all(f.h("Preferences"));
    EXPECT_TRUE(f.plan(UninstallMode::reset, f.context()).categories.empty());
}

TEST(AppsEnginePlan, LocksEveryFileOfThisProgram) {
    PlanFixture f;
    // Upper case here and lower case in the context show that the program recognises itself
    // whatever the case. The app's name is still "Editor", so the identifier alone decides.
    f.app.bundleID = "COM.KIV.Tidewell.Mac";
    sized(f.h("Preferences/com.kiv.tidewell.mac.plist"), 10);
    const ScanResult plan = f.plan(UninstallMode::remove, f.context({"com.kiv.tidewell.mac"}));
    ASSERT_EQ(plan.items().size(), 2u);
    for (const auto& i : plan.items()) {
        EXPECT_TRUE(i.isLocked()) << i.path;
        EXPECT_EQ(i.reason, AppsEngine::ownFilesReason);
        // The identifier is also passed to the context, as for a running app, but the lock takes
        // precedence and the running mark is left off.
        EXPECT_FALSE(i.flags.contains(ItemFlags::ownerRunning));
    }
    EXPECT_TRUE(plan.defaultSelection().empty());
    EXPECT_TRUE(f.engine().isThisApp(f.app));
    // An app without an identifier can't be taken for this program.
    f.app.bundleID.reset();
    EXPECT_FALSE(f.engine().isThisApp(f.app));
}

TEST(AppsEnginePlan, MarksARunningAppsItemsAndKeepsThemTicked) {
    PlanFixture f;
    sized(f.h("Caches/org.acme.editor/c"), 10);
    const ScanResult plan = f.plan(UninstallMode::remove, f.context({"ORG.ACME.EDITOR"}));
    ASSERT_EQ(plan.items().size(), 2u);
    for (const auto& i : plan.items()) {
        EXPECT_TRUE(i.flags.contains(ItemFlags::ownerRunning)) << i.path;
        // The notice takes the place of the usual subtitle, so the bundle no longer shows "Version
        // 2.1" while the app is open.
        EXPECT_EQ(i.subtitle, "Editor is open: it will be asked to quit");
        EXPECT_EQ(i.safety, SafetyLevel::safe);
    }
    EXPECT_EQ(plan.defaultSelection().size(), 2u);

    // Without identifiers an app is never running, and what carries its name is only for review.
    f.app.bundleID.reset();
    sized(f.h("Application Support/Editor"), 10);
    const ScanResult plain = f.plan(UninstallMode::remove, f.context({"ORG.ACME.EDITOR"}));
    for (const auto& i : plain.items()) EXPECT_FALSE(i.flags.contains(ItemFlags::ownerRunning));
    EXPECT_EQ(itemAt(plain, f.h("Application Support/Editor"))->safety, SafetyLevel::review);
}

TEST(AppsEnginePlan, ShowsWhatTheGateRefusesAsLocked) {
    PlanFixture f;
    // The protected path is the parent folder, so the cache inside it is refused with the subtree
    // text. The item stays in the plan, locked and unticked, and the bundle outside that folder is
    // unaffected.
    f.ownPaths = {f.h("Caches")};
    const std::string cache = sized(f.h("Caches/org.acme.editor"), 10);
    const ScanResult plan = f.plan(UninstallMode::remove, f.context());
    const ScanItem* item = itemAt(plan, cache);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isLocked());
    EXPECT_EQ(item->reason, ProtectedPaths::subtreeText);
    EXPECT_FALSE(plan.defaultSelection().contains(item->id));
    EXPECT_FALSE(itemAt(plan, f.app.path)->isLocked());
}

// Three apps side by side: an editor, its other edition whose identifier extends the editor's,
// and an app whose identifier is just "com". Each plan takes the app's own files only.
TEST(AppsEnginePlan, TakesOnlyTheChosenAppsFilesBesideAppsWithLongerOrShorterIdentifiers) {
    test::EngineFixture f;
    auto makeApp = [&](const std::string& name, const std::string& id) {
        InstalledApp a;
        a.path = f.root + "/Applications/" + name + ".app";
        a.name = name;
        a.bundleID = id;
        a.bytes = 100;
        test::makeDirs(a.path + "/Contents/MacOS");
        return a;
    };
    InstalledApp editor = makeApp("Editor", "org.acme.editor");
    // The helper is listed in the app's record, which ties the file to the editor.
    // "org.acme.editor.ce" also begins with the editor's identifier but belongs to another
    // installed app.
    editor.privilegedHelpers = {"org.acme.editor.helper"};
    InstalledApp ce = makeApp("Editor CE", "org.acme.editor.ce");
    InstalledApp maker = makeApp("Maker", "com");
    // A trap for prefix matching: "com" begins "com.google.Chrome", and so does the embedded
    // "com.google". Neither may draw Chrome's files into Maker's plan.
    maker.embeddedBundleIDs = {"com.google"};
    maker.privilegedHelpers = {"com.google.keystone.daemon"};
    for (const char* n : {"org.acme.editor", "org.acme.editor.ce", "com", "com.google.Chrome"})
        sized(f.h("Application Support/") + n + "/data", 10);
    for (const char* n : {"org.acme.editor", "org.acme.editor.ce", "com", "com.google.Chrome"})
        sized(f.h("Preferences/") + n + ".plist", 10);
    sized(f.r("PrivilegedHelperTools/org.acme.editor.helper"), 10);
    sized(f.r("PrivilegedHelperTools/com.google.keystone.daemon"), 10);
    for (const char* label : {"org.acme.editor.ce.agent", "com.google.keystone.agent"})
        test::writeFile(f.h("LaunchAgents/") + label + ".plist",
                        platform::PropertyList(platform::PropertyList::Dictionary{{"Label", label}}).toXML());
    const std::vector<InstalledApp> all = {editor, ce, maker};
    const auto engine = f.engine();
    const std::vector<LaunchItem> items = engine.launchItems(f.context(), all);

    using Safety = std::map<std::string, SafetyLevel>;
    auto planOf = [&](const InstalledApp& app) {
        std::vector<InstalledApp> others;
        // The engine expects the other apps without the chosen one, so it is filtered out by path.
        for (const auto& a : all)
            if (a.path != app.path) others.push_back(a);
        return engine.plan(app, UninstallMode::remove, others, items, f.context());
    };
    auto safety = [&](const ScanResult& plan) {
        Safety out;
        // Cutting off the root leaves paths that can be written as literals. The map ignores plan
        // order, yet an extra or missing file still makes the comparison fail.
        for (const auto& i : plan.items()) out[i.path.substr(f.root.size())] = i.safety;
        return out;
    };
    const std::string support = "/Users/ann/Library/Application Support/", prefs = "/Users/ann/Library/Preferences/";
    const std::string helpers = "/Library/PrivilegedHelperTools/", agents = "/Users/ann/Library/LaunchAgents/";
    EXPECT_EQ(safety(planOf(editor)), (Safety{{"/Applications/Editor.app", SafetyLevel::safe},
                                              {support + "org.acme.editor", SafetyLevel::safe},
                                              {prefs + "org.acme.editor.plist", SafetyLevel::safe},
                                              {helpers + "org.acme.editor.helper", SafetyLevel::safe}}));
    EXPECT_EQ(safety(planOf(ce)), (Safety{{"/Applications/Editor CE.app", SafetyLevel::safe},
                                          {support + "org.acme.editor.ce", SafetyLevel::safe},
                                          {prefs + "org.acme.editor.ce.plist", SafetyLevel::safe},
                                          {agents + "org.acme.editor.ce.agent.plist", SafetyLevel::safe}}));

    const ScanResult makers = planOf(maker);
    // Files named just "com" match exactly but need review because the identifier is so short. The
    // daemon is included since Maker's record names it, also for review, while the keystone agent,
    // which the record doesn't name, is absent.
    EXPECT_EQ(safety(makers), (Safety{{"/Applications/Maker.app", SafetyLevel::safe},
                                      {support + "com", SafetyLevel::review},
                                      {prefs + "com.plist", SafetyLevel::review},
                                      {helpers + "com.google.keystone.daemon", SafetyLevel::review}}));
    EXPECT_EQ(makers.defaultSelection(), std::set<std::string>{itemAt(makers, maker.path)->id}) << "only the bundle is ticked";
    EXPECT_EQ(itemAt(makers, f.h("Application Support/com"))->reason,
              "Named only after a short identifier of Maker. Check that it is the app's.");
    EXPECT_EQ(itemAt(makers, f.r("PrivilegedHelperTools/com.google.keystone.daemon"))->reason,
              "Starts a part of Maker at login or in the background.");
}

TEST(AppsEnginePlan, HandsTheTickedItemsToTheItemCleanerUnchanged) {
    PlanFixture f;
    const std::string cache = sized(f.h("Caches/org.acme.editor/c"), 10);
    sized(f.h("Preferences/org.acme.editor.plist"), 10);
    const std::string allUsers = sized(f.r("Application Support/org.acme.editor"), 10);
    test::chownPath(allUsers, test::nobody);
    const auto engine = f.engine();
    const ScanResult plan = engine.plan(f.app, UninstallMode::reset, {}, {}, f.context());
    std::vector<ScanItem> ticked = plan.items();
    ASSERT_EQ(ticked.size(), 3u);
    // The copy shares its path with an unlocked item, so one file yields two results: removed for
    // the original and skipped for the copy.
    ScanItem locked = ticked[0];
    locked.flags.rawValue |= ItemFlags::locked;
    ticked.push_back(locked);

    CancellationFlag flag;
    std::vector<ScanProgress> progress;
    const CleanReport report = engine.clean(ticked, [&](const ScanProgress& p) { progress.push_back(p); }, flag);
    ASSERT_EQ(report.results.size(), 4u);
    EXPECT_FALSE(test::exists(cache));
    // Each item takes its own route: the cache is deleted, the preferences file reaches the trash,
    // and the file with the changed owner goes to the runner as a single operation behind one
    // prompt.
    EXPECT_EQ(f.trash->moved(), std::vector<std::string>{"org.acme.editor.plist"});
    ASSERT_EQ(f.runner->requests.size(), 1u);
    EXPECT_EQ(f.runner->requests[0].operations.size(), 1u);
    EXPECT_EQ(f.runner->prompts, std::vector<std::string>{AppsEngine::adminPrompt});
    // Results are told apart by the locked flag, not by position, so this check doesn't depend on
    // the order in which the cleaner works.
    for (const auto& r : report.results) {
        if (r.item.flags.contains(ItemFlags::locked)) EXPECT_EQ(r.outcome, ItemOutcome::skipped("It is locked."));
        else EXPECT_TRUE(r.outcome.isRemoved()) << r.item.path << " " << r.outcome.text();
    }
    EXPECT_FALSE(progress.empty());
}

TEST(AppsEngine, ListsTheAppsTheUserMayRemoveInTheFindersOrder) {
    test::EngineFixture f;
    auto bundle = [&](const std::string& at, std::optional<std::string> id) {
        platform::PropertyList::Dictionary info;
        // With no identifier the Info.plist is still written, as an empty dictionary. Plain.app
        // therefore tests a readable bundle that lacks the key.
        if (id) info["CFBundleIdentifier"] = *id;
        test::writeFile(at + "/Contents/Info.plist", platform::PropertyList(info).toXML());
    };
    const std::string apps = f.root + "/Applications";
    bundle(apps + "/app 10.app", "org.ten");
    bundle(apps + "/App 9.app", "org.nine");
    bundle(apps + "/Zeta.app", "org.zeta");
    bundle(apps + "/\xC3\xA4lpha.app", "org.alpha");  // ä
    bundle(apps + "/Plain.app", std::nullopt);
    bundle(apps + "/Kiv Tidewell.app", "COM.kiv.tidewell.mac");
    bundle(apps + "/Utilities/Terminal.app", "com.apple.Terminal");
    bundle(f.r("Audio/Plug-Ins/Components/Synth.component"), "org.synth");
    // The signature fake stands where the system would say which code is Apple's.
    f.reader = [](const std::string& path, bool measure) {
        auto app = AppReader().read(path, measure);
        if (app && app->bundleID && app->bundleID->starts_with("com.apple.")) app->isApple = true;
        return app;
    };
    int reports = 0;
    const auto listed = f.engine().installedApps(f.context(), false, [&](const ScanProgress&) { ++reports; });
    std::vector<std::string> names;
    for (const auto& a : listed) names.push_back(a.name);
    // Case and accents don't affect the order, and numbers compare by value: "App 9" precedes "app
    // 10", and the name with the umlaut sorts under A, not after Zeta as its bytes would.
    EXPECT_EQ(names, (std::vector<std::string>{"\xC3\xA4lpha", "App 9", "app 10", "Plain", "Synth", "Zeta"}));
    // Eight bundles were written and six are listed. Progress also counts the two left out,
    // Terminal and this program's own bundle.
    EXPECT_EQ(reports, 8);
}

TEST(AppsEngine, LoadsLaunchItemsWithoutTheLaunchSystemsState) {
    test::EngineFixture f;
    InstalledApp app;
    app.path = f.root + "/Applications/Tool.app";
    app.name = "Tool";
    app.bundleID = "org.acme.tool";
    platform::PropertyList::Dictionary agent{{"Label", "org.acme.tool.agent"}};
    test::writeFile(f.h("LaunchAgents/org.acme.tool.agent.plist"), platform::PropertyList(agent).toXML());
    // This plist lies inside the bundle, so it is found through the app passed to launchItems. It
    // comes second, after the agent in the LaunchAgents folder.
    test::writeFile(app.path + "/Contents/Library/LaunchDaemons/d.plist",
                    platform::PropertyList(platform::PropertyList::Dictionary{{"Label", "org.acme.tool.d"}, {"Disabled", true}}).toXML());
    const auto items = f.engine().launchItems(f.context(), {app});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ownerName, "Tool");
    EXPECT_FALSE(items[0].isDisabled);
    EXPECT_TRUE(items[1].isDisabled) << "the file's own flag still counts";
}

TEST(UninstallMode, HasItsRawValues) {
    EXPECT_EQ(uninstallmode::rawValue(UninstallMode::reset), "reset");
    EXPECT_EQ(uninstallmode::fromRawValue("remove"), UninstallMode::remove);
    // Raw values match exactly, so a capital letter gives no mode instead of a guess.
    EXPECT_EQ(uninstallmode::fromRawValue("Remove"), std::nullopt);
}

}  // namespace
}  // namespace kiv
