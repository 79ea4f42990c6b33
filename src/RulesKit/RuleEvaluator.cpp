/*
 * Turns one rule into a list of matching files and folders. matches() resolves the anchor, lists
 * entries in one of three ways (direct children, a glob walked piece by piece, or the files at any
 * depth), then filters them by name, include, exclude and age, and flags those for review. The
 * name tests go through fnmatch, which reads the thread's locale, so a Utf8NameMatching object
 * must be alive around them.
 */
#include "RulesKit/RuleEvaluator.h"

#include <dirent.h>
#include <fnmatch.h>
#include <locale.h>
#include <sys/stat.h>

#include <memory>

#include "CleanerCore/Paths.h"

namespace kiv {

namespace {

// In the C locale fnmatch folds only ASCII letters; under a UTF-8 character type it compares wide
// characters and folds the rest too. Set per thread, so other threads keep their own locale.
locale_t utf8Locale() {
    // Built once and never freed, as the threads share it. newlocale returns null for a name the
    // system lacks, so the next is tried; with none, matching stays in the thread's own locale.
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return l;
        return static_cast<locale_t>(nullptr);
    }();
    return locale;
}

class Utf8NameMatching {
public:
    // uselocale returns the locale it replaces, kept for the destructor; null means nothing was
    // switched and nothing needs restoring.
    Utf8NameMatching() : previous_(utf8Locale() ? uselocale(utf8Locale()) : nullptr) {}
    ~Utf8NameMatching() {
        if (previous_) uselocale(previous_);
    }
    // A copy would restore the old locale twice, the first time too early.
    Utf8NameMatching(const Utf8NameMatching&) = delete;
    Utf8NameMatching& operator=(const Utf8NameMatching&) = delete;

private:
    locale_t previous_;
};

bool matchesUnderCurrentLocale(const std::string& pattern, const std::string& name) {
    // Without FNM_PERIOD a leading * also matches the dot of a hidden name.
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool anyMatches(const std::optional<std::vector<std::string>>& patterns, const std::vector<std::string>& names) {
    if (!patterns) return false;
    for (const auto& p : *patterns)
        for (const auto& n : names)
            if (matchesUnderCurrentLocale(p, n)) return true;
    return false;
}

struct Entry {
    std::string path;
    std::string name;
    bool isDirectory;
};

// Every entry but "." and "..", hidden ones included, in the order the file system returns them;
// links are skipped, never followed. A folder that cannot be read lists nothing.
void list(const std::string& folder, std::vector<Entry>& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return;
    while (dirent* d = readdir(dir.get())) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        // lstat looks at the link itself; stat would report its target and hide that it is a link.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        out.push_back({std::move(path), std::move(name), S_ISDIR(st.st_mode)});
    }
}

bool hasWildcard(const std::string& piece) { return piece.find_first_of("*?[") != std::string::npos; }

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> pieces;
    size_t i = 0;
    // Empty pieces are dropped: "a//b/" gives a and b.
    while (i <= text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) pieces.emplace_back(text.substr(i, j - i));
        i = j + 1;
    }
    return pieces;
}

std::vector<Entry> listGlob(const std::string& anchor, const std::string& pattern) {
    auto pieces = split(pattern);
    if (pieces.empty()) return {};
    // The anchor is taken for a folder unchecked; if it is missing, the first step finds nothing.
    std::vector<Entry> frontier{{anchor, lastPathComponent(anchor), true}};
    for (const auto& piece : pieces) {
        // No name holds a NUL, and the system calls would read the piece only up to one
        // ("..\0" would name the parent).
        if (piece.find('\0') != std::string::npos) return {};
        std::vector<Entry> next;
        bool wild = hasWildcard(piece);
        for (const auto& e : frontier) {
            if (!e.isDirectory) continue;
            if (wild) {
                std::vector<Entry> listed;
                list(e.path, listed);
                for (auto& l : listed)
                    if (matchesUnderCurrentLocale(piece, l.name)) next.push_back(std::move(l));
            } else {
                // A piece without wildcards is looked up by path, so its case follows the file
                // system, not fnmatch.
                std::string path = e.path + "/" + piece;
                struct stat st {};
                if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
                    next.push_back({std::move(path), piece, S_ISDIR(st.st_mode)});
            }
        }
        frontier = std::move(next);
    }
    return frontier;
}

// Depth first with an explicit stack, so deep trees do not deepen the call stack.
std::vector<Entry> listFiles(const std::string& anchor) {
    std::vector<Entry> out;
    std::vector<std::string> stack{anchor};
    std::vector<Entry> listed;
    while (!stack.empty()) {
        std::string folder = std::move(stack.back());
        stack.pop_back();
        listed.clear();
        list(folder, listed);
        for (auto& e : listed) {
            if (e.isDirectory)
                stack.push_back(std::move(e.path));
            else
                out.push_back(std::move(e));
        }
    }
    return out;
}

// With anchor /a/b and path /a/b/c/d, the text after the first five characters is c/d, giving c
// and d.
std::vector<std::string> relativeComponents(const std::string& anchor, const Entry& e) {
    if (e.path.size() <= anchor.size() + 1) return {lastPathComponent(e.path)};
    return split(std::string_view(e.path).substr(anchor.size() + 1));
}

}  // namespace

bool nameMatches(const std::string& pattern, const std::string& name) {
    Utf8NameMatching utf8;
    return matchesUnderCurrentLocale(pattern, name);
}

std::string RuleEvaluator::anchorPath(AnchorID anchor) const {
    return Paths::canonical(anchor::url(anchor, locations_));
}

std::vector<RuleMatch> RuleEvaluator::matches(const Rule& rule, Date now) const {
    Utf8NameMatching utf8;
    const std::string anchor = anchorPath(rule.anchor);
    std::vector<Entry> entries;
    switch (rule.match) {
        case MatchKind::children: list(anchor, entries); break;
        case MatchKind::glob: entries = listGlob(anchor, rule.pattern.value_or("")); break;
        case MatchKind::files: entries = listFiles(anchor); break;
    }

    std::optional<double> cutoff;
    // With a minimum of 7 days the cutoff is now minus 604800 seconds; entries modified after it
    // are dropped.
    if (rule.minimumAgeDays)
        cutoff = secondsSince1970(now + Seconds(static_cast<double>(*rule.minimumAgeDays) * -86400.0));

    std::vector<RuleMatch> out;
    for (auto& e : entries) {
        if (e.name == ".DS_Store" || e.name == ".localized") continue;
        // An include list tests the entry's own name only; an empty one filters nothing.
        if (rule.include && !rule.include->empty() && !anyMatches(rule.include, {e.name})) continue;
        // Exclude and review test each name below the anchor: com.apple.mail/Data/Library/Caches
        // falls to com.apple.* although its own name is Caches.
        auto components = relativeComponents(anchor, e);
        if (anyMatches(rule.exclude, components)) continue;
        if (cutoff) {
            struct stat st {};
            // An entry gone since it was listed stays in; the clean will find it missing.
            if (lstat(e.path.c_str(), &st) == 0 && static_cast<double>(st.st_mtim.tv_sec) > *cutoff) continue;
        }
        // A review match does not drop the entry, it only sets the flag.
        bool review = anyMatches(rule.review, components);
        out.push_back({rule, std::move(e.path), std::move(e.name), e.isDirectory, anchor, review});
    }
    return out;
}

}  // namespace kiv
