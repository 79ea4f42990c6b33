/*
 * Builds the matching tables once from a pattern set and then scans buffers with them without
 * changing them. The constructor grows a trie, links each node to its longest proper suffix in the
 * trie, renumbers the nodes breadth first and flattens them into arrays, filling the hashed bitmap
 * on the way. A scan probes that bitmap at regular steps and runs the automaton only around a hit.
 * The breadth-first numbering carries much of this: a state's failure state has a lower number, so
 * its data is ready when needed.
 */
#include "ThreatEngine/PatternAutomaton.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kiv {

namespace {

// Full rows cost 1 KiB a state; past this many states (in breadth-first order, so the shallow
// ones, where a scan spends its time) the rest keep only their edges.
constexpr std::uint32_t denseBudget = 2048;
// A Bloom filter of 2^21 bits (256 KiB) with two probes: for 500 patterns at 8 offsets the
// first probe alone passes 0.2% of random places, both together about one in 50,000, so the
// automaton's tables are hardly touched away from a real match.
constexpr unsigned gramHashBits = 21;
constexpr std::size_t longestGram = 4;
constexpr std::size_t longestStride = 8;

// The product carries the piece's bits into the high end of the word, where both probes take
// theirs. One automaton uses a single gram length, so the two ways of loading the bytes need not
// agree on byte order.
std::uint64_t gramHash(const std::uint8_t* at, std::size_t gram) {
    std::uint32_t v = 0;
    if (gram == 4) std::memcpy(&v, at, 4);
    else
        for (std::size_t k = 0; k < gram; ++k) v |= std::uint32_t{at[k]} << (8 * k);
    return std::uint64_t{v} * 0x9E3779B97F4A7C15ull;
}
constexpr std::uint64_t probeMask = (std::uint64_t{1} << gramHashBits) - 1;
std::uint64_t firstProbe(std::uint64_t h) { return h >> (64 - gramHashBits); }
std::uint64_t secondProbe(std::uint64_t h) { return (h >> (64 - 2 * gramHashBits)) & probeMask; }

struct TrieNode {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // sorted by byte
    std::vector<std::uint32_t> patterns;
    std::uint32_t failure = 0;
    std::uint32_t depth = 0;

    std::uint32_t child(std::uint8_t b) const {
        auto it = std::lower_bound(children.begin(), children.end(), b,
                                   [](const auto& c, std::uint8_t v) { return c.first < v; });
        // 0 can mean "no child" because the root is never a child.
        return it != children.end() && it->first == b ? it->second : 0;
    }
};

}  // namespace

