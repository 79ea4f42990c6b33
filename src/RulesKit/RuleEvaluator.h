// Runs one junk rule against the disk: lists the rule's anchor folder the way its match kind asks,
// drops what its name patterns and minimum age exclude, and marks what its review patterns name.
// It only reads, keeps no state between calls and may be used from several threads at once; a
// call blocks for the whole listing, so it belongs on a background thread.
#pragma once

#include <string>
#include <vector>

#include "CleanerCore/Date.h"
#include "CleanerCore/Locations.h"
#include "RulesKit/RulePack.h"

namespace kiv {

struct RuleMatch {
    Rule rule;
    std::string path;
    std::string name;
    bool isDirectory = false;
    std::string anchorPath;
    bool isReview = false;

    RemovalMethod method() const { return isDirectory ? rule.methodForFolders() : rule.methodForFiles(); }
    bool operator==(const RuleMatch&) const = default;
};

class RuleEvaluator {
public:
    explicit RuleEvaluator(Locations locations) : locations_(std::move(locations)) {}

    const Locations& locations() const { return locations_; }
    // The anchor's folder with links on its path resolved when it exists.
    std::string anchorPath(AnchorID anchor) const;
    // Never fails: a missing or unreadable anchor gives no matches.
    std::vector<RuleMatch> matches(const Rule& rule, Date now) const;

private:
    Locations locations_;
};

// Shell wildcard test without regard to case, also for letters beyond ASCII.
bool nameMatches(const std::string& pattern, const std::string& name);

}  // namespace kiv

template <>
struct std::hash<kiv::RuleMatch> {
    size_t operator()(const kiv::RuleMatch& m) const {
        size_t h = std::hash<kiv::Rule>()(m.rule);
        for (size_t part : {std::hash<std::string>()(m.path), std::hash<std::string>()(m.name),
                            std::hash<std::string>()(m.anchorPath), size_t(m.isDirectory) * 2 + size_t(m.isReview)})
            h = h * 1000003u ^ part;
        return h;
    }
};
