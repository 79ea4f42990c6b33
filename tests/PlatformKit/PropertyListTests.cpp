// Property lists read and written against python's plistlib, and the refusals that keep libplist
// from recursing or expanding without bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <system_error>

#include "PlatformKit/PreferredLanguages.h"
#include "PlatformKit/PropertyList.h"
#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

using platform::PropertyList;
using platform::PropertyListError;

// 2024-05-06 07:08:09 UTC
constexpr double sampleDate = 1714979289.0;

// The format is the name of a plistlib constant, which the script looks up with getattr. Callers
// ignore the returned output: if the script fails, reading the file afterwards fails the test.
std::string plistlibWrite(const std::string& path, const char* format) {
    const std::string script = R"(
import datetime, plistlib, sys
value = {
    "yes": True, "no": False, "zero": 0, "minusOne": -1, "small": 300, "four": 3000000000,
    "max": 2**63 - 1, "min": -2**63, "wideMax": 2**64 - 1, "wideMin": 2**63,
    "real": 1.5, "text": "Gr\u00fc\u00dfe \u2713", "date": datetime.datetime(2024, 5, 6, 7, 8, 9),
    "data": b"\x00\x01\xff", "list": ["a", 1, [True]], "nested": {"k": {"deeper": "v"}},
}
with open(sys.argv[1], "wb") as f:
    plistlib.dump(value, f, fmt=getattr(plistlib, sys.argv[2]))
)";
    return test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(path) + " " + format).out;
}

TEST(PropertyList, ReadsWhatPlistlibWritesWithTheRightTypes) {
    test::TempDir dir;
    // Both forms have to give the same values and types, so one set of expectations serves them.
    for (const char* format : {"FMT_XML", "FMT_BINARY"}) {
        SCOPED_TRACE(format);
        const std::string path = dir / (std::string(format) + ".plist");
        plistlibWrite(path, format);
        PropertyList p = PropertyList::fromFile(path);
        ASSERT_TRUE(p.dictionary());
        EXPECT_EQ(p.find("yes")->boolean(), true);
        EXPECT_EQ(p.find("no")->boolean(), false);
        // Booleans and integers stay apart: true does not read as 1.
        EXPECT_FALSE(p.find("yes")->integer());
        EXPECT_EQ(p.find("zero")->integer(), 0);
        EXPECT_EQ(p.find("minusOne")->integer(), -1);
        // A negative number has no unsigned reading, so the result is empty and not a wrapped
        // 18446744073709551615.
        EXPECT_FALSE(p.find("minusOne")->unsignedInteger());
        EXPECT_EQ(p.find("small")->integer(), 300);
        EXPECT_EQ(p.find("four")->integer(), 3000000000);
        EXPECT_EQ(p.find("max")->integer(), INT64_MAX);
        EXPECT_EQ(p.find("min")->integer(), INT64_MIN);
        EXPECT_EQ(p.find("wideMax")->unsignedInteger(), UINT64_MAX);
        // 2^64 - 1 does not fit a signed 64-bit integer, so the signed reading is empty instead of
        // -1.
        EXPECT_FALSE(p.find("wideMax")->integer());
        // 2^63 is the smallest value that needs the unsigned reading, one above the "max" entry.
        EXPECT_EQ(p.find("wideMin")->unsignedInteger(), std::uint64_t{1} << 63);
        EXPECT_EQ(p.find("real")->real(), 1.5);
        EXPECT_EQ(*p.text("text"), "Grüße ✓");
        // plistlib writes a datetime without a zone as it stands and the format means UTC, so the
        // local zone of the machine must not shift it.
        EXPECT_EQ(p.find("date")->date(), dateFromSeconds(sampleDate));
        EXPECT_EQ(*p.find("data")->data(), (PropertyList::Data{0x00, 0x01, 0xff}));
        EXPECT_EQ(*p.find("list"), (PropertyList::Array{"a", 1, PropertyList::Array{true}}));
        // The list also holds a number and a list. One element that is no text empties the whole
        // result instead of being left out.
        EXPECT_FALSE(p.find("list")->texts());
        EXPECT_EQ(*p.find("nested")->find("k")->text("deeper"), "v");
    }
}