PatternAutomaton::PatternAutomaton(const std::vector<std::vector<std::uint8_t>>& patterns)
    : patternCount_(patterns.size()), grams_((std::size_t{1} << gramHashBits) / 64, 0) {
    std::size_t shortest = SIZE_MAX;
    for (const auto& p : patterns)
        if (!p.empty()) shortest = std::min(shortest, p.size());
    // A shortest pattern of 6 bytes gives pieces of 4 and a stride of 3; one of 11 or more gives 4
    // and 8. The piece at the last offset still ends inside the shortest pattern, which also keeps
    // the bitmap loop below within every pattern.
    if (shortest != SIZE_MAX && shortest >= 2) {
        gram_ = std::min(longestGram, shortest);
        stride_ = std::min(longestStride, shortest - gram_ + 1);
    }
    std::vector<TrieNode> trie(1);
    for (std::uint32_t id = 0; id < patterns.size(); ++id) {
        const auto& p = patterns[id];
        if (p.empty()) continue;
        // Equal patterns count once per index, as report marks each index, so the countdown in
        // scan reaches zero only when all are found.
        ++findable_;
        for (std::size_t k = 0; gram_ && k < stride_; ++k) {
            const std::uint64_t h = gramHash(p.data() + k, gram_);
            // The upper part of the probe picks the word and the low 6 bits the bit: 130 is bit 2
            // of word 2.
            for (std::uint64_t bit : {firstProbe(h), secondProbe(h)}) grams_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
        std::uint32_t node = 0;
        for (std::uint8_t b : p) {
            std::uint32_t next = trie[node].child(b);
            if (next == 0) {
                next = static_cast<std::uint32_t>(trie.size());
                auto& children = trie[node].children;
                children.insert(std::lower_bound(children.begin(), children.end(), b,
                                                 [](const auto& c, std::uint8_t v) { return c.first < v; }),
                                {b, next});
                // Copied, and the child inserted, before the trie grows: emplace_back may move the
                // nodes and leave the children reference dangling.
                const std::uint32_t depth = trie[node].depth + 1;
                trie.emplace_back();
                trie.back().depth = depth;
            }
            node = next;
        }
        trie[node].patterns.push_back(id);
    }

    // Breadth-first order, with failure links in trie numbering.
    std::vector<std::uint32_t> order{0};
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t u = order[k];
        for (const auto& [b, v] : trie[u].children) {
            std::uint32_t f = trie[u].failure;
            std::uint32_t target = 0;
            // Children of the root fail to the root. Without this test each would find itself as
            // its own failure state.
            if (u != 0) {
                for (;;) {
                    // Tries ever shorter suffixes until one continues with this byte or the root
                    // is reached. All of them are shallower than v, so their links are already
                    // set.
                    target = trie[f].child(b);
                    if (target != 0 || f == 0) break;
                    f = trie[f].failure;
                }
            }
            trie[v].failure = target;
            order.push_back(v);
        }
    }
    const auto states = static_cast<std::uint32_t>(order.size());
    std::vector<std::uint32_t> number(states);
    for (std::uint32_t k = 0; k < states; ++k) number[order[k]] = k;
    for (std::uint32_t k = 0; k < states; ++k) depth_.push_back(trie[order[k]].depth);
    const auto rootEdges = static_cast<std::uint32_t>(1 + trie[0].children.size());
    // Small sets get full rows throughout. The root always has one, which is where the fallback in
    // step can end at the latest.
    denseStates_ = std::min(states, std::max(denseBudget, rootEdges));

    // Outputs and output links, in the new numbering.
    failure_.resize(states);
    outputBegin_.resize(states + 1);
    outputLink_.assign(states, 0);
    for (std::uint32_t k = 0; k < states; ++k) {
        const TrieNode& n = trie[order[k]];
        failure_[k] = number[n.failure];
        outputBegin_[k] = static_cast<std::uint32_t>(outputs_.size());
        outputs_.insert(outputs_.end(), n.patterns.begin(), n.patterns.end());
    }
    outputBegin_[states] = static_cast<std::uint32_t>(outputs_.size());
    auto ownsOutput = [this](std::uint32_t k) { return outputBegin_[k + 1] > outputBegin_[k]; };
    for (std::uint32_t k = 1; k < states; ++k) {
        const std::uint32_t f = failure_[k];  // earlier in breadth-first order
        // Skips failure states that end no pattern, so report visits only states with something to
        // mark. 0 ends the chain; the root owns no output because empty patterns were left out.
        outputLink_[k] = ownsOutput(f) ? f : outputLink_[f];
    }
    auto flagged = [&](std::uint32_t k) {
        // The flag also covers patterns that end as a suffix of the state: with "she" and "he",
        // reaching "she" must report both. It takes the top bit, so state numbers have to stay
        // below 2^31.
        return k | (k != 0 && (ownsOutput(k) || outputLink_[k] != 0) ? outputFlag : 0u);
    };

    // Full rows: a missing edge takes the failure state's row, which comes earlier.
    rows_.assign(std::size_t{denseStates_} * 256, 0);
    for (std::uint32_t k = 0; k < denseStates_; ++k) {
        std::uint32_t* row = &rows_[std::size_t{k} * 256];
        // The copied row already holds the answers for every byte the state has no edge for; its
        // own edges then overwrite theirs.
        if (k != 0) std::memcpy(row, &rows_[std::size_t{failure_[k]} * 256], 256 * sizeof(std::uint32_t));
        for (const auto& [b, v] : trie[order[k]].children) row[b] = flagged(number[v]);
    }
    // One entry more than there are edge-only states, so that the last one also finds its end at k
    // + 1.
    edgeBegin_.assign(states - denseStates_ + 1, 0);
    for (std::uint32_t k = denseStates_; k < states; ++k) {
        edgeBegin_[k - denseStates_] = static_cast<std::uint32_t>(edgeBytes_.size());
        for (const auto& [b, v] : trie[order[k]].children) {
            edgeBytes_.push_back(b);
            edgeTargets_.push_back(flagged(number[v]));
        }
    }
    edgeBegin_[states - denseStates_] = static_cast<std::uint32_t>(edgeBytes_.size());
}

