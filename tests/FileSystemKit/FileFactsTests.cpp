/*
 * Checks the file-fact lookups in two ways: against real files in a temporary directory, where
 * lstat and lsetxattr supply the expected facts, and against in-memory fakes, which make odd
 * sizes, broken encodings and hostile property lists cheap to set up. Small helpers build
 * attribute values as raw bytes; table-driven tests store those in a fake reader and ask the
 * lookup for them back. The real-file tests need a file system that accepts user extended
 * attributes, and the first of them gives a link to another owner, which takes privilege. The last
 * test turns on the process-wide download policy, first with fakes and then with the platform's
 * own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "FileSystemKit/FileFacts.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

// The view's length decides what is copied, so bytes such as \xff or a NUL inside the text are
// kept and no terminator is added.
std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

// A binary property list of `depth` lists, each holding the next: small on disk, but a parser that
// follows it by recursion runs out of stack.
std::vector<std::uint8_t> nestedBinaryLists(std::uint32_t depth) {
    // Objects come first, then the offset table, then the trailer. For depth 2 the header fills
    // bytes 0 to 7, the outer list is A1 00 00 00 01 at offset 8, the empty inner list is A0 at
    // offset 13, and the table starts at 14.
    std::vector<std::uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Appends the low `bytes` bytes of v, highest first: bigEndian(258, 4) adds 00 00 01 02.
    auto bigEndian = [&out](std::uint64_t v, int bytes) {
        for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    std::vector<std::uint64_t> offsets;
    for (std::uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(out.size());
        if (i + 1 < depth) {
            // The low four bits of the marker hold the item count, here one; the item is the
            // number of the next list, written in the four bytes that the trailer announces.
            out.push_back(0xA1);
            bigEndian(i + 1, 4);
        } else {
            // The last list is empty, which ends the chain without a reference to a list that does
            // not exist.
            out.push_back(0xA0);
        }
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t o : offsets) bigEndian(o, 4);
    // The trailer is 32 bytes: six zeros, the width of an offset, the width of a reference, then
    // the object count, the top object (list 0) and the table's position. Both widths are 4
    // because 100000 lists do not fit two-byte numbers.
    out.insert(out.end(), 6, 0);
    out.push_back(4);
    out.push_back(4);
    bigEndian(depth, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return out;
}

// Takes over the node and frees it, so a node can be passed here once and must not be used
// afterwards.
std::vector<std::uint8_t> plistBytes(plist_t node, bool binary) {
    char* data = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(node, &data, &length);
    else
        plist_to_xml(node, &data, &length);
    // Copied by length before the library's buffer is freed; a binary list can contain NUL bytes,
    // so it cannot be read as a C string.
    std::vector<std::uint8_t> out(data, data + length);
    std::free(data);
    plist_free(node);
    return out;
}

// The list owns the strings appended to it, and the caller owns the list, until it goes to
// plistBytes or into another list.
plist_t stringList(std::initializer_list<const char*> items) {
    plist_t list = plist_new_array();
    for (const char* s : items) plist_array_append_item(list, plist_new_string(s));
    return list;
}

TEST(FileFacts, AnswersWithoutFollowingLinks) {
    test::TempDir dir;
    test::writeFile(dir / "file", "data");
    test::makeDirs(dir / "folder");
    // The target is relative to the link's own folder, so this one leads to a real directory;
    // isDirectory must still say no.
    ASSERT_EQ(::symlink("folder", (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    // lchown changes the link itself. A lookup that followed it would find no target, and the
    // unusual owner tells the link apart from what the test runner creates.
    ASSERT_EQ(::lchown((dir / "dangling").c_str(), 65534, 65534), 0);

    struct Case {
        std::string name;
        bool exists, isDirectory, isSymlink;
    } cases[] = {{"file", true, false, false},
                 {"folder", true, true, false},
                 {"to-folder", true, false, true},
                 {"dangling", true, false, true},
                 {"missing", false, false, false}};
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        EXPECT_EQ(FileFacts::exists(path), c.exists) << c.name;
        EXPECT_EQ(FileFacts::isDirectory(path), c.isDirectory) << c.name;
        EXPECT_EQ(FileFacts::isSymlink(path), c.isSymlink) << c.name;
        EXPECT_FALSE(FileFacts::isDataless(path)) << c.name;
        struct stat st;
        if (!c.exists) {
            EXPECT_FALSE(FileFacts::identity(path)) << c.name;
            EXPECT_FALSE(FileFacts::ownerID(path)) << c.name;
            EXPECT_FALSE(FileFacts::modificationDate(path)) << c.name;
            EXPECT_TRUE(FileFacts::whereFroms(path).empty()) << c.name;
            // A missing path has no lstat result to compare with, so the checks below do not
            // apply.
            continue;
        }
        // lstat describes a link rather than its target, which makes it the reference for identity
        // and owner.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        auto id = FileFacts::identity(path);
        ASSERT_TRUE(id) << c.name;
        EXPECT_EQ(id->device, static_cast<std::int64_t>(st.st_dev)) << c.name;
        EXPECT_EQ(id->inode, st.st_ino) << c.name;  // the link's own inode, not the folder's
        EXPECT_EQ(FileFacts::ownerID(path), st.st_uid) << c.name;
    }
    // Compares with the owner set above, independently of what lstat reported in the loop.
    EXPECT_EQ(FileFacts::ownerID(dir / "dangling"), 65534u);
}

TEST(FileFacts, TimesKeepOrDropTheFraction) {
    test::TempDir dir;
    const std::string path = test::writeFile(dir / "file", "x");
    // Access and modification time both get three quarters of a second, so rounding would give
    // 1700000001 where dropping the fraction gives 1700000000.
    struct timespec times[2] = {{1700000000, 750000000}, {1700000000, 750000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(FileFacts::modificationDate(path), dateFromSeconds(1700000000));
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    auto id = FileFacts::identity(path);
    ASSERT_TRUE(id && id->changeTime);
    // utimensat cannot choose the change time, so the expected value is read back with lstat,
    // nanoseconds included.
    EXPECT_DOUBLE_EQ(*id->changeTime, static_cast<double>(st.st_ctim.tv_sec) + st.st_ctim.tv_nsec / 1e9);
}

TEST(FileFacts, ReadsAttributesUnderTheirLinuxNames) {
    test::TempDir dir;
    const std::string path = test::writeFile(dir / "download.dmg", "x");
    const std::string quarantine = "0083;65a1b2c3;Safari;5F1E2D3C-0000";
    // Ordinary attributes on Linux live under "user."; the lookups below ask for the name without
    // it and must add it themselves.
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.com.apple.quarantine", quarantine.data(), quarantine.size(), 0), 0);
    auto froms = plistBytes(stringList({"https://example.com/app.dmg", "https://example.com/"}), true);
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.com.apple.metadata:kMDItemWhereFroms", froms.data(), froms.size(), 0), 0);

    EXPECT_EQ(FileFacts::quarantineAgent(path), "Safari");
    EXPECT_EQ(FileFacts::whereFroms(path), (std::vector<std::string>{"https://example.com/app.dmg", "https://example.com/"}));
    EXPECT_EQ(FileFacts::extendedAttribute(path, "com.apple.quarantine"), bytesOf(quarantine));
    // An attribute that is not there gives no value, not an empty one.
    EXPECT_FALSE(FileFacts::extendedAttribute(path, "com.apple.missing"));
    EXPECT_EQ(platform::linuxAttributeName("com.apple.quarantine"), "user.com.apple.quarantine");
    // A name that already starts with "user." is left alone, not prefixed twice.
    EXPECT_EQ(platform::linuxAttributeName("user.kiv"), "user.kiv");

    // A link's own attributes are read, never its target's.
    ASSERT_EQ(::symlink("download.dmg", (dir / "link").c_str()), 0);
    // Linux keeps user attributes off symbolic links, so an agent found here could only have come
    // from the target.
    EXPECT_FALSE(FileFacts::quarantineAgent(dir / "link"));
}

TEST(FileFacts, AttributeSizeWindow) {
    platform::FakeExtendedAttributeReader reader;
    // Sizes from 1 to 1048575 bytes are read; an empty value and one of 1024 * 1024 = 1048576
    // bytes both count as no value.
    struct Case {
        const char* name;
        size_t size;
        bool read;
    } cases[] = {{"empty", 0, false}, {"one byte", 1, true}, {"largest", 1048575, true}, {"one mebibyte", 1048576, false}};
    for (const auto& c : cases) {
        reader.set("/f", c.name, std::vector<std::uint8_t>(c.size, 7));
        auto value = FileFacts::extendedAttribute("/f", c.name, reader);
        EXPECT_EQ(value.has_value(), c.read) << c.name;
        if (value) {
            EXPECT_EQ(value->size(), c.size) << c.name;
        }
    }
    // A value that grows or shrinks between the size query and the read is not trusted.
    for (size_t changed : {5u, 20u}) {
        platform::FakeExtendedAttributeReader moving;
        moving.set("/f", "a", std::vector<std::uint8_t>(10, 1));
        // The callback runs between the two steps of one lookup: the size query sees 10 bytes,
        // then the value becomes 5 or 20 bytes long before it is read.
        moving.setAfterSizeQuery([&] { moving.set("/f", "a", std::vector<std::uint8_t>(changed, 2)); });
        EXPECT_FALSE(FileFacts::extendedAttribute("/f", "a", moving)) << changed;
    }
}

TEST(FileFacts, QuarantineAgent) {
    // The agent is the third field between semicolons, and empty fields before it still count, so
    // ";;Finder;;;" gives Finder. Spaces around it are trimmed, the no-break and ideographic ones
    // included, and a field with nothing left gives no agent.
    struct Case {
        std::string value;
        std::optional<std::string> agent;
    } cases[] = {
        {"0083;65a1b2c3; Safari ;UUID", "Safari"},
        {"0083;65a1b2c3;Google Chrome", "Google Chrome"},
        {"0083;65a1b2c3", std::nullopt},
        {"0083;65a1b2c3;;UUID", std::nullopt},
        {"0083;65a1b2c3;  \t ;UUID", std::nullopt},
        {"0083;65a1b2c3;\xc2\xa0Mail\xe3\x80\x80;UUID", "Mail"},  // other space separators
        {"0083;65a1b2c3;\nMail;UUID", "\nMail"},                   // line breaks are kept
        {"0083;65a1b2c3;Saf\xff;UUID", std::nullopt},              // not UTF-8
        {";;Finder;;;", "Finder"},
    };
    for (const auto& c : cases) {
        platform::FakeExtendedAttributeReader reader;
        reader.set("/f", "com.apple.quarantine", bytesOf(c.value));
        EXPECT_EQ(FileFacts::quarantineAgent("/f", reader), c.agent) << c.value;
    }
}

TEST(FileFacts, WhereFroms) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "k", plist_new_string("v"));
    // One item that is not text makes the whole list count for nothing; the address beside the
    // number is not kept.
    plist_t mixed = stringList({"https://a.example/"});
    plist_array_append_item(mixed, plist_new_uint(3));
    std::vector<std::string> many;
    plist_t manyList = plist_new_array();
    // A binary list keeps counts up to 14 in its marker byte and writes longer ones after it, so
    // twenty items take the other path in a parser.
    for (int i = 0; i < 20; ++i) {
        many.push_back("https://a.example/" + std::to_string(i));
        plist_array_append_item(manyList, plist_new_string(many.back().c_str()));
    }
    plist_t nested = plist_new_array();
    plist_array_append_item(nested, stringList({"https://a.example/"}));
    // Building this table uses up dict, mixed, manyList and nested, since plistBytes frees each of
    // them.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> value;
        std::vector<std::string> expected;
    } cases[] = {
        {"binary list", plistBytes(stringList({"https://a.example/x", "https://a.example/"}), true),
         {"https://a.example/x", "https://a.example/"}},
        {"binary list longer than its marker holds", plistBytes(manyList, true), many},
        {"XML list", plistBytes(stringList({"https://b.example/"}), false), {"https://b.example/"}},
        {"single text", plistBytes(plist_new_string("https://a.example/"), true), {}},
        {"dictionary", plistBytes(dict, true), {}},
        {"list with a number", plistBytes(mixed, true), {}},
        {"not a property list", bytesOf("garbage"), {}},
        {"list of lists", plistBytes(nested, true), {}},
        {"lists nested 100000 deep", nestedBinaryLists(100000), {}},
    };
    for (const auto& c : cases) {
        // A new reader for each case, so no value is left over from the case before.
        platform::FakeExtendedAttributeReader reader;
        reader.set("/f", FileFacts::whereFromsAttribute, c.value);
        EXPECT_EQ(FileFacts::whereFroms("/f", reader), c.expected) << c.what;
    }
}

// Linux tools record a download's address in the freedesktop attributes; they count only where
// the file has no macOS list at all, so a macOS list that is present but broken still gives none.
TEST(FileFacts, WhereFromsFallBackToTheFreedesktopAddresses) {
    const auto origin = bytesOf("https://dl.example/a.iso"), referrer = bytesOf("https://example/page");
    // No value here means that the attribute is not set at all, which differs from one that is set
    // but unreadable. The length 21 in the NUL case counts the 20 characters of the address and
    // the NUL, which would be lost if the literal were converted without a length.
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> macList, origin, referrer;
        std::vector<std::string> expected;
    } cases[] = {
        {"origin then referrer", std::nullopt, origin, referrer, {"https://dl.example/a.iso", "https://example/page"}},
        {"referrer alone", std::nullopt, std::nullopt, referrer, {"https://example/page"}},
        {"a value ending in NUL", std::nullopt, bytesOf(std::string("https://dl.example/b\0", 21)), std::nullopt,
         {"https://dl.example/b"}},
        {"not UTF-8", std::nullopt, bytesOf("https://dl.example/\xff"), std::nullopt, {}},
        {"a macOS list wins", plistBytes(stringList({"https://mac.example/"}), true), origin, referrer,
         {"https://mac.example/"}},
        {"a broken macOS list is no list", bytesOf("garbage"), origin, referrer, {}},
    };
    for (const auto& c : cases) {
        platform::FakeExtendedAttributeReader reader;
        if (c.macList) reader.set("/f", FileFacts::whereFromsAttribute, *c.macList);
        if (c.origin) reader.set("/f", FileFacts::originAttribute, *c.origin);
        if (c.referrer) reader.set("/f", FileFacts::referrerAttribute, *c.referrer);
        EXPECT_EQ(FileFacts::whereFroms("/f", reader), c.expected) << c.what;
    }

    // The real attributes, under their own names.
    test::TempDir dir;
    const std::string path = test::writeFile(dir / "fetched.iso", "x");
    // Only the origin is set on the real file, so the list has one entry and nothing stands in for
    // the referrer.
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
    EXPECT_EQ(FileFacts::whereFroms(path), (std::vector<std::string>{"https://dl.example/a.iso"}));
}

TEST(FileFacts, WhatLinuxDoesNotRecordComesFromTheMetadataSource) {
    test::TempDir dir;
    const std::string path = test::writeFile(dir / "doc.pages", "x");
    // Without a metadata source passed in, Linux has no last-opened date to offer and no file
    // counts as dataless.
    EXPECT_FALSE(FileFacts::lastOpened(path));
    EXPECT_FALSE(FileFacts::isDataless(path));

    platform::FakeFileMetadataSource metadata;
    metadata.setLastUsedDate(path, dateFromSeconds(1650000000));
    metadata.setDataless(path, true);
    // This path is never created: the source calls it dataless, yet the lookup must say no.
    metadata.setDataless(dir / "gone", true);
    EXPECT_EQ(FileFacts::lastOpened(path, metadata), dateFromSeconds(1650000000));
    EXPECT_TRUE(FileFacts::isDataless(path, metadata));
    EXPECT_FALSE(FileFacts::isDataless(dir / "gone", metadata));  // lstat must succeed first
}

TEST(CloudGuard, SetsTheProcessPolicy) {
    platform::FakeIOPolicy policy;
    EXPECT_FALSE(CloudGuard::isPreventingDownloads(policy));
    EXPECT_TRUE(CloudGuard::preventDownloads(policy));
    EXPECT_TRUE(CloudGuard::isPreventingDownloads(policy));

    // Built with false, the fake refuses the change; the failure must be reported and the policy
    // must still read as off.
    platform::FakeIOPolicy refusing(false);
    EXPECT_FALSE(CloudGuard::preventDownloads(refusing));
    EXPECT_FALSE(CloudGuard::isPreventingDownloads(refusing));

    // No such policy on Linux.
    EXPECT_FALSE(CloudGuard::preventDownloads());
    EXPECT_FALSE(CloudGuard::isPreventingDownloads());
}

}  // namespace
}  // namespace kiv
