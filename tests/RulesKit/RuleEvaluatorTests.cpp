/*
 * Runs the rule evaluator on small folder trees and compares what each rule finds with the paths
 * expected. A test lays out files below the anchor folders of its own Fixture, makes a rule and
 * usually calls found(), which turns the matches into short sorted labels and checks how each path
 * relates to its anchor on the way. The tree has to be complete before a rule is evaluated, and
 * modification times are set last, because adding an entry to a folder changes the folder's own
 * time. The later tests run rules of the bundled pack on such a tree, also from several threads,
 * and repeat some searches as a user who may not read everything.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <fnmatch.h>
#include <thread>
#include <unordered_set>

#include "RulesKit/BundledRulePack.h"
#include "RulesKit/RuleEvaluator.h"
#include "TestSupport/TestSupport.h"

using namespace kiv;
using test::makeDirs;
using test::writeFile;

namespace {

using Names = std::vector<std::string>;

// Id, category and reason are fixed fillers. Lists, age and methods keep their defaults, so a test
// sets only the fields it is about.
Rule makeRule(AnchorID anchor, MatchKind match, std::optional<std::string> pattern = std::nullopt) {
    Rule r;
    r.id = "junk.test";
    r.category = "userCaches";
    r.anchor = anchor;
    r.match = match;
    r.pattern = std::move(pattern);
    r.reason = "Because.";
    return r;
}

// A fixture Mac: a home and a system root inside one temporary folder.
struct Fixture {
    // The order of these members matters: they are initialised as declared, the locations need the
    // folder's path and the evaluator needs the locations.
    test::TempDir dir{"kiv-rules"};
    Locations locations{dir / "Users/ann", dir / "root", 501};
    RuleEvaluator evaluator{locations};

    Fixture() {
        // Only the home and the system root are made, not the anchor folders below them, so a test
        // starts with its anchors missing and creates those it needs.
        makeDirs(locations.home());
        makeDirs(locations.systemRoot());
    }
    std::string home(const std::string& relative) const { return locations.home() + "/" + relative; }
    std::string root(const std::string& relative) const { return locations.systemRoot() + "/" + relative; }

    // Each match as its path below the anchor, "/" after a folder and " review" when marked; sorted,
    // because the file system's listing order is its own.
    Names found(const Rule& rule, Date now = kiv::now()) const {
        Names out;
        for (const auto& m : evaluator.matches(rule, now)) {
            // The anchor of a match must be the path the evaluator reports for that anchor, and
            // the match must lie below it. The label relies on this, since it cuts off the
            // anchor's length plus one for the slash: a folder b marked for review becomes "b/
            // review".
            EXPECT_EQ(m.anchorPath, evaluator.anchorPath(rule.anchor));
            EXPECT_EQ(m.path.compare(0, m.anchorPath.size() + 1, m.anchorPath + "/"), 0) << m.path;
            EXPECT_EQ(m.rule, rule);
            out.push_back(m.path.substr(m.anchorPath.size() + 1) + (m.isDirectory ? "/" : "") +
                          (m.isReview ? " review" : ""));
        }
        // Strings sort by byte, so capitals come before small letters and letters beyond ASCII
        // come last. Lists that are written out sorted in the tests have to follow that order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Sets access and modification time alike, and would change a link itself rather than its target.
// A failed assertion leaves only this helper, so the calling test goes on.
void setModified(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace

TEST(RuleEvaluator, MissingAnchorFindsNothing) {
    Fixture f;
    // The pattern gives the glob kind something to walk; the other kinds run with it too. A
    // missing anchor is an ordinary empty result for each kind, not an error.
    for (auto kind : matchKind::allCases) {
        auto rule = makeRule(AnchorID::userCaches, kind, "*");
        EXPECT_TRUE(f.evaluator.matches(rule, now()).empty()) << rawValue(kind);
    }
}

TEST(RuleEvaluator, ChildrenSkipLinksAndTheFinderFiles) {
    Fixture f;
    std::string caches = f.home("Library/Caches");
    writeFile(caches + "/a", "x");
    makeDirs(caches + "/b/inner");
    writeFile(f.home("elsewhere/file"), "x");
    // The three links lead to a file beside them, to a folder outside the anchor and to nothing.
    // None is reported, whatever it points at.
    ASSERT_EQ(symlink("a", (caches + "/c").c_str()), 0);
    ASSERT_EQ(symlink(f.home("elsewhere").c_str(), (caches + "/d").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", (caches + "/e").c_str()), 0);
    // .DS_Store and .localized are left out by exact name. The spelling .ds_store is still found,
    // and so is any other hidden file such as .hidden.
    writeFile(caches + "/.DS_Store");
    writeFile(caches + "/.localized");
    writeFile(caches + "/.ds_store");
    writeFile(caches + "/.hidden");
    // A pipe is neither file nor folder but still counts as a child. It must not be opened to find
    // that out, since opening a pipe for reading waits for a writer.
    ASSERT_EQ(mkfifo((caches + "/pipe").c_str(), 0600), 0);

    auto rule = makeRule(AnchorID::userCaches, MatchKind::children);
    EXPECT_EQ(f.found(rule), (Names{".ds_store", ".hidden", "a", "b/", "pipe"}));
    // An include list that takes every name does not bring back the links or the two Finder files,
    // so they are not skipped by way of the lists.
    rule.include = Names{"*"};
    EXPECT_EQ(f.found(rule), (Names{".ds_store", ".hidden", "a", "b/", "pipe"}));

    auto matches = f.evaluator.matches(makeRule(AnchorID::userCaches, MatchKind::children), now());
    // Matches come in the order the folder was listed, so the one wanted is looked up by name.
    auto b = std::find_if(matches.begin(), matches.end(), [](const RuleMatch& m) { return m.name == "b"; });
    ASSERT_NE(b, matches.end());
    EXPECT_EQ(b->path, caches + "/b");
    EXPECT_TRUE(b->isDirectory);
}

TEST(RuleEvaluator, NamePatternsFoldCase) {
    Fixture f;
    std::string logs = f.home("Library/Logs");
    // Two names differ only in the case of their first letter, so this needs a file system that
    // keeps them as separate files.
    for (const char* name : {"Error.LOG", "log.txt", "Ärger.txt", "ärger.txt", "Straße.log", "plain"})
        writeFile(logs + "/" + name, "x");
    makeDirs(logs + "/com.apple.Finder");
    makeDirs(logs + "/Com.Apple.Music");
    makeDirs(logs + "/JetBrains");

    struct Case {
        const char* what;
        std::optional<Names> include, exclude, review;
        Names found;
    };
    const Names all = {"Com.Apple.Music/", "Error.LOG", "JetBrains/", "Straße.log", "com.apple.Finder/",
                       "log.txt",          "plain",     "ärger.txt",  "Ärger.txt"};
    // An empty include list filters nothing, just like an absent one. Exclude wins over include:
    // "*.txt" lets in log.txt and the two names with umlauts, then "log*" drops log.txt and two
    // remain. Review keeps every name and only adds its mark.
    const Case cases[] = {
        {"no lists", std::nullopt, std::nullopt, std::nullopt, all},
        {"empty include", Names{}, std::nullopt, std::nullopt, all},
        {"include by suffix", Names{"*.log"}, std::nullopt, std::nullopt, {"Error.LOG", "Straße.log"}},
        {"include beyond ASCII", Names{"ÄRGER*"}, std::nullopt, std::nullopt, {"ärger.txt", "Ärger.txt"}},
        {"include in brackets", Names{"[ä]rger.txt"}, std::nullopt, std::nullopt, {"ärger.txt", "Ärger.txt"}},
        {"exclude", std::nullopt, Names{"com.apple.*", "STRASSE*", "straße*"}, std::nullopt,
         {"Error.LOG", "JetBrains/", "log.txt", "plain", "ärger.txt", "Ärger.txt"}},
        {"review", Names{"*"}, std::nullopt, Names{"jetbrains", "ä*"},
         {"Com.Apple.Music/", "Error.LOG", "JetBrains/ review", "Straße.log", "com.apple.Finder/", "log.txt",
          "plain", "ärger.txt review", "Ärger.txt review"}},
        {"include and exclude", Names{"*.txt"}, Names{"log*"}, std::nullopt, {"ärger.txt", "Ärger.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto rule = makeRule(AnchorID::userLogs, MatchKind::children);
        rule.include = c.include;
        rule.exclude = c.exclude;
        rule.review = c.review;
        Names expected = c.found;
        // The expected names are sorted here, so the table can list them in any order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(f.found(rule), expected);
    }
    EXPECT_TRUE(nameMatches("ÄRGER*", "ärger"));
    EXPECT_FALSE(nameMatches("a/*", "a"));
    EXPECT_TRUE(nameMatches("*", ".hidden"));
    // A backslash makes the next character literal, so this pattern matches a name that is a
    // single star and nothing else.
    EXPECT_TRUE(nameMatches("\\*", "*"));
    EXPECT_FALSE(nameMatches("\\*", "x"));
    // The test program runs in the C locale, where only ASCII folds; the evaluator must not rely on it.
    EXPECT_NE(fnmatch("ä*", "Ärger.txt", FNM_CASEFOLD), 0);
}

TEST(RuleEvaluator, GlobWalksRealFoldersOnly) {
    Fixture f;
    std::string containers = f.home("Library/Containers");
    makeDirs(containers + "/com.example.one/Data/Library/Caches/x");
    makeDirs(containers + "/com.example.two/Data/Library");
    // The last piece of the pattern is a link here. Its target is made just below, so the
    // container is missing from the result because of the link and not because the target does not
    // exist.
    ASSERT_EQ(symlink(f.home("real-caches").c_str(), (containers + "/com.example.two/Data/Library/Caches").c_str()),
              0);
    makeDirs(f.home("real-caches"));
    makeDirs(containers + "/com.example.three/Data");
    makeDirs(f.home("outside/Data/Library/Caches"));
    // Here the link stands at the wildcard piece, and it leads to a tree that would match in full
    // if it were followed.
    ASSERT_EQ(symlink(f.home("outside").c_str(), (containers + "/com.example.linked").c_str()), 0);
    writeFile(containers + "/com.example.file", "x");
    makeDirs(containers + "/com.apple.Notes/Data/Library/Caches");
    makeDirs(containers + "/com.docker.docker/Data/Library/Caches");

    auto rule = makeRule(AnchorID::userContainers, MatchKind::glob, "*/Data/Library/Caches");
    EXPECT_EQ(f.found(rule),
              (Names{"com.apple.Notes/Data/Library/Caches/", "com.docker.docker/Data/Library/Caches/",
                     "com.example.one/Data/Library/Caches/"}));
    for (const auto& m : f.evaluator.matches(rule, now())) EXPECT_EQ(m.name, "Caches");
    // The name of each match is "Caches", yet these lists act on the container's name in the path:
    // com.apple.Notes is dropped and com.docker.docker is marked.
    rule.exclude = Names{"com.apple.*"};
    rule.review = Names{"com.docker.*"};
    EXPECT_EQ(f.found(rule),
              (Names{"com.docker.docker/Data/Library/Caches/ review", "com.example.one/Data/Library/Caches/"}));

    for (const char* pattern : {"", "/", "//"})
        EXPECT_TRUE(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, pattern)).empty()) << pattern;
    // A glob without a pattern, like one made only of slashes, finds nothing. It must not fall
    // back to the anchor folder itself, which would offer everything in it for removal.
    EXPECT_TRUE(f.found(makeRule(AnchorID::userContainers, MatchKind::glob)).empty());
    // Empty pieces are skipped, so the extra slashes leave just com.example.one and Data.
    EXPECT_EQ(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, "/com.example.one//Data/")),
              (Names{"com.example.one/Data/"}));
    // A wildcard piece lists files too; the next piece needs a folder.
    EXPECT_EQ(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, "com.example.[f]*")),
              (Names{"com.example.file"}));
    EXPECT_TRUE(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, "com.example.file/*")).empty());
    // A piece holding a NUL names nothing; the system call would read it only up to the NUL.
    for (const std::string& pattern : {std::string("..\0", 3), std::string("..\0/*", 5), std::string("*/..\0x", 7)})
        EXPECT_TRUE(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, pattern)).empty());
    // A literal piece naming a link stops there.
    EXPECT_TRUE(f.found(makeRule(AnchorID::userContainers, MatchKind::glob, "com.example.linked/Data")).empty());
}

