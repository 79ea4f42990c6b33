/*
 * Checks that PatternAutomaton, which looks for many byte patterns in one scan, reports exactly
 * the patterns that occur in a text. Hand-written cases cover overlaps, shared prefixes, empty
 * input and zero bytes. Seeded random sets are then compared with a plain search for each pattern.
 * Both ways give one flag per pattern, in the order the patterns were passed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ThreatEngine/PatternAutomaton.h"

namespace kiv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<bool> found(const std::vector<Bytes>& patterns, const Bytes& text) {
    std::vector<bool> out;
    PatternAutomaton(patterns).scan(text, out);
    return out;
}

// The plain answer: each pattern searched on its own.
std::vector<bool> searched(const std::vector<Bytes>& patterns, const Bytes& text) {
    // std::search finds an empty pattern at the start of a text, so the emptiness test is needed
    // to match the automaton, which reports such a pattern as not found.
    std::vector<bool> out;
    for (const Bytes& p : patterns)
        out.push_back(!p.empty() && std::search(text.begin(), text.end(), p.begin(), p.end()) != text.end());
    return out;
}

TEST(PatternAutomaton, FindsEachPatternThatOccurs) {
    struct Case {
        const char* what;
        std::vector<std::string> patterns;
        std::string text;
        std::vector<bool> expected;
    };
    // In "ushers", "she" and "he" end on the same byte, and "hers" begins inside "she", so a match
    // must neither hide a shorter one nor restart the scan. In "aaab", the third "a" must keep two
    // letters of "aab" matched for the "b" to complete it.
    const std::vector<Case> cases = {
        {"overlapping words", {"he", "she", "his", "hers"}, "ushers", {true, true, false, true}},
        {"suffixes of one another", {"abcd", "bcd", "cd", "xcd"}, "zabcdz", {true, true, true, false}},
        {"a prefix of a longer one", {"abc", "abcdef"}, "abcde", {true, false}},
        {"at the very start and end", {"start", "end"}, "start...end", {true, true}},
        {"after a false start", {"aab"}, "aaab", {true}},
        {"repeats inside a run", {"aaaa", "aaab"}, "aaaaaaab", {true, true}},
        {"the same pattern twice", {"dup", "dup", "other"}, "a dup", {true, true, false}},
        {"an empty pattern", {"", "x"}, "xyz", {false, true}},
        {"a one-byte pattern", {"q", "zz"}, "abcq", {true, false}},
        {"a one-byte pattern at the end", {"longer", "k"}, "abck", {false, true}},
        {"text shorter than the pattern", {"abcdef"}, "abc", {false}},
        {"empty text", {"ab"}, "", {false}},
        {"no patterns", {}, "anything", {}},
        {"a pair that starts no pattern", {"xyz"}, "xyxxyz", {true}},
        {"a pending byte whose pair starts one", {"bc"}, "abc", {true}},
    };
    for (const Case& c : cases) {
        std::vector<Bytes> patterns;
        for (const auto& p : c.patterns) patterns.push_back(bytes(p));
        EXPECT_EQ(found(patterns, bytes(c.text)), c.expected) << c.what;
    }
}

TEST(PatternAutomaton, BinaryBytesAndZeroRuns) {
    const std::vector<Bytes> patterns = {{0, 0, 0, 1}, {0xFF, 0x00}, {0x00, 0xFF, 0x00, 0xFF}};
    // Six zeros come before the 1, so the first pattern matches only if the scan keeps its last
    // three zeros.
    EXPECT_EQ(found(patterns, {0, 0, 0, 0, 0, 0, 1, 7}), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(found(patterns, {1, 0, 0xFF, 0, 0xFF, 2}), (std::vector<bool>{false, true, true}));
}

// Against the plain search on many seeded sets: small alphabets force partial matches and long
// failure chains, and sets large enough to need states without full rows.
TEST(PatternAutomaton, AgreesWithASearchPerPattern) {
    struct Shape {
        int alphabet;
        std::size_t patterns;
        std::size_t shortest, longest;
        std::size_t textSize;
    };
    const std::vector<Shape> shapes = {
        {2, 20, 1, 8, 400},   {2, 30, 2, 12, 600},  {3, 40, 3, 6, 800},         {2, 40, 5, 9, 800},
        {2, 10, 11, 30, 3000}, {3, 300, 18, 24, 3000}, {4, 500, 2, 40, 5000}, {256, 500, 16, 64, 20000},
        {256, 50, 1, 3, 2000}, {256, 20, 9, 9, 3000},
    };
    // The fixed seed repeats the same sets on every run. One generator serves all shapes, so a
    // shape added in front changes the data of those after it.
    std::mt19937 random(20240611);
    for (const Shape& s : shapes) {
        for (int round = 0; round < 20; ++round) {
            auto letter = [&] { return static_cast<std::uint8_t>(random() % static_cast<unsigned>(s.alphabet)); };
            std::vector<Bytes> patterns(s.patterns);
            for (Bytes& p : patterns) {
                p.resize(s.shortest + random() % (s.longest - s.shortest + 1));
                for (auto& b : p) b = letter();
            }
            Bytes text(s.textSize);
            for (auto& b : text) b = letter();
            // Plant a few so that long patterns are found too.
            for (int k = 0; k < 5; ++k) {
                const Bytes& p = patterns[random() % patterns.size()];
                // Also keeps the remainder below from dividing by zero when both sizes are equal,
                // and the unsigned subtraction from wrapping when the pattern is longer.
                if (p.size() >= text.size()) continue;
                std::copy(p.begin(), p.end(), text.begin() + static_cast<long>(random() % (text.size() - p.size())));
            }
            // The expected flags come from the finished text, so it does not matter if one planted
            // pattern overwrites another.
            ASSERT_EQ(found(patterns, text), searched(patterns, text))
                << "alphabet " << s.alphabet << ", " << s.patterns << " patterns, round " << round;
        }
    }
}

}  // namespace
}  // namespace kiv
