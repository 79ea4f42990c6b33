/*
 * Checks how signature conditions are judged, both directly through matches() on an ExaminedFile
 * and through ThreatChecker::checkFile on files on disk. The fixture plants two byte patterns in
 * one program and keeps its contents, its digest and a copy whose first bytes no longer mark it as
 * Mach-O. Conditions are put together from optional fields and nested with All and Any. Further
 * tests cover which of several matching signatures names the file, signatures replaced after
 * indexing, and an entry loaded from a property list.
 */
#include <gtest/gtest.h>

#include "ThreatEngine/ThreatChecker.h"
#include "ThreatTestSupport.h"

namespace kiv {
namespace {

using test::digestBy;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;
using All = XProtectMatch::All;
using Any = XProtectMatch::Any;

const Bytes inside = {0x64, 0x72, 0x6F, 0x70, 0x70, 0x65, 0x72, 0x2D, 0x6D, 0x61, 0x72, 0x6B};
// This pattern is never planted. It is as long as the other, twelve bytes, so its failure to match
// cannot be blamed on its length.
const Bytes elsewhere = {0x6E, 0x6F, 0x77, 0x68, 0x65, 0x72, 0x65, 0x2D, 0x74, 0x6F, 0x2D, 0x62};

// The order of the fields matters: some cases fill them by position, as name, size, pattern,
// identity.
struct Part {
    std::optional<std::string> name;
    std::optional<std::int64_t> size;
    std::optional<Bytes> pattern;
    std::optional<std::string> identity;
    bool executable = true;
};

// A field left out stays unset in the condition and is not compared, while an empty pattern is set
// and makes the condition fail.
XProtectMatch condition(const Part& p) {
    FileCondition c;
    c.isExecutable = p.executable;
    c.name = p.name;
    c.size = p.size;
    c.pattern = p.pattern;
    c.identity = p.identity;
    return c;
}

// One program with two marks, at the very start of its body and at its very end, checked both by
// the signature's own evaluation and through the checker's one pass over the contents.
class ContentSignatures : public ::testing::Test {
protected:
    // Both marks are planted before the contents and the digest are taken, so the bytes in memory,
    // the file and sha1_ all describe the same program.
    void SetUp() override {
        std::string bytes = test::machO(70000, 21);
        test::plant(bytes, 8, inside);
        // The mark takes up the last ten bytes, so a search that stops one position early would
        // miss it.
        test::plant(bytes, bytes.size() - ending.size(), ending);
        contents_ = Bytes(bytes.begin(), bytes.end());
        path_ = test::writeFile(dir_ / "dropper", bytes);
        sha1_ = digestBy("sha1sum", path_);
        std::string other = bytes;
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x escape. Only bytes 0 to 3 change; the marks, the first at byte 8, stay in
        // place.
        other.replace(0, 4, "\x7F" "ELF");
        script_ = test::writeFile(dir_ / "dropper.bin", other);
    }

    // The contents are a view into contents_, not a copy, so the result must not outlive the
    // fixture or a change to that vector.
    ExaminedFile examined(bool isMachO) const {
        return {"dropper", static_cast<std::int64_t>(contents_.size()), isMachO, sha1_,
                std::span<const std::uint8_t>(contents_)};
    }

    // The signature is pushed without a call to indexSignatures, so the checker has to work from
    // lists that were never indexed.
    bool throughChecker(const XProtectMatch& match, const std::string& path) const {
        ThreatLists lists;
        lists.signatures.push_back({"Case", match});
        return ThreatChecker(lists).checkFile(path, false).has_value();
    }