// plistlib's own view of each value: its Python type and repr.
std::string plistlibRead(const std::string& path) {
    // Sorting the keys makes the output independent of the order in the file. The type name is
    // printed as well so that a value written with the wrong type shows directly.
    const std::string script = R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    value = plistlib.load(f)
for key in sorted(value):
    print(key, type(value[key]).__name__, repr(value[key]))
)";
    return test::shell("/usr/bin/python3 -c " + test::quote(script) + " " + test::quote(path)).out;
}

TEST(PropertyList, WritesWhatPlistlibReadsWithTheSameTypes) {
    test::TempDir dir;
    // The unsigned wrapper carries a value above INT64_MAX. The list is out of alphabetical order
    // on purpose of the comparison: its order must survive, while the keys may be rearranged.
    PropertyList value(PropertyList::Dictionary{
        {"bool", true},
        {"minusOne", -1},
        {"wide", PropertyList::Unsigned{UINT64_MAX}},
        {"min", INT64_MIN},
        {"real", 0.1},
        {"text", "Grüße ✓"},
        {"date", dateFromSeconds(sampleDate)},
        {"data", PropertyList::Data{0x00, 0xff}},
        {"list", PropertyList::Array{"b", "a"}},
        {"dict", PropertyList::Dictionary{{"n", 2}}},
    });
    // The lines stand in the key order that the script sorts into, not in the order of the
    // dictionary above.
    const std::string expected =
        "bool bool True\n"
        "data bytes b'\\x00\\xff'\n"
        "date datetime datetime.datetime(2024, 5, 6, 7, 8, 9)\n"
        "dict dict {'n': 2}\n"
        "list list ['b', 'a']\n"
        "min int -9223372036854775808\n"
        "minusOne int -1\n"
        "real float 0.1\n"
        "text str 'Grüße ✓'\n"
        "wide int 18446744073709551615\n";
    // Both rounds use one path, so the second write also replaces a file in the other form.
    for (auto format : {PropertyList::Format::binary, PropertyList::Format::xml}) {
        const std::string path = dir / "out.plist";
        platform::writePropertyListAtomically(path, value, format);
        EXPECT_EQ(plistlibRead(path), expected);
        // Reading back compares with the original value, which also catches a type that Python
        // prints alike but this reader tells apart.
        EXPECT_EQ(PropertyList::fromFile(path), value);
    }
}

TEST(PropertyList, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    test::TempDir dir;
    const std::string path = dir / "com.example.plist";
    // The old content is no property list, so the read below succeeds only if the file was
    // replaced as a whole.
    test::writeFile(path, "old");
    platform::writePropertyListAtomically(path, PropertyList(PropertyList::Dictionary{{"a", 1}}));
    EXPECT_EQ(test::entries(dir.path()), std::vector<std::string>{"com.example.plist"});
    EXPECT_EQ(test::modeOf(path), 0600u);
    EXPECT_EQ(PropertyList::fromFile(path).find("a")->integer(), 1);
    // The writer does not create a missing folder. The failure comes as a system error, not as the
    // error kept for values that cannot be written.
    EXPECT_THROW(platform::writePropertyListAtomically(dir / "missing/x.plist", PropertyList()), std::system_error);
}

