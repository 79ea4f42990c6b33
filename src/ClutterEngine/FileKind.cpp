/*
 * Sorts paths into kinds of file by the extension of their last component, using one fixed table
 * that also holds each kind's raw name, title and extensions. A path goes through
 * lowerCaseExtension() and its result is looked up row by row, while lookups by kind index the
 * table directly. The table and the whole-package set are built on first use and not changed
 * afterwards, so the references and views handed out stay valid until the program exits.
 */
#include "ClutterEngine/FileKind.h"

#include "PlatformKit/Platform.h"

namespace kiv {

namespace {

using ExtensionSet = std::set<std::string, std::less<>>;

struct KindRow {
    FileKind kind;
    std::string_view raw;
    std::string_view title;
    ExtensionSet extensions;
};

// Rows must stand in the order of FileKind's values, because row() uses the value as an index
// without a bounds check. Extensions must be lower case and without the dot, or of() can't match
// them.
const std::array<KindRow, 8>& kindTable() {
    static const std::array<KindRow, 8> table = {{
        {FileKind::videos, "videos", "Videos",
         {"mov", "mp4", "m4v", "avi", "mkv", "wmv", "flv", "webm", "mpg", "mpeg", "3gp", "mts", "m2ts", "vob"}},
        {FileKind::audio, "audio", "Music and audio",
         {"mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "ogg", "wma", "m4b", "caf", "alac", "band", "logicx"}},
        {FileKind::images, "images", "Pictures",
         {"jpg", "jpeg", "png", "heic", "heif", "tiff", "tif", "gif", "cr2", "cr3", "nef", "arw", "dng", "raf", "orf",
          "psd", "psb", "bmp", "webp"}},
        {FileKind::archives, "archives", "Archives",
         {"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst", "lz", "lzma", "cab", "sit", "sitx"}},
        {FileKind::diskImages, "diskImages", "Disk images and virtual machines",
         {"dmg", "iso", "img", "sparseimage", "sparsebundle", "vmdk", "vdi", "qcow2", "vhd", "vhdx", "toast", "pvm",
          "vmwarevm", "utm", "ipsw"}},
        {FileKind::documents, "documents", "Documents",
         {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "key", "pages", "numbers", "txt", "rtf", "rtfd", "csv",
          "epub", "fcpbundle", "imovielibrary"}},
        {FileKind::apps, "apps", "Apps and installers", {"app", "pkg", "mpkg", "xip", "xcarchive"}},
        {FileKind::other, "other", "Other files", {}},
    }};
    return table;
}

const KindRow& row(FileKind k) { return kindTable()[static_cast<size_t>(k)]; }

}  // namespace

std::string_view fileKind::rawValue(FileKind k) { return row(k).raw; }
std::string_view fileKind::title(FileKind k) { return row(k).title; }
const ExtensionSet& fileKind::extensions(FileKind k) { return row(k).extensions; }

// The match is exact, case included: "diskImages" is found, "diskimages" gives nullopt.
std::optional<FileKind> fileKind::fromRawValue(std::string_view raw) {
    for (const KindRow& r : kindTable())
        if (r.raw == raw) return r.kind;
    return std::nullopt;
}

std::string lowerCaseExtension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last dot counts, so "/a/Backup.TAR.GZ/" gives "gz". A leading dot alone, as in
    // ".zip", marks no extension, and "name." gives an empty one.
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    // Folds ASCII letters only, whatever the locale; other bytes pass unchanged.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

FileKind fileKind::of(std::string_view path) {
    const std::string ext = lowerCaseExtension(path);
    if (ext.empty()) return FileKind::other;
    // The first matching row wins, so an extension listed under two kinds would go to the earlier
    // one.
    for (const KindRow& r : kindTable())
        if (r.extensions.count(ext)) return r.kind;
    return FileKind::other;
}

const ExtensionSet& packages::packageExtensions() { return platform::packageExtensions(); }

// Each extension here also has a row in kindTable(), so of() gives these packages a kind other
// than FileKind::other.
const ExtensionSet& packages::wholePackageExtensions() {
    static const ExtensionSet set = {"app",      "pkg", "mpkg",         "xcarchive", "fcpbundle", "logicx",
                                     "band",     "pvm", "vmwarevm",     "utm",       "sparsebundle", "rtfd",
                                     "pages",    "numbers", "key",      "imovielibrary"};
    return set;
}

}  // namespace kiv