TEST(RuleEvaluator, FilesAtAnyDepthWithoutFolders) {
    Fixture f;
    std::string log = f.root("private/var/log");
    writeFile(log + "/system.log", "x");
    writeFile(log + "/a/b/c/deep.gz", "x");
    // An excluded folder name drops everything below it, at the top of the anchor or deeper, and
    // case is folded: both index.js and x.js disappear.
    writeFile(log + "/Node_Modules/pkg/index.js", "x");
    writeFile(log + "/app/node_modules/x.js", "x");
    // A review name on a folder marks the files below it, so one.txt is marked although its own
    // name does not match.
    writeFile(log + "/BACKUP-2024/old/one.txt", "x");
    writeFile(log + "/backups.txt", "x");
    writeFile(log + "/a/.DS_Store", "x");
    makeDirs(log + "/empty");
    writeFile(f.root("outside/secret.txt"), "x");
    // Neither link is followed or reported. Following this one would bring in secret.txt from
    // outside the anchor.
    ASSERT_EQ(symlink(f.root("outside").c_str(), (log + "/linked").c_str()), 0);
    ASSERT_EQ(symlink("system.log", (log + "/link.log").c_str()), 0);

    auto rule = makeRule(AnchorID::varLog, MatchKind::files);
    rule.exclude = Names{"node_modules"};
    rule.review = Names{"Backup*"};
    EXPECT_EQ(f.found(rule), (Names{"BACKUP-2024/old/one.txt review", "a/b/c/deep.gz", "backups.txt review",
                                    "system.log"}));
    for (const auto& m : f.evaluator.matches(rule, now())) {
        EXPECT_FALSE(m.isDirectory);
        EXPECT_EQ(m.name, lastPathComponent(m.path));
    }
}

