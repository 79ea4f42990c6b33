// The compact entry name and optional: inside, owned and borrowed names; copies that outlive what
// they were borrowed from; the text at the boundary where a name stops fitting inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileSystemKit/RawEntry.h"

namespace kiv {
namespace {

TEST(EntryName, KeepsEveryLengthWholeAndEndedByAZeroByte) {
    for (std::size_t length : {0u, 1u, 14u, 15u, 16u, 31u, 32u, 200u, 255u}) {
        SCOPED_TRACE(length);
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
        EntryName name(text);
        EXPECT_EQ(name.size(), length);
        EXPECT_EQ(name.view(), text);
        EXPECT_EQ(name.c_str()[length], '\0');
        EXPECT_EQ(std::string(name), text);
        // Names hold bytes as on disk: a zero-free byte string that is not UTF-8 stays as it is.
        text += "\xff\xfe";
        name = text;
        EXPECT_EQ(name.str(), text);
    }
}

TEST(EntryName, ACopyOfABorrowedNameOutlivesItsStorage) {
    std::vector<char> storage(64, 'x');
    storage[40] = '\0';
    EntryName borrowed;
    borrowed.borrow(storage.data(), 40);
    EXPECT_EQ(borrowed.data(), storage.data());
    EntryName copy(borrowed);
    EntryName assigned;
    assigned = borrowed;
    EntryName moved(std::move(borrowed));
    EXPECT_EQ(moved.data(), storage.data());  // a move keeps it borrowed
    EXPECT_TRUE(borrowed.empty());
    storage.assign(64, 'y');
    EXPECT_EQ(copy.view(), std::string(40, 'x'));
    EXPECT_EQ(assigned.view(), std::string(40, 'x'));

    // A short name borrowed is copied inside at once.
    char shortText[] = "tiny";
    EntryName inside;
    inside.borrow(shortText, 4);
    shortText[0] = 'X';
    EXPECT_EQ(inside, "tiny");
}

TEST(EntryName, AssigningReusesItsOwnStorageAndSurvivesItself) {
    EntryName name(std::string(40, 'a'));
    const char* first = name.data();
    name = std::string(50, 'b');
    EXPECT_EQ(name.data(), first);  // still fits the first allocation
    EXPECT_EQ(name.view(), std::string(50, 'b'));
    name = name.view().substr(10);  // from its own bytes
    EXPECT_EQ(name.view(), std::string(40, 'b'));
    name = name;
    EXPECT_EQ(name.view(), std::string(40, 'b'));
    EntryName small("short");
    small = small.view().substr(1);
    EXPECT_EQ(small, "hort");
}

TEST(PackedOptional, BehavesAsAnOptional) {
    RawEntry e;
    EXPECT_FALSE(e.privateSize);
    EXPECT_EQ(e.privateSize, std::nullopt);
    EXPECT_EQ(e.privateSize.value_or(7), 7);
    EXPECT_THROW(e.extendedFlags.value(), std::bad_optional_access);
    e.privateSize = 0;
    e.extendedFlags = std::optional<std::uint64_t>(0);
    EXPECT_TRUE(e.privateSize.has_value());
    EXPECT_EQ(*e.privateSize, 0);
    EXPECT_TRUE(e.extendedFlags.has_value());
    e.privateSize.reset();
    EXPECT_EQ(std::optional<std::int64_t>(e.privateSize), std::nullopt);
    // The change time a file's identity needs is the one field beyond the 104 bytes of before.
    EXPECT_LE(sizeof(RawEntry), 112u);
}

}  // namespace
}  // namespace kiv