// Returns the next state with its flag still on, so the caller must mask it. The loop ends because
// each failure link leads to a lower number and so at last to a full row.
std::uint32_t PatternAutomaton::step(std::uint32_t state, std::uint8_t byte) const {
    while (state >= denseStates_) {
        const std::uint32_t k = state - denseStates_;
        for (std::uint32_t e = edgeBegin_[k]; e < edgeBegin_[k + 1]; ++e)
            if (edgeBytes_[e] == byte) return edgeTargets_[e];
        state = failure_[state];
    }
    return rows_[std::size_t{state} * 256 + byte];
}

std::size_t PatternAutomaton::report(std::uint32_t state, std::vector<bool>& found) const {
    std::size_t fresh = 0;
    for (std::uint32_t t = state; t != 0; t = outputLink_[t])
        for (std::uint32_t o = outputBegin_[t]; o < outputBegin_[t + 1]; ++o)
            if (!found[outputs_[o]]) {
                found[outputs_[o]] = true;
                ++fresh;
            }
    return fresh;
}

// False is certain, true only a maybe, since other pieces can set the same bits. The caller must
// have gram_ readable bytes at the position.
inline bool PatternAutomaton::mayMatchNear(const std::uint8_t* at) const {
    const std::uint64_t h = gramHash(at, gram_);
    const std::uint64_t first = firstProbe(h);
    if (!(grams_[first >> 6] >> (first & 63) & 1)) return false;
    const std::uint64_t second = secondProbe(h);
    return grams_[second >> 6] >> (second & 63) & 1;
}

void PatternAutomaton::scan(std::span<const std::uint8_t> bytes, std::vector<bool>& found) const {
    found.assign(patternCount_, false);
    std::size_t remaining = findable_;
    if (remaining == 0) return;
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    const std::uint32_t* rows = rows_.data();
    auto advance = [&](std::uint32_t& s, std::size_t i) {
        const std::uint32_t e = s < denseStates_ ? rows[std::size_t{s} * 256 + p[i]] : step(s, p[i]);
        s = e & stateMask;
        // True once the last missing pattern is found, which ends the scan. Only newly marked
        // patterns are subtracted, so repeated matches do not count twice.
        return (e & outputFlag) && (remaining -= report(s, found)) == 0;
    };
    if (!gram_) {
        std::uint32_t s = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (advance(s, i)) return;
        return;
    }
    const std::size_t S = stride_;
    // Every match that starts before `from` has been found.
    std::size_t from = 0;
    for (std::size_t t = 0;; t += S) {
        // Rounds up to a multiple of the stride: with a stride of 8, a start of 13 gives 16.
        // Earlier positions need no probe, as a match starting at 13 or later covers 16 or a later
        // multiple.
        t = std::max(t, (from + S - 1) / S * S);
        while (t + gram_ <= n && !mayMatchNear(p + t)) t += S;
        // A match still to be found would hold a whole piece at one of the probed positions, so
        // none is left once a piece no longer fits.
        if (t + gram_ > n) return;
        // A match near t starts no earlier than t - S + 1.
        std::size_t i = std::max(from, t + 1 >= S ? t + 1 - S : 0);
        std::uint32_t s = 0;
        for (;;) {
            if (i == n) return;
            if (advance(s, i++)) return;
            // i - depth_[s] is where the longest prefix still held begins, and no unfinished match
            // begins earlier. With t at 16 and i at 20, a depth of 4 goes on, while a depth of 3
            // starts at 17 and stops the run.
            if (i > t && i - depth_[s] > t) break;
        }
        // The held prefix may yet become a match, so the next probes must cover its start; the
        // automaton itself begins again from the root.
        from = i - depth_[s];
    }
}

}  // namespace kiv