TEST(RuleEvaluator, AgeCutOffAtItsBoundary) {
    Fixture f;
    std::string caches = f.home("Library/Caches");
    // A fixed time in whole seconds makes the boundary exact. Seven days are 7 * 86400 = 604800
    // seconds.
    const std::time_t now = 1'800'000'000;
    struct Entry {
        const char* name;
        std::time_t modified;
        long nanoseconds;
        bool folder;
    };
    // Ages are compared in whole seconds. The entry with 900 million nanoseconds is a tenth of a
    // second over the cut-off second's end short, at 604799.1 seconds old, yet it counts as seven
    // days old because its second equals now - 604800. One full second later, at now - 604799, an
    // entry is too new.
    const Entry entries[] = {
        {"exactly-seven-days", now - 604800, 0, false},
        {"seven-days-less-a-second", now - 604799, 0, false},
        {"within-the-cut-off-second", now - 604800, 900'000'000, false},
        {"old-folder", now - 700000, 0, true},
        {"new-folder", now - 100, 0, true},
        {"now", now, 0, false},
        {"future", now + 1, 0, false},
    };
    for (const auto& e : entries) {
        std::string path = caches + "/" + e.name;
        if (e.folder) {
            makeDirs(path);
            writeFile(path + "/fresh");  // the folder's own time counts, not its contents'
        } else {
            writeFile(path);
        }
        // This comes after the file was written into the folder, because that write sets the
        // folder's modification time to the present.
        setModified(path, e.modified, e.nanoseconds);
    }
    auto rule = makeRule(AnchorID::userCaches, MatchKind::children);
    rule.minimumAgeDays = 7;
    EXPECT_EQ(f.found(rule, dateFromSeconds(double(now))),
              (Names{"exactly-seven-days", "old-folder/", "within-the-cut-off-second"}));
    // Zero days is still a cut-off, placed at now itself: an entry modified in that very second is
    // found, and one a second in the future is not.
    rule.minimumAgeDays = 0;
    EXPECT_EQ(f.found(rule, dateFromSeconds(double(now))),
              (Names{"exactly-seven-days", "new-folder/", "now", "old-folder/", "seven-days-less-a-second",
                     "within-the-cut-off-second"}));
    // Without a minimum age no time is checked, so even the future entry is found and all seven
    // come back.
    rule.minimumAgeDays = std::nullopt;
    EXPECT_EQ(f.found(rule, dateFromSeconds(double(now))).size(), std::size(entries));
}

