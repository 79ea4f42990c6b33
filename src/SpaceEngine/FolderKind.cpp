/*
 * Assigns a kind to a path by a fixed series of tests in which the first match wins, and keeps
 * each kind's raw value, title and symbol in one table. The folder tests compare the path as
 * given, while the name and extension tests read only its lower-cased last component. The order of
 * the tests therefore settles overlaps: a photo in Dropbox is cloud, and one in Downloads is
 * downloads.
 */
#include "SpaceEngine/FolderKind.h"

#include <initializer_list>
#include <string>

#include "CleanerCore/Unicode.h"

namespace kiv {

namespace {

struct KindText {
    FolderKind kind;
    std::string_view raw, title, symbol;
};
// textOf indexes this table with the enum value, so the rows must stand in the enum's order: media
// has the value 2 and reads the third row.
constexpr std::array<KindText, 7> texts = {{
    {FolderKind::apps, "apps", "Apps", "square.grid.2x2"},
    {FolderKind::documents, "documents", "Documents", "doc.text"},
    {FolderKind::media, "media", "Photos, music and video", "photo.on.rectangle"},
    {FolderKind::downloads, "downloads", "Downloads and installers", "arrow.down.circle"},
    {FolderKind::developer, "developer", "Developer files", "hammer"},
    {FolderKind::caches, "caches", "Caches and logs", "archivebox"},
    {FolderKind::cloud, "cloud", "Cloud drives", "icloud"},
}};

const KindText& textOf(FolderKind k) { return texts[static_cast<std::size_t>(k)]; }


// The match must end at a component border: "/Users/a/Music" holds itself and "/Users/a/Music/x",
// but not "/Users/a/Musical", where an "a" follows instead of "/".
bool liesIn(std::string_view path, std::string_view folder) {
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

bool inAny(std::string_view path, std::string_view home, std::initializer_list<std::string_view> homeFolders,
           std::initializer_list<std::string_view> systemFolders = {}) {
    for (std::string_view f : homeFolders) {
        std::string full = std::string(home) + "/" + std::string(f);
        if (liesIn(path, full)) return true;
    }
    for (std::string_view f : systemFolders)
        if (liesIn(path, f)) return true;
    return false;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> list) {
    for (std::string_view s : list)
        if (text == s) return true;
    return false;
}

}  // namespace

namespace folderkind {

std::string_view rawValue(FolderKind k) { return textOf(k).raw; }
std::string_view title(FolderKind k) { return textOf(k).title; }
std::string_view symbol(FolderKind k) { return textOf(k).symbol; }

std::optional<FolderKind> fromRawValue(std::string_view raw) {
    for (const KindText& t : texts)
        if (t.raw == raw) return t.kind;
    return std::nullopt;
}

std::optional<FolderKind> of(std::string_view path, std::string_view home) {
    const std::size_t slash = path.rfind('/');
    const std::string name = Unicode::lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension, so ".cargo" has none, while "a.tar.gz" gives "gz". An
    // empty extension matches none of the lists below.
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);

    if (inAny(path, home, {"Library/Mobile Documents", "Library/CloudStorage", "Dropbox"})) return FolderKind::cloud;
    // The name test sees the last component alone: a folder called "Cache" counts anywhere, but
    // its contents count only below the listed folders.
    if (inAny(path, home, {"Library/Caches", "Library/Logs", ".cache", ".npm/_cacache"},
              {"/Library/Caches", "/Library/Logs", "/private/var/log"}) ||
        isOneOf(name, {"caches", "cache"}))
        return FolderKind::caches;
    // Comes before the developer test, so an app bundle built under ~/Developer is still an app.
    if (ext == "app" || inAny(path, home, {"Applications"}, {"/Applications"})) return FolderKind::apps;
    if (inAny(path, home, {"Library/Developer", "Developer", ".cargo", ".rustup", ".gradle", ".m2"},
              {"/opt/homebrew", "/Library/Developer"}) ||
        isOneOf(name, {"node_modules", ".git", "deriveddata", "pods", ".build", "venv", ".venv"}) ||
        isOneOf(ext, {"xcarchive", "xcodeproj", "xcworkspace"}))
        return FolderKind::developer;
    // Comes before media and documents, so a zip in ~/Documents is a download.
    if (inAny(path, home, {"Downloads"}) || isOneOf(ext, {"dmg", "pkg", "iso", "zip", "xip"}))
        return FolderKind::downloads;
    if (inAny(path, home, {"Pictures", "Movies", "Music"}) ||
        isOneOf(ext, {"jpg",  "jpeg", "png",  "heic", "heif", "gif", "tif", "tiff", "raw",           "cr2",
                      "cr3",  "nef",  "arw",  "dng",  "mov",  "mp4", "m4v", "avi",  "mkv",           "mp3",
                      "m4a",  "aac",  "wav",  "aiff", "flac", "photoslibrary", "musiclibrary", "tvlibrary",
                      "fcpbundle", "logicx"}))
        return FolderKind::media;
    if (inAny(path, home, {"Documents", "Desktop"}) ||
        isOneOf(ext, {"pdf", "doc", "docx", "pages", "numbers", "key", "xls", "xlsx", "ppt", "pptx", "txt", "rtf",
                      "rtfd", "md", "csv", "odt"}))
        return FolderKind::documents;
    return std::nullopt;
}

}  // namespace folderkind
}  // namespace kiv
