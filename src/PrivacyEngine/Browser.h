// The web browsers the privacy engine knows, where each keeps its profiles under the home folder,
// and which files make up each kind of browsing data. Fixed data; finding profiles only tests
// whether paths exist and lists folders, it never opens a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// One browser profile: the label shown to the user and the profile folder's absolute path.
struct BrowserProfile {
    std::string label;
    std::string folder;
    bool operator==(const BrowserProfile&) const = default;
};

struct Browser {
    enum class Engine { safari, chromium, firefox };

    std::string id;        // in item keys and rule ids
    std::string name;      // as shown to the user
    std::string bundleID;  // to tell whether it is running
    Engine engine = Engine::chromium;
    std::string base;      // the data folder, relative to the home folder

    // The nine browsers, in the order the privacy scan lists them.
    static const std::vector<Browser>& all();
    // Exact, case-sensitive match on `id`.
    static std::optional<Browser> find(std::string_view id);

    // The profiles on this Mac, in order; empty when the browser has no data here. For Safari the
    // one profile's folder is the home folder itself.
    std::vector<BrowserProfile> profiles(const std::string& home) const;

    bool operator==(const Browser&) const = default;
};

struct BrowserDataKind {
    std::string id;
    std::string title;
    std::vector<std::string> files;  // relative to the profile folder
    std::string reason;

    static const std::vector<BrowserDataKind>& kinds(Browser::Engine engine);

    bool operator==(const BrowserDataKind&) const = default;
};

// The absolute paths of a folder's entries whose names do not begin with ".", in byte order of
// the names; empty when the folder cannot be listed.
std::vector<std::string> visibleEntries(const std::string& folder);

// `text` cut at `separator` with empty pieces dropped; after `maxSplits` pieces the rest is the
// last piece whole, separators and all. Item keys and profile names are read this way.
std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator, std::size_t maxSplits);

}  // namespace kiv
