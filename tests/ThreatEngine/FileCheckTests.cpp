/*
 * Checks how ThreatChecker judges one file at a time: what it takes for a Mach-O program, which
 * digests it computes, which of several matching lists gives the answer, and which files it leaves
 * unopened. Each test writes files into a temporary folder, fills a ThreatLists in memory and
 * compares the results with fixed expectations. Expected digests come from sha256sum and sha1sum,
 * so the checker's own hashing is not measured against itself. A file must have its final bytes
 * before its digest goes into a list. A fake signer and a fake metadata source supply signatures
 * and cloud-only marks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "PlatformKit/CodeSigning.h"
#include "PlatformKit/FileMetadata.h"
#include "ThreatEngine/ThreatChecker.h"
#include "ThreatTestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using test::digestBy;
using test::machO;
using test::TempDir;
using test::writeFile;

// Bytes after the given ones are 0x5A, not zero, and values beyond size are dropped. The
// little-endian universal case thus has 5A 5A 5A 5A where a count would stand and is still
// expected to pass, so the count limits are not applied to that byte order.
std::string bytesOf(std::initializer_list<int> values, std::size_t size) {
    std::string out(size, '\x5A');
    std::size_t k = 0;
    for (int v : values)
        if (k < size) out[k++] = static_cast<char>(v);
    return out;
}

TEST(MachOTest, TheFirstBytesDecide) {
    struct Case {
        const char* what;
        std::string bytes;
        bool expected;
    };
    // After CA FE BA BE the next four bytes form a big-endian count, and 1 to 19 is accepted. A
    // Java class file begins with the same four bytes; its 0x34 reads as 52 and falls outside. The
    // bytes 1, 0, 0, 0 read as 16,777,216, which catches a check that looks at the last byte alone
    // or swaps the order.
    const std::vector<Case> cases = {
        {"32-bit big-endian", bytesOf({0xFE, 0xED, 0xFA, 0xCE}, 64), true},
        {"64-bit big-endian", bytesOf({0xFE, 0xED, 0xFA, 0xCF}, 64), true},
        {"32-bit little-endian", bytesOf({0xCE, 0xFA, 0xED, 0xFE}, 64), true},
        {"64-bit little-endian", bytesOf({0xCF, 0xFA, 0xED, 0xFE}, 64), true},
        {"universal, little-endian", bytesOf({0xBE, 0xBA, 0xFE, 0xCA}, 64), true},
        {"universal with 0 architectures", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0}, 64), false},
        {"universal with 1 architecture", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 1}, 64), true},
        {"universal with 2 architectures", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 2}, 64), true},
        {"universal with 19 architectures", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 19}, 64), true},
        {"universal with 20 architectures", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 20}, 64), false},
        {"a Java class file", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0x34}, 64), false},
        {"a count in the high byte", bytesOf({0xCA, 0xFE, 0xBA, 0xBE, 1, 0, 0, 0}, 64), false},
        {"CA FE BA BF", bytesOf({0xCA, 0xFE, 0xBA, 0xBF, 0, 0, 0, 1}, 64), false},
        {"an ELF program", bytesOf({0x7F, 'E', 'L', 'F', 2, 1, 1, 0}, 64), false},
        {"exactly 8 bytes", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1}, 8), true},
        {"7 bytes", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0}, 7), false},
        {"empty", "", false},
    };
    TempDir dir("kiv-macho");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::string path = writeFile(dir / std::to_string(k), cases[k].bytes);
        EXPECT_EQ(ThreatChecker::isMachO(path), cases[k].expected) << cases[k].what;
    }
    test::makeDirs(dir / "folder");
    EXPECT_FALSE(ThreatChecker::isMachO(dir / "folder"));
    EXPECT_FALSE(ThreatChecker::isMachO(dir / "missing"));
    // The files are named after their index in the table, so "3" is the 64-bit little-endian case.
    // Reordering the table changes what this link points to.
    ASSERT_EQ(::symlink((dir / "3").c_str(), (dir / "link").c_str()), 0);
    EXPECT_TRUE(ThreatChecker::isMachO(dir / "link")) << "the test follows a link to a program";
}

TEST(Hashes, EqualTheCoreutilsDigestsAcrossPieceBoundaries) {
    TempDir dir("kiv-hashes");
    // 1048576 is 2 to the power 20. The next size leaves a single byte over and 3000000 is no
    // multiple of it, so a lost or repeated remainder would change the digest.
    for (std::size_t size : {0u, 1u, 1048576u, 1048577u, 3000000u}) {
        const std::string path = writeFile(dir / std::to_string(size), test::randomBytes(size, 7));
        const ThreatChecker::Hashes both = ThreatChecker::hashes(path, true);
        EXPECT_EQ(both.sha256, digestBy("sha256sum", path)) << size;
        EXPECT_EQ(both.sha1, digestBy("sha1sum", path)) << size;
        const ThreatChecker::Hashes one = ThreatChecker::hashes(path, false);
        EXPECT_EQ(one.sha256, both.sha256);
        EXPECT_FALSE(one.sha1);
    }
    // A path that cannot be hashed gives a result without digests, unlike the empty file above,
    // which has real ones.
    EXPECT_EQ(ThreatChecker::hashes(dir / "missing", true), ThreatChecker::Hashes());
    EXPECT_EQ(ThreatChecker::hashes(dir.path(), true), ThreatChecker::Hashes());
}

// Lists that name one file by every test there is, each switched on alone or with others.
struct Naming {
    // The fields stand in the order in which the checker is expected to try the tests. The cases
    // below fill them by position, so moving a field changes the meaning of every row.
    bool kivSHA = false, identity = false, gatekeeperHash = false, kivHash = false, gatekeeperTeam = false,
         kivTeam = false, signature = false;
};

// Shared by the files that carry these bytes and the signatures that look for them, so both sides
// change together.
const std::vector<std::uint8_t> planted = {0x6B, 0x69, 0x76, 0x2D, 0x73, 0x69, 0x67, 0x2D, 0x70, 0x61, 0x74, 0x74};

// Each list gives its entry a different name or source, so the answer shows which list won. The
// path must already hold its final bytes, because both digests are taken here.
ThreatLists listsNaming(const std::string& path, const Naming& n) {
    ThreatLists l;
    const ThreatChecker::Hashes h = {digestBy("sha256sum", path), digestBy("sha1sum", path)};
    if (n.kivSHA) l.kivSHA256[*h.sha256] = "Kiv.SHA";
    if (n.identity) l.identities[*h.sha1] = "XProtect.Identity";
    // The 20 bytes 1 to 20 that signedByBadTeam sets as the unique value, in lowercase hex: 10
    // becomes 0a and 20 becomes 14. The two must stay equal or no hash case can match.
    if (n.gatekeeperHash) l.blockedCDHashes.insert("0102030405060708090a0b0c0d0e0f1011121314");
    if (n.kivHash) l.kivCDHashes["0102030405060708090a0b0c0d0e0f1011121314"] = "Kiv.CDHash";
    if (n.gatekeeperTeam) l.blockedTeams.insert("BADTEAM001");
    if (n.kivTeam) l.kivTeams["BADTEAM001"] = "Kiv.Team";
    if (n.signature) {
        FileCondition c;
        c.isExecutable = true;
        c.pattern = planted;
        l.signatures.push_back({"XProtect.Signature", c});
    }
    return l;
}

std::shared_ptr<platform::FakeCodeSigning> signedByBadTeam(const std::string& path) {
    auto signing = std::make_shared<platform::FakeCodeSigning>();
    platform::SigningInformation info;
    info.identifier = PropertyList("com.example.tool");
    info.teamIdentifier = PropertyList("BADTEAM001");
    info.unique = PropertyList(PropertyList::Data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    signing->set(path, info);
    return signing;
}

TEST(FileCheck, TheFirstTestThatNamesTheFileDecides) {
    TempDir dir("kiv-check");
    std::string program = machO(4096, 3);
    test::plant(program, 1000, planted);
    const std::string path = writeFile(dir / "tool", program);
    // Changing the first byte spoils the Mach-O magic and alters both digests, while the planted
    // bytes at offset 1000 stay. The script therefore differs from the program in little but its
    // kind.
    std::string other = program;
    other[0] = 'X';
    const std::string script = writeFile(dir / "script.sh", other);

    const std::optional<ThreatAnswer> none;
    auto answer = [](std::string name, const char* source) { return std::optional<ThreatAnswer>({name, source, {}}); };
    struct Case {
        const char* what;
        Naming naming;
        std::optional<ThreatAnswer> program, script;
    };
    // Each row after the second switches off one more test from the front, so the expected answer
    // moves to the next in line. With the first two off, for example, the Gatekeeper hash wins
    // although four later tests match as well.
    const std::vector<Case> cases = {
        {"nothing", {}, none, none},
        {"everything: the maker's SHA-256 first", {true, true, true, true, true, true, true},
         answer("Kiv.SHA", ThreatChecker::kivSource), none},
        {"identity before signing facts", {false, true, true, true, true, true, true},
         answer("XProtect.Identity", ThreatChecker::xprotectSource), none},
        {"Gatekeeper hash before the maker's", {false, false, true, true, true, true, true},
         answer("A program Apple blocks", ThreatChecker::gatekeeperSource), none},
        {"the maker's hash before teams", {false, false, false, true, true, true, true},
         answer("Kiv.CDHash", ThreatChecker::kivSource), none},
        {"Gatekeeper team before the maker's", {false, false, false, false, true, true, true},
         answer("A program from a developer Apple blocks (BADTEAM001)", ThreatChecker::gatekeeperSource), none},
        {"the maker's team before signatures", {false, false, false, false, false, true, true},
         answer("Kiv.Team", ThreatChecker::kivSource), none},
        {"a content signature last", {false, false, false, false, false, false, true},
         answer("XProtect.Signature", ThreatChecker::xprotectSource), none},
    };
    for (const Case& c : cases) {
        ThreatLists lists = listsNaming(path, c.naming);
        // The script carries the program's names too; only the maker's SHA-256 list could name it.
        lists.identities[digestBy("sha1sum", script)] = "Script.Identity";
        auto signing = signedByBadTeam(path);
        signing->set(script, *signing->signingInformation(path));
        const ThreatChecker checker(lists, {.signing = signing});
        EXPECT_EQ(checker.checkFile(path, false), c.program) << c.what;
        EXPECT_EQ(checker.checkFile(script, true), c.script) << c.what;
    }
    // The counterpart to the loop: a file that is no program does get an answer once its own
    // SHA-256 is listed and all files are asked for.
    ThreatLists listsScript;
    listsScript.kivSHA256[digestBy("sha256sum", script)] = "Kiv.Script";
    EXPECT_EQ(ThreatChecker(listsScript).checkFile(script, true), answer("Kiv.Script", ThreatChecker::kivSource));
}

// Sizes at both sides of every bound; large files are sparse, so they cost no disk.
TEST(FileCheck, SizeBoundsAtBothSides) {
    TempDir dir("kiv-bounds");
    struct Case {
        const char* what;
        std::int64_t size;
        bool program;
        bool allFiles;
        bool byContents;  // named by a content signature only, else by the maker's SHA-256 list
        bool found;
        // Tells a file refused by its size alone from one that was opened and then gave no answer.
        bool opened;
    };
    // Programs count from 16 to 200,000,000 bytes, and outside that range the file is not even
    // opened. A script one byte over its bound of 20,000,000 is still opened, as is one met when
    // only programs are wanted.
    const std::vector<Case> cases = {
        {"15-byte program", 15, true, false, false, false, false},
        {"16-byte program", 16, true, false, false, true, true},
        {"200,000,000-byte program", 200'000'000, true, false, false, true, true},
        {"200,000,001-byte program", 200'000'001, true, false, false, false, false},
        {"20,000,000-byte script", 20'000'000, false, true, false, true, true},
        {"20,000,001-byte script", 20'000'001, false, true, false, false, true},
        {"10,000,000-byte script, all files", 10'000'000, false, true, false, true, true},
        {"10,000,000-byte script, programs only", 10'000'000, false, false, false, false, true},
        {"2,000,000-byte program, signature at the end", 2'000'000, true, false, true, true, true},
        {"2,000,001-byte program, signature at the end", 2'000'001, true, false, true, false, true},
    };
    FileCondition tail;
    tail.isExecutable = true;
    tail.pattern = planted;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string path = dir / ("f" + std::to_string(k));
        std::string head = c.program ? machO(std::min<std::int64_t>(c.size, 64), 5) : "#!/bin/sh\necho hi\n";
        head.resize(std::min<std::int64_t>(c.size, 64));
        test::writeSparse(path, head, c.size);
        if (c.byContents) {
            int fd = ::open(path.c_str(), O_WRONLY);
            // Puts the 12 bytes at the very end. At 2,000,000 bytes they fill offsets 1,999,988 to
            // 1,999,999; one byte more and the last of them lies at offset 2,000,000, where no
            // match is expected.
            ASSERT_EQ(::pwrite(fd, planted.data(), planted.size(), c.size - static_cast<off_t>(planted.size())),
                      static_cast<ssize_t>(planted.size()));
            ::close(fd);
        }
        ThreatLists lists;
        if (c.byContents) {
            lists.signatures.push_back({"Tail.Signature", tail});
            // Keeps the SHA-256 list from being empty without matching the file, so only the
            // signature can name it.
            lists.kivSHA256[std::string(64, 'f')] = "Unrelated";
        } else {
            lists.kivSHA256[digestBy("sha256sum", path)] = "Listed";
        }
        // Must come after the digest and the planting above, since those open the file too.
        const test::OpenWatch watch(path);
        EXPECT_EQ(ThreatChecker(lists).checkFile(path, c.allFiles).has_value(), c.found) << c.what;
        EXPECT_EQ(watch.opened(), c.opened) << c.what;
    }
}

TEST(FileCheck, WithoutTheMakersSHA256ListOnlyProgramsGoOn) {
    TempDir dir("kiv-check");
    const std::string script = writeFile(dir / "run.sh", "#!/bin/sh\necho hello there\n");
    const std::string program = writeFile(dir / "tool", machO(5000, 8));
    ThreatLists lists;
    lists.identities[digestBy("sha1sum", program)] = "Known.Tool";
    lists.identities[digestBy("sha1sum", script)] = "Known.Script";
    const ThreatChecker checker(lists);
    // The script's SHA-1 is listed just as the program's is, so the missing answer comes from its
    // kind and not from a missing entry.
    EXPECT_FALSE(checker.checkFile(script, true));
    EXPECT_EQ(checker.checkFile(program, false), (ThreatAnswer{"Known.Tool", ThreatChecker::xprotectSource, {}}));
}

TEST(FileCheck, LinksAndCloudOnlyFilesGiveNoAnswer) {
    TempDir dir("kiv-check");
    const std::string path = writeFile(dir / "tool", machO(4096, 9));
    ThreatLists lists;
    lists.kivSHA256[digestBy("sha256sum", path)] = "Listed";
    ASSERT_EQ(::symlink(path.c_str(), (dir / "link").c_str()), 0);
    auto metadata = std::make_shared<platform::FakeFileMetadataSource>();
    const ThreatChecker plain(lists);
    EXPECT_TRUE(plain.checkFile(path, true));
    // Unlike isMachO, which follows a link to a program, checkFile gives no answer for the link,
    // though the file behind it is listed and was found one line earlier.
    EXPECT_FALSE(plain.checkFile(dir / "link", true));
    EXPECT_FALSE(plain.checkFile(dir / "missing", true));

    metadata->setDataless(path, true);
    const ThreatChecker checker(lists, {.metadata = metadata});
    const test::OpenWatch watch(path);
    EXPECT_FALSE(checker.checkFile(path, true));
    EXPECT_FALSE(watch.opened()) << "a cloud-only file is never opened";
}

// Nothing that is not a regular file is read, however it is reached: a FIFO or a terminal
// would hold the open or the read for ever.
TEST(FileCheck, FIFOsAndTerminalsPassAtOnce) {
    const test::HangGuard guard;
    TempDir dir("kiv-fifo");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "to-fifo").c_str()), 0);
    const test::Terminal terminal;
    ASSERT_EQ(::symlink(terminal.path().c_str(), (dir / "to-terminal").c_str()), 0);
    ThreatLists lists;
    // Matches nothing, but the list must not be empty: without any SHA-256 entry, files that are
    // not programs drop out early and the test would prove less.
    lists.kivSHA256[std::string(64, 'e')] = "Something";
    const ThreatChecker checker(lists);
    for (const char* name : {"fifo", "to-fifo", "to-terminal"}) {
        EXPECT_FALSE(ThreatChecker::isMachO(dir / name)) << name;
        EXPECT_EQ(ThreatChecker::hashes(dir / name, true), ThreatChecker::Hashes()) << name;
        EXPECT_FALSE(checker.checkFile(dir / name, true)) << name;
    }
}

TEST(FileCheck, AFileSwappedForAFIFOAfterItsStatusPassesAtOnce) {
    const test::HangGuard guard;
    TempDir dir("kiv-swap");
    const std::string path = writeFile(dir / "swapped", machO(4096, 10));
    ThreatLists lists;
    // With the original digest listed, a checker that still got to read the old contents would
    // give an answer and fail the test.
    lists.kivSHA256[digestBy("sha256sum", path)] = "Listed";
    const ThreatChecker checker(lists, {.metadata = std::make_shared<test::SwappingMetadata>()});
    EXPECT_FALSE(checker.checkFile(path, true));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the swap happened";
}

TEST(FileCheck, ManyChecksAtOnceEachAnswerAsAlone) {
    TempDir dir("kiv-parallel");
    ThreatLists lists;
    FileCondition c;
    c.isExecutable = true;
    c.pattern = planted;
    lists.signatures.push_back({"Planted", c});
    std::vector<std::string> paths;
    for (int k = 0; k < 48; ++k) {
        // Every fourth file is random bytes and the rest are programs. The pattern is planted
        // before the file is written, so the digest listed below covers it.
        std::string bytes = k % 4 == 3 ? test::randomBytes(3000 + 977 * k, k) : machO(3000 + 977 * k, k);
        if (k % 3 == 0) test::plant(bytes, bytes.size() / 2, planted);
        paths.push_back(writeFile(dir / ("f" + std::to_string(k)), bytes));
        if (k % 5 == 0) lists.kivSHA256[digestBy("sha256sum", paths.back())] = "Listed." + std::to_string(k);
    }
    const ThreatChecker checker(lists);
    std::vector<std::optional<ThreatAnswer>> alone;
    for (const auto& p : paths) alone.push_back(checker.checkFile(p, true));
    // The signature alone names 12 files: 16 carry the pattern, but 3, 15, 27 and 39 are not
    // programs. The ten listed digests bring the total to 19, so more than 12 shows that both
    // kinds of match take part.
    EXPECT_GT(std::count_if(alone.begin(), alone.end(), [](const auto& a) { return a.has_value(); }), 12);

    std::vector<std::thread> threads;
    // One counter for each thread, so the threads write to separate elements and need no lock.
    // They are read only after every join.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round)
                for (std::size_t k = 0; k < paths.size(); ++k) {
                    // Starts each thread at another file, so different files are checked at the
                    // same moment: thread 1 begins at 7, and thread 7 at 49 % 48 = 1.
                    const std::size_t i = (k + static_cast<std::size_t>(t) * 7) % paths.size();
                    if (checker.checkFile(paths[i], true) != alone[i]) ++mismatches[t];
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace kiv
