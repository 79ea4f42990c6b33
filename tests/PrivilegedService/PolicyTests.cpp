// The root tool's policy: who gets one, and what it lets root remove or change.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PrivilegedService/PrivilegedPolicy.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using M = RemovalMethod;
using namespace std::literals;
constexpr std::uint32_t ann = 1501;

// Gives the same answer for every uid; an empty home stands for a user without a record. The group
// is 1502 while ann's uid is 1501, so mixing up the two would show.
PrivilegedPolicy::UserLookup homeIs(std::optional<std::string> home) {
    return [home](std::uint32_t) -> std::optional<PrivilegedPolicy::UserRecord> {
        if (!home) return std::nullopt;
        return PrivilegedPolicy::UserRecord{*home, 1502};
    };
}

// Throws when no policy is made, so callers get a plain value and need no check of their own.
// Without an argument, each call gets a new fake with no recorded answers.
PrivilegedPolicy annsPolicy(std::shared_ptr<platform::FakeStaticCode> code = std::make_shared<platform::FakeStaticCode>(),
                            std::string systemRoot = "/") {
    auto policy = PrivilegedPolicy::make(ann, systemRoot, homeIs("/Users/ann"), code);
    if (!policy) throw std::runtime_error("no policy");
    return *policy;
}

// The label goes in unescaped, so it must not contain characters that XML treats specially, such
// as & or <.
std::string plist(std::string_view label) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key><string>" +
           std::string(label) + "</string><key>Program</key><string>/bin/true</string></dict></plist>\n";
}