TEST(RuleEvaluator, MethodsAndAnchorThroughALink) {
    Fixture f;
    makeDirs(f.dir / "elsewhere/Library/Caches/folder");
    writeFile(f.dir / "elsewhere/Library/Caches/file");
    ASSERT_EQ(symlink((f.dir / "elsewhere/Library").c_str(), f.home("Library").c_str()), 0);
    // The anchor is given by its real path once it exists, so matches are reported behind the
    // link. Library/Logs does not exist there, and its path stays as it was spelled.
    EXPECT_EQ(f.evaluator.anchorPath(AnchorID::userCaches), f.dir / "elsewhere/Library/Caches");
    EXPECT_EQ(f.evaluator.anchorPath(AnchorID::userLogs), f.home("Library/Logs"));

    auto rule = makeRule(AnchorID::userCaches, MatchKind::children);
    rule.folderMethod = RemovalMethod::deleteContents;
    rule.fileMethod = RemovalMethod::trash;
    // This rule leaves the folder method unset, so a folder gets delete_ while the file keeps
    // trash.
    auto plain = makeRule(AnchorID::userCaches, MatchKind::children);
    plain.fileMethod = RemovalMethod::trash;
    for (const auto& m : f.evaluator.matches(rule, now())) {
        EXPECT_EQ(m.path.rfind(f.dir / "elsewhere/Library/Caches/", 0), 0u);
        EXPECT_EQ(m.method(), m.isDirectory ? RemovalMethod::deleteContents : RemovalMethod::trash) << m.name;
    }
    for (const auto& m : f.evaluator.matches(plain, now()))
        EXPECT_EQ(m.method(), m.isDirectory ? RemovalMethod::delete_ : RemovalMethod::trash) << m.name;
    auto twice = f.evaluator.matches(rule, now());
    // The same two matches are inserted twice and the set still holds two, so hash and equality
    // agree on what the same match is.
    std::unordered_set<RuleMatch> set(twice.begin(), twice.end());
    set.insert(twice.begin(), twice.end());
    EXPECT_EQ(set.size(), 2u);
}

