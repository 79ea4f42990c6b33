#include <gtest/gtest.h>

#include "CleanerCore/Unicode.h"

using namespace kiv;

TEST(Unicode, TrimsWhiteSpaceOfEveryKindAtBothEnds) {
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\n\r\v\f~/Music \n", "~/Music"},
        {"\u00A0\u2003Docs\u3000\u2028", "Docs"},  // no-break, em and ideographic spaces, line separator
        {"\u0085x\u202F", "x"},
        {"a b\tc", "a b\tc"},                    // inside stays
        {"\u200Bx\u200B", "\u200Bx\u200B"},      // a zero-width space is not white space
        {" caf\xC3\xA9 ", "caf\xC3\xA9"},
        {" \xFF ", "\xFF"},                      // bytes that are not UTF-8 stop the trim, not the text
        {"\xE2\x80 ", "\xE2\x80"},               // a cut-off sequence before the blank
    };
    for (const auto& c : cases) EXPECT_EQ(Unicode::trimmedWhitespace(c.text), c.trimmed) << c.text;
}

TEST(Unicode, WordsBetweenWhiteSpace) {
    const struct {
        std::string text;
        std::vector<std::string_view> words;
    } cases[] = {
        {"", {}},
        {" \n\t ", {}},
        {"What is ~/Library/Caches?", {"What", "is", "~/Library/Caches?"}},
        {"  a\r\n\r\nb  ", {"a", "b"}},
        {"one\u00A0two\u2003three\u3000four\u2028five", {"one", "two", "three", "four", "five"}},
        {"zero\u200Bwidth", {"zero\u200Bwidth"}},  // not white space
        {"caf\xC3\xA9 \xFF x\xE2\x80", {"caf\xC3\xA9", "\xFF", "x\xE2\x80"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Unicode::wordsBetweenWhitespace(c.text), c.words) << c.text;
}
