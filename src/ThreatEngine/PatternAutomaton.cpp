#include "ThreatEngine/PatternAutomaton.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kiv {

namespace {

// Full rows cost 1 KiB a state; past this many states (in breadth-first order, so the shallow
// ones, where a scan spends its time) the rest keep only their edges.
constexpr std::uint32_t denseBudget = 2048;

struct TrieNode {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // sorted by byte
    std::vector<std::uint32_t> patterns;
    std::uint32_t failure = 0;
    std::uint32_t depth = 0;

    std::uint32_t child(std::uint8_t b) const {
        auto it = std::lower_bound(children.begin(), children.end(), b,
                                   [](const auto& c, std::uint8_t v) { return c.first < v; });
        return it != children.end() && it->first == b ? it->second : 0;
    }
};

}  // namespace

PatternAutomaton::PatternAutomaton(const std::vector<std::vector<std::uint8_t>>& patterns)
    : patternCount_(patterns.size()), pairs_(65536 / 64, 0) {
    std::vector<TrieNode> trie(1);
    canJump_ = true;
    for (std::uint32_t id = 0; id < patterns.size(); ++id) {
        const auto& p = patterns[id];
        if (p.empty()) continue;
        ++findable_;
        if (p.size() < 2) canJump_ = false;
        else {
            const unsigned pair = p[0] | unsigned{p[1]} << 8;
            pairs_[pair >> 6] |= std::uint64_t{1} << (pair & 63);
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
            if (u != 0) {
                for (;;) {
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
    shallowStates_ = 1 + static_cast<std::uint32_t>(trie[0].children.size());
    denseStates_ = std::min(states, std::max(denseBudget, shallowStates_));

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
        outputLink_[k] = ownsOutput(f) ? f : outputLink_[f];
    }
    auto flagged = [&](std::uint32_t k) {
        return k | (k != 0 && (ownsOutput(k) || outputLink_[k] != 0) ? outputFlag : 0u);
    };

    // Full rows: a missing edge takes the failure state's row, which comes earlier.
    rows_.assign(std::size_t{denseStates_} * 256, 0);
    for (std::uint32_t k = 0; k < denseStates_; ++k) {
        std::uint32_t* row = &rows_[std::size_t{k} * 256];
        if (k != 0) std::memcpy(row, &rows_[std::size_t{failure_[k]} * 256], 256 * sizeof(std::uint32_t));
        for (const auto& [b, v] : trie[order[k]].children) row[b] = flagged(number[v]);
    }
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

void PatternAutomaton::scan(std::span<const std::uint8_t> bytes, std::vector<bool>& found) const {
    found.assign(patternCount_, false);
    std::size_t remaining = findable_;
    if (remaining == 0) return;
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    const std::uint64_t* pairs = pairs_.data();
    const std::uint32_t* rows = rows_.data();
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < n;) {
        if (canJump_ && s < shallowStates_) {
            // At most a one-byte prefix is pending, so the next match starts at the first pair
            // that begins a pattern, counting the pending byte's own pair.
            std::size_t j = s != 0 ? i - 1 : i;
            while (j + 1 < n) {
                const unsigned pair = p[j] | unsigned{p[j + 1]} << 8;
                if (pairs[pair >> 6] >> (pair & 63) & 1) break;
                ++j;
            }
            if (j + 1 >= n) return;
            s = rows[p[j]] & stateMask;
            i = j + 1;
        }
        const std::uint32_t e = s < denseStates_ ? rows[std::size_t{s} * 256 + p[i]] : step(s, p[i]);
        s = e & stateMask;
        ++i;
        if ((e & outputFlag) && (remaining -= report(s, found)) == 0) return;
    }
}

}  // namespace kiv