    const Bytes ending = {0x0B, 0x0A, 0x0D, 0x0F, 0x0E, 0x0E, 0x0D, 0x01, 0x02, 0x03};
    TempDir dir_{"kiv-signatures"};
    Bytes contents_;
    std::string path_, script_, sha1_;
};

TEST_F(ContentSignatures, EachFieldAllAnyAndNesting) {
    const XProtectMatch yes = condition({.pattern = inside});
    const XProtectMatch no = condition({.pattern = elsewhere});
    const std::int64_t size = static_cast<std::int64_t>(contents_.size());
    struct Case {
        const char* what;
        XProtectMatch match;
        bool expected;
    };
    // Empty conditions, empty patterns, All{} and Any{} all count as not matching, although "all
    // of nothing" would usually be true. In "nested" the pattern and the size hold, so the inner
    // All makes Any true, and the ending completes the outer All. With size 1 the inner All fails,
    // Any has nothing left, and the outer All fails although its second part holds.
    const std::vector<Case> cases = {
        {"pattern inside", yes, true},
        {"pattern not inside", no, false},
        {"pattern at the very end", condition({.pattern = ending}), true},
        {"pattern longer than the file", condition({.pattern = Bytes(contents_.size() + 1, 0x41)}), false},
        {"the whole file as pattern", condition({.pattern = contents_}), true},
        {"name", condition({.name = "dropper"}), true},
        {"another name", condition({.name = "Dropper"}), false},
        {"size", condition({.size = size}), true},
        {"another size", condition({.size = size + 1}), false},
        {"identity", condition({.identity = sha1_}), true},
        {"another identity", condition({.identity = std::string(40, '0')}), false},
        {"every field agreeing", condition({"dropper", size, inside, sha1_}), true},
        {"every field but the name", condition({"other", size, inside, sha1_}), false},
        {"a non-executable type", condition({.name = "dropper", .executable = false}), false},
        {"no field at all", condition({}), false},
        {"an empty pattern", condition({.pattern = Bytes{}}), false},
        {"an empty pattern with a name that agrees", condition({.name = "dropper", .pattern = Bytes{}}), false},
        {"all of nothing", All{}, false},
        {"any of nothing", Any{}, false},
        {"all, both holding", All{{yes, condition({.name = "dropper"})}}, true},
        {"all, one failing", All{{yes, no}}, false},
        {"any, one holding", Any{{no, yes}}, true},
        {"any, none holding", Any{{no, no}}, false},
        {"nested", All{{Any{{no, All{{yes, condition({.size = size})}}}}, condition({.pattern = ending})}}, true},
        {"nested, the inner all failing", All{{Any{{no, All{{yes, condition({.size = 1})}}}}, yes}}, false},
        {"nested empty lists", Any{{All{}, Any{}}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.match.matches(examined(true)), c.expected) << c.what;
        // The contents, name, size and digest are the same and only the Mach-O flag differs, so
        // even conditions that otherwise agree must fail.
        EXPECT_FALSE(c.match.matches(examined(false))) << c.what;
        EXPECT_EQ(throughChecker(c.match, path_), c.expected) << c.what;
        EXPECT_FALSE(throughChecker(c.match, script_)) << c.what << ": no program";
    }
    // Stands for a file whose contents and digest were not obtained. Conditions that need either
    // must fail, while one on the name alone can still hold.
    ExaminedFile unread = examined(true);
    unread.contents.reset();
    unread.sha1.reset();
    EXPECT_FALSE(yes.matches(unread));
    EXPECT_FALSE(condition({.identity = sha1_}).matches(unread));
    EXPECT_TRUE(condition({.name = "dropper"}).matches(unread));
}

TEST_F(ContentSignatures, TheFirstSignatureInListOrderNamesTheFile) {
    ThreatLists lists;
    lists.signatures = {{"First.NoMatch", condition({.pattern = elsewhere})},
                        {"Second", condition({.pattern = ending})},
                        {"Third", condition({.pattern = inside})}};
    // Second and Third both match. Second wins by its place in the list, although its pattern lies
    // at the end of the file and Third's near the start.
    EXPECT_EQ(ThreatChecker(lists).checkFile(path_, false),
              (ThreatAnswer{"Second", ThreatChecker::xprotectSource, {}}));
    std::swap(lists.signatures[1], lists.signatures[2]);
    // The swap changes the order but not the number of signatures, so the index is rebuilt before
    // the next check.
    lists.indexSignatures();
    EXPECT_EQ(ThreatChecker(lists).checkFile(path_, false)->name, "Third");
}

// A stale index would answer from signatures the lists no longer hold.
TEST_F(ContentSignatures, ChangedSignaturesAreCompiledAfresh) {
    ThreatLists lists;
    lists.signatures = {{"Old", condition({.pattern = inside})}};
    lists.indexSignatures();
    // The new list is as long as the old one and is deliberately not indexed again, so comparing
    // lengths would not reveal the change. Old's pattern is in the file and New's is not, so any
    // answer would come from the old index.
    lists.signatures = {{"New", condition({.pattern = elsewhere})}};
    EXPECT_FALSE(ThreatChecker(lists).checkFile(path_, false));
}

// An XProtect entry with an empty "Pattern" and a program type loads as written, and names
// nothing: an empty byte sequence would be found in every program.
TEST_F(ContentSignatures, AnEmptyPatternFromTheListNamesNothing) {
    TempDir bundle("kiv-empty-pattern");
    // Python's plistlib writes the list, so loading is tested on a real property list file rather
    // than on structures built in memory.
    const std::string script = "import plistlib, sys\n"
                               "entry = {'Description': 'Empty', 'Matches': [{'MatchFile': "
                               "{'NSURLTypeIdentifierKey': 'public.unix-executable'}, 'Pattern': ''}]}\n"
                               "plistlib.dump([entry], open(sys.argv[1], 'wb'))\n";
    test::writeFile(bundle / "make.py", script);
    test::makeDirs(bundle / "Contents/Resources");
    ASSERT_EQ(test::shell("python3 " + test::quote(bundle / "make.py") + " " +
                          test::quote(bundle / "Contents/Resources/XProtect.plist"))
                  .status,
              0);
    const ThreatLists lists = ThreatLists::load(bundle / "Contents", {}, 0);
    // The entry must really have been loaded; otherwise the missing answer below would prove
    // nothing about empty patterns.
    ASSERT_EQ(lists.signatures.size(), 1u);
    EXPECT_EQ(lists.appleCount(), 1);
    EXPECT_FALSE(ThreatChecker(lists).checkFile(path_, false));
}

}  // namespace
}  // namespace kiv