TEST(PropertyList, WriterRefusesWhatItCannotWriteFaithfully) {
    // The explicit lengths keep the NUL inside the text, where a plain literal would end at it.
    // The second text is not valid UTF-8, and the third case puts the NUL in a key instead of a
    // value.
    const PropertyList bad[] = {
        PropertyList(std::string("a\0b", 3)),
        PropertyList("\xff\xfe"),
        PropertyList(PropertyList::Dictionary{{std::string("k\0", 2), 1}}),
    };
    // The check alone refuses exactly what writing refuses, in either form.
    for (const auto& value : bad) {
        EXPECT_THROW(value.toBinary(), PropertyListError);
        EXPECT_THROW(value.toXML(), PropertyListError);
        EXPECT_THROW(value.checkWritable(PropertyList::Format::binary), PropertyListError);
        EXPECT_THROW(value.checkWritable(PropertyList::Format::xml), PropertyListError);
        // The same value inside a dictionary inside a list: the check has to go down through both
        // kinds of container.
        EXPECT_THROW(PropertyList(PropertyList::Array{1, PropertyList::Dictionary{{"k", value}}}).checkWritable(),
                     PropertyListError);
    }
    PropertyList deep = PropertyList::Array{};
    // Starting from one empty array, the loop leaves maximumDepth + 1 arrays counting the
    // innermost. That is the deepest value the writer takes, and the single wrap after it must be
    // refused.
    for (std::size_t i = 0; i < PropertyList::maximumDepth; ++i) deep = PropertyList::Array{deep};
    EXPECT_NO_THROW(deep.toBinary());
    EXPECT_NO_THROW(deep.checkWritable());
    deep = PropertyList::Array{deep};
    EXPECT_THROW(deep.toBinary(), PropertyListError);
    EXPECT_THROW(deep.checkWritable(), PropertyListError);
    // A date beyond libplist's 32-bit seconds: the binary form keeps it exactly, XML cannot spell it.
    for (double seconds : {1e12, -1e11, 7258118400.125}) {
        // The fraction .125 is an exact binary number, so comparing the date for equality after
        // the round trip is sound.
        const PropertyList far(PropertyList::Dictionary{{"d", dateFromSeconds(seconds)}});
        EXPECT_EQ(PropertyList::fromBytes(far.toBinary()), far) << seconds;
        EXPECT_NO_THROW(far.checkWritable(PropertyList::Format::binary)) << seconds;
        EXPECT_THROW(far.toXML(), PropertyListError) << seconds;
        EXPECT_THROW(far.checkWritable(PropertyList::Format::xml), PropertyListError) << seconds;
    }
}

