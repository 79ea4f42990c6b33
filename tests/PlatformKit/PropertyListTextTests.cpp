// The old text form of property lists, read beside XML and binary by the one entry point.
#include <gtest/gtest.h>

#include "PlatformKit/PropertyList.h"

namespace kiv::platform {
namespace {

using D = PropertyList::Dictionary;
using A = PropertyList::Array;

TEST(PropertyListTextForm, ReadsEveryKindOfValue) {
    const char* text = R"(// written by hand
{
    Name = "Kiv \"Tidewell\"\n\t\U00e9\101";   /* quoted, with escapes */
    bare-key.1 = /usr/local/bin:$PATH;
    'single' = 'quoted';
    List = (one, "two", (nested), {}, );
    Empty = ();
    Blob = <0fbd 77
            A1>;
    Last = done
})";
    PropertyList p = PropertyList::fromBytes(text);
    PropertyList expected(D{
        {"Name", "Kiv \"Tidewell\"\n\t\xC3\xA9" "A"},
        {"bare-key.1", "/usr/local/bin:$PATH"},
        {"single", "quoted"},
        {"List", A{"one", "two", A{"nested"}, D{}}},
        {"Empty", A{}},
        {"Blob", PropertyList::Data{0x0f, 0xbd, 0x77, 0xa1}},
        {"Last", "done"},
    });
    EXPECT_EQ(p, expected);
    // The other top-level forms: bare pairs as a dictionary, a lone array, string or data.
    EXPECT_EQ(PropertyList::fromBytes("a = b; \"c\" = (d);"), PropertyList(D{{"a", "b"}, {"c", A{"d"}}}));
    EXPECT_EQ(PropertyList::fromBytes("  (a, b)  "), PropertyList(A{"a", "b"}));
    EXPECT_EQ(PropertyList::fromBytes("\xEF\xBB\xBF\"x\""), PropertyList("x"));
    EXPECT_EQ(PropertyList::fromBytes("<00ff>"), PropertyList(PropertyList::Data{0x00, 0xff}));
    EXPECT_EQ(PropertyList::fromBytes("<abcd>"), PropertyList(PropertyList::Data{0xab, 0xcd}));
    EXPECT_EQ(PropertyList::fromBytes("\"\\UD83D\\UDE00\""), PropertyList("\xF0\x9F\x98\x80"));
    // XML still goes to the XML reader.
    EXPECT_EQ(PropertyList::fromBytes(PropertyList(D{{"k", 3}}).toXML()), PropertyList(D{{"k", 3}}));
}

TEST(PropertyListTextForm, RefusesWhatIsNotWhole) {
    const char* broken[] = {
        "",
        "   // only a comment\n",
        "{ a = b; ",
        "{ a = b c = d; }",
        "{ a b; }",
        "{ (x) = y; }",
        "(a b)",
        "(a, b",
        "\"open",
        "<0fb>",
        "<0fzz>",
        "/* open comment",
        "{ a = b; } extra",
        "{ a = \"\\U00\"; }",
        "{ a = \"\\UD83D\"; }",
        "{ a = #; }",
    };
    for (const char* text : broken) EXPECT_FALSE(parsePropertyList(text).has_value()) << text;
    // Nesting is bounded so a hostile file cannot exhaust the stack.
    std::string deep(PropertyList::maximumDepth + 1, '(');
    deep += std::string(PropertyList::maximumDepth + 1, ')');
    EXPECT_FALSE(parsePropertyList(deep).has_value());
    std::string fine(100, '(');
    fine += std::string(100, ')');
    EXPECT_TRUE(parsePropertyList(fine).has_value());
}

}  // namespace
}  // namespace kiv::platform
