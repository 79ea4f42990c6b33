// The content signatures of one set of threat lists, compiled for checking many files: every
// distinct pattern goes into one automaton, so a file's contents are read once however many
// signatures there are, and only when a signature gets as far as asking for a pattern. Answers
// are those of XProtectMatch::matches, signature by signature in list order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ThreatEngine/PatternAutomaton.h"
#include "ThreatEngine/XProtectMatch.h"

namespace kiv {

class SignatureIndex {
public:
    explicit SignatureIndex(std::vector<XProtectSignature> signatures);
    SignatureIndex(const SignatureIndex&) = delete;  // its conditions point into its own signatures
    SignatureIndex& operator=(const SignatureIndex&) = delete;

    // Whether this index was built from exactly these signatures.
    bool isFor(const std::vector<XProtectSignature>& signatures) const { return signatures == source_; }

    // The first signature whose match holds for the file, or none.
    const XProtectSignature* firstMatch(const ExaminedFile& file) const;

private:
    struct Condition {
        bool never = false;  // holds for no file at all
        const FileCondition* source = nullptr;
        std::int32_t pattern = -1;  // index into the automaton's patterns, -1 when none is asked
    };
    struct Node {
        enum class Kind : std::uint8_t { all, any, file } kind = Kind::file;
        std::uint32_t first = 0;  // all, any: members in members_; file: the condition
        std::uint32_t count = 0;
    };
    class Contents;

    std::uint32_t compile(const XProtectMatch& match);
    bool holds(std::uint32_t node, const ExaminedFile& file, Contents& contents) const;

    std::vector<XProtectSignature> source_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> members_;
    std::vector<Condition> conditions_;
    std::vector<std::uint32_t> roots_;  // one node per signature
    std::vector<std::vector<std::uint8_t>> patterns_;
    std::unique_ptr<PatternAutomaton> automaton_;
};

}  // namespace kiv