// A binary property list of arrays only: object i holds references to the listed objects.
std::string binaryArrays(const std::vector<std::vector<std::uint32_t>>& objects) {
    // Layout: the 8-byte header, the objects one after another, the table of their offsets, then a
    // 32-byte trailer. Nothing is checked here, so callers can build cycles and other graphs that
    // no ordinary writer produces.
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    // Appends a number with its highest byte first: 300 in four bytes becomes 00 00 01 2C.
    auto be = [&out](std::uint64_t v, int width) {
        for (int k = width - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    for (const auto& refs : objects) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        // A count below 15 fits into the low half of the marker byte, so two references give A2.
        // From 15 on that half is F and the count follows as an integer object, where 12 announces
        // four bytes.
        if (refs.size() < 15) {
            out += static_cast<char>(0xA0 | refs.size());
        } else {
            out += static_cast<char>(0xAF);
            out += static_cast<char>(0x12);
            be(refs.size(), 4);
        }
        for (auto r : refs) be(r, 4);
    }
    std::uint64_t table = out.size();
    for (auto o : offsets) be(o, 4);
    // The trailer starts with six zero bytes, then gives four bytes as the size of an offset and
    // of a reference. Three 8-byte numbers follow: object count, top object and table position, 6
    // + 1 + 1 + 24 = 32 in all.
    out += std::string(6, '\0');
    out += static_cast<char>(4);
    out += static_cast<char>(4);
    be(objects.size(), 8);
    // Object 0 is the top one, so the first entry of the argument is the outermost list.
    be(0, 8);
    be(table, 8);
    return out;
}

std::string chain(std::size_t depth) {
    std::vector<std::vector<std::uint32_t>> objects(depth);
    // Each object refers to the next and the last stays empty: a depth of 3 gives {1}, {2}, {}.
    // Writing the condition as i + 1 < depth avoids the wrap that depth - 1 would have at zero.
    for (std::size_t i = 0; i + 1 < depth; ++i) objects[i] = {static_cast<std::uint32_t>(i + 1)};
    return binaryArrays(objects);
}

// The XML counterpart of the chain, with the same count: the depth includes the innermost, empty
// array.
std::string xmlNested(std::size_t depth) {
    std::string x = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">";
    for (std::size_t i = 0; i < depth; ++i) x += "<array>";
    for (std::size_t i = 0; i < depth; ++i) x += "</array>";
    return x + "</plist>";
}

TEST(PropertyList, NestingUpToTheLimitReads) {
    PropertyList deepest = PropertyList::fromBytes(chain(512));
    std::size_t depth = 0;
    // Goes down through the first elements and counts the arrays. The break at the empty innermost
    // one is needed, since the step would otherwise set the pointer to null and the condition
    // would follow it.
    for (const PropertyList* p = &deepest; p->array(); p = p->array()->empty() ? nullptr : &p->array()->front()) {
        ++depth;
        if (p->array()->empty()) break;
    }
    EXPECT_EQ(depth, 512u);
    EXPECT_NO_THROW(PropertyList::fromBytes(xmlNested(512)));
    // A value read at the limit can be written again and read once more, so the writer's limit is
    // not the tighter one.
    EXPECT_NO_THROW(PropertyList::fromBytes(deepest.toBinary()));
}

TEST(PropertyList, SharedReferencesAndTagsInCommentsRead) {
    // Two entries referring to one list, and plistlib's shared texts, read as copies.
    EXPECT_EQ(PropertyList::fromBytes(binaryArrays({{1, 1}, {}})),
              PropertyList(PropertyList::Array{PropertyList::Array{}, PropertyList::Array{}}));
    test::TempDir dir;
    // The text "a" occurs three times in different places. All of them must come back as separate,
    // equal values.
    test::shell("/usr/bin/python3 -c 'import plistlib,sys; open(sys.argv[1],\"wb\").write(plistlib.dumps([\"a\",\"a\",{\"k\":\"a\"}], fmt=plistlib.FMT_BINARY))' " +
                test::quote(dir / "shared.plist"));
    EXPECT_EQ(PropertyList::fromFile(dir / "shared.plist"),
              PropertyList(PropertyList::Array{"a", "a", PropertyList::Dictionary{{"k", "a"}}}));

    // 600 opening tags would exceed the nesting limit if those inside the comment were counted.
    std::string many;
    for (int i = 0; i < 600; ++i) many += "<array>";
    // Besides the comment, the document has self-closing containers, which must not count as left
    // open, and an escaped tag inside a text, which must not count as a tag.
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><!-- " +
                            many + " --><dict><key>a</key><array/><key>b</key><dict/><key>c</key><string>x &lt;array&gt;</string></dict></plist>";
    EXPECT_EQ(PropertyList::fromBytes(xml), PropertyList(PropertyList::Dictionary{
                                                {"a", PropertyList::Array{}}, {"b", PropertyList::Dictionary{}}, {"c", "x <array>"}}));
}

TEST(PropertyList, RefusesHostileOrBrokenFilesBeforeLibplistSeesThem) {
    // Forty arrays that each refer twice to the next: 2^40 nodes once expanded.
    std::vector<std::vector<std::uint32_t>> bomb(41);
    // The structure is only 41 levels deep and a few hundred bytes long, so neither the depth nor
    // the size limit stops it. Only counting the expanded nodes does.
    for (std::uint32_t i = 0; i < 40; ++i) bomb[i] = {i + 1, i + 1};
    std::string good = chain(3);
    // Marker 14 announces a 16-byte integer. Its bytes spell 2^64, one more than the largest
    // unsigned 64-bit value.
    std::string wideInteger = "bplist00\x14" + std::string(7, '\0') + "\x01" + std::string(8, '\0');
    wideInteger += static_cast<char>(8);  // offset table: one 1-byte offset
    // The rest is a regular trailer for one object. The size on the right is taken before anything
    // is appended: 26 bytes so far, less the one table byte, puts the table at 25. The integer's
    // width is then the only thing to refuse.
    wideInteger += std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') + "\x01" + std::string(8, '\0') +
                   std::string(7, '\0') + static_cast<char>(wideInteger.size() - 1);
    const std::pair<const char*, std::string> cases[] = {
        {"nested one deeper than the limit", chain(513)},
        {"xml nested one deeper than the limit", xmlNested(513)},
        {"a list that holds itself", binaryArrays({{1}, {0}})},
        {"references that expand exponentially", binaryArrays(bomb)},
        {"truncated", good.substr(0, good.size() - 3)},
        {"an offset past the table", [&] {
             std::string s = good;
             // The byte just before the 32-byte trailer is the low end of the last offset. It
             // changes from 18 to 127, which is beyond the 63 bytes of the file.
             s[s.size() - 32 - 1] = '\x7f';
             return s;
         }()},
        {"an integer wider than 64 bits", wideInteger},
        {"more than 16 MiB", "<plist>" + std::string(PropertyList::maximumBytes, ' ') + "</plist>"},
        {"no form at all", "#!/bin/sh\necho"},
        {"empty", ""},
        {"unterminated xml", "<?xml version=\"1.0\"?><plist><array><string>a"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(PropertyList::fromBytes(bytes), PropertyListError);
        // The same refusal in the form without exceptions: an empty result.
        EXPECT_FALSE(platform::parsePropertyList(bytes));
    }
    // The unchanged base of the damaged cases reads, so their refusal comes from the damage alone.
    EXPECT_NO_THROW(PropertyList::fromBytes(good));
}

TEST(PropertyList, RefusesTextsLibplistCannotHoldInKeysAndValues) {
    using std::string;
    // Object 0 is a dictionary with one pair whose key is object 1 and whose value is object 2.
    // The value is passed as raw bytes with its marker, so a case can state a false length.
    auto withValue = [](const string& value) { return test::binaryPropertyList({"\xD1\x01\x02", "\x51K", value}); };
    // In the markers, 5 stands for ASCII, 6 for UTF-16 and 4 for data, with the length in the low
    // half. UTF-16 lengths count units, so 62 00 41 00 00 is two units, A and U+0000. With F in
    // the low half the length follows separately: 5F 10 40 claims 64 characters where two are
    // present.
    const std::pair<const char*, string> cases[] = {
        {"a UTF-16 key holding U+0000", test::binaryDictionaryWithKey(test::nulUTF16Key)},
        {"a UTF-16 key of A, U+0000", test::binaryDictionaryWithKey(string("\x62\x00\x41\x00\x00", 5))},
        {"an ASCII key holding NUL", test::binaryDictionaryWithKey(string("\x52\x41\x00", 3))},
        {"a UTF-16 value holding U+0000", withValue(string("\x61\x00\x00", 3))},
        {"an ASCII value holding NUL", withValue(string("\x51\x00", 2))},
        {"a UTF-16 key with a lone high surrogate", test::binaryDictionaryWithKey(string("\x61\xD8\x00", 3))},
        {"a UTF-16 value with a lone low surrogate", withValue(string("\x62\x00\x41\xDC\x00", 5))},
        {"an ASCII text longer than the object area", withValue("\x5F\x10\x40" "AB")},
        {"a UTF-16 text longer than the object area", withValue(string("\x63\x00\x41", 3))},
        {"data longer than the object area", withValue("\x4F\x10\x7F" "AB")},
        {"a top-level text holding NUL", test::binaryPropertyList({string("\x53\x41\x00\x42", 4)})},
    };
    test::TempDir dir;
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(PropertyList::fromBytes(bytes), PropertyListError);
        // The same bytes go through a file too, where the reader reports nothing instead of
        // throwing.
        test::writeFile(dir / "bad.plist", bytes);
        EXPECT_FALSE(platform::readPropertyList(dir / "bad.plist"));
    }
    // A surrogate pair and a long text in a long length field still read.
    EXPECT_EQ(PropertyList::fromBytes(withValue(string("\x62\xD8\x3D\xDE\x00", 5))),
              PropertyList(PropertyList::Dictionary{{"K", "\xF0\x9F\x98\x80"}}));
    // The literal is split before AB because a hexadecimal escape takes in all the hex digits that
    // follow it, and A and B are such digits.
    EXPECT_EQ(PropertyList::fromBytes(withValue("\x5F\x10\x02" "AB")), PropertyList(PropertyList::Dictionary{{"K", "AB"}}));
}

TEST(PropertyList, FileReadingRefusesWhatIsNoRegularFile) {
    test::TempDir dir;
    EXPECT_FALSE(platform::readPropertyList(dir / "missing.plist"));
    EXPECT_FALSE(platform::readPropertyList(dir.path()));
    // Nobody ever writes to this pipe, so a reader that opened it in the ordinary blocking way
    // would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(platform::readPropertyList(dir / "fifo.plist"));
    // One byte above the limit, so the size alone decides.
    test::writeFile(dir / "big.plist", std::string(PropertyList::maximumBytes + 1, ' '));
    EXPECT_FALSE(platform::readPropertyList(dir / "big.plist"));
}

TEST(PreferredLanguages, LocaleNamesBecomeLanguageIdentifiers) {
    // The codeset after the dot and the modifier after the at sign are dropped, and the underscore
    // becomes a hyphen. C and POSIX name no language, and a region left empty or a text shaped
    // like a path is refused instead of passed on in part.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"de_DE.UTF-8", "de-DE"}, {"en_GB", "en-GB"},   {"fr", "fr"},         {"sr_RS@latin", "sr-RS"},
        {"C", std::nullopt},      {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt}, {"", std::nullopt},
        {"de_", std::nullopt},    {"../x", std::nullopt},
    };
    for (const auto& [locale, expected] : cases) EXPECT_EQ(platform::languageIdentifier(locale), expected) << locale;
}

