/*
 * Builds app bundles in a temporary folder and asks ThreatChecker::checkApp about them. The
 * fixture writes the Info.plist files and the programs, lists programs by the digest of what is on
 * disk, and makes a checker from the lists and a fake signing source. A test therefore creates its
 * files first, then fills the lists, then asks for a checker. With false as second argument the
 * check covers the bundle identifier, the main executable and blocked extensions; with true it
 * also walks the programs inside. An expected answer holds a name, a source and the path of the
 * file inside, which is absent when the bundle's own identifier matched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/PropertyList.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatTestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using test::digestBy;
using test::machO;
using test::TempDir;
using test::writeFile;

// Callers make no folders beforehand, so writeFile is relied on to create the path down to
// Contents.
void writeInfo(const std::string& bundle, PropertyList::Dictionary info) {
    writeFile(bundle + "/Contents/Info.plist", PropertyList(std::move(info)).toXML());
}

class AppCheck : public ::testing::Test {
protected:
    // An argument left out leaves its key out of the plist. An empty string is still written,
    // because only presence is tested; the case of the empty executable name depends on that.
    std::string app(const std::string& name, std::optional<std::string> bundleID = std::nullopt,
                    std::optional<std::string> executable = std::nullopt) {
        const std::string bundle = dir_ / name;
        PropertyList::Dictionary info;
        if (bundleID) info["CFBundleIdentifier"] = *bundleID;
        if (executable) info["CFBundleExecutable"] = *executable;
        writeInfo(bundle, info);
        return bundle;
    }
    // The seed sets both arguments of machO, and equal seeds give equal bytes. Two programs made
    // with seed 7 share one digest and so one listed name; use different seeds for files that must
    // be told apart.
    std::string program(const std::string& path, std::uint32_t seed) { return writeFile(path, machO(3000 + seed, seed)); }
    // The digest is taken from the file as it is now, so the program must already be written.
    // Listing the same contents again replaces the earlier name.
    void list(const std::string& path, const std::string& name) { lists_.kivSHA256[digestBy("sha256sum", path)] = name; }
    // Tests that change lists_ midway call this again after each change instead of keeping an
    // earlier checker.
    ThreatChecker checker() const { return ThreatChecker(lists_, {.signing = signing_}); }

    TempDir dir_{"kiv-apps"};
    ThreatLists lists_;
    std::shared_ptr<platform::FakeCodeSigning> signing_ = std::make_shared<platform::FakeCodeSigning>();
};

TEST_F(AppCheck, BundleIdentifierThenMainExecutable) {
    // Both the identifier and the executable of this bundle end up listed under different names,
    // so the answer shows which was asked first.
    const std::string both = app("Both.app", "com.evil.app", "Both");
    program(both + "/Contents/MacOS/Both", 1);
    list(both + "/Contents/MacOS/Both", "Evil.Executable");
    const std::string byExecutable = app("Exe.app", "com.fine.app", "Exe");
    program(byExecutable + "/Contents/MacOS/Exe", 2);
    list(byExecutable + "/Contents/MacOS/Exe", "Evil.Executable");
    const std::string clean = app("Clean.app", "com.fine.app", "Clean");
    program(clean + "/Contents/MacOS/Clean", 3);
    lists_.kivBundleIDs["com.evil.app"] = "Evil.Bundle";

    const ThreatChecker c = checker();
    // One finding per bundle: the bundle's own identifier is asked first.
    EXPECT_EQ(c.checkApp(both, false), (ThreatAnswer{"Evil.Bundle", ThreatChecker::kivSource, std::nullopt}));
    // The identifier is not listed here, so the check goes on to the executable, and the answer
    // carries its path.
    EXPECT_EQ(c.checkApp(byExecutable, false),
              (ThreatAnswer{"Evil.Executable", ThreatChecker::kivSource, byExecutable + "/Contents/MacOS/Exe"}));
    // Asked deep, so that the walk too has its chance to report something wrongly. The missing
    // bundle below must likewise give no answer.
    EXPECT_FALSE(c.checkApp(clean, true));
    EXPECT_FALSE(c.checkApp(dir_ / "Missing.app", true));
}

// The executable's name comes from the bundle and is joined into a path: only one plain
// component is taken, so a name cannot lead the check out of Contents/MacOS.
TEST_F(AppCheck, AnExecutableNameThatIsNoPlainComponentIsPassedOver) {
    // From Contents/MacOS, "../../../outside" climbs over MacOS, Contents and the bundle and ends
    // at this file. It is listed, so following the name would show up as an answer.
    const std::string outside = program(dir_ / "outside", 4);
    list(outside, "Outside");
    for (const std::string name : {"../x", "../../../outside", "sub/tool", "/outside", "..", ".", ""}) {
        // The names hold slashes and dots, so digits from a hash go into the folder name instead.
        const std::string bundle = app("Odd" + std::to_string(std::hash<std::string>()(name) % 100000) + ".app",
                                       "com.fine.app", name);
        // This is where "../x" would lead from Contents/MacOS. The next program is where
        // "sub/tool" would lead, which is refused although it stays below MacOS.
        program(bundle + "/Contents/x", 5);
        program(bundle + "/Contents/MacOS/sub/tool", 6);
        list(bundle + "/Contents/x", "Reached.Through.Name");
        list(bundle + "/Contents/MacOS/sub/tool", "Reached.Through.Name");
        // The check must stay shallow: a deep walk could report the planted programs without using
        // the executable's name at all.
        EXPECT_FALSE(checker().checkApp(bundle, false)) << '"' << name << '"';
    }
}

TEST_F(AppCheck, BlockedExtensionsByTeamAndIdentifier) {
    const std::string bundle = app("Host.app", "com.fine.host");
    const std::string plugIns = bundle + "/Contents/PlugIns";
    // Each extension has its own identifier, so a blocked entry can point to one of them only.
    writeInfo(plugIns + "/Signed.appex", {{"CFBundleIdentifier", "com.bad.signed"}});
    writeInfo(plugIns + "/Unsigned.appex", {{"CFBundleIdentifier", "com.bad.unsigned"}});
    writeInfo(plugIns + "/Upper.APPEX", {{"CFBundleIdentifier", "com.bad.upper"}});
    // An extension without an Info.plist lies beside the others in every case and must not disturb
    // the answers.
    test::makeDirs(plugIns + "/NoInfo.appex/Contents");
    platform::SigningInformation team;
    team.identifier = PropertyList("com.bad.signed");
    team.teamIdentifier = PropertyList("TEAM000001");
    // Only this extension gets signing information, so it is looked up as
    // "TEAM000001|com.bad.signed". The unsigned one has just its Info.plist identifier and an
    // empty team, giving "|com.bad.unsigned".
    signing_->set(plugIns + "/Signed.appex", team);

    struct Case {
        const char* what;
        std::string blocked;
        std::optional<ThreatAnswer> expected;
    };
    const std::vector<Case> cases = {
        {"team and identifier", "TEAM000001|com.bad.signed",
         ThreatAnswer{"A Safari extension Apple blocks (com.bad.signed)", ThreatChecker::xprotectSource,
                      plugIns + "/Signed.appex"}},
        {"the identifier without a team", "|com.bad.unsigned",
         ThreatAnswer{"A Safari extension Apple blocks (com.bad.unsigned)", ThreatChecker::xprotectSource,
                      plugIns + "/Unsigned.appex"}},
        {"a signed extension looked up without its team", "|com.bad.signed", std::nullopt},
        {"another team", "TEAM000002|com.bad.signed", std::nullopt},
        {"a name not ending in .appex", "|com.bad.upper", std::nullopt},
    };
    for (const Case& c : cases) {
        // The whole set is replaced, so each case is judged on a single blocked entry.
        lists_.blockedExtensions = {c.blocked};
        EXPECT_EQ(checker().checkApp(bundle, false), c.expected) << c.what;
    }
}

// The names of one folder in the order its listing gives them, as read by the standard library.
std::vector<std::string> listingOrder(const std::string& folder) {
    std::vector<std::string> names;
    // The order is whatever the file system gives, neither sorted nor predictable. Call this only
    // after the last file is created, since adding files may change it.
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

TEST_F(AppCheck, TheDeepWalkExaminesTheFirst400ProgramsItMeets) {
    // No executable is named, so a listed program in this bundle can be reached only by the walk.
    const std::string bundle = app("Big.app", "com.fine.big");
    const std::string folder = bundle + "/Contents/Frameworks";
    // Seeds 100 to 599 give every library its own contents, so one listed digest stands for
    // exactly one file.
    for (int k = 0; k < 500; ++k) program(folder + "/lib" + std::to_string(k) + ".dylib", 100 + k);
    // Files that are no programs must not use up the bound. If they did, programs[399] would fall
    // past it as soon as one of them came earlier in the listing.
    for (int k = 0; k < 120; ++k) writeFile(folder + "/res" + std::to_string(k) + ".txt", "not a program " + std::to_string(k));
    std::map<std::string, std::string> digests;
    // One sha256sum run prints a digest and a name per line. Reading by whitespace works because
    // no name holds a space.
    std::istringstream lines(test::shell("cd " + test::quote(folder) + " && sha256sum *.dylib").out);
    for (std::string digest, name; lines >> digest >> name;) digests[name] = digest;
    std::vector<std::string> programs;
    for (const auto& name : listingOrder(folder))
        if (name.ends_with(".dylib")) programs.push_back(name);
    ASSERT_EQ(programs.size(), 500u);

    // Index 399 is the 400th program in listing order, the last one examined. Index 400 below is
    // the first one left out.
    lists_.kivSHA256 = {{digests[programs[399]], "The.400th"}};
    EXPECT_EQ(checker().checkApp(bundle, true),
              (ThreatAnswer{"The.400th", ThreatChecker::kivSource, folder + "/" + programs[399]}));
    EXPECT_FALSE(checker().checkApp(bundle, false)) << "only a deep check walks the bundle";
    lists_.kivSHA256 = {{digests[programs[400]], "The.401st"}};
    EXPECT_FALSE(checker().checkApp(bundle, true));
}

TEST_F(AppCheck, TheDeepWalkFollowsNoLinkIntoAnotherFolder) {
    const std::string bundle = app("Linked.app", "com.fine.linked");
    const std::string elsewhere = program(dir_ / "elsewhere/bad", 7);
    list(elsewhere, "Elsewhere");
    test::makeDirs(bundle + "/Contents/Resources");
    // One link leads to the folder and the next straight to the listed program; neither may yield
    // an answer.
    ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (bundle + "/Contents/Resources/more").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (bundle + "/Contents/Resources/bad").c_str()), 0);
    EXPECT_FALSE(checker().checkApp(bundle, true));
    // Seed 7 again gives the listed digest, this time in a real file several folders down. Finding
    // it proves that the walk descends and the listing works, so the silence above was due to the
    // links.
    const std::string inside = program(bundle + "/Contents/Resources/deeper/still/bad", 7);
    EXPECT_EQ(checker().checkApp(bundle, true), (ThreatAnswer{"Elsewhere", ThreatChecker::kivSource, inside}));
}

// FIFOs, links to them or to a terminal, and a program swapped for a FIFO during its check all
// pass at once; the walk goes on and still finds the listed program.
TEST_F(AppCheck, TheDeepWalkPassesOverFIFOsAndTerminals) {
    // Opening a FIFO for reading waits for a writer, and none comes here, so a mistake in the walk
    // would stall the test instead of failing it.
    const test::HangGuard guard;
    const std::string bundle = app("Traps.app", "com.fine.traps", "swapped");
    const std::string macOS = bundle + "/Contents/MacOS";
    test::makeDirs(macOS);
    ASSERT_EQ(::mkfifo((macOS + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((macOS + "/fifo").c_str(), (macOS + "/to-fifo").c_str()), 0);
    const test::Terminal terminal;
    ASSERT_EQ(::symlink(terminal.path().c_str(), (macOS + "/to-terminal").c_str()), 0);
    // This is the main executable and it is listed, so hashing it before the swap would give
    // "Swapped" as the answer.
    program(macOS + "/swapped", 8);
    list(macOS + "/swapped", "Swapped");
    // The listed helper lies in another folder than the traps, so the walk has to get beyond them
    // to find it.
    const std::string bad = program(bundle + "/Contents/Helpers/bad", 9);
    list(bad, "Bad.Helper");

    const ThreatChecker c(lists_, {.signing = signing_, .metadata = std::make_shared<test::SwappingMetadata>()});
    EXPECT_EQ(c.checkApp(bundle, true), (ThreatAnswer{"Bad.Helper", ThreatChecker::kivSource, bad}));
    struct stat st {};
    // lstat describes the entry itself and opens nothing, so it can look at a FIFO without
    // waiting.
    ASSERT_EQ(::lstat((macOS + "/swapped").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the main executable was swapped during its check";
}

}  // namespace
}  // namespace kiv
