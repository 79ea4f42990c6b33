// The order of version strings: the worked examples, the cases at its edges (zeros, long runs,
// other scripts, characters made of several scalars, case mapping) and, over many generated
// strings, that it is a consistent order at all.
#include <gtest/gtest.h>

#include <random>

#include "UpdatesEngine/VersionOrder.h"

namespace kiv {
namespace {

// A weak ordering compares only with literal 0, and what is neither below nor above it is
// equivalence, not identity: "2" and "2.0.0" give "same" although the strings differ. Words rather
// than orderings make a failed expectation readable.
const char* name(std::weak_ordering o) {
    return o < 0 ? "ascending" : o > 0 ? "descending" : "same";
}
// Returns a std::string so that EXPECT_EQ compares characters; two const char* values would be
// compared by address.
std::string compared(std::string_view a, std::string_view b) { return name(VersionOrder::compare(a, b)); }

TEST(VersionOrder, WorkedExamples) {
    struct Case {
        const char* a;
        const char* b;
        const char* result;
    };
    // Parts are compared from the left and the first difference decides. A missing part counts as
    // 0, so "2" equals "2.0.0". A number stands above the end of the string only if it is not 0,
    // and the end stands above text: "2.0b1" comes before "2.0". A number also beats text, even
    // when it is 0: "1.0a" against "1.0.0a" meets "a" against 0 at the third part and is
    // ascending.
    const Case cases[] = {
        {"1.10", "1.9", "descending"},          {"2", "2.0.0", "same"},
        {"2.0.1", "2.0", "descending"},         {"2.0b1", "2.0", "ascending"},
        {"2.0b2", "2.0b10", "ascending"},       {"2.0 beta", "2.0 alpha", "descending"},
        {"2.0RC1", "2.0rc1", "same"},           {"1.2.3", "1-2_3", "same"},
        {"3.2..1", "3.2.1", "same"},            {"2.0.1", "2.0b", "descending"},
        {"2.0b1", "2.0.0.1", "ascending"},      {"release 2.0", "1.0", "ascending"},
        {"10.15.7", "13.0", "ascending"},       {"1.01", "1.1", "same"},
        {"1.010", "1.9", "descending"},         {"1.0 (456)", "1.0 (455)", "descending"},
        {"1.2rc", "1.2beta", "descending"},     {"", "0", "same"},
        {"", "1", "ascending"},
        // The edges: zeros, letters against numbers and the end.
        {"0", "0.0.0", "same"},                 {"", "0.0.1", "ascending"},
        {"0.0.0", "0.0.1", "ascending"},        {"", "0a", "descending"},
        {"0.0.0", "0a", "descending"},          {"1a", "1.a", "same"},
        {"1.0a", "1.0.0a", "ascending"},        {"...", "0", "same"},
        {"+-_ ()", "", "same"},                 {"2024.1 RC2", "2024.1 RC10", "ascending"},
        // Runs are read to 18 digits.
        {"1.1234567890123456789", "1.1234567890123456780", "same"},
        {"1.123456789012345678", "1.123456789012345677", "descending"},
        {"99999999999999999999999999999999999999", "999999999999999999", "same"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compared(c.a, c.b), c.result) << '"' << c.a << "\" against \"" << c.b << '"';
        // The swapped pair must give the mirrored word, so a rule that favours one side is caught
        // here. The result is wrapped in std::string because == on two char pointers would compare
        // addresses.
        EXPECT_EQ(compared(c.b, c.a), std::string(c.result) == "same"         ? "same"
                                      : std::string(c.result) == "ascending" ? "descending"
                                                                             : "ascending")
            << '"' << c.b << "\" against \"" << c.a << '"';
    }
}

TEST(VersionOrder, NewerIsStrictlyDescending) {
    EXPECT_TRUE(VersionOrder::isNewer("1.10", "1.9"));
    EXPECT_TRUE(VersionOrder::isNewer("2.0", "2.0b5"));
    // Equivalent versions are not newer in either direction, so a trailing ".0" does not make an
    // update.
    EXPECT_FALSE(VersionOrder::isNewer("2.0", "2.0.0"));
    EXPECT_FALSE(VersionOrder::isNewer("2.0b5", "2.0"));
}

TEST(VersionOrder, CharactersOutsideASCII) {
    struct Case {
        const char* a;
        const char* b;
        const char* result;
        const char* why;
    };
    const Case cases[] = {
        {"\u0661\u0662.\u0663", "0", "same", "Arabic-Indic digits count as 0"},
        {"\u0661", "1", "ascending", "Arabic-Indic digits count as 0"},
        {"1\u00bd", "0", "same", "a fraction joins the digit's run, which then counts as 0"},
        {"2\u00b2", "0", "same", "so does a superscript"},
        {"1.\u5341", "1.0", "same", "a Han numeral is a number of value 0"},
        {"1.\u5341", "1.a", "descending", "and still a number, above a letter"},
        {"1\u0301.2", "0.2", "same", "a digit with a combining mark is one number character, not ASCII"},
        {"1e\u0301", "1\u00e9", "same", "decomposed and precomposed letters are one text"},
        {"1.\u00c4LPHA", "1.\u00e4lpha", "same", "case is ignored beyond ASCII"},
        {"1\u0130", "1i\u0307", "same", "full lower-case mapping: dotted capital I is i and a dot"},
        {"1\u0130", "1i", "descending", "which is not the plain i"},
        {"1.\u0436", "1.z", "descending", "other scripts' letters sort by scalar value"},
        {"1.\xff" "2", "1.2", "same", "bytes that are not UTF-8 are separators"},
        {"1\r\n2", "1.2", "same", "a line break is a separator"},
    };
    for (const auto& c : cases) EXPECT_EQ(compared(c.a, c.b), c.result) << c.why;
}

TEST(VersionOrder, SplitsIntoNumberAndTextParts) {
    using P = std::vector<VersionOrder::Part>;
    using N = VersionOrder::Number;
    using T = VersionOrder::Text;
    // Letters and digits split without a separator between them, and text is kept in lower case:
    // "RC2" becomes "rc" and 2.
    EXPECT_EQ(VersionOrder::parts("2024.1 RC2"), (P{N{2024}, N{1}, T{"rc"}, N{2}}));
    EXPECT_EQ(VersionOrder::parts("1.2 (345)"), (P{N{1}, N{2}, N{345}}));
    // Leading zeros vanish in the value, and a separator at the end adds no empty part.
    EXPECT_EQ(VersionOrder::parts("v007-beta_3+"), (P{T{"v"}, N{7}, T{"beta"}, N{3}}));
    // Twenty digits go in and the first 18 are kept; the rest of the run is skipped and does not
    // start a second number.
    EXPECT_EQ(VersionOrder::parts("12345678901234567890"), (P{N{123456789012345678}}));
    // Separators alone give no parts, which is why "..." compares the same as "0" above.
    EXPECT_EQ(VersionOrder::parts(" .-"), P{});
}

// Versions drawn from pieces that meet at every kind of boundary.
std::vector<std::string> generatedVersions(size_t count) {
    // Pieces are joined with nothing in between, so a lone combining mark can attach to whatever
    // came before it and a digit run can grow past 18. The dot is listed three times to be drawn
    // more often, which yields more strings of several parts.
    const std::vector<std::string> pieces = {
        "0", "1", "2", "9", "10", "00", "007", "123456789012345678", "1234567890123456789012",
        "a", "b", "B", "rc", "RC", "beta", "Alpha", "z",
        ".", ".", ".", "-", "_", " ", "(", ")", "+", "..",
        "\u00e9", "e\u0301", "\u00df", "\u03a3", "\u03c9", "\u0416", "\u0130", "\u01c5", "\u65e5\u672c",
        "\u0661", "\u0662", "\u00bd", "\u00b2", "\u4e00", "\u5341", "\u216b", "\uff11", "\u0301", "\r\n", "\xff",
    };
    // The fixed seed repeats the same strings on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240601);
    // Both bounds are inclusive, hence size() - 1. A length of 0 gives an empty string.
    std::uniform_int_distribution<size_t> length(0, 7), pick(0, pieces.size() - 1);
    // These starters guarantee ties, such as "", "0" and "0.0", so the equal branch of the
    // transitivity check is exercised.
    std::vector<std::string> out = {"", "0", "0.0", "1", "1.0", "1a", "a"};
    while (out.size() < count) {
        std::string s;
        for (size_t n = length(random); n > 0; --n) s += pieces[pick(random)];
        out.push_back(s);
    }
    return out;
}

TEST(VersionOrder, IsAConsistentOrderOverGeneratedVersions) {
    const auto versions = generatedVersions(260);
    const size_t n = versions.size();
    // Row i, column j holds the sign of i against j. Storing the 67,600 results keeps the triple
    // loop below, up to about 17.6 million steps, to table lookups.
    std::vector<int> c(n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            const auto o = VersionOrder::compare(versions[i], versions[j]);
            c[i * n + j] = o < 0 ? -1 : o > 0 ? 1 : 0;
        }
    // Shared by the three loops, whose conditions stop at five reports; one broken rule would
    // otherwise flood the output.
    int failures = 0;
    for (size_t i = 0; i < n && failures < 5; ++i) {
        if (c[i * n + i] != 0) ++failures, ADD_FAILURE() << "not equal to itself: " << versions[i];
        for (size_t j = 0; j < n && failures < 5; ++j) {
            if (c[i * n + j] != -c[j * n + i])
                ++failures, ADD_FAILURE() << "not reversed: " << versions[i] << " / " << versions[j];
            if (c[i * n + j] > 0) continue;
            // i <= j; then every k with j <= k must have i <= k, strictly when either step is strict.
            for (size_t k = 0; k < n && failures < 5; ++k) {
                if (c[j * n + k] > 0) continue;
                // With i "1", j "1.0" and k "1.1" the steps are 0 and -1, so i against k must be
                // -1. Two zeros must give 0, which makes equivalence transitive as well.
                const int expected = c[i * n + j] < 0 || c[j * n + k] < 0 ? -1 : 0;
                if (c[i * n + k] != expected)
                    ++failures, ADD_FAILURE() << "not transitive: " << versions[i] << " / " << versions[j] << " / "
                                              << versions[k];
            }
        }
    }
}

}  // namespace
}  // namespace kiv