TEST(RuleEvaluator, BuiltInRulesOnAFixtureMac) {
    Fixture f;
    // The names reach the bundled lists in differing case: Group.Com.Apple.notes is still excluded
    // and homebrew is still marked for review.
    for (const char* name : {"com.apple.Safari", "Group.Com.Apple.notes", "Kiv Tidewell", "com.kiv.tidewell.mac",
                             "com.example.app", "Google", "homebrew", "CloudKit"})
        makeDirs(f.home("Library/Caches/") + name);
    writeFile(f.home("Library/Caches/com.example.app/data"));
    for (const char* name : {"Cache", "Code Cache", "config.json", "logs", "Local Storage"})
        makeDirs(f.home("Library/Application Support/Claude/") + name);
    // system.log and notes.txt are not rotated logs and must stay out, while wifi.log.12 has to be
    // found one folder down.
    for (const char* name : {"system.log", "system.log.0.gz", "install.log.1", "asl/wifi.log.12", "old.log.old",
                             "notes.txt", "daily.out.1.bz2"})
        writeFile(f.root("private/var/log/") + name);
    makeDirs(f.home("Library/Developer/Xcode/DerivedData/ModuleCache.noindex"));
    makeDirs(f.home("Library/Developer/Xcode/DerivedData/App-abc"));
    makeDirs(f.home("Library/Developer/Xcode/iOS DeviceSupport/17.0"));

    const RulePack& pack = BundledRulePack::pack();
    struct Case {
        const char* id;
        Names found;
    };
    // These lists are compared as written, so they must already be in sorted order. The two
    // DerivedData folders are divided between two rules, each found by just one of them.
    const Case cases[] = {
        {"junk.user-caches", {"Google/ review", "com.example.app/", "homebrew/ review"}},
        {"ai.claude", {"Claude/Cache/", "Claude/Code Cache/", "Claude/logs/"}},
        {"junk.var-log-archives", {"asl/wifi.log.12", "daily.out.1.bz2", "install.log.1", "old.log.old",
                                   "system.log.0.gz"}},
        {"junk.xcode-derived-data", {"DerivedData/App-abc/"}},
        {"junk.xcode-module-cache", {"DerivedData/ModuleCache.noindex/"}},
        {"junk.xcode-device-support", {"iOS DeviceSupport/17.0/"}},
        {"junk.trash", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto rule = std::find_if(pack.rules.begin(), pack.rules.end(), [&](const Rule& r) { return r.id == c.id; });
        ASSERT_NE(rule, pack.rules.end());
        EXPECT_EQ(f.found(*rule), c.found);
    }

    // Several threads at once see the same answers.
    auto expected = f.evaluator.matches(pack.rules[0], now());
    std::vector<std::thread> threads;
    std::vector<std::vector<RuleMatch>> results(4);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = f.evaluator.matches(pack.rules[0], now()); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

// The suite runs as root, who reads everything; an ordinary user meets folders it may not list or
// enter. Those give nothing, the rest of the anchor is still found, and nothing fails.
TEST(RuleEvaluator, FoldersAnOrdinaryUserCannotReadGiveNothingAndStopNothing) {
    Fixture f;
    // The ordinary user has to pass through the top folder to reach anything in the fixture;
    // otherwise each search would come back empty for the wrong reason.
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    const std::string log = f.root("private/var/log");
    writeFile(log + "/system.log", "x");
    writeFile(log + "/locked/secret.log", "x");
    writeFile(log + "/passonly/hidden.log", "x");
    writeFile(log + "/open/seen.log", "x");
    const std::string containers = f.home("Library/Containers");
    makeDirs(containers + "/com.example.open/Data/Library/Caches");
    makeDirs(containers + "/com.example.locked/Data/Library/Caches");
    makeDirs(f.home("Library/Caches/inside"));
    ASSERT_EQ(chmod((log + "/locked").c_str(), 0700), 0);
    ASSERT_EQ(chmod((log + "/passonly").c_str(), 0311), 0);  // may pass through, may not list
    ASSERT_EQ(chmod((containers + "/com.example.locked").c_str(), 0700), 0);
    // Here the anchor itself is closed, so its rules must give an empty result and not an error.
    ASSERT_EQ(chmod(f.home("Library/Caches").c_str(), 0700), 0);

    struct Case {
        Rule rule;
        Names expected;
    };
    // A closed folder is still listed as a child, because its name comes from the parent, which
    // can be read. Searching for files inside it gives nothing, so secret.log and hidden.log are
    // missing while seen.log is found.
    const Case cases[] = {
        {makeRule(AnchorID::varLog, MatchKind::files), {"open/seen.log", "system.log"}},
        {makeRule(AnchorID::varLog, MatchKind::children), {"locked/", "open/", "passonly/", "system.log"}},
        {makeRule(AnchorID::userContainers, MatchKind::glob, "*/Data/Library/Caches"),
         {"com.example.open/Data/Library/Caches/"}},
        {makeRule(AnchorID::userCaches, MatchKind::children), {}},
        {makeRule(AnchorID::userCaches, MatchKind::files), {}},
    };
    for (const auto& c : cases) {
        // The comparison is made inside the callback and only its verdict comes back as a number,
        // 0 for equal and 1 for different.
        int status = test::asOrdinaryUser([&] {
            Names out;
            for (const auto& m : f.evaluator.matches(c.rule, now()))
                out.push_back(m.path.substr(m.anchorPath.size() + 1) + (m.isDirectory ? "/" : ""));
            std::sort(out.begin(), out.end());
            return out == c.expected ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << rawValue(c.rule.match) << " " << c.rule.pattern.value_or("");
    }
}
