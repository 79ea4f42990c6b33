/*
 * Holds the tables of known browsers and of the files behind each kind of browsing data, and finds
 * the profiles present under a home folder. A caller takes a browser from all or find, asks
 * profiles for its folders, and joins each folder with the relative files that kinds lists for the
 * browser's engine. The tables are built on first use and then stay unchanged, so references and
 * pointers into them remain valid while the program runs. Ids from both tables end up in item
 * keys, so renaming one changes what an existing key can be matched to.
 */
#include "PrivacyEngine/Browser.h"

#include <dirent.h>

#include <algorithm>

#include "FileSystemKit/FileFacts.h"
#include "CleanerCore/ScanItem.h"

namespace kiv {

namespace {

const std::string cookiesText = "Small files websites keep. Removing them signs you out of websites.";
const std::string siteDataText = "What websites store on your Mac. Some websites forget your settings.";

}  // namespace

const std::vector<Browser>& Browser::all() {
    static const std::vector<Browser> browsers = {
        {"safari", "Safari", "com.apple.Safari", Engine::safari, "Library/Safari"},
        {"chrome", "Google Chrome", "com.google.Chrome", Engine::chromium, "Library/Application Support/Google/Chrome"},
        {"edge", "Microsoft Edge", "com.microsoft.edgemac", Engine::chromium,
         "Library/Application Support/Microsoft Edge"},
        {"brave", "Brave", "com.brave.Browser", Engine::chromium,
         "Library/Application Support/BraveSoftware/Brave-Browser"},
        {"arc", "Arc", "company.thebrowser.Browser", Engine::chromium, "Library/Application Support/Arc/User Data"},
        {"vivaldi", "Vivaldi", "com.vivaldi.Vivaldi", Engine::chromium, "Library/Application Support/Vivaldi"},
        {"opera", "Opera", "com.operasoftware.Opera", Engine::chromium,
         "Library/Application Support/com.operasoftware.Opera"},
        {"chromium", "Chromium", "org.chromium.Chromium", Engine::chromium, "Library/Application Support/Chromium"},
        {"firefox", "Firefox", "org.mozilla.firefox", Engine::firefox, "Library/Application Support/Firefox/Profiles"},
    };
    return browsers;
}

std::optional<Browser> Browser::find(std::string_view id) {
    for (const auto& b : all())
        if (b.id == id) return b;
    return std::nullopt;
}

const std::vector<BrowserDataKind>& BrowserDataKind::kinds(Browser::Engine engine) {
    // Safari's paths start at the home folder, not at a profile folder, which is why profiles
    // returns home itself for Safari.
    static const std::vector<BrowserDataKind> safari = {
        {"history",
         "Browsing history",
         {"Library/Safari/History.db", "Library/Safari/History.db-shm", "Library/Safari/History.db-wal",
          "Library/Safari/History.db-lock", "Library/Safari/RecentlyClosedTabs.plist", "Library/Safari/LastSession.plist"},
         "Pages you visited and recently closed tabs. With Safari in iCloud, your other devices may bring the history "
         "back."},
        {"downloads",
         "Download list",
         {"Library/Safari/Downloads.plist"},
         "The list of files you downloaded. The files themselves stay."},
        {"cookies",
         "Cookies",
         {"Library/Cookies/Cookies.binarycookies",
          "Library/Containers/com.apple.Safari/Data/Library/Cookies/Cookies.binarycookies"},
         cookiesText},
        {"siteData",
         "Website data",
         {"Library/Safari/LocalStorage", "Library/Safari/Databases", "Library/WebKit/com.apple.Safari/WebsiteData",
          "Library/Containers/com.apple.Safari/Data/Library/WebKit/WebsiteData"},
         siteDataText},
        {"autofill",
         "Form entries",
         {"Library/Safari/Form Values"},
         "Text Safari offers to fill into forms. Passwords in your Keychain stay."},
    };
    // Paths here are relative to one profile folder. The -journal files are SQLite's companions to
    // the database of the same name and have to go with it, since a leftover journal could be
    // applied to a newly made database. Cookies are listed both in the profile and under Network
    // because the place differs between Chromium releases; a path that does not exist counts as 0
    // bytes and is passed over when removing.
    static const std::vector<BrowserDataKind> chromium = {
        {"history",
         "Browsing history",
         {"History", "History-journal", "Visited Links", "Top Sites", "Top Sites-journal", "Shortcuts",
          "Shortcuts-journal"},
         "Pages you visited and the download list. The downloaded files stay. Synced history may come back from your "
         "account."},
        {"cookies", "Cookies", {"Cookies", "Cookies-journal", "Network/Cookies", "Network/Cookies-journal"}, cookiesText},
        {"sessions",
         "Open and closed tabs",
         {"Sessions", "Current Session", "Current Tabs", "Last Session", "Last Tabs"},
         "The browser can no longer reopen your last tabs."},
        {"siteData",
         "Website data",
         {"Local Storage", "IndexedDB", "Session Storage", "Service Worker", "databases", "File System"},
         siteDataText},
        {"autofill",
         "Autofill",
         {"Web Data", "Web Data-journal"},
         "Saved addresses and payment cards go too, unless your account syncs them."},
        {"passwords",
         "Saved passwords",
         {"Login Data", "Login Data-journal", "Login Data For Account", "Login Data For Account-journal"},
         "Passwords saved only in this browser are lost for good. Passwords in your account stay there."},
    };
    // There is no history entry here: Firefox keeps history in places.sqlite together with the
    // bookmarks, so listing that file would delete the bookmarks as well. The -wal and -shm files
    // belong to the cookie database and go with it.
    static const std::vector<BrowserDataKind> firefox = {
        {"cookies", "Cookies", {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm"}, cookiesText},
        {"sessions",
         "Open and closed tabs",
         {"sessionstore.jsonlz4", "sessionstore-backups"},
         "Firefox can no longer reopen your last tabs."},
        {"siteData", "Website data", {"storage/default", "webappsstore.sqlite"}, siteDataText},
        {"autofill", "Form entries", {"formhistory.sqlite"}, "Text Firefox offers to fill into forms."},
        {"passwords",
         "Saved passwords",
         {"logins.json", "logins-backup.json"},
         "Passwords saved only in Firefox are lost for good. Passwords in your Firefox account stay there."},
    };
    switch (engine) {
        case Browser::Engine::safari: return safari;
        case Browser::Engine::chromium: return chromium;
        case Browser::Engine::firefox: return firefox;
    }
    // The switch returns for each engine in the enum, so only a value outside it gets here.
    return chromium;
}

std::vector<BrowserProfile> Browser::profiles(const std::string& home) const {
    const std::string data = home + "/" + base;
    if (!FileFacts::exists(data)) return {};
    switch (engine) {
        // The label is fixed and the folder is home, which makes home +
        // "/Library/Safari/History.db" come out right when a file from kinds is appended.
        case Engine::safari: return {{"Safari", home}};
        case Engine::chromium: {
            std::vector<BrowserProfile> found;
            for (const auto& entry : visibleEntries(data)) {
                const std::string entryName = lastPathComponent(entry);
                // Chromium names its profile folders Default, Profile 1, Profile 2 and so on; the
                // data folder also holds caches and other folders that are not profiles.
                if (entryName != "Default" && !entryName.starts_with("Profile ")) continue;
                // A folder counts as a profile only if it holds a Preferences file, so an empty
                // leftover with a matching name is passed over.
                if (!FileFacts::exists(entry + "/Preferences")) continue;
                found.push_back({entryName == "Default" ? "Main profile" : entryName, entry});
            }
            // A browser that keeps its only profile in the data folder itself.
            if (found.empty() && FileFacts::exists(data + "/Preferences")) return {{"Main profile", data}};
            return found;
        }
        case Engine::firefox: {
            std::vector<BrowserProfile> found;
            for (const auto& entry : visibleEntries(data)) {
                const std::string entryName = lastPathComponent(entry);
                // Firefox folders are named with a random part, a dot and the profile's name:
                // ab12.default-release splits into ab12 and default-release, and the last piece
                // becomes the label. A name without a dot is one piece and is used whole.
                auto pieces = splitDroppingEmpty(entryName, '.', 1);
                found.push_back({pieces.empty() ? entryName : pieces.back(), entry});
            }
            return found;
        }
    }
    return {};
}

std::vector<std::string> visibleEntries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    std::vector<std::string> names;
    while (auto* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    // readdir gives no fixed order, so sorting keeps profiles in the same order from scan to scan.
    // The order is by bytes: Default comes before Profile 1, and Profile 10 before Profile 2.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (auto& n : names) paths.push_back(folder + "/" + n);
    return paths;
}

std::vector<std::string> splitDroppingEmpty(std::string_view text, char separator, std::size_t maxSplits) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The loop stops once maxSplits pieces are stored, so later separators stay in the rest. With
    // ':' and 3 splits, browser:chrome:cookies:/a:b gives browser, chrome, cookies and /a:b.
    for (std::size_t i = 0; i < text.size() && pieces.size() < maxSplits; ++i) {
        if (text[i] != separator) continue;
        // An empty piece is neither stored nor counted as a split: "::a:b" with one split gives a
        // and b.
        if (i > start) pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    // A text that is empty or ends in a separator leaves no rest, so callers have to check the
    // number of pieces before indexing.
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

}  // namespace kiv