TEST(PrivilegedPolicy, ExistsOnlyForOrdinaryUsersWithAnAbsoluteHome) {
    test::TempDir dir;
    // getcwd ends the path with a null byte inside the 4096-byte buffer, so the way back has to
    // use c_str(), which stops there.
    std::string previous(4096, '\0');
    ASSERT_TRUE(getcwd(previous.data(), previous.size()));
    // From here "ann" and "." name folders that exist, so the relative rows are refused for being
    // relative and not for being absent.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    test::makeDirs(dir / "ann");
    // The lowest uid accepted is 1000; 999 gets no policy. Homes are normalized before they are
    // judged: "/Users/ann/" loses its slash, "ann/../ann" collapses to "ann", and "/Users/.."
    // becomes "/", which is refused just like a plain "/".
    struct Case {
        std::uint32_t uid;
        std::optional<std::string> home;
        std::optional<std::string> expectedHome;
    } cases[] = {
        {999, "/Users/ann", std::nullopt},
        {1000, "/Users/ann", "/Users/ann"},
        {ann, "/Users/ann/", "/Users/ann"},
        {ann, dir / "ann/../ann", dir / "ann"},
        {ann, std::nullopt, std::nullopt},
        {ann, "", std::nullopt},
        {ann, "/", std::nullopt},
        {ann, "/Users/..", std::nullopt},
        // Relative homes exist in the working folder, yet are no home of anyone's.
        {ann, "ann", std::nullopt},
        {ann, ".", std::nullopt},
    };
    for (const auto& c : cases) {
        auto policy = PrivilegedPolicy::make(c.uid, "/", homeIs(c.home));
        // This has to stop the test on a mismatch, because expectedHome is dereferenced below
        // whenever a policy exists.
        ASSERT_EQ(policy.has_value(), c.expectedHome.has_value()) << c.uid << " " << c.home.value_or("(none)");
        if (!policy) continue;
        EXPECT_EQ(policy->home(), *c.expectedHome);
        EXPECT_EQ(policy->uid(), c.uid);
        EXPECT_EQ(policy->group(), 1502u);
        // Positions 0 to 15 are the system's folders and 16 to 27 the user's, which makes 28.
        EXPECT_EQ(policy->roots().size(), 28u);
    }
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST(PrivilegedPolicy, AllowsAndRefusesPathsAndMethods) {
    // The fake answers by bundle path. Only notSatisfied lets an app go: Signed.app may be
    // trashed, while both satisfied and noRequirement count as Apple's. Foo.app has no recorded
    // answer and is allowed as well.
    auto code = std::make_shared<platform::FakeStaticCode>();
    code->answers["/Applications/Safari.app"] = platform::StaticCodeCheck::satisfied;
    code->answers["/Applications/Broken.app"] = platform::StaticCodeCheck::noRequirement;
    code->answers["/Applications/Signed.app"] = platform::StaticCodeCheck::notSatisfied;
    auto policy = annsPolicy(code);

    const std::optional<std::string> allowed;
    // The checks are told apart by their wording, so each text must match the policy's exactly.
    const std::string invalid = "The path is not valid.", topLevel = "It is a top-level folder.",
                      wrongMethod = "This kind of removal is not allowed here.",
                      notDirect = "Only items directly inside this folder are removed.",
                      macOS = "This belongs to macOS.", nowhere = "The administrator tool does not remove anything here.",
                      onlyApps = "Only apps are removed from Applications.", appleApp = "Apple's own apps are part of macOS.",
                      rotated = "Only old, rotated system logs are removed.";
    // Bad paths are refused before anything else: relative or empty ones, and those with "..", a
    // double slash, a trailing slash or a null byte. The s suffix on the "x\0y" literal keeps the
    // text after the null; without it the path would end at "x" and name an ordinary cache item.
    struct Case {
        // Depth matters differently by folder. Caches may be cleared at any depth shown, while
        // Application Support gives up Foo but not Foo/Bar. Apps may sit in Utilities, but not at
        // A/B/C. Log suffixes stop at two digits, so install.log.12 goes and install.log.123
        // stays. Upper and lower case are treated alike both in "com.apple" and in ".app".
        std::string path;
        // The method can change the reason as well as the answer. Foo.app in Applications may be
        // trashed, yet deleting it is refused as a top-level folder, as for other paths of just
        // two parts such as /etc/hosts; /etc/ssl/certs, with three, gets the general refusal
        // instead.
        M method;
        // Empty means the removal is allowed; otherwise this is the exact sentence returned.
        std::optional<std::string> refusal;
    } cases[] = {
        {"/Users/ann/Library/Caches/com.example.app", M::delete_, allowed},
        {"/Users/ann/Library/Caches/com.example.app/deep/x", M::deleteContents, allowed},
        {"/Users/ann/Library/Caches/com.example.app", M::trash, wrongMethod},
        // The protected paths speak first: Apple's caches carry their own reason.
        {"/Users/ann/Library/Caches/com.apple.Safari", M::delete_, "This belongs to macOS or one of Apple's apps."},
        {"/Users/ann/Library/Cookies/com.apple.news", M::trash, macOS},
        {"/Users/ann/Library/Cookies/COM.Apple.news", M::trash, macOS},
        {"/Library/Screen Savers/Com.Apple.Flurry.saver", M::trash, macOS},
        {"/Library/Screen Savers/com.apple.Flurry.saver", M::trash, macOS},
        {"/Library/Screen Savers/Aerial.saver", M::trash, allowed},
        {"/Users/ann/Library/Application Support/Foo/Bar", M::trash, notDirect},
        {"/Users/ann/Library/Application Support/Foo", M::trash, allowed},
        {"/Users/ann/Library/Application Support/Foo", M::delete_, wrongMethod},
        {"/Users/ann/Library/Application Support/Kiv Tidewell", M::trash,
         "macOS or another app keeps data here that it needs."},
        {"/Users/ann/Library/Caches", M::delete_, "This folder belongs to macOS or holds your own folders."},
        {"/Users/ann/Library/Logs/Foo/old.log", M::delete_, allowed},
        {"/private/var/log/system.log.0.gz", M::delete_, allowed},
        {"/private/var/log/install.log.12", M::delete_, allowed},
        {"/private/var/log/wifi.log.old", M::delete_, allowed},
        {"/private/var/log/system.log", M::delete_, rotated},
        {"/private/var/log/install.log.123", M::delete_, rotated},
        {"/private/var/log/system.log.0.gz", M::deleteContents, wrongMethod},
        {"/private/var/log/system.log.0.gz", M::trash, wrongMethod},
        {"/Library/Logs/DiagnosticReports/x.crash", M::delete_, allowed},
        {"/Library/Caches/x/y", M::deleteContents, allowed},
        {"/Library/Caches", M::delete_, topLevel},
        {"/Applications/Foo.app", M::trash, allowed},
        {"/Applications/Foo.APP", M::trash, allowed},
        {"/Applications/Signed.app", M::trash, allowed},
        {"/Applications/Safari.app", M::trash, appleApp},
        {"/Applications/Broken.app", M::trash, appleApp},
        {"/Applications/Foo.app", M::delete_, topLevel},
        {"/Applications/Utilities/Foo.app", M::trash, allowed},
        {"/Applications/Foo/Bar", M::trash, onlyApps},
        {"/Applications/A/B/C/Foo.app", M::trash, onlyApps},
        {"/Users/Deleted Users/old.dmg", M::trash, allowed},
        {"/Users/Deleted Users/old.dmg", M::delete_, wrongMethod},
        {"/Library/LaunchDaemons/com.example.helper.plist", M::trash, allowed},
        {"/Library/LaunchDaemons/com.apple.x.plist", M::trash, "This belongs to macOS or one of Apple's apps."},
        {"/etc/ssl/certs", M::delete_, nowhere},
        {"/Users/ann/Documents/letter.txt", M::trash, nowhere},
        {"/Users/bob/Library/Caches/x", M::delete_, nowhere},
        {"/etc/hosts", M::delete_, topLevel},
        {"Users/ann/Library/Caches/x", M::delete_, invalid},
        {"/Users/ann/Library/Caches/../Logs/x", M::delete_, invalid},
        {"/Users/ann/Library/Caches//x", M::delete_, invalid},
        {"/Users/ann/Library/Caches/x/", M::delete_, invalid},
        {"/Users/ann/Library/Caches/x\0y"s, M::delete_, invalid},
        {"", M::delete_, invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.refusal(c.path, c.method), c.refusal) << c.path << " " << rawValue(c.method);
}

// An anchor says which root holds a path, not that removal is permitted: Application
// Support/Foo/Bar has one although refusal turns it down.
TEST(PrivilegedPolicy, AnchorIsTheFirstRootHoldingThePath) {
    auto policy = annsPolicy();
    // The path must lie strictly below the root, so /Library/Caches has no anchor. The match ends
    // at a whole folder name, which keeps /Library/CachesX from passing as Caches.
    struct Case {
        std::string path;
        std::optional<std::string> anchor;
    } cases[] = {
        {"/Library/Caches/x/y", "/Library/Caches"},
        {"/Library/Caches", std::nullopt},
        {"/Library/CachesX/y", std::nullopt},
        {"/Users/ann/Library/Caches/a", "/Users/ann/Library/Caches"},
        {"/Users/ann/Library/Application Support/Foo/Bar", "/Users/ann/Library/Application Support"},
        {"/Library/Audio/Plug-Ins/VST3/x.vst3", "/Library/Audio/Plug-Ins/VST3"},
        {"/etc/hosts", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.anchor(c.path), c.anchor) << c.path;
}

TEST(PrivilegedPolicy, RootsFollowTheSystemRoot) {
    // The home is passed with the prefix already on it, and the user's roots below show that it is
    // not added a second time.
    auto policy = *PrivilegedPolicy::make(ann, "/tmp/r", homeIs("/tmp/r/Users/ann"));
    EXPECT_EQ(policy.roots().front().path, "/tmp/r/Library/Caches");
    // This is the last system folder and the next position is the first of the user's, so adding
    // or moving a root shifts these numbers.
    EXPECT_EQ(policy.roots()[15].path, "/tmp/r/Users/Deleted Users");
    EXPECT_EQ(policy.roots()[16].path, "/tmp/r/Users/ann/Library/Caches");
    EXPECT_EQ(policy.roots().back().path, "/tmp/r/Users/ann/Library/Cookies");
    EXPECT_EQ(policy.refusal("/tmp/r/Applications/Foo.app", M::trash), std::nullopt);
    // The same folder without the prefix lies outside every root once the system root has moved.
    EXPECT_EQ(policy.refusal("/Library/Caches/x/y", M::delete_), "The administrator tool does not remove anything here.");
}

// The label is read from the property list on disk, so this test needs real files beneath a
// temporary system root.
TEST(PrivilegedPolicy, LaunchItems) {
    test::TempDir root;
    const std::string daemons = root / "Library/LaunchDaemons", agents = root / "Library/LaunchAgents";
    test::writeFile(daemons + "/com.example.agent.plist", plist("com.example.agent"));
    // The file name and the label inside differ on purpose: "com.example.different" is accepted
    // for this file and "com.example.other" is a mismatch, so the content decides.
    test::writeFile(agents + "/com.example.other.plist", plist("com.example.different"));
    test::writeFile(agents + "/com.example.garbage.plist", "not a property list");
    // This file and the next two are readable and carry the label asked for, which leaves their
    // place or extension as the only ground for refusal.
    test::writeFile(daemons + "/sub/x.plist", plist("x"));
    test::writeFile(daemons + "/x.txt", plist("x"));
    test::writeFile(root / "Users/ann/Library/LaunchAgents/com.example.mine.plist", plist("com.example.mine"));
    // The link leads to a valid item with the matching label and is still reported as not there,
    // so links are not followed. The folder made next gets the same answer despite its .plist
    // name.
    ASSERT_EQ(symlink((daemons + "/com.example.agent.plist").c_str(), (daemons + "/com.example.link.plist").c_str()), 0);
    test::makeDirs(daemons + "/com.example.dir.plist");
    auto policy = *PrivilegedPolicy::make(ann, root.path(), homeIs(root / "Users/ann"));

    const std::string outside = "Only items in the system launch folders are changed.", badLabel = "The label is not valid.",
                      notThere = "The item is not there.", mismatch = "The item's label does not match.";
    // Rows that break several rules show which comes first. a.plist does not exist, yet a bad
    // label is what gets reported, and Apple's labels are refused in either case without a file
    // being present. The path with a null byte ends in .plist as a string, though a system call
    // would open x.txt; it is refused as outside.
    struct Case {
        std::string label;
        std::string plistPath;
        std::optional<std::string> refusal;
    } cases[] = {
        {"com.example.agent", daemons + "/com.example.agent.plist", std::nullopt},
        {"com.example.different", agents + "/com.example.other.plist", std::nullopt},
        {"x", daemons + "/sub/x.plist", outside},
        {"x", daemons + "/x.txt", outside},
        {"x", daemons + "/x.txt" + std::string(1, '\0') + ".plist", outside},
        {"com.example.mine", root / "Users/ann/Library/LaunchAgents/com.example.mine.plist", outside},
        {"com.example.agent", "/Library/LaunchDaemons/com.example.agent.plist", outside},
        {".hidden", daemons + "/a.plist", badLabel},
        {"with space", daemons + "/a.plist", badLabel},
        {std::string(202, 'a'), daemons + "/a.plist", badLabel},
        {"com.example.agent\n", daemons + "/com.example.agent.plist", badLabel},
        {"", daemons + "/a.plist", badLabel},
        {"com.apple.Finder", daemons + "/com.apple.Finder.plist", "This belongs to macOS."},
        {"COM.APPLE.Finder", daemons + "/COM.APPLE.Finder.plist", "This belongs to macOS."},
        {"com.example.missing", daemons + "/com.example.missing.plist", notThere},
        {"com.example.agent", daemons + "/com.example.link.plist", notThere},
        {"com.example.dir", daemons + "/com.example.dir.plist", notThere},
        {"com.example.other", agents + "/com.example.other.plist", mismatch},
        {"com.example.garbage", agents + "/com.example.garbage.plist", mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(policy.launchItemRefusal(c.label, c.plistPath, root.path()), c.refusal) << c.label << " " << c.plistPath;
    // The longest label accepted has 201 characters: this one passes the label check and gets as
    // far as the missing file, while 202 is refused above.
    EXPECT_EQ(policy.launchItemRefusal(std::string(201, 'a'), daemons + "/a.plist", root.path()), notThere);
}

}  // namespace
}  // namespace kiv