TEST(PreferredLanguages, EnvironmentOrder) {
    using Env = std::map<std::string, std::string>;
    // LANGUAGE comes first and may list several, with repeats dropped. If it is empty or yields no
    // language, the locale variables decide. LC_ALL set to C ends the search with no language,
    // although LANG names one.
    const std::pair<Env, std::vector<std::string>> cases[] = {
        {{{"LANGUAGE", "de_DE:en:de_DE"}, {"LANG", "fr_FR.UTF-8"}}, {"de-DE", "en"}},
        {{{"LANGUAGE", ""}, {"LC_ALL", "it_IT.UTF-8"}, {"LANG", "fr_FR"}}, {"it-IT"}},
        {{{"LANGUAGE", "C"}, {"LC_MESSAGES", "pt_BR"}, {"LANG", "fr_FR"}}, {"pt-BR"}},
        {{{"LANG", "fr_FR.UTF-8"}}, {"fr-FR"}},
        {{{"LC_ALL", "C"}, {"LANG", "fr_FR"}}, {}},
        {{}, {}},
    };
    for (const auto& [env, expected] : cases) {
        // The lookup is passed in, so the environment of the test process has no influence. It
        // tells an unset variable, which has no value, from one that is set but empty.
        auto languages = platform::makeEnvironmentPreferredLanguages([&env](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(languages->languages(), expected);
    }
}

}  // namespace
}  // namespace kiv
