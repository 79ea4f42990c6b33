/*
 * Tests a file against a signature tree by recursion: matches walks the list nodes and hands each
 * leaf to conditionHolds, which compares the short fields first and searches the contents last. A
 * condition that needs a SHA-1 or contents the file does not carry fails.
 */
#include "ThreatEngine/XProtectMatch.h"

#include <algorithm>
#include <functional>

namespace kiv {

// Defined here because comparing the members needs XProtectMatch complete, which it is not yet
// where All is declared.
bool xprotect::All::operator==(const All& other) const { return members == other.members; }
bool xprotect::Any::operator==(const Any& other) const { return members == other.members; }

bool conditionHolds(const FileCondition& c, const ExaminedFile& file) {
    if (!c.isExecutable || !file.isMachO) return false;
    if (!c.name && !c.size && !c.identity && !c.pattern) return false;
    if (c.name && *c.name != file.name) return false;
    if (c.size && *c.size != file.size) return false;
    if (c.identity && (!file.sha1 || *c.identity != *file.sha1)) return false;
    if (c.pattern) {
        if (c.pattern->empty() || !file.contents) return false;
        const auto& p = *c.pattern;
        const auto& bytes = *file.contents;
        if (std::search(bytes.begin(), bytes.end(), std::boyer_moore_horspool_searcher(p.begin(), p.end())) ==
            bytes.end())
            return false;
    }
    return true;
}

bool XProtectMatch::matches(const ExaminedFile& file) const {
    // The empty list is refused by hand because all_of is true for an empty range; any_of is
    // already false for one.
    if (const All* all = std::get_if<All>(this))
        return !all->members.empty() &&
               std::all_of(all->members.begin(), all->members.end(), [&](const auto& m) { return m.matches(file); });
    if (const Any* any = std::get_if<Any>(this))
        return std::any_of(any->members.begin(), any->members.end(), [&](const auto& m) { return m.matches(file); });
    return conditionHolds(std::get<FileCondition>(*this), file);
}

}  // namespace kiv
