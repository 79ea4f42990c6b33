// Finds which of many byte patterns occur in a buffer, in one pass: an Aho-Corasick automaton,
// built once for a pattern set. Shallow states carry full transition rows, deeper ones only their
// trie edges and fall back along failure links, which bounds the memory of long pattern sets.
//
// The automaton runs only near a likely match. With every pattern L bytes or longer, any match
// covers one of every S consecutive positions with q of its first S + q - 1 bytes (q up to 4, S up
// to 8, S + q - 1 <= L). So the scan tests every S-th position against a hashed bitmap of the
// q-byte pieces at the first S offsets of every pattern, and only where one may be runs the
// automaton from the root, from the earliest place that match could start, until the prefix it
// holds starts past that position. Random bytes thus cost one bit test per S bytes. A set with a
// one-byte pattern steps byte by byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kiv {

class PatternAutomaton {
public:
    // Patterns are told apart by their index; empty ones are never found.
    explicit PatternAutomaton(const std::vector<std::vector<std::uint8_t>>& patterns);

    std::size_t patternCount() const { return patternCount_; }

    // found[i] is set for every pattern i that occurs in bytes (found is resized to the pattern
    // count and cleared first). Stops early once every pattern has been seen.
    void scan(std::span<const std::uint8_t> bytes, std::vector<bool>& found) const;

private:
    static constexpr std::uint32_t outputFlag = 0x80000000u;
    static constexpr std::uint32_t stateMask = 0x7fffffffu;

    std::uint32_t step(std::uint32_t state, std::uint8_t byte) const;
    // Marks the patterns ending at the state; returns how many were new.
    std::size_t report(std::uint32_t state, std::vector<bool>& found) const;

    std::size_t patternCount_ = 0;
    std::size_t findable_ = 0;           // distinct non-empty patterns
    std::uint32_t denseStates_ = 0;      // states [0, denseStates_) have full rows
    std::size_t gram_ = 0;               // q; 0 when some pattern has a single byte
    std::size_t stride_ = 1;             // S
    std::vector<std::uint32_t> depth_;   // of every state
    std::vector<std::uint32_t> rows_;    // denseStates_ * 256 next states, outputFlag when the target reports
    // Deeper states: their trie edges (bytes and targets, flagged) and failure links.
    std::vector<std::uint32_t> edgeBegin_;
    std::vector<std::uint8_t> edgeBytes_;
    std::vector<std::uint32_t> edgeTargets_;
    std::vector<std::uint32_t> failure_;
    // Patterns ending exactly at a state, and the next state on its failure chain that ends one.
    std::vector<std::uint32_t> outputBegin_;
    std::vector<std::uint32_t> outputs_;
    std::vector<std::uint32_t> outputLink_;
    std::vector<std::uint64_t> grams_;   // the q-byte pieces, hashed

    bool mayMatchNear(const std::uint8_t* at) const;
};

}  // namespace kiv
