// The folder explainer: the known places with a home of /Users/me, the facts of real fixture
// paths, the size and fallback sentences, and the on-device model through the scripted one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AssistantFixture.h"
#include "AssistantKit/FolderExplainer.h"
#include "CleanerCore/Log.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using namespace FolderExplainer;
using test::TempDir;
using test::writeFile;

// Finds a row by its exact pattern, so the expectations below quote the table itself and still
// hold when a row is reworded. Renaming a pattern breaks them, with the missing pattern named in
// the failure.
std::string placeText(std::string_view pattern) {
    for (const auto& p : places)
        if (p.pattern == pattern) return std::string(p.text);
    // ADD_FAILURE lets the test go on. The fatal macros return without a value, so they would not
    // compile in a function that returns a string.
    ADD_FAILURE() << "no row " << pattern;
    return {};
}

// Returns void because ASSERT_EQ leaves the function with a bare return. Creating an entry gives
// its parent folder a new modification time, so date a folder after everything in it has been
// written.
void setModified(const std::string& path, std::int64_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW dates a symbolic link itself. Without it the date would go to the link's
    // target, and the link case in FactsOfRealPaths would change the folder instead.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Allocated bytes of the non-folders below `path`, each inode once, counted by find.
std::int64_t independentBytes(const std::string& path) {
    // find prints the inode and the allocated 512-byte blocks of each entry, sort keeps one line
    // per inode, and awk adds up blocks times 512. A file with two hard links below the path
    // therefore counts once. The -printf option needs GNU find.
    auto out = test::shell("find " + test::quote(path) +
                           " ! -type d -printf '%i %b\\n' | sort -u -k1,1 | awk '{s += $2 * 512} END {printf \"%d\", s}'");
    // With no entries awk still prints 0. The "0" here covers a command that printed nothing at
    // all, where stoll would throw.
    return std::stoll(out.out.empty() ? "0" : out.out);
}

// Works on path text alone: the paths need not exist, and the fakes answer for the apps and their
// names.
TEST(FolderExplainer, KnownPlacesWithTheHomeOfUsersMe) {
    test::AssistantFakes fakes;
    // Two copies of one app, so that the owningApp check at the end can show that the first path
    // is the one returned.
    fakes.apps->setPaths("com.apple.Safari", {"/Applications/Safari.app", "/Users/me/Applications/Safari.app"});
    fakes.apps->setPaths("com.apple.mail", {"/System/Applications/Mail.app"});
    fakes.apps->setPaths("com.docker.docker", {"/Applications/Docker.app"});
    fakes.apps->setPaths("com.maker.tools", {"/Applications/Maker.app Tools/Maker.app"});
    fakes.names->setName("/Applications/Maker.app Tools/Maker.app", "Maker.app Pro.app");
    const AssistantServices services = fakes.services("/nonexistent");
    const std::string home = "/Users/me";

    // Every row, at its own place and below it.
    for (const auto& p : places) {
        // A leading "~" is swapped for the home: "~/Library/Caches" becomes
        // "/Users/me/Library/Caches". Patterns without it are used as they stand.
        const std::string at = p.pattern.starts_with('~') ? home + std::string(p.pattern.substr(1)) : std::string(p.pattern);
        EXPECT_EQ(known(at, home, services), std::string(p.text)) << at;
        // "Inner" has no full stop, so it cannot be taken for an app's identifier and no "This
        // belongs to" sentence comes before the row's text.
        EXPECT_EQ(known(at + "/Inner", home, services), std::string(p.text)) << at;
    }
    const std::string caches = placeText("~/Library/Caches");
    // A missing text means that neither a table row nor a name rule applies. A pattern matches
    // only up to a whole path component, so CachesOld is not in Caches and /Users/meOld is not in
    // /Users/me. The app sentence needs both a name with a full stop and an app found for it:
    // com.unknown.thing gets the plain row.
    const struct {
        const char* path;
        std::optional<std::string> text;
    } cases[] = {
        {"/Users/me/Library/Caches/com.apple.Safari", "This belongs to Safari. " + caches},
        {"/Users/me/Library/Caches/com.unknown.thing", caches},
        {"/Users/me/Library/Caches/com.maker.tools", "This belongs to Maker Pro. " + caches},  // every ".app" goes
        {"/Users/me/Library/CachesOld", std::nullopt},
        {"/Users/me/Library/Containers/com.apple.mail", "This belongs to Mail. " + placeText("~/Library/Containers")},
        // The longest pattern wins; exactly the pattern names no app.
        {"/Users/me/Library/Containers/com.docker.docker", placeText("~/Library/Containers/com.docker.docker")},
        {"/Users/me/Library/Containers/com.docker.docker/Data", placeText("~/Library/Containers/com.docker.docker")},
        {"/Users/me/Library/Application Support/MobileSync/Backup/ABC",
         placeText("~/Library/Application Support/MobileSync/Backup")},
        // Table rows win over the name rules.
        {"/Users/me/Documents/site/node_modules", placeText("~/Documents")},
        {"/Applications/Mail.app", placeText("/Applications")},
        {"/ApplicationsOld/Thing.app", "An app. Remove it with Apps › Uninstaller to take its files along."},
        {"/Volumes/Data/site/node_modules",
         "Packages a JavaScript project installed. “npm install” puts them back; safe to remove in projects you are "
         "not working on."},
        {"/Volumes/Data/site/.git", "A Git repository's history. Removing it loses the project's history: keep it."},
        {"/Volumes/Data/site/.gitignore", std::nullopt},
        {"/Volumes/Data/site/node_modules/left-pad", std::nullopt},
        {"/Users/me", std::nullopt},
        {"/Users/meOld/Library/Caches", std::nullopt},
        {"/Users/other/Library/Caches", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(known(c.path, home, services), c.text) << c.path;
    // Names without a full stop are never looked up.
    EXPECT_EQ(fakes.apps->queries("ABC"), 0);
    // These counts cover every path asked above. "Data" came up below the Docker container and in
    // the paths under /Volumes, and "ABC" below the backup folder.
    EXPECT_EQ(fakes.apps->queries("Data"), 0);
    EXPECT_EQ(owningApp("com.apple.Safari", services), "/Applications/Safari.app");
    EXPECT_EQ(owningApp("com.none", services), std::nullopt);
}

TEST(FolderExplainer, FactsOfRealPaths) {
    TempDir root;
    const std::string folder = root / "Stuff";
    // Digits, capitals, an underscore, small letters, an accented letter in UTF-8 and a lone
    // invalid byte, to fix the sort order. With "sub" there are fifteen visible entries. The first
    // twelve end at "f", so "g", the name with the invalid byte and "sub" are cut.
    const char* names[] = {"b", "A", "a", "Z", "_x", "10", "9", "caf\xC3\xA9", "n\xFF", "c", "d", "e", "f", "g"};
    for (const char* n : names) writeFile(folder + "/" + n, std::string(5000, 'x'));
    writeFile(folder + "/.hidden", std::string(9000, 'h'));
    writeFile(folder + "/.git/config", "x");
    writeFile(folder + "/sub/deep.bin", std::string(70000, 'd'));
    // Gives the inode of "b" a second name in another folder, so the reader must remember inodes
    // across the whole tree and not just within one folder.
    ASSERT_EQ(::link((folder + "/b").c_str(), (folder + "/sub/b-again").c_str()), 0);
    // The newest date sits on a file one level down, while the folder itself gets the oldest. A
    // reader that looked only at the top would report the wrong date.
    setModified(folder + "/sub/deep.bin", 1700000000);
    for (const char* n : names) setModified(folder + "/" + n, 1600000000);
    setModified(folder + "/.hidden", 1600000000);
    setModified(folder + "/.git/config", 1600000000);
    setModified(folder + "/sub/b-again", 1600000000);
    setModified(folder + "/.git", 1600000000);
    setModified(folder + "/sub", 1600000000);
    // Comes after all the writing and linking in the tree, which would otherwise leave the current
    // time on the folder.
    setModified(folder, 1500000000);

    const Facts facts = Facts::read(folder);
    EXPECT_EQ(facts.path, folder);
    EXPECT_TRUE(facts.isFolder);
    EXPECT_EQ(facts.bytes, independentBytes(folder));
    // Fourteen visible names, .hidden, .git/config and sub/deep.bin make 17. Hidden files count
    // here although topItems leaves them out, and the folders .git and sub are not counted as
    // files.
    EXPECT_EQ(facts.files, 14 + 1 + 1 + 1);  // the hard link once
    EXPECT_EQ(facts.newest, dateFromSeconds(1700000000));
    // Visible names only, as bytes in code-point order, the first twelve.
    EXPECT_EQ(facts.topItems, (std::vector<std::string>{"10", "9", "A", "Z", "_x", "a", "b", "c", "caf\xC3\xA9", "d",
                                                        "e", "f"}));

    const std::string file = root / "note.txt";
    writeFile(file, std::string(5000, 'n'));
    setModified(file, 1650000000);
    struct stat st;
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size, so the expected
    // size is the allocated one and not the 5000 bytes written. A single file counts as one file
    // and has no items inside.
    EXPECT_EQ(Facts::read(file), (Facts{file, false, st.st_blocks * 512, 1, dateFromSeconds(1650000000), {}}));

    // A link to a folder is measured as the link itself.
    const std::string link = root / "to-stuff";
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    setModified(link, 1640000000);
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_EQ(Facts::read(link), (Facts{link, false, st.st_blocks * 512, 1, dateFromSeconds(1640000000), {}}));

    // A path that cannot be read gives empty facts, not an error. Callers can tell it by a count
    // of 0 files together with a missing date.
    EXPECT_EQ(Facts::read(root / "missing"), (Facts{root / "missing", false, 0, 0, std::nullopt, {}}));

    // A folder an ordinary user may not open: its own date, nothing inside; a path inside it: nothing.
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    const std::string locked = root / "locked";
    writeFile(locked + "/secret", std::string(8000, 's'));
    ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
    setModified(locked, 1550000000);
    // Root can open a folder whatever its mode, so the check has to run as another user. The
    // return values 1 and 2 show in the status which of the two reads went wrong.
    const int status = test::asOrdinaryUser([&] {
        if (Facts::read(locked) != Facts{locked, true, 0, 0, dateFromSeconds(1550000000), {}}) return 1;
        if (Facts::read(locked + "/secret") != Facts{locked + "/secret", false, 0, 0, std::nullopt, {}}) return 2;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(FolderExplainer, SizeSentences) {
    test::AssistantFakes fakes;
    const AssistantServices services = fakes.services("/nonexistent");
    const Date march3 = dateFromSeconds(1741003200);  // 2025-03-03 12:00 UTC
    // Sizes are decimal, so 4096 bytes read as 4 KB. Only a folder gets a file count, with the
    // singular for exactly 1, and the date is dropped when none is known.
    const struct {
        Facts facts;
        const char* sentence;
    } cases[] = {
        {{"/x", true, 1'200'000'000, 348, march3, {}}, "It takes 1.2 GB in 348 files, last changed Mar 3, 2025."},
        {{"/x", true, 4096, 1, march3, {}}, "It takes 4 KB in 1 file, last changed Mar 3, 2025."},
        {{"/x", true, 0, 0, std::nullopt, {}}, "It takes 0 KB in 0 files."},
        {{"/x", false, 4096, 1, march3, {}}, "It takes 4 KB, last changed Mar 3, 2025."},
        {{"/x", false, 0, 0, std::nullopt, {}}, "It takes 0 KB."},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeSentence(c.facts, services), c.sentence);
}

TEST(FolderExplainer, UnknownPlacesGetTheFallbackBeforeMacOS26) {
    test::AssistantFakes fakes;
    // The model is ready, so the system version, 14.0.0 by default, is the one thing that keeps it
    // from being asked.
    fakes.model->setAvailability(platform::LanguageModelAvailability::available);
    const AssistantServices services = fakes.services("/nonexistent");
    const std::string start = "“Stuff” is not a place this app knows. It takes 8 KB in 2 files";
    const std::string year = " Nothing in it changed for over a year, so nothing uses it often.";
    const std::string uninstaller =
        " If an app made it, removing that app with Apps › Uninstaller removes it along with the app's other files.";
    // The limit is 365 days, or 31536000 seconds. A change exactly that old gets no extra
    // sentence, and one second more does, though both dates read Mar 5, 2024. A date in the future
    // counts as recent, and a missing date adds neither the date nor the sentence.
    const struct {
        std::optional<Date> newest;
        std::string text;
    } cases[] = {
        {std::nullopt, start + "." + uninstaller},
        {test::fixedNow - Seconds(31536000), start + ", last changed Mar 5, 2024." + uninstaller},
        {test::fixedNow - Seconds(31536001), start + ", last changed Mar 5, 2024." + year + uninstaller},
        {test::fixedNow + Seconds(86400), start + ", last changed Mar 6, 2025." + uninstaller},
    };
    for (const auto& c : cases) {
        const Facts facts{"/Volumes/Data/Stuff", true, 8192, 2, c.newest, {"a"}};
        EXPECT_EQ(explain(facts, "/Users/me", services), c.text);
        EXPECT_EQ(unknownPlace(facts, services), c.text);
    }
    EXPECT_TRUE(fakes.model->sessions().empty());  // macOS 14 never asks the model

    // A known place and a name rule are followed by the size sentence.
    EXPECT_EQ(explain({"/Volumes/Data/Thing.app", true, 8192, 2, std::nullopt, {}}, "/Users/me", services),
              "An app. Remove it with Apps › Uninstaller to take its files along. It takes 8 KB in 2 files.");
    EXPECT_EQ(explain({"/Users/me/Library/Caches", true, 4096, 1, std::nullopt, {}}, "/Users/me", services),
              placeText("~/Library/Caches") + " It takes 4 KB in 1 file.");
}

TEST(FolderExplainer, TheOnDeviceModelOnMacOS26) {
    test::AssistantFakes fakes;
    fakes.model->setAvailability(platform::LanguageModelAvailability::available);
    // The services share the model with the fakes through a pointer, so replies queued and
    // availability set later still reach them.
    const AssistantServices services = fakes.services("/nonexistent", {26, 0, 0});
    const Facts folder{"/Volumes/Data/Stuff", true, 12288, 3, std::nullopt, {"a", "b\xFF", "c"}};
    const Facts file{"/Volumes/Data/blob.bin", false, 4096, 1, std::nullopt, {}};
    const std::string fallback = unknownPlace(folder, services);

    // Replies are used up in the order they are queued. White space around the answer is trimmed
    // before the size sentence is added.
    fakes.model->enqueue({{}, false, "  \n It is a folder of old exports.\n\t"});
    EXPECT_EQ(explain(folder, "/Users/me", services), "It is a folder of old exports. It takes 12 KB in 3 files.");
    fakes.model->enqueue({{}, false, "A data file."});
    EXPECT_EQ(explain(file, "/Users/me", services), "A data file. It takes 4 KB.");
    // A reply of nothing but white space is empty once trimmed, so the fallback stands in for it.
    fakes.model->enqueue({{}, false, " \n\t \n"});
    EXPECT_EQ(explain(folder, "/Users/me", services), fallback);

    auto sessions = fakes.model->sessions();
    ASSERT_EQ(sessions.size(), 3u);  // a session for each question
    for (const auto& s : sessions) {
        EXPECT_EQ(s.instructions,
                  "You explain files and folders on a Mac to someone who is not technical. Answer in at most three "
                  "short sentences: what made it, what it is for, and whether removing it is safe. If you are not "
                  "sure, say so. Never invent an app name.");
        EXPECT_TRUE(s.tools.empty());
        EXPECT_EQ(s.exchanges.size(), 1u);
    }
    // The invalid byte in "b\xFF" reaches the model as the replacement character, which keeps the
    // prompt valid UTF-8. A file's prompt, checked next, has no lines for a file count or for
    // items inside.
    EXPECT_EQ(sessions[0].exchanges[0].prompt,
              "Path: /Volumes/Data/Stuff\nKind: folder\nSize: 12 KB\nFiles: 3\nSome items inside: a, b\uFFFD, c");
    EXPECT_EQ(sessions[1].exchanges[0].prompt, "Path: /Volumes/Data/blob.bin\nKind: file\nSize: 4 KB");

    {
        ScopedLogCapture log;
        // A reply with an error in place of text. The user sees only the fallback, and the reason
        // goes to the log.
        fakes.model->enqueue({{}, false, std::nullopt, "The model is busy."});
        EXPECT_EQ(explain(folder, "/Users/me", services), fallback);
        EXPECT_EQ(log.sink().lines(), (std::vector<std::string>{"[app] On-device explanation failed: The model is busy."}));
    }
    {
        // A model that is not ready is not asked, and nothing is logged.
        ScopedLogCapture log;
        fakes.model->setAvailability(platform::LanguageModelAvailability::modelNotReady);
        EXPECT_EQ(explain(folder, "/Users/me", services), fallback);
        EXPECT_TRUE(log.sink().lines().empty());
        // Three answered questions and the failed one make four; the model that was not ready
        // added none.
        EXPECT_EQ(fakes.model->sessions().size(), 4u);
    }
    // Known places never reach the model.
    fakes.model->setAvailability(platform::LanguageModelAvailability::available);
    // The answer is ignored here, as only the session count matters. The model is available again,
    // so the table row alone stops the question.
    explain({"/Users/me/.npm", true, 0, 0, std::nullopt, {}}, "/Users/me", services);
    EXPECT_EQ(fakes.model->sessions().size(), 4u);
}

}  // namespace
}  // namespace kiv
