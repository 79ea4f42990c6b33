/*
 * Checks how unused translations are found in app bundles and taken out without breaking the app's
 * signature. The first tests cover the plain functions that turn a folder name into a language
 * code and choose the folders that may go. The rest use a fixture that writes app bundles to disk
 * and answers questions about apps, signatures and languages from fakes. An item goes from `find`
 * to `remove`, which compares the folder's identity with the scan, checks the signature, moves the
 * folders to the holding folder and checks again. Depending on that second answer the folders are
 * deleted or put back, so the tests set the fake's answers between the two calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "FileSystemKit/DirectorySizer.h"
#include "FileSystemKit/FileFacts.h"
#include "JunkEngine/LanguageFiles.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using kiv::test::TempDir;
using kiv::test::makeDirs;
using kiv::test::writeFile;
namespace lf = kiv::languagefiles;

TEST(LanguageFiles, CodesAndKeptLanguages) {
    struct Case {
        const char* name;
        const char* code;
    } cases[] = {{"English", "en"}, {"en_GB", "en"}, {"en-GB", "en"}, {"en", "en"},      {"pt-BR", "pt"},
                 {"zh-Hans", "zh"}, {"zh_TW", "zh"}, {"GERMAN", "de"}, {"Dutch", "nl"},   {"-_x-", "x"},
                 {"--", "--"},      {"", ""},        {"Base", "base"}, {"sr-Latn-RS", "sr"}};
    // A name is cut at the first separator after its first part and lowercased, so "zh_TW" gives
    // "zh". Old English names are matched whatever their case, so "GERMAN" gives "de". Leading
    // separators are skipped, which makes "-_x-" into "x", and a name of nothing but separators
    // comes back unchanged.
    for (const auto& c : cases) EXPECT_EQ(lf::languageCode(c.name), c.code) << c.name;
    // English is kept even when the user lists no language. In the next line "de-DE" and "German"
    // fall together into one "de", and "en" is added to it and "zh".
    EXPECT_EQ(lf::keptLanguageCodes({}), (std::set<std::string>{"en"}));
    EXPECT_EQ(lf::keptLanguageCodes({"de-DE", "zh-Hant-TW", "German"}), (std::set<std::string>{"de", "en", "zh"}));
    EXPECT_EQ(lf::legacyLanguageNames().size(), 7u);
}

TEST(LanguageFiles, WhichTranslationFoldersMayGo) {
    TempDir dir;
    // The static counter gives each call its own folder: r1, r2 and so on. Each also gets a plain
    // file with `.lproj` in the middle of its name, which must not be taken for a translation.
    auto resources = [&](std::initializer_list<const char*> names) {
        static int n = 0;
        std::string r = dir / ("r" + std::to_string(++n));
        for (auto name : names) makeDirs(r + "/" + name);
        writeFile(r + "/Info.strings.lproj.txt");
        return r;
    };
    // These sets hold codes already reduced by `languageCode`, not the user's full language tags.
    std::set<std::string> englishGerman{"en", "de"}, english{"en"}, chinese{"en", "zh"};
    struct Case {
        const char* what;
        std::string resources;
        std::optional<std::string> region;
        std::set<std::string> keep;
        std::vector<std::string> going;
    };
    std::string r1 = resources({"en.lproj", "de.lproj", "fr.lproj", "Base.lproj"});
    // With only English kept, both folders would be unused. The development region saves
    // `fr.lproj`, whether the app writes it as "fr" or "French", and `ja.lproj` goes.
    std::string r2 = resources({"fr.lproj", "ja.lproj"});
    std::string r3 = resources({"ja.lproj"});
    // Codes decide here, not spellings: the three English folders and both Chinese ones stay, and
    // `Base.lproj` stays because it is no language. The expected list is in byte order, so
    // `.hidden.lproj` comes before the names with capitals.
    std::string r4 = resources({"English.lproj", "German.lproj", "en_GB.lproj", "en-AU.lproj", "zh-Hans.lproj",
                                "zh_TW.lproj", "Spanish.lproj", ".hidden.lproj", "Base.lproj"});
    // None of the three is in the kept set, and there is no region to save one. Taking them all
    // would leave the app without any text, so the answer is empty.
    std::string r5 = resources({"de.lproj", "fr.lproj", "es.lproj"});
    Case cases[] = {
        {"a language the user does not use", r1, std::nullopt, englishGerman, {r1 + "/fr.lproj"}},
        {"the development region stays", r2, "fr", english, {r2 + "/ja.lproj"}},
        {"the region compared by its code", r2, "French", english, {r2 + "/ja.lproj"}},
        {"the last translation always stays", r3, std::nullopt, english, {}},
        {"legacy names, regions and scripts", r4, std::nullopt, chinese, {r4 + "/.hidden.lproj", r4 + "/German.lproj", r4 + "/Spanish.lproj"}},
        {"every folder would go: none goes", r5, std::nullopt, english, {}},
        {"a folder that cannot be listed", dir / "missing", std::nullopt, english, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lf::removableLanguageFolders(c.resources, c.region, c.keep), c.going) << c.what;
}

namespace {

// Apps in a fixture system root, read through a reader that answers from a table.
struct AppsFixture {
    TempDir dir;
    std::string home = dir / "home";
    std::string root = dir / "root";
    std::string holding = home + "/Library/Application Support/Kiv Tidewell/Holding";
    // Keyed by bundle path. Tests change these records after `app` has made them, and the reader
    // sees the change because it looks here on every call.
    std::map<std::string, InstalledApp> apps;
    std::shared_ptr<platform::FakeCodeSigning> signing = std::make_shared<platform::FakeCodeSigning>();
    std::shared_ptr<platform::FakePreferredLanguages> languages =
        std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"en-US"});
    // Shared with any second gate a test builds, as the dry run does.
    std::shared_ptr<OwnTrashMoves> moves = std::make_shared<OwnTrashMoves>();
    // Members are set up in the order they are declared, so `home`, `root` and `moves` must stay
    // above the gate. The `false` means removals are real and not a dry run.
    RemovalGate gate{ProtectedPaths(Locations(home, root, ::getuid())), false, moves};

    AppsFixture() { makeDirs(home); }

    // An app with the given translation folders, each holding `bytes` of strings.
    std::string app(const std::string& name, std::initializer_list<const char*> lprojs, std::size_t bytes = 600000,
                    std::optional<std::string> region = std::nullopt) {
        // Writes the bundle to disk and also enters it in the table and the signing fake, since
        // the finder needs all three. The default of 600,000 bytes lets a single folder pass the
        // finder's minimum gain. Calling it again with the same name restores missing files and
        // replaces the record, which drops any flags set on it.
        std::string path = root + "/Applications/" + name + ".app";
        platform::PropertyList::Dictionary info{{"CFBundleIdentifier", "com.acme." + name}};
        // Without a region the key is absent from the property list altogether, not empty.
        if (region) info["CFBundleDevelopmentRegion"] = *region;
        makeDirs(path + "/Contents/Resources");
        platform::writePropertyListAtomically(path + "/Contents/Info.plist", platform::PropertyList(info));
        for (auto l : lprojs) writeFile(path + "/Contents/Resources/" + l + "/Localizable.strings", std::string(bytes, 's'));
        InstalledApp record;
        record.path = path;
        record.name = name;
        record.bundleID = "com.acme." + name;
        apps[path] = record;
        signing->set(path, {});
        return path;
    }
    // Built anew for each call, so a test can replace `languages` and have the next `find` or
    // `remove` use it. The app reader holds `this` and must not outlive the fixture. A path not in
    // the table is answered as no app.
    lf::Services services() {
        return {signing, languages, [this](const std::string& p, bool) -> std::optional<InstalledApp> {
                    auto it = apps.find(p);
                    if (it == apps.end()) return std::nullopt;
                    return it->second;
                }};
    }
    // Language files have to be switched on in the preferences here. Running apps are given by
    // bundle identifier, not by path.
    ScanContext context(std::vector<std::string> kept = {"en"}, std::set<std::string> running = {}) {
        ScanPreferences p;
        p.includeLanguageFiles = true;
        p.keptLanguages = std::move(kept);
        return ScanContext{Locations(home, root, ::getuid()), true, std::move(running), {}, p};
    }
    std::vector<ScanItem> find(ScanContext c) { return lf::find(c, services()); }
    // The services are passed again because removal makes its own checks of signature and
    // languages and does not rest on what the scan saw.
    ItemOutcome remove(const ScanItem& item) { return lf::remove(item, gate, holding, services()); }
};

}  // namespace

TEST(LanguageFiles, TheFinderLeavesOutAppsItMayNotTouch) {
    AppsFixture f;
    std::string editor = f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj", "Base.lproj"});
    f.app("Tiny", {"en.lproj", "fr.lproj"}, 1000);  // under 512,000 bytes to gain
    // These four have enough to gain, so it is the flag or the running state that keeps each out
    // and not its size.
    for (auto name : {"Apple", "Store", "Root", "Running"}) f.app(name, {"en.lproj", "fr.lproj"});
    // Set after `app`, which would otherwise overwrite the record with a fresh one.
    f.apps[f.root + "/Applications/Apple.app"].isApple = true;
    f.apps[f.root + "/Applications/Store.app"].isAppStore = true;
    f.apps[f.root + "/Applications/Root.app"].isOwnedByRoot = true;

    // English and German are kept, so `fr.lproj` is the one folder to go and `Base.lproj` is not
    // counted as a language.
    auto items = f.find(f.context({"en", "de"}, {"com.acme.Running"}));
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];
    std::string resources = editor + "/Contents/Resources";
    EXPECT_EQ(item.path, "languages:" + resources);
    EXPECT_EQ(item.anchor, item.path);
    EXPECT_EQ(item.title, "Editor");
    EXPECT_EQ(item.subtitle, "1 language you do not use");
    // Only the folder that would go is measured, not the whole of Resources.
    EXPECT_EQ(item.bytes, DirectorySizer::measure(resources + "/fr.lproj", true).bytes);
    EXPECT_EQ(item.safety, SafetyLevel::safe);
    EXPECT_EQ(item.reason, "Translations of Editor into languages that are not in your list of languages.");
    // The identity is that of the Resources folder, not of the app. Removal compares it to notice
    // that the folder was replaced after the scan.
    EXPECT_EQ(item.identity, FileFacts::identity(resources));
    EXPECT_EQ(item.iconPath, editor);

    // A user without German: two folders go.
    items = f.find(f.context({"en"}, {"com.acme.Running"}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].subtitle, "2 languages you do not use");

    // Resources the user may not write: checked as an ordinary user, who owns none of it.
    int status = test::asOrdinaryUser([&] { return lf::find(f.context({"en"}), f.services()).empty() ? 0 : 1; });
    EXPECT_EQ(status, 0);
}

TEST(LanguageFiles, TheFinderOffersNoAppWhoseSignatureCannotBeChecked) {
    AppsFixture f;
    f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj"});
    f.app("Viewer", {"en.lproj", "fr.lproj"});
    // Only Editor fails the check. Viewer shows that one bad signature does not end the search.
    f.signing->setValidity([&](const std::string& p) { return p != f.root + "/Applications/Editor.app"; });
    auto items = f.find(f.context({"en"}));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Viewer");
    // This platform's own check, which no app here passes, leaves the finder nothing to offer.
    lf::Services real = f.services();
    // Changes this copy alone, and the fixture keeps its fake.
    real.signing = platform::makeCodeSigning();
    EXPECT_TRUE(lf::find(f.context({"en"}), real).empty());
}

// Evil.app's Resources (or Contents) is a link into Victim.app: Victim's translations must never
// go in Evil's name, checked against Evil's signature.
TEST(LanguageFiles, ABundleWhoseContentsOrResourcesIsALinkGivesNothingAndLosesNothing) {
    // The link is tried at the Resources folder itself and at its parent, since looking only at
    // the last part of the path would miss the second case.
    for (const char* linked : {"Contents/Resources", "Contents"}) {
        SCOPED_TRACE(linked);
        AppsFixture f;
        const std::string victim = f.app("Victim", {"en.lproj", "de.lproj", "fr.lproj"});
        const std::string evil = f.app("Evil", {});
        // The real folder has to go first, as a link cannot be made where something already has
        // that name.
        test::shell("rm -rf " + test::quote(evil + "/" + linked));
        ASSERT_EQ(::symlink((victim + "/" + linked).c_str(), (evil + "/" + linked).c_str()), 0);

        const auto items = f.find(f.context({"en"}));
        // Victim is found once, under its own path, and Evil adds nothing.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title, "Victim");

        // An item for Evil as a finder that took the link's identity would have made it.
        ScanItem forged = items[0];
        forged.path = forged.anchor = "languages:" + evil + "/Contents/Resources";
        forged.title = "Evil";
        forged.identity = FileFacts::identity(evil + "/" + linked);
        // The finder would not make such an item, so this shows that removal looks for the link
        // itself. Victim's files must all be there afterwards.
        EXPECT_EQ(f.remove(forged), ItemOutcome::skipped("The app changed since the scan."));
        for (const char* l : {"en.lproj", "de.lproj", "fr.lproj"})
            EXPECT_TRUE(test::exists(victim + "/Contents/Resources/" + l + "/Localizable.strings")) << l;
    }
}

TEST(LanguageFiles, ADryRunReportsTheSizesAndMovesNothing) {
    AppsFixture f;
    const std::string app = f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj"});
    const std::string resources = app + "/Contents/Resources";
    const auto item = f.find(f.context({"en"})).at(0);
    // The `true` makes this gate a dry run. It shares everything else with the fixture's gate.
    const RemovalGate dryRun(ProtectedPaths(Locations(f.home, f.root, ::getuid())), true, f.moves);
    // The outcome is the same as for a real removal of the item's full size. Not even the holding
    // folder is created.
    EXPECT_EQ(lf::remove(item, dryRun, f.holding, f.services()), ItemOutcome::removed(item.bytes));
    for (const char* l : {"en.lproj", "de.lproj", "fr.lproj"})
        EXPECT_TRUE(test::exists(resources + "/" + l + "/Localizable.strings")) << l;
    EXPECT_FALSE(test::exists(f.holding));
}

TEST(LanguageFiles, RemovalThroughTheHoldingFolder) {
    AppsFixture f;
    std::string app = f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj"});
    std::string resources = app + "/Contents/Resources";
    auto item = f.find(f.context({"en"})).at(0);
    // Measured before the removal, because the folders are gone afterwards.
    auto expected = DirectorySizer::measure(resources + "/de.lproj", true).bytes +
                    DirectorySizer::measure(resources + "/fr.lproj", true).bytes;

    // The signature holds only while the bundle is whole at the first check and then without
    // the folders; the removal asks twice.
    int checks = 0;
    // Set after `find`, which checks signatures too, so that only the removal's questions are
    // counted.
    f.signing->setValidity([&](const std::string& p) {
        ++checks;
        return p == app;
    });
    auto outcome = f.remove(item);
    EXPECT_EQ(outcome, ItemOutcome::removed(expected));
    EXPECT_EQ(checks, 2);
    EXPECT_FALSE(test::exists(resources + "/de.lproj"));
    EXPECT_FALSE(test::exists(resources + "/fr.lproj"));
    EXPECT_TRUE(test::exists(resources + "/en.lproj"));
    // The holding folder itself may remain, but nothing is left in it.
    EXPECT_TRUE(test::entries(f.holding).empty());  // the sub-folder went too
}

TEST(LanguageFiles, RemovalOutcomes) {
    AppsFixture f;
    std::string app = f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj"});
    std::string resources = app + "/Contents/Resources";
    auto item = f.find(f.context({"en"})).at(0);

    // A second check that fails puts every folder back.
    int checks = 0;
    // The first check passes, so the folders are moved, and the second fails, so they must come
    // back. The counter goes up inside the comparison: 1 gives true and 2 gives false.
    f.signing->setValidity([&](const std::string&) { return ++checks == 1; });
    EXPECT_EQ(f.remove(item), ItemOutcome::skipped("macOS would refuse to open Editor without these files, so they were put back."));
    EXPECT_TRUE(test::exists(resources + "/de.lproj/Localizable.strings"));
    EXPECT_TRUE(test::exists(resources + "/fr.lproj/Localizable.strings"));
    EXPECT_TRUE(test::entries(f.holding).empty());

    // A folder that cannot be put back: the outcome says where the files are, and they stay there.
    checks = 0;
    // At the second check `fr.lproj` has already been moved out, so a new folder can take its
    // name. `de.lproj` still finds its place free and goes back, which leaves only French in the
    // holding folder.
    f.signing->setValidity([&](const std::string&) {
        if (++checks == 2) makeDirs(resources + "/fr.lproj");  // something took its place
        return checks == 1;
    });
    auto outcome = f.remove(item);
    EXPECT_EQ(outcome, ItemOutcome::failed("Some files of Editor could not be put back. They are in the holding folder of "
                                           "Kiv Tidewell."));
    auto held = test::entries(f.holding);
    // One sub-folder for the one removal, holding just the translation that had no place to return
    // to.
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(test::entries(f.holding + "/" + held[0]), (std::vector<std::string>{"fr.lproj"}));
    EXPECT_TRUE(test::exists(resources + "/de.lproj/Localizable.strings"));
    // Clears the stranded files and the folder in the way, so that rebuilding the app gives a
    // whole French translation again.
    test::shell("rm -rf " + test::quote(f.holding) + " " + test::quote(resources + "/fr.lproj"));
    f.app("Editor", {"en.lproj", "de.lproj", "fr.lproj"});
    // Has to come before `find`, which offers no app whose signature fails.
    f.signing->setValidity([](const std::string&) { return true; });
    item = f.find(f.context({"en"})).at(0);

    // No signature to check: nothing moves.
    f.signing->setValidity([](const std::string&) { return false; });
    // A failure at the first check has its own message, since nothing was moved and so nothing had
    // to be put back.
    EXPECT_EQ(f.remove(item), ItemOutcome::skipped("macOS could not check this app's signature, so it was left as it is."));
    f.signing->setValidity([](const std::string&) { return true; });

    // A holding folder that cannot be made.
    makeDirs(f.home + "/Library/Application Support/Kiv Tidewell");
    // A folder cannot be created where a file has the name. The failure comes before any
    // translation is moved, as the French strings show.
    writeFile(f.holding, "a file in its place");
    EXPECT_EQ(f.remove(item), ItemOutcome::failed("Kiv Tidewell could not make its holding folder."));
    EXPECT_TRUE(test::exists(resources + "/fr.lproj/Localizable.strings"));
    ::unlink(f.holding.c_str());

    // French and German added to the languages since the scan: nothing left to take.
    f.languages = std::make_shared<platform::FakePreferredLanguages>(std::vector<std::string>{"fr-FR", "de"});
    // Languages are read again at removal. With nothing left to take, the outcome is a removal of
    // 0 bytes and not a skip.
    EXPECT_EQ(f.remove(item), ItemOutcome::removed(0));
    EXPECT_TRUE(test::exists(resources + "/fr.lproj"));

    // The app replaced by an update since the scan.
    test::shell("mv " + test::quote(resources) + " " + test::quote(resources + ".old") + " && cp -a " +
                test::quote(resources + ".old") + " " + test::quote(resources));
    // The copy has the same contents under the same path but is a different folder, so its
    // identity no longer matches the one in the item.
    EXPECT_EQ(f.remove(item), ItemOutcome::skipped("The app changed since the scan."));

    // The gate still refuses what is not held: the copy allows only the holding folder.
    auto lifted = f.gate.protectedPaths().allowing(f.holding);
    // `reason` gives a value when a path is refused and none when it is allowed. `allowing`
    // returns a changed copy: it opens the holding folder but not the database beside it, and the
    // gate's own paths still refuse both.
    EXPECT_FALSE(lifted.reason(f.holding + "/X/fr.lproj"));
    EXPECT_TRUE(lifted.reason(f.home + "/Library/Application Support/Kiv Tidewell/cleaner.sqlite"));
    EXPECT_TRUE(f.gate.protectedPaths().reason(f.holding + "/X/fr.lproj"));
}
