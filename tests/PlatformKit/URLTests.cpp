// Which texts are addresses: URI references, absolute or relative, made only of the characters the
// URI grammar allows; and the parts read from them.
#include <gtest/gtest.h>

#include "PlatformKit/URL.h"

namespace kiv::platform {
namespace {

TEST(URLFromString, AcceptsURIReferencesAndRefusesOtherCharacters) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.com/App-2.0.zip", true},
        {"HTTPS://Example.COM:8443/a/b?c=d&e=%20f#top", true},
        {"https://user:pa%3Ass@example.com/", true},
        {"https://[2001:db8::7]:443/x", true},
        {"https://[::ffff:192.0.2.1]/", true},
        {"https://[v1.fe80::a+en1]/", true},
        {"https://example.com", true},
        {"https://", true},
        {"file:///Applications/App.app", true},
        {"mailto:someone@example.com", true},
        {"urn:isbn:0451450523", true},
        {"x-app+1.2:rest", true},
        {"downloads/App.zip", true},
        {"/absolute/path", true},
        {"//example.com/path", true},
        {"?query/only?", true},
        {"#fragment", true},
        {".", true},
        {"a/b:c", true},  // a colon past the first segment
        {"https://example.com/a!$&'()*+,;=:@-._~", true},
        {"", false},
        {"https://example.com/My App.zip", false},
        {" https://example.com/", false},
        {"https://example.com/Caf\u00e9.zip", false},
        {"https://example.com/a%zz", false},
        {"https://example.com/a%2", false},
        {"https://example.com/%", false},
        {"https://example.com/a#b#c", false},
        {"https://example.com/a\"b", false},
        {"https://example.com/<a>", false},
        {"https://example.com/a\\b", false},
        {"https://example.com/{a}|^`", false},
        {"https://example.com/[a]", false},
        {"https://exa mple.com/", false},
        {"https://example.com:80a/", false},
        {"https://a@b@example.com/", false},
        {"https://[2001:db8::7/", false},
        {"https://[not-an-address]/", false},
        {"https://[fe80::1%25en0]/", false},
        {"https://example.com/\ttab", false},
        {"https://example.com/\n", false},
        {"1http://example.com", false},  // not a scheme, and a colon in a first segment
        {":no-scheme", false},
        {"a:b:c", true},  // scheme "a", path "b:c"
    };
    for (const auto& c : cases) EXPECT_EQ(URL::fromString(c.text).has_value(), c.accepted) << '"' << c.text << '"';
    EXPECT_FALSE(URL::fromString(std::string_view("https://a/\0b", 12)));
}

TEST(URLFromString, KeepsTheTextAndReadsItsParts) {
    const auto full = URL::fromString("https://me@[::1]:8443/dir/App%201.zip?x=1&y=2#part").value();
    EXPECT_EQ(full.absoluteString(), "https://me@[::1]:8443/dir/App%201.zip?x=1&y=2#part");
    EXPECT_EQ(full.scheme(), "https");
    EXPECT_EQ(full.host(), "[::1]");
    EXPECT_EQ(full.path(), "/dir/App%201.zip");
    EXPECT_EQ(full.query(), "x=1&y=2");
    EXPECT_EQ(full.fragment(), "part");

    const auto relative = URL::fromString("updates/App.zip").value();
    EXPECT_FALSE(relative.scheme());
    EXPECT_FALSE(relative.host());
    EXPECT_EQ(relative.path(), "updates/App.zip");
    EXPECT_FALSE(relative.query());

    const auto empties = URL::fromString("https://host?#").value();
    EXPECT_EQ(empties.host(), "host");
    EXPECT_EQ(empties.path(), "");
    EXPECT_EQ(empties.query(), "");
    EXPECT_EQ(empties.fragment(), "");
    EXPECT_EQ(URL::fromString("HTTPS://h/")->scheme(), "HTTPS");  // as written; callers compare cases themselves
}

}  // namespace
}  // namespace kiv::platform
