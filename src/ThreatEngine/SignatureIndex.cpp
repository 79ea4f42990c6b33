/*
 * Turns a list of signatures into flat tables and answers which one first fits a file. The
 * constructor compiles each match tree into nodes, numbers the distinct patterns and builds one
 * automaton over them. A query walks the trees in list order, sharing one lazily filled scan
 * result among them. Conditions point into `source_`, so that vector must stay unchanged after
 * construction.
 */
#include "ThreatEngine/SignatureIndex.h"

#include <map>

namespace kiv {

// The patterns found in one file's contents, looked for on the first question.
class SignatureIndex::Contents {
public:
    Contents(const PatternAutomaton& automaton, const ExaminedFile& file) : automaton_(automaton), file_(file) {}

    bool holds(std::int32_t pattern) {
        if (!file_.contents) return false;
        if (!scanned_) {
            automaton_.scan(*file_.contents, found_);
            scanned_ = true;
        }
        return found_[static_cast<std::size_t>(pattern)];
    }

private:
    const PatternAutomaton& automaton_;
    const ExaminedFile& file_;
    bool scanned_ = false;
    std::vector<bool> found_;
};

SignatureIndex::SignatureIndex(std::vector<XProtectSignature> signatures) : source_(std::move(signatures)) {
    std::map<std::vector<std::uint8_t>, std::int32_t> patternIDs;
    // Conditions are compiled first so that their patterns can be shared; compile() takes the ids.
    for (const XProtectSignature& s : source_) roots_.push_back(compile(s.match));
    for (Condition& c : conditions_) {
        // A condition that can never hold keeps pattern -1, which also keeps empty patterns out of
        // the automaton.
        if (c.never || !c.source->pattern) continue;
        auto [it, added] = patternIDs.try_emplace(*c.source->pattern, static_cast<std::int32_t>(patterns_.size()));
        if (added) patterns_.push_back(*c.source->pattern);
        c.pattern = it->second;
    }
    automaton_ = std::make_unique<PatternAutomaton>(patterns_);
}

std::uint32_t SignatureIndex::compile(const XProtectMatch& match) {
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    // The slot is taken before the recursion, which may move `nodes_`, so it is filled later by
    // index and not through a reference.
    nodes_.emplace_back();
    if (const FileCondition* c = std::get_if<FileCondition>(&match)) {
        Condition compiled;
        compiled.source = c;
        compiled.never = !c->isExecutable || (!c->name && !c->size && !c->identity && !c->pattern) ||
                         (c->pattern && c->pattern->empty());
        nodes_[id] = {Node::Kind::file, static_cast<std::uint32_t>(conditions_.size()), 1};
        conditions_.push_back(compiled);
        return id;
    }
    const bool all = std::holds_alternative<XProtectMatch::All>(match);
    const auto& members =
        all ? std::get<XProtectMatch::All>(match).members : std::get<XProtectMatch::Any>(match).members;
    std::vector<std::uint32_t> children;
    for (const XProtectMatch& m : members) children.push_back(compile(m));
    // Children have added their own members by now, so this node's run stays contiguous. For
    // all(A, any(B, C)) the nodes are 0 to 4 in reading order; the inner node stores 3, 4 at first
    // 0, then the outer one stores 1, 2 at first 2.
    nodes_[id] = {all ? Node::Kind::all : Node::Kind::any, static_cast<std::uint32_t>(members_.size()),
                  static_cast<std::uint32_t>(children.size())};
    members_.insert(members_.end(), children.begin(), children.end());
    return id;
}

bool SignatureIndex::holds(std::uint32_t node, const ExaminedFile& file, Contents& contents) const {
    const Node& n = nodes_[node];
    switch (n.kind) {
        case Node::Kind::all:
            // Without this test an empty group would pass the loop and match every file; an empty
            // `any` fails by itself.
            if (n.count == 0) return false;
            for (std::uint32_t k = 0; k < n.count; ++k)
                if (!holds(members_[n.first + k], file, contents)) return false;
            return true;
        case Node::Kind::any:
            for (std::uint32_t k = 0; k < n.count; ++k)
                if (holds(members_[n.first + k], file, contents)) return true;
            return false;
        case Node::Kind::file: break;
    }
    const Condition& c = conditions_[n.first];
    if (c.never || !file.isMachO) return false;
    const FileCondition& s = *c.source;
    // The cheap parts first: the contents are scanned only for a condition that still holds.
    if (s.name && *s.name != file.name) return false;
    if (s.size && *s.size != file.size) return false;
    // A file whose SHA-1 is unknown fails a condition that asks for one.
    if (s.identity && (!file.sha1 || *s.identity != *file.sha1)) return false;
    return c.pattern < 0 || contents.holds(c.pattern);
}

const XProtectSignature* SignatureIndex::firstMatch(const ExaminedFile& file) const {
    // Lives for this call only, so results never carry over to another file. The pointer returned
    // below is into `source_` and lasts as long as the index.
    Contents contents(*automaton_, file);
    for (std::size_t k = 0; k < roots_.size(); ++k)
        if (holds(roots_[k], file, contents)) return &source_[k];
    return nullptr;
}

}  // namespace kiv
