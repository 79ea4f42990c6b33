/*
 * Loads the threat lists from bundles made on the spot and compares them with written-out
 * expectations and with the counts of a separate reading in Python. The helpers write one bundle
 * with its property lists and its Gatekeeper database, and the tests pass its Contents folder to
 * ThreatLists::load together with a shared list of indicators. Further tests compare the two
 * property list formats, leave the bundle out, and break one source at a time in a copy of a whole
 * bundle. The helpers need python3 and the sqlite3 command line tool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"
#include "ThreatEngine/ThreatLists.h"

namespace kiv {
namespace {

using test::quote;
using test::shell;
using test::TempDir;
using test::writeFile;
using Bytes = std::vector<std::uint8_t>;

std::string fixtureScript() { return test::sourcePath("tests/ThreatEngine/xprotect_fixture.py"); }

// The rows exercise the filters: of four hashes one has a flag other than 0 and one repeats the
// first, which leaves two. Of three teams one is flagged and one is NULL, which leaves one.
const char* gatekeeperSQL =
    "CREATE TABLE blocked_hashes (hash BLOB, flags INTEGER);"
    "CREATE TABLE blocked_teams (team_id TEXT, flags INTEGER);"
    "INSERT INTO blocked_hashes VALUES (X'ABCDEF0123456789ABCDEF0123456789ABCDEF01', 0),"
    " (x'00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff', 0), (X'1111111111111111111111111111111111111111', 1),"
    " (X'ABCDEF0123456789ABCDEF0123456789ABCDEF01', 0);"
    "INSERT INTO blocked_teams VALUES ('TEAMBLOCK1', 0), ('TEAMOTHER1', 2), (NULL, 0);";

// The path must not hold these tables already, since CREATE TABLE fails on an existing one. A
// failed assertion leaves this helper but not the test that called it.
void makeGatekeeper(const std::string& path, const std::string& sql = gatekeeperSQL) {
    ASSERT_EQ(shell("sqlite3 " + quote(path) + " " + quote(sql)).status, 0);
}

// A bundle's Contents folder with every source in place.
void writeBundle(const std::string& contents, const std::string& format) {
    // The folder has to exist first, because sqlite3 creates the database file but not the folders
    // above it.
    test::makeDirs(contents + "/Resources");
    ASSERT_EQ(shell("python3 " + quote(fixtureScript()) + " write " + quote(contents) + " " + format).status, 0);
    makeGatekeeper(contents + "/Resources/gk.db");
}

// Must stay above the indicators: within one source file globals are initialised in order, and the
// list below copies this value.
const std::string sha256A(64, 'a');
// Nine entries of which four survive. The later of two names for the same hash wins; the
// upper-case hash, the 39-digit cdhash, the lower-case team and the one-letter bundle ID are
// dropped.
const std::vector<ThreatIndicator> indicators = {
    {ThreatIndicator::Kind::sha256, sha256A, "Early.Name"},
    {ThreatIndicator::Kind::sha256, sha256A, "Later.Name"},
    {ThreatIndicator::Kind::sha256, std::string(64, 'A'), "Upper.Case"},
    {ThreatIndicator::Kind::cdhash, std::string(40, 'c'), "Kiv.CD"},
    {ThreatIndicator::Kind::cdhash, std::string(39, 'c'), "Short.CD"},
    {ThreatIndicator::Kind::teamID, "KIVTEAM001", "Kiv.Team"},
    {ThreatIndicator::Kind::teamID, "kivteam001", "Lower.Team"},
    {ThreatIndicator::Kind::bundleID, "com.evil.app", "Kiv.Bundle"},
    {ThreatIndicator::Kind::bundleID, "x", "Short.Bundle"},
};

// The start value of -1 is no possible count, so a bundle that Python did not report cannot pass
// as an empty one.
struct Counts {
    std::int64_t apple = -1;
    std::int64_t kiv = -1;
};

// appleCount and kivCount of each bundle as the independent python reading gives them.
std::vector<Counts> pythonCounts(const std::vector<std::string>& contents, const TempDir& dir) {
    // Python gets the same indicators through a JSON file, so both readings start from the same
    // input.
    Json list = Json::array();
    for (const auto& t : indicators) list.push_back(toJSON(t));
    std::string command = "python3 " + quote(fixtureScript()) + " count " + quote(writeFile(dir / "indicators.json", list.dump()));
    for (const auto& c : contents) command += " " + quote(c);
    test::CommandOutput r = shell(command);
    EXPECT_EQ(r.status, 0);
    std::vector<Counts> counts;
    std::istringstream lines(r.out);
    std::string appleKey, kivKey;
    // The output is read as four words for each bundle: a key, the Apple count, a key, the Kiv
    // count. The keys are skipped over, and reading stops at the first group that does not fit.
    Counts c;
    while (lines >> appleKey >> c.apple >> kivKey >> c.kiv) counts.push_back(c);
    EXPECT_EQ(counts.size(), contents.size());
    // After a mismatch the list is still brought to the expected length, filled up with -1, so
    // callers can index it by bundle without running past the end.
    counts.resize(contents.size());
    return counts;
}

FileCondition executable() {
    FileCondition c;
    c.isExecutable = true;
    return c;
}

// Points into the given lists, which must outlive the result. An unknown name gives null.
const XProtectSignature* signatureNamed(const ThreatLists& lists, const std::string& name) {
    for (const auto& s : lists.signatures)
        if (s.name == name) return &s;
    return nullptr;
}

// The one file condition of a signature made from a single match.
const FileCondition& onlyCondition(const XProtectSignature& s) {
    // Even a single file match is wrapped in an All. Another kind of match makes std::get throw,
    // and an empty All makes at(0) throw, so the test fails instead of reading something wrong.
    // The result refers into the signature.
    const auto& members = std::get<XProtectMatch::All>(s.match).members;
    EXPECT_EQ(members.size(), 1u);
    return std::get<FileCondition>(members.at(0));
}

// The parameter is the format in which the bundle's property lists are written.
class ThreatListsLoad : public ::testing::TestWithParam<std::string> {};

TEST_P(ThreatListsLoad, ReadsEverySourceAsTheIndependentReadingCountsIt) {
    TempDir dir("kiv-lists");
    const std::string contents = dir / "XProtect.bundle/Contents";
    writeBundle(contents, GetParam());
    const ThreatLists lists = ThreatLists::load(contents, indicators, 42);

    const Counts counts = pythonCounts({contents}, dir).front();
    EXPECT_EQ(lists.appleCount(), counts.apple);
    EXPECT_EQ(lists.kivCount(), counts.kiv);

    // Gatekeeper: flags 0 only, blobs lower-cased, duplicates and NULLs dropped.
    EXPECT_EQ(lists.blockedCDHashes, (std::unordered_set<std::string>{"abcdef0123456789abcdef0123456789abcdef01",
                                                                      "00ff00ff00ff00ff00ff00ff00ff00ff00ff00ff"}));
    EXPECT_EQ(lists.blockedTeams, std::unordered_set<std::string>{"TEAMBLOCK1"});

    // Plain identities, the later name winning; a dylib counts as a program.
    EXPECT_EQ(lists.identities, (std::unordered_map<std::string, std::string>{
                                    {"101112131415161718191a1b1c1d1e1f20212223", "Plain.Identity.Later"},
                                    {"a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3", "Dylib.Identity"}}));

    // Names are collected in list order, so this checks the order of the signatures as well as
    // which entries did not become plain identities.
    std::vector<std::string> names;
    for (const auto& s : lists.signatures) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Identity.With.Size", "Identity.With.Pattern", "Identity.Not.Executable",
                                               "Two.Identities", "Odd.Pattern", "NonHex.Pattern", "Empty.Pattern",
                                               "Mixed.Case.Pattern", "Real.Size", "Nested", "Any.Without.Children",
                                               "All.Children.Not.Dictionaries", "MatchType.Not.Text",
                                               "MatchFile.Not.Dictionary", "Identity.As.Text"}));

    // One condition is reused for the checks below. It is reset before each new shape, because a
    // field left over from the last one, such as the size, would make the comparison fail.
    FileCondition c = executable();
    c.identity = "101112131415161718191a1b1c1d1e1f20212223";
    c.size = 4096;
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Identity.With.Size")), c);
    // Reset to an empty condition and not to executable(): this signature is not limited to
    // programs, which keeps it out of the plain identities although it has the same hash.
    c = {};
    c.identity = "101112131415161718191a1b1c1d1e1f20212223";
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Identity.Not.Executable")), c);

    c = executable();
    // A pattern that cannot be read as hex bytes is dropped alone; the name and the program
    // condition of the same entry remain.
    c.name = "odd";
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Odd.Pattern")), c);
    c.name = "nonhex";
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "NonHex.Pattern")), c);
    c = executable();
    // An empty pattern is kept as a present value of no bytes, which is not the same as having no
    // pattern.
    c.pattern = Bytes{};
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Empty.Pattern")), c);
    // Hex digits are read in either case, and two digits make one byte: six digits give these
    // three.
    c.pattern = Bytes{0xAB, 0xCD, 0x0F};
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Mixed.Case.Pattern")), c);
    c = executable();
    c.size = 1234;
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Real.Size")), c);
    c = executable();
    c.pattern = Bytes{0x07, 0x08};
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "MatchType.Not.Text")), c);
    // With a file part that is not a dictionary nothing but the pattern is left, so the program
    // condition is gone too.
    c = {};
    c.pattern = Bytes{0x09, 0x10};
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "MatchFile.Not.Dictionary")), c);
    // An identity given as text instead of data is ignored, while the pattern beside it still
    // counts.
    c = executable();
    c.pattern = Bytes{0x11, 0x12};
    EXPECT_EQ(onlyCondition(*signatureNamed(lists, "Identity.As.Text")), c);

    auto withPattern = [](Bytes p) {
        FileCondition f = executable();
        f.pattern = std::move(p);
        return XProtectMatch(f);
    };
    FileCondition evil = executable();
    evil.name = "evil";
    FileCondition dylib = executable();
    dylib.size = 99;
    // The expected tree has an Any, an All and a plain condition side by side under the outer All.
    // Both kinds of nesting must survive, with the children in their written order.
    const XProtectMatch nested = XProtectMatch::All{{
        XProtectMatch::Any{{withPattern({1, 2}), evil}},
        XProtectMatch::All{{withPattern({3, 4}), dylib}},
        withPattern({5, 6}),
    }};
    EXPECT_EQ(signatureNamed(lists, "Nested")->match, nested);
    // A group without usable children stays in the tree as an empty group of its own kind. An
    // empty Any and an empty All must not be confused: by the usual logic the first matches
    // nothing and the second everything.
    EXPECT_EQ(signatureNamed(lists, "Any.Without.Children")->match,
              XProtectMatch(XProtectMatch::All{{XProtectMatch::Any{}}}));
    EXPECT_EQ(signatureNamed(lists, "All.Children.Not.Dictionaries")->match,
              XProtectMatch(XProtectMatch::All{{XProtectMatch::All{}}}));

    EXPECT_EQ(lists.blockedExtensions,
              (std::unordered_set<std::string>{"TEAM000001|com.bad.ext", "TEAM000002|com.bad.other"}));
    EXPECT_EQ(lists.appleVersion, "5284");

    EXPECT_EQ(lists.kivSHA256, (std::unordered_map<std::string, std::string>{{sha256A, "Later.Name"}}));
    EXPECT_EQ(lists.kivCDHashes, (std::unordered_map<std::string, std::string>{{std::string(40, 'c'), "Kiv.CD"}}));
    EXPECT_EQ(lists.kivTeams, (std::unordered_map<std::string, std::string>{{"KIVTEAM001", "Kiv.Team"}}));
    EXPECT_EQ(lists.kivBundleIDs, (std::unordered_map<std::string, std::string>{{"com.evil.app", "Kiv.Bundle"}}));
    EXPECT_EQ(lists.kivVersion, 42);
    // Two blocked hashes, one blocked team, two plain identities, 15 signatures and two extensions
    // make 22. The written-out sum guards against both readings being wrong in the same way.
    EXPECT_EQ(lists.appleCount(), 2 + 1 + 2 + 15 + 2);
    EXPECT_EQ(lists.kivCount(), 4);
}

// Runs the test above once for each format.
INSTANTIATE_TEST_SUITE_P(BothFormats, ThreatListsLoad, ::testing::Values("xml", "binary"));

TEST(ThreatLists, XMLAndBinaryBundlesLoadAlike) {
    TempDir dir("kiv-lists");
    writeBundle(dir / "xml/Contents", "xml");
    writeBundle(dir / "binary/Contents", "binary");
    // Compares the complete lists, so a difference in a field that the counts do not show is found
    // as well.
    EXPECT_EQ(ThreatLists::load(dir / "xml/Contents", indicators, 1),
              ThreatLists::load(dir / "binary/Contents", indicators, 1));
}

TEST(ThreatLists, WithoutABundleOnlyTheMakersEntriesLoad) {
    TempDir dir("kiv-lists");
    const ThreatLists lists = ThreatLists::load(dir / "missing/Contents", indicators, 7);
    EXPECT_EQ(lists.appleCount(), 0);
    EXPECT_FALSE(lists.appleVersion);
    EXPECT_EQ(lists.kivCount(), 4);
    EXPECT_EQ(lists.kivVersion, 7);
    // With no bundle, no indicators and version 0 the result must equal a default-constructed
    // value, so loading leaves no trace of the failed reads.
    EXPECT_EQ(ThreatLists::load(dir / "missing/Contents", {}, 0), ThreatLists());
}

// One source broken at a time: its own fields come out empty, every other field as in the whole
// bundle, and the independent reading agrees on the counts.
TEST(ThreatLists, EachSourceBrokenAloneLeavesTheOthersWhole) {
    using platform::PropertyList;
    // One way to break a bundle: breakIt damages the file, and clear empties the same source's
    // fields in a copy of the good result to give the expected one.
    struct Case {
        std::string what;
        std::string file;  // relative to Contents; empty for the indicator list
        std::function<void(const std::string& path)> breakIt;
        std::function<void(ThreatLists&)> clear;
    };
    auto remove = [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); };
    auto garbage = [](const std::string& path) { writeFile(path, "this is not what it should be\n"); };
    // The inner function keeps its own copy of the value, since the parameter is gone by the time
    // the case runs.
    auto xml = [](PropertyList value) {
        return [value](const std::string& path) { writeFile(path, value.toXML()); };
    };
    auto clearGatekeeper = [](ThreatLists& l) { l.blockedCDHashes.clear(), l.blockedTeams.clear(); };
    auto clearSignatures = [](ThreatLists& l) { l.identities.clear(), l.signatures.clear(); };
    auto clearExtensions = [](ThreatLists& l) { l.blockedExtensions.clear(); };
    auto clearVersion = [](ThreatLists& l) { l.appleVersion.reset(); };
    // Damage is expected to cost a whole source, not just the bad part: one text entry in
    // XProtect.plist clears all signatures and identities. The database with one table is the
    // exception, as its teams are still read and only the hashes are lost.
    const std::vector<Case> cases = {
        {"gk.db missing", "Resources/gk.db", remove, clearGatekeeper},
        {"gk.db not a database", "Resources/gk.db", garbage, clearGatekeeper},
        {"gk.db without its tables", "Resources/gk.db",
         [&](const std::string& p) { remove(p), makeGatekeeper(p, "CREATE TABLE other (x);"); }, clearGatekeeper},
        {"gk.db with one table", "Resources/gk.db",
         [&](const std::string& p) {
             // The copied database is removed first; otherwise sqlite3 would open it, find
             // blocked_teams already there and fail.
             remove(p), makeGatekeeper(p, "CREATE TABLE blocked_teams (team_id TEXT, flags INTEGER);"
                                          "INSERT INTO blocked_teams VALUES ('TEAMBLOCK1', 0);");
         },
         [](ThreatLists& l) { l.blockedCDHashes.clear(); }},
        {"XProtect.plist missing", "Resources/XProtect.plist", remove, clearSignatures},
        {"XProtect.plist unreadable", "Resources/XProtect.plist", garbage, clearSignatures},
        {"XProtect.plist a dictionary", "Resources/XProtect.plist", xml(PropertyList::Dictionary{}), clearSignatures},
        {"XProtect.plist with a text entry", "Resources/XProtect.plist",
         xml(PropertyList::Array{PropertyList::Dictionary{}, "entry"}), clearSignatures},
        {"meta missing", "Resources/XProtect.meta.plist", remove, clearExtensions},
        {"meta unreadable", "Resources/XProtect.meta.plist", garbage, clearExtensions},
        {"meta an array", "Resources/XProtect.meta.plist", xml(PropertyList::Array{}), clearExtensions},
        {"meta block list not a dictionary", "Resources/XProtect.meta.plist",
         xml(PropertyList::Dictionary{{"ExtensionBlacklist", PropertyList::Array{}}}), clearExtensions},
        {"Info.plist missing", "Info.plist", remove, clearVersion},
        {"Info.plist unreadable", "Info.plist", garbage, clearVersion},
        {"Info.plist version a number", "Info.plist",
         xml(PropertyList::Dictionary{{"CFBundleShortVersionString", 5284}}), clearVersion},
    };
    TempDir dir("kiv-lists");
    writeBundle(dir / "whole/Contents", "binary");
    const ThreatLists whole = ThreatLists::load(dir / "whole/Contents", indicators, 3);
    std::vector<std::string> folders;
    std::vector<std::int64_t> appleCounts;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        // Each case gets a fresh copy in a numbered folder, so the damage of one case cannot reach
        // the next or the whole bundle.
        const std::string contents = dir / ("broken" + std::to_string(k) + "/Contents");
        std::filesystem::create_directories(contents);
        std::filesystem::copy(dir / "whole/Contents", contents, std::filesystem::copy_options::recursive);
        c.breakIt(contents + "/" + c.file);
        // Starting from the whole result means that a field the case does not clear must come out
        // unchanged, including the indicators and the version.
        ThreatLists expected = whole;
        c.clear(expected);
        const ThreatLists lists = ThreatLists::load(contents, indicators, 3);
        EXPECT_EQ(lists, expected);
        folders.push_back(contents);
        appleCounts.push_back(lists.appleCount());
    }
    // Python is started once for all folders, after the loop. The folders were added in case
    // order, so index k means the same case in both lists.
    const std::vector<Counts> independent = pythonCounts(folders, dir);
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(appleCounts[k], independent[k].apple) << cases[k].what;

    // The indicators are the one source that is not a file, so they are left out through the
    // argument. Apple's fields and version 3 must stay.
    ThreatLists withoutIndicators = whole;
    withoutIndicators.kivSHA256.clear(), withoutIndicators.kivCDHashes.clear(), withoutIndicators.kivTeams.clear(),
        withoutIndicators.kivBundleIDs.clear();
    EXPECT_EQ(ThreatLists::load(dir / "whole/Contents", {}, 3), withoutIndicators);
}

TEST(ThreatLists, LoadingCompilesTheSignaturesOnce) {
    TempDir dir("kiv-lists");
    writeBundle(dir / "b/Contents", "xml");
    const ThreatLists lists = ThreatLists::load(dir / "b/Contents", {}, 0);
    // Must hold before the next line looks through the index.
    ASSERT_TRUE(lists.signatureIndex);
    EXPECT_TRUE(lists.signatureIndex->isFor(lists.signatures));
    // The copy still carries the index made for the full list, so after one signature is removed
    // isFor must tell that the two no longer belong together.
    ThreatLists changed = lists;
    changed.signatures.pop_back();
    EXPECT_FALSE(changed.signatureIndex->isFor(changed.signatures));
}

}  // namespace
}  // namespace kiv
